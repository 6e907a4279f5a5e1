#version 120
// A headlight lighting both sides alike, so shapes drawn with inward normals (the insides of
// domes and tubes) are lit as brightly as their outsides.
uniform vec4 fs_ambient;
varying vec4 kvx_colour;
varying vec3 kvx_normal;

vec4 fragment_main()
{
    float lambert = abs(normalize(kvx_normal).z);
    return vec4(clamp(fs_ambient.rgb * 0.1 + kvx_colour.rgb * lambert, 0.0, 1.0), kvx_colour.a);
}
