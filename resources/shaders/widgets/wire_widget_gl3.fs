#version 120
// The colour the geometry shader gave the line, not premultiplied: the device's wrapper writes it.
varying vec4 kvx_colour;

vec4 fragment_main()
{
    return kvx_colour;
}
