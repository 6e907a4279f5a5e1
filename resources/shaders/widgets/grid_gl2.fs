#version 120
// One colour per kind of line, set per draw.
uniform vec4 colour;

vec4 fragment_main()
{
    return colour;
}
