#version 120
// One rectangle record: its X and Y axes (the side lengths), the centre and the colour.
attribute vec3 x_direction;
attribute vec3 y_direction;
varying vec3 kvx_x;
varying vec3 kvx_y;
varying vec3 kvx_centre;
varying vec4 kvx_record_colour;

void vertex_main()
{
    kvx_x = x_direction;
    kvx_y = y_direction;
    kvx_centre = gl_Vertex.xyz;
    kvx_record_colour = gl_Color;
    gl_Position = gl_Vertex;
}
