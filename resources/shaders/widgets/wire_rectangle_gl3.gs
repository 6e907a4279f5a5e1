#version 150 compatibility
// The unit square from (-0.5, -0.5) to (0.5, 0.5) placed by the axes, as a closed loop.
layout(points) in;
layout(line_strip, max_vertices = 24) out;
in vec3 kvx_x[];
in vec3 kvx_y[];
in vec3 kvx_centre[];
in vec4 kvx_record_colour[];
out vec4 kvx_colour;

void geometry_main()
{
    const vec2 corners[5] = vec2[5](vec2(-0.5, -0.5), vec2(-0.5, 0.5), vec2(0.5, 0.5), vec2(0.5, -0.5), vec2(-0.5, -0.5));
    for (int i = 0; i < 5; ++i) {
        kvx_colour = kvx_record_colour[0];
        vec3 p = kvx_centre[0] + corners[i].x * kvx_x[0] + corners[i].y * kvx_y[0];
        gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
        EmitVertex();
    }
    EndPrimitive();
}
