#version 120
// One point record: colour (red, green, blue), position and size in pixels.
attribute float size;
varying vec4 kvx_record_colour;
varying float kvx_size;

void vertex_main()
{
    kvx_record_colour = vec4(gl_Color.rgb, 1.0);
    kvx_size = size;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
