#version 150 compatibility
// The slice of the unit cylinder between the angles: a loop at each end (y = 0.5 and -0.5)
// from the axis along 16 arc points (cos(a), y, sin(a)) and back, then the axis and the two
// straight edges between the ends.
layout(points) in;
layout(line_strip, max_vertices = 64) out;
in vec3 kvx_x[];
in vec3 kvx_y[];
in vec3 kvx_z[];
in vec3 kvx_origin[];
in vec4 kvx_record_colour[];
in vec2 kvx_angles[];
out vec4 kvx_colour;

void emit(vec3 local)
{
    kvx_colour = kvx_record_colour[0];
    vec3 p = kvx_origin[0] + local.x * kvx_x[0] + local.y * kvx_y[0] + local.z * kvx_z[0];
    gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
    EmitVertex();
}

vec3 arc(int j, float y)
{
    float a = kvx_angles[0].x + float(j) * (kvx_angles[0].y - kvx_angles[0].x) / 15.0;
    return vec3(cos(a), y, sin(a));
}

void geometry_main()
{
    for (int end = 0; end < 2; ++end) {
        float y = end == 0 ? 0.5 : -0.5;
        emit(vec3(0.0, y, 0.0));
        for (int j = 0; j < 16; ++j)
            emit(arc(j, y));
        emit(vec3(0.0, y, 0.0));
        EndPrimitive();
    }
    emit(vec3(0.0, 0.5, 0.0));
    emit(vec3(0.0, -0.5, 0.0));
    EndPrimitive();
    for (int edge = 0; edge < 2; ++edge) {
        int j = edge == 0 ? 0 : 15;
        emit(arc(j, 0.5));
        emit(arc(j, -0.5));
        EndPrimitive();
    }
}
