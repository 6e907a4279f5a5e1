#version 120
// One curve record: its four control points and the colour.
attribute vec3 position1;
attribute vec3 position2;
attribute vec3 position3;
varying vec3 kvx_p0;
varying vec3 kvx_p1;
varying vec3 kvx_p2;
varying vec3 kvx_p3;
varying vec4 kvx_record_colour;

void vertex_main()
{
    kvx_p0 = gl_Vertex.xyz;
    kvx_p1 = position1;
    kvx_p2 = position2;
    kvx_p3 = position3;
    kvx_record_colour = gl_Color;
    gl_Position = gl_Vertex;
}
