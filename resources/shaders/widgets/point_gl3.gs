#version 150 compatibility
// A square facing the screen, `size` pixels across, centred on the projected point.
layout(points) in;
layout(triangle_strip, max_vertices = 16) out;
uniform vec2 kvx2_viewport_size;
in vec4 kvx_record_colour[];
in float kvx_size[];
out vec4 kvx_colour;

void geometry_main()
{
    vec4 centre = gl_in[0].gl_Position;
    // Half the size in pixels is size / viewport in normalised device units; scaled by w in clip space.
    vec2 extent = kvx_size[0] / max(kvx2_viewport_size, vec2(1.0)) * centre.w;
    const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    for (int i = 0; i < 4; ++i) {
        kvx_colour = kvx_record_colour[0];
        gl_Position = centre + vec4(corners[i] * extent, 0.0, 0.0);
        EmitVertex();
    }
    EndPrimitive();
}
