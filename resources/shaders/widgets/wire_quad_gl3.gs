#version 150 compatibility
// The closed loop through the quad's four points.
layout(points) in;
layout(line_strip, max_vertices = 5) out;
in vec3 kvx_p0[];
in vec3 kvx_p1[];
in vec3 kvx_p2[];
in vec3 kvx_p3[];
in vec4 kvx_record_colour[];
out vec4 kvx_colour;

void geometry_main()
{
    vec3 points[5] = vec3[5](kvx_p0[0], kvx_p1[0], kvx_p2[0], kvx_p3[0], kvx_p0[0]);
    for (int i = 0; i < 5; ++i) {
        kvx_colour = kvx_record_colour[0];
        gl_Position = gl_ModelViewProjectionMatrix * vec4(points[i], 1.0);
        EmitVertex();
    }
    EndPrimitive();
}
