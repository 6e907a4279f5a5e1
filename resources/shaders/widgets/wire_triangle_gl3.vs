#version 120
// One triangle record: its three world points and the colour.
attribute vec3 vertex1;
attribute vec3 vertex2;
varying vec3 kvx_p0;
varying vec3 kvx_p1;
varying vec3 kvx_p2;
varying vec4 kvx_record_colour;

void vertex_main()
{
    kvx_p0 = gl_Vertex.xyz;
    kvx_p1 = vertex1;
    kvx_p2 = vertex2;
    kvx_record_colour = gl_Color;
    gl_Position = gl_Vertex;
}
