#version 150 compatibility
// The sector's outline: from the centre along 16 arc points, cos(a) X + sin(a) Z, and back.
layout(points) in;
layout(line_strip, max_vertices = 32) out;
in vec3 kvx_x[];
in vec3 kvx_z[];
in vec3 kvx_centre[];
in vec4 kvx_record_colour[];
in vec2 kvx_angles[];
out vec4 kvx_colour;

void emit(vec3 p)
{
    kvx_colour = kvx_record_colour[0];
    gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
    EmitVertex();
}

void geometry_main()
{
    float start = kvx_angles[0].x, step = (kvx_angles[0].y - kvx_angles[0].x) / 15.0;
    emit(kvx_centre[0]);
    for (int j = 0; j < 16; ++j) {
        float a = start + float(j) * step;
        emit(kvx_centre[0] + cos(a) * kvx_x[0] + sin(a) * kvx_z[0]);
    }
    emit(kvx_centre[0]);
    EndPrimitive();
}
