#version 150 compatibility
// The closed loop through the triangle's three points.
layout(points) in;
layout(line_strip, max_vertices = 4) out;
in vec3 kvx_p0[];
in vec3 kvx_p1[];
in vec3 kvx_p2[];
in vec4 kvx_record_colour[];
out vec4 kvx_colour;

void geometry_main()
{
    vec3 points[4] = vec3[4](kvx_p0[0], kvx_p1[0], kvx_p2[0], kvx_p0[0]);
    for (int i = 0; i < 4; ++i) {
        kvx_colour = kvx_record_colour[0];
        gl_Position = gl_ModelViewProjectionMatrix * vec4(points[i], 1.0);
        EmitVertex();
    }
    EndPrimitive();
}
