#version 120
// Grid lines transformed as fixed-function drawing would.
void vertex_main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
