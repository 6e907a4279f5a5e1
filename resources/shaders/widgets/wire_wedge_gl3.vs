#version 120
// One wedge record: the frame's three axes and translation, the colour and the two angles.
attribute vec3 x_direction;
attribute vec3 y_direction;
attribute vec3 z_direction;
attribute float min_angle;
attribute float max_angle;
varying vec3 kvx_x;
varying vec3 kvx_y;
varying vec3 kvx_z;
varying vec3 kvx_origin;
varying vec4 kvx_record_colour;
varying vec2 kvx_angles;

void vertex_main()
{
    kvx_x = x_direction;
    kvx_y = y_direction;
    kvx_z = z_direction;
    kvx_origin = gl_Vertex.xyz;
    kvx_record_colour = gl_Color;
    kvx_angles = vec2(min_angle, max_angle);
    gl_Position = gl_Vertex;
}
