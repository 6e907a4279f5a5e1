#version 150 compatibility
// The circle's 33-point loop, the points of the display-list circle: sin(a) X + cos(a) Z.
layout(points) in;
layout(line_strip, max_vertices = 33) out;
in vec3 kvx_x[];
in vec3 kvx_z[];
in vec3 kvx_centre[];
in vec4 kvx_record_colour[];
out vec4 kvx_colour;

void geometry_main()
{
    for (int i = 0; i < 33; ++i) {
        float a = float(i) * 0.19634955;
        kvx_colour = kvx_record_colour[0];
        gl_Position = gl_ModelViewProjectionMatrix * vec4(kvx_centre[0] + sin(a) * kvx_x[0] + cos(a) * kvx_z[0], 1.0);
        EmitVertex();
    }
    EndPrimitive();
}
