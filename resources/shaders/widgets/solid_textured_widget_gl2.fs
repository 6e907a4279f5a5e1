#version 120
// The texture modulated by the headlit diffuse colour, both sides lit alike.
uniform vec4 fs_ambient;
uniform sampler2D diffuseTexture;
varying vec4 kvx_colour;
varying vec3 kvx_normal;
varying vec2 kvx_texCoord;

vec4 fragment_main()
{
    float lambert = abs(normalize(kvx_normal).z);
    vec4 texel = texture2D(diffuseTexture, kvx_texCoord);
    vec3 lit = clamp(fs_ambient.rgb * 0.1 + kvx_colour.rgb * lambert, 0.0, 1.0);
    return vec4(lit * texel.rgb, kvx_colour.a * texel.a);
}
