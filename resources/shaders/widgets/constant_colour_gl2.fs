#version 120
// The interpolated colour, not premultiplied: the device's wrapper premultiplies it.
varying vec4 kvx_colour;

vec4 fragment_main()
{
    return kvx_colour;
}
