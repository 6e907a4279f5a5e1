#version 120
// One disc record: X and Z axes, centre, colour and the sector's angles.
attribute vec3 x_direction;
attribute vec3 z_direction;
attribute float min_angle;
attribute float max_angle;
varying vec3 kvx_x;
varying vec3 kvx_z;
varying vec3 kvx_centre;
varying vec4 kvx_record_colour;
varying vec2 kvx_angles;

void vertex_main()
{
    kvx_x = x_direction;
    kvx_z = z_direction;
    kvx_centre = gl_Vertex.xyz;
    kvx_record_colour = gl_Color;
    kvx_angles = vec2(min_angle, max_angle);
    gl_Position = gl_Vertex;
}
