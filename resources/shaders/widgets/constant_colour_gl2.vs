#version 120
// Unlit: the incoming vertex in the incoming colour (the colour array or the current colour).
varying vec4 kvx_colour;

void vertex_main()
{
    kvx_colour = gl_Color;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
