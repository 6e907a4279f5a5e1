#version 150 compatibility
// The cubic curve through 24 points from the first control point to the last.
layout(points) in;
layout(line_strip, max_vertices = 24) out;
in vec3 kvx_p0[];
in vec3 kvx_p1[];
in vec3 kvx_p2[];
in vec3 kvx_p3[];
in vec4 kvx_record_colour[];
out vec4 kvx_colour;

void geometry_main()
{
    for (int k = 0; k < 24; ++k) {
        float t = float(k) / 23.0, s = 1.0 - t;
        vec3 p = s * s * s * kvx_p0[0] + 3.0 * s * s * t * kvx_p1[0] + 3.0 * s * t * t * kvx_p2[0] +
                 t * t * t * kvx_p3[0];
        kvx_colour = kvx_record_colour[0];
        gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
        EmitVertex();
    }
    EndPrimitive();
}
