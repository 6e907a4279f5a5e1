#version 120
// Lit textured solids: as the plain solids, with the texture coordinates of unit 0.
varying vec4 kvx_colour;
varying vec3 kvx_normal;
varying vec2 kvx_texCoord;

void vertex_main()
{
    kvx_colour = gl_Color;
    kvx_normal = gl_NormalMatrix * gl_Normal;
    kvx_texCoord = (gl_TextureMatrix[0] * gl_MultiTexCoord0).xy;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
