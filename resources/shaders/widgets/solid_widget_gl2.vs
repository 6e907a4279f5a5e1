#version 120
// Lit solids: the normal goes to eye space for a light at the eye, the colour is the
// diffuse colour set per record.
varying vec4 kvx_colour;
varying vec3 kvx_normal;

void vertex_main()
{
    kvx_colour = gl_Color;
    kvx_normal = gl_NormalMatrix * gl_Normal;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
