#version 120
// One circle record: its X and Z axes (their lengths are the radius), the centre and the colour.
attribute vec3 x_direction;
attribute vec3 z_direction;
varying vec3 kvx_x;
varying vec3 kvx_z;
varying vec3 kvx_centre;
varying vec4 kvx_record_colour;

void vertex_main()
{
    kvx_x = x_direction;
    kvx_z = z_direction;
    kvx_centre = gl_Vertex.xyz;
    kvx_record_colour = gl_Color;
    gl_Position = gl_Vertex;
}
