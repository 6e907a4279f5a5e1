/*
 * Keeps one shading program as two linked GL programs, variant 0 for ordinary drawing and variant
 * 1 for depth peeling, and feeds uniforms and vertex arrays to whichever variant the device has
 * selected. Shaders are collected first; link() then builds both programs and records where their
 * uniforms and attributes lie. Lookups by name answer from those records for the current variant,
 * and the setters write to the program that bind() made current. Vertex attributes with built-in
 * names travel as tagged ids through the same location parameters and end in the fixed-function
 * array calls. The window size is shared by all programs in this file.
 */
#include "kvx2/src/gl/Program.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/DeviceCaps.h"
#include "kvx2/src/gl/DeviceImpl.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Shader.h"

#include <cstring>

namespace kvx::gl {

namespace {

// Window size for the depth peeling uniforms, shared by every Program and zero until
// setViewportDimensions() is called. bind() copies it into the program.
unsigned g_viewportWidth = 0;
unsigned g_viewportHeight = 0;

// The order is a contract: a name's index is added to kFixedFunctionId, and fixedFunctionPointer()
// and fixedFunctionArray() switch on that index. 0 to 3 are vertex, colour, secondary colour and
// normal; 4 to 11 are texture units 0 to 7. Moving an entry means changing both switches.
const char* const kBuiltinNames[12] = {"gl_Vertex", "gl_Color", "gl_SecondaryColor", "gl_Normal",
                                       "gl_MultiTexCoord0", "gl_MultiTexCoord1", "gl_MultiTexCoord2",
                                       "gl_MultiTexCoord3", "gl_MultiTexCoord4", "gl_MultiTexCoord5",
                                       "gl_MultiTexCoord6", "gl_MultiTexCoord7"};

// Tells a tagged built-in id from a real GL attribute location by the kFixedFunctionId bit. The
// sign test comes first because -1 has all bits set and would otherwise pass as tagged.
bool isFixedFunction(int location)
{
    return location >= 0 && (location & kFixedFunctionId) != 0;
}

// Asks the shared GLEW context and not m_device, so the destructor can decide whether to delete
// its programs without using the device.
bool hasShaderObjects()
{
    return getSharedGlewContext()->version20 && getSharedGlewContext()->arbShaderObjects;
}

} // namespace

// Turns a built-in attribute name into its tagged id, or -1 for null and for other names.
// "gl_Normal" is entry 3, so it gives kFixedFunctionId + 3. The match is exact and case sensitive.
int fixedFunctionIdOfName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int n = 0; n < 12; ++n)
        if (std::strcmp(name, kBuiltinNames[n]) == 0)
            return kFixedFunctionId + n;
    return -1;
}

// Maps the type GL reports for an active attribute to the AttributeType stored in its record.
// Types without a case become kOther, so a new AttributeType needs its case here before
// buildVarying() can report it.
AttributeType attributeTypeOfGL(unsigned glType)
{
    switch (glType) {
    case GL_FLOAT_VEC2: return kFloatVec2;
    case GL_FLOAT_VEC3: return kFloatVec3;
    case GL_FLOAT_VEC4: return kFloatVec4;
    case GL_FLOAT_MAT2: return kFloatMat2;
    case GL_FLOAT_MAT3: return kFloatMat3;
    case GL_FLOAT_MAT4: return kFloatMat4;
    case GL_FLOAT_MAT2x3: return kFloatMat2x3;
    case GL_FLOAT_MAT2x4: return kFloatMat2x4;
    case GL_FLOAT_MAT3x2: return kFloatMat3x2;
    case GL_FLOAT_MAT3x4: return kFloatMat3x4;
    case GL_FLOAT_MAT4x2: return kFloatMat4x2;
    case GL_FLOAT_MAT4x3: return kFloatMat4x3;
    case GL_INT: return kInt;
    case GL_INT_VEC2: return kIntVec2;
    case GL_INT_VEC3: return kIntVec3;
    case GL_INT_VEC4: return kIntVec4;
    case GL_BOOL: return kBool;
    case GL_BOOL_VEC2: return kBoolVec2;
    case GL_BOOL_VEC3: return kBoolVec3;
    case GL_BOOL_VEC4: return kBoolVec4;
    case GL_SAMPLER_1D: return kSampler1d;
    case GL_SAMPLER_2D: return kSampler2d;
    case GL_SAMPLER_3D: return kSampler3d;
    case GL_SAMPLER_CUBE: return kSamplerCube;
    case GL_SAMPLER_1D_SHADOW: return kSampler1dShadow;
    case GL_SAMPLER_2D_SHADOW: return kSampler2dShadow;
    case GL_UNSIGNED_BYTE: return kUnsignedByte;
    case GL_UNSIGNED_SHORT: return kUnsignedShort;
    case GL_UNSIGNED_INT: return kUnsignedInt;
    default: return kOther;
    }
}

// The attribute's location in the variant the device is using now; a null device means variant 0.
// The result can change when the device switches variant, so it should not be kept across a
// switch.
int ProgramAttribute::getAddress(const Device* device) const
{
    return getLocation(device != nullptr ? device->getProgramVariant() : 0);
}

// Deletes the GL programs and keeps the object count in step. The shaders in m_shaders are left
// alone, as the list holds plain pointers that this class does not own. The GL context must be
// current.
Program::~Program()
{
    if (m_programs[0] != 0 && hasShaderObjects()) {
        for (unsigned& name : m_programs)
            if (name != 0) {
                glDeleteProgram(name);
                detail::countGLObjects(-1);
                name = 0;
            }
    }
}

bool Program::shadersSupported() const
{
    return m_device->getCaps()->hasVertexShaders();
}

// The GL name of the program for the device's variant. The mask keeps the index inside the pair:
// variant 1 gives 1, and a value of 2 would give 0.
unsigned Program::current() const
{
    return m_programs[m_device->getProgramVariant() & 1u];
}

// Only extends the list; the GL programs change at the next link(). Null and repeated pointers are
// accepted here, and link() skips the nulls. The shader must outlive its place in the list.
void Program::addShader(Shader* shader)
{
    m_shaders.push_back(shader);
}

// Drops the first matching entry, so a shader added twice stays in the list once. Programs already
// linked keep its code until the next link().
void Program::removeShader(Shader* shader)
{
    for (auto it = m_shaders.begin(); it != m_shaders.end(); ++it)
        if (*it == shader) {
            m_shaders.erase(it);
            return;
        }
}

Shader* Program::getShader(int index) const
{
    return index >= 0 && std::size_t(index) < m_shaders.size() ? m_shaders[std::size_t(index)] : nullptr;
}

// Rebuilds both variants from the current shader list. Locations fetched earlier become invalid,
// since the programs are new. On failure it returns false with the uniform and attribute tables
// empty, because they are cleared first and filled only after both variants have linked.
bool Program::link()
{
    if (!shadersSupported())
        return false;
    m_varyings.clear();
    m_uniforms.clear();
    // Fresh programs start with nothing attached, so shaders removed from the list cannot linger
    // from an earlier link. Both names must exist before the shaders are asked to attach to this
    // program.
    for (unsigned& name : m_programs) {
        if (name != 0) {
            glDeleteProgram(name);
            detail::countGLObjects(-1);
        }
        name = glCreateProgram();
        detail::countGLObjects(1);
    }
    // Records which stages the user's shaders cover. A built-in wrapper is attached only to a
    // covered stage, so a program with just a fragment shader gets no vertex wrapper and leaves
    // vertex work to the fixed pipeline.
    bool vertex = false, fragment = false, geometry = false;
    for (Shader* shader : m_shaders) {
        if (shader == nullptr)
            continue;
        shader->attach(*this);
        vertex |= shader->getShaderType() == kVertexShader;
        fragment |= shader->getShaderType() == kFragmentShader;
        geometry |= shader->getShaderType() == kGeometryShader;
    }
    const BuiltinShaders& b = builtinShaders();
    // The variants differ only in the fragment wrapper: premultiply for 0, depth peel for 1. The
    // first failed link ends the loop, so variant 1 is not linked when variant 0 fails.
    for (unsigned variant = 0; variant < 2; ++variant) {
        const unsigned name = m_programs[variant];
        auto attachBuiltin = [name](const Shader* shader) {
            if (shader != nullptr && shader->getShaderObj() != 0)
                glAttachShader(name, shader->getShaderObj());
        };
        if (vertex)
            attachBuiltin(b.vertexMainWrapper);
        if (fragment)
            attachBuiltin(variant == 0 ? b.premultiplyFragmentWrapper : b.depthPeelFragmentWrapper);
        if (geometry)
            attachBuiltin(b.geometryMainWrapper);
        if (!detail::linkProgram(name)) {
            KVX_GL_CHECK();
            return false;
        }
    }
    // Both tables need linked programs: GL gives out active names and locations only after a
    // successful link.
    buildUniforms();
    buildVarying();
    KVX_GL_CHECK();
    return true;
}

// Lists the active uniforms of variant 1, then looks each name up in both variants, because the
// linker may place the same name differently in each. A name that is active in only one variant
// gets -1 for the other.
void Program::buildUniforms()
{
    if (!shadersSupported())
        return;
    GLint count = 0, longest = 0;
    glGetProgramiv(m_programs[1], GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(m_programs[1], GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    // GL's longest length already counts the terminating zero. The minimum keeps the buffer
    // non-empty when there are no uniforms.
    std::vector<char> name(std::size_t(longest > 0 ? longest : 1) + 1, 0);
    m_uniforms.clear();
    m_uniforms.reserve(std::size_t(count > 0 ? count : 0));
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(m_programs[1], GLuint(i), GLsizei(name.size()), &length, &size, &type, name.data());
        // The depth texture is set by bind() itself, so it is kept out of the table that describes
        // the user's uniforms.
        if (std::strcmp(name.data(), "kvx2_depth_tex") == 0)
            continue;
        UniformAttribute record;
        record.m_name = name.data();
        record.m_glType = type;
        // Number of array elements, 1 for a plain uniform. For arrays GL reports the name with
        // "[0]" appended, and the record keeps it in that form.
        record.m_size = std::size_t(size);
        m_uniforms.push_back(record);
    }
    for (unsigned variant = 0; variant < 2; ++variant) {
        glUseProgram(m_programs[variant]);
        for (UniformAttribute& record : m_uniforms) {
            const int location = glGetUniformLocation(m_programs[variant], record.m_name.c_str());
            (variant == 0 ? record.m_location0 : record.m_location1) = location;
        }
    }
}

// Fills the attribute table with name, type and size, then with one location per variant. It
// leaves variant 1's program current in GL, so bind() is needed before drawing.
void Program::buildVarying()
{
    if (!shadersSupported())
        return;
    GLint count = 0, longest = 0;
    glGetProgramiv(m_programs[0], GL_ACTIVE_ATTRIBUTES, &count);
    glGetProgramiv(m_programs[0], GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &longest);
    std::vector<char> name(std::size_t(longest > 0 ? longest : 1) + 1, 0);
    m_varyings.assign(std::size_t(count > 0 ? count : 0), VaryingAttribute());
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(m_programs[1], GLuint(i), GLsizei(name.size()), &length, &size, &type, name.data());
        VaryingAttribute& record = m_varyings[std::size_t(i)];
        record.m_name = name.data();
        record.m_glType = type;
        record.m_size = std::size_t(size);
        record.m_type = attributeTypeOfGL(type);
    }
    for (unsigned variant = 0; variant < 2; ++variant) {
        glUseProgram(m_programs[variant]);
        for (VaryingAttribute& record : m_varyings) {
            // GL gives no generic location to gl_ names, so the first four built-ins store their
            // tagged id instead, the same in both variants. "gl_Color" is stored as
            // kFixedFunctionId + 1, which pointer() later routes to glColorPointer.
            const int id = fixedFunctionIdOfName(record.m_name.c_str());
            const bool builtin = id >= kFixedFunctionId && id <= kFixedFunctionId + 3;
            const int location = builtin ? id : glGetAttribLocation(m_programs[variant], record.m_name.c_str());
            (variant == 0 ? record.m_location0 : record.m_location1) = location;
        }
    }
}

// Makes this the device's program and GL's current one, in the variant selected at this moment.
// After the device changes variant, bind() must be called again, or GL keeps using the other
// program.
void Program::bind() const
{
    if (!shadersSupported())
        return;
    m_device->setProgram(const_cast<Program*>(this));
    glUseProgram(current());
    // Only the peeling variant reads these. They are looked up and sent at every bind, so a new
    // window size reaches the program at its next bind(). A uniform the linker dropped as unused
    // gives -1 and is skipped.
    if (m_device->getProgramVariant() == 1) {
        const unsigned name = current();
        const GLint depth = glGetUniformLocation(name, "kvx2_depth_tex");
        // Sets the depth sampler to texture unit 7, so the depth texture has to be bound on that
        // unit while peeling.
        if (depth >= 0)
            glUniform1i(depth, 7);
        const GLint width = glGetUniformLocation(name, "kvx2_window_width");
        if (width >= 0)
            glUniform1f(width, float(g_viewportWidth));
        const GLint height = glGetUniformLocation(name, "kvx2_window_height");
        if (height >= 0)
            glUniform1f(height, float(g_viewportHeight));
    }
    KVX_GL_CHECK();
}

// Returns GL to the fixed pipeline. The device is not told, so it still has this program as the
// one set by bind().
void Program::unbind() const
{
    if (shadersSupported())
        glUseProgram(0);
}

// Stores the size only; no GL call is made, and a program that is already bound keeps its old
// values until bound again.
void Program::setViewportDimensions(unsigned width, unsigned height)
{
    g_viewportWidth = width;
    g_viewportHeight = height;
}

// Sets both the current colour and the diffuse material: fixed-function lighting reads the
// material, while unlit drawing and shaders reading gl_Color take the colour.
void Program::setDiffuse(const Colour& colour)
{
    const float values[4] = {colour.r, colour.g, colour.b, colour.a};
    glColor4fv(values);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, values);
}

// Chooses a grey ambient level by render style: 0.2 for style 0, none for style 4, 0.1 for the
// rest. Style 2, for example, sends (0.1, 0.1, 0.1, 1). Programs without an active "fs_ambient"
// are left as they are. The program must be bound, as setUniform4f() writes to the current one.
void Program::setDefaultAmbient(int renderStyle)
{
    const float a = renderStyle == 0 ? 0.2f : renderStyle == 4 ? 0.0f : 0.1f;
    for (const UniformAttribute& record : m_uniforms)
        if (record.m_name == "fs_ambient") {
            setUniform4f(record.getAddress(m_device), a, a, a, 1.0f);
            return;
        }
}

// Looks in the table first, then asks GL. The second step finds names the table lacks or spells
// differently: an array recorded as "lights[0]" is missed when asked for as "lights", but GL
// accepts both. The result holds for the current variant only.
int Program::getUniformLocation(const char* name) const
{
    if (!shadersSupported() || name == nullptr)
        return -1;
    const unsigned variant = m_device->getProgramVariant() & 1u;
    for (const UniformAttribute& record : m_uniforms)
        if (record.m_name == name)
            return record.getLocation(variant);
    const int location = glGetUniformLocation(m_programs[variant], name);
    if (location == -1)
        Application::logError(L"GLSL Error: can't find uniform variable \"%S\"", name);
    return location;
}

// For a recorded built-in this returns the tagged id, which attribPointer() and
// enableAttribArray() understand but raw GL calls do not.
int Program::getVaryingLocation(const char* name) const
{
    if (!shadersSupported() || name == nullptr)
        return -1;
    const unsigned variant = m_device->getProgramVariant() & 1u;
    for (const VaryingAttribute& record : m_varyings)
        if (record.m_name == name)
            return record.getLocation(variant);
    const int location = glGetAttribLocation(m_programs[variant], name);
    if (location != -1)
        return location;
    // A built-in name that GL has no location for is an expected miss, so it returns -1 without a
    // log entry. Only unknown names are logged.
    if (fixedFunctionIdOfName(name) == -1)
        Application::logError(L"GLSL Error: can't find varying variable \"%S\"", name);
    return -1;
}

// Defines one setter. False means the location was -1; true means only that it was not, for
// nothing is sent when shaders are unsupported or the location is below -1. glUniform* writes to
// GL's current program, so bind() must come first. The commas inside the parentheses of signature
// and call do not split the macro's arguments.
#define KVX_UNIFORM_SETTER(signature, call)                                                                             \
    bool Program::signature                                                                                            \
    {                                                                                                                  \
        if (location == -1)                                                                                            \
            return false;                                                                                              \
        if (location >= 0 && shadersSupported()) {                                                                    \
            call;                                                                                                      \
            KVX_GL_CHECK();                                                                                            \
        }                                                                                                              \
        return true;                                                                                                   \
    }

// In the array forms n counts vectors or matrices, not numbers: setUniform3fv with n = 2 reads 6
// floats. In the matrix forms t asks GL to transpose, for row-major data. A 2x3 matrix has 2
// columns of 3 rows, so each takes 6 floats.
KVX_UNIFORM_SETTER(setUniform1f(int location, float x), glUniform1f(location, x))
KVX_UNIFORM_SETTER(setUniform2f(int location, float x, float y), glUniform2f(location, x, y))
KVX_UNIFORM_SETTER(setUniform3f(int location, float x, float y, float z), glUniform3f(location, x, y, z))
KVX_UNIFORM_SETTER(setUniform4f(int location, float x, float y, float z, float w), glUniform4f(location, x, y, z, w))
KVX_UNIFORM_SETTER(setUniform1i(int location, int x), glUniform1i(location, x))
KVX_UNIFORM_SETTER(setUniform2i(int location, int x, int y), glUniform2i(location, x, y))
KVX_UNIFORM_SETTER(setUniform3i(int location, int x, int y, int z), glUniform3i(location, x, y, z))
KVX_UNIFORM_SETTER(setUniform4i(int location, int x, int y, int z, int w), glUniform4i(location, x, y, z, w))
KVX_UNIFORM_SETTER(setUniform1fv(int location, std::size_t n, const float* v), glUniform1fv(location, GLsizei(n), v))
KVX_UNIFORM_SETTER(setUniform2fv(int location, std::size_t n, const float* v), glUniform2fv(location, GLsizei(n), v))
KVX_UNIFORM_SETTER(setUniform3fv(int location, std::size_t n, const float* v), glUniform3fv(location, GLsizei(n), v))
KVX_UNIFORM_SETTER(setUniform4fv(int location, std::size_t n, const float* v), glUniform4fv(location, GLsizei(n), v))
KVX_UNIFORM_SETTER(setUniform1iv(int location, std::size_t n, const int* v), glUniform1iv(location, GLsizei(n), v))
KVX_UNIFORM_SETTER(setUniform2iv(int location, std::size_t n, const int* v), glUniform2iv(location, GLsizei(n), v))
KVX_UNIFORM_SETTER(setUniform3iv(int location, std::size_t n, const int* v), glUniform3iv(location, GLsizei(n), v))
KVX_UNIFORM_SETTER(setUniform4iv(int location, std::size_t n, const int* v), glUniform4iv(location, GLsizei(n), v))
KVX_UNIFORM_SETTER(setUniformMatrix2fv(int location, std::size_t n, bool t, const float* v),
                   glUniformMatrix2fv(location, GLsizei(n), t, v))
KVX_UNIFORM_SETTER(setUniformMatrix3fv(int location, std::size_t n, bool t, const float* v),
                   glUniformMatrix3fv(location, GLsizei(n), t, v))
KVX_UNIFORM_SETTER(setUniformMatrix4fv(int location, std::size_t n, bool t, const float* v),
                   glUniformMatrix4fv(location, GLsizei(n), t, v))
KVX_UNIFORM_SETTER(setUniformMatrix2x3fv(int location, std::size_t n, bool t, const float* v),
                   glUniformMatrix2x3fv(location, GLsizei(n), t, v))
KVX_UNIFORM_SETTER(setUniformMatrix2x4fv(int location, std::size_t n, bool t, const float* v),
                   glUniformMatrix2x4fv(location, GLsizei(n), t, v))
KVX_UNIFORM_SETTER(setUniformMatrix3x2fv(int location, std::size_t n, bool t, const float* v),
                   glUniformMatrix3x2fv(location, GLsizei(n), t, v))
KVX_UNIFORM_SETTER(setUniformMatrix3x4fv(int location, std::size_t n, bool t, const float* v),
                   glUniformMatrix3x4fv(location, GLsizei(n), t, v))
KVX_UNIFORM_SETTER(setUniformMatrix4x2fv(int location, std::size_t n, bool t, const float* v),
                   glUniformMatrix4x2fv(location, GLsizei(n), t, v))
KVX_UNIFORM_SETTER(setUniformMatrix4x3fv(int location, std::size_t n, bool t, const float* v),
                   glUniformMatrix4x3fv(location, GLsizei(n), t, v))

#undef KVX_UNIFORM_SETTER

bool Program::getUniformfv(int location, float* values) const
{
    // Names its program explicitly, so unlike the setters it works without bind(). It reads the
    // current variant's value; the other variant may hold a different one. The caller's array must
    // have room for the whole uniform, 16 floats for a mat4.
    if (location == -1)
        return false;
    if (location >= 0 && shadersSupported())
        glGetUniformfv(current(), location, values);
    return true;
}

bool Program::getUniformiv(int location, int* values) const
{
    if (location == -1)
        return false;
    if (location >= 0 && shadersSupported())
        glGetUniformiv(current(), location, values);
    return true;
}

// Sends array data to the fixed-function call for a tagged id. Masking with 0xF recovers the index
// into kBuiltinNames, which relies on kFixedFunctionId having its low four bits clear.
void Program::fixedFunctionPointer(int id, int components, unsigned glType, int stride, const void* data)
{
    const int n = id & 0xF;
    const bool gl14 = getSharedGlewContext()->version14;
    switch (n) {
    case 0: glVertexPointer(components, glType, stride, data); return;
    case 1: glColorPointer(components, glType, stride, data); return;
    case 2:
        if (gl14)
            glSecondaryColorPointer(components, glType, stride, data);
        return;
    // Normals always have three components in GL, so the component count is not passed on.
    case 3: glNormalPointer(glType, stride, data); return;
    default: break;
    }
    // Four bits can hold up to 15, but the name table ends at 11.
    if (n > 11)
        return;
    // Index 4 is texture unit 0, so index 6 selects unit 2. The selected client unit stays active
    // afterwards and affects later texture coordinate calls made elsewhere. Without GL 1.4 only
    // unit 0 is served.
    if (gl14) {
        glClientActiveTexture(GLenum(GL_TEXTURE0 + (n - 4)));
        glTexCoordPointer(components, glType, stride, data);
    } else if (n == 4) {
        glTexCoordPointer(components, glType, stride, data);
    }
}

// Switches one fixed-function array on or off, decoding the id exactly as fixedFunctionPointer()
// does; the two must stay in step, or data would be set on one array and another enabled.
void Program::fixedFunctionArray(int id, bool enable)
{
    const int n = id & 0xF;
    const bool gl14 = getSharedGlewContext()->version14;
    auto toggle = [enable](GLenum array) {
        if (enable)
            glEnableClientState(array);
        else
            glDisableClientState(array);
    };
    switch (n) {
    case 0: toggle(GL_VERTEX_ARRAY); return;
    case 1: toggle(GL_COLOR_ARRAY); return;
    case 2:
        if (gl14)
            toggle(GL_SECONDARY_COLOR_ARRAY);
        return;
    case 3: toggle(GL_NORMAL_ARRAY); return;
    default: break;
    }
    if (n > 11)
        return;
    // Texture coordinate arrays are enabled per client unit, so the unit has to be selected before
    // the toggle.
    if (gl14) {
        glClientActiveTexture(GLenum(GL_TEXTURE0 + (n - 4)));
        toggle(GL_TEXTURE_COORD_ARRAY);
    } else if (n == 4) {
        toggle(GL_TEXTURE_COORD_ARRAY);
    }
}

// The common end of the attribPointer() overloads. Negative locations are ignored, so a failed
// lookup can be passed straight in. The stride is in bytes, 0 meaning tightly packed. With a
// buffer object bound to GL_ARRAY_BUFFER, data is an offset into it and not an address.
void Program::pointer(int location, std::size_t components, std::size_t stride, unsigned glType, const void* data,
                      bool normalised)
{
    if (location == -1 || location < 0)
        return;
    // Tagged ids must be caught before the generic call, which would take them for huge attribute
    // indices. The normalised flag has no effect on this path.
    if (isFixedFunction(location)) {
        fixedFunctionPointer(location, int(components), glType, int(stride), data);
        return;
    }
    // With normalised set, integer data is scaled to the unit range: an unsigned byte of 255
    // arrives in the shader as 1.0, without it as 255.0.
    if (shadersSupported())
        glVertexAttribPointer(GLuint(location), GLint(components), glType, normalised ? GL_TRUE : GL_FALSE,
                              GLsizei(stride), data);
}

// The element type of the pointer picks the GL type. When passing a buffer offset, cast it to the
// pointer type of the stored data, since that cast alone decides how GL reads the bytes.
void Program::attribPointer(int l, std::size_t c, std::size_t s, const std::int8_t* d, bool n) { pointer(l, c, s, GL_BYTE, d, n); }
void Program::attribPointer(int l, std::size_t c, std::size_t s, const std::uint8_t* d, bool n) { pointer(l, c, s, GL_UNSIGNED_BYTE, d, n); }
void Program::attribPointer(int l, std::size_t c, std::size_t s, const std::int16_t* d, bool n) { pointer(l, c, s, GL_SHORT, d, n); }
void Program::attribPointer(int l, std::size_t c, std::size_t s, const std::uint16_t* d, bool n) { pointer(l, c, s, GL_UNSIGNED_SHORT, d, n); }
void Program::attribPointer(int l, std::size_t c, std::size_t s, const std::int32_t* d, bool n) { pointer(l, c, s, GL_INT, d, n); }
void Program::attribPointer(int l, std::size_t c, std::size_t s, const std::uint32_t* d, bool n) { pointer(l, c, s, GL_UNSIGNED_INT, d, n); }
void Program::attribPointer(int l, std::size_t c, std::size_t s, const float* d, bool n) { pointer(l, c, s, GL_FLOAT, d, n); }
void Program::attribPointer(int l, std::size_t c, std::size_t s, const double* d, bool n) { pointer(l, c, s, GL_DOUBLE, d, n); }

// Accepts the same locations as attribPointer(): negative ones do nothing and tagged ids go to the
// client state. Setting a pointer does not enable its array, so drawing needs both calls.
void Program::enableAttribArray(int location)
{
    if (location < 0)
        return;
    if (isFixedFunction(location)) {
        fixedFunctionArray(location, true);
        return;
    }
    // The attribute-array entry points come with the vertex-program family.
    if (shadersSupported() && getSharedGlewContext()->arbVertexShader)
        glEnableVertexAttribArray(GLuint(location));
}

// Undoes enableAttribArray() and needs the same location. Array enables are GL state and not part
// of the program, so an array left on stays on for the next program drawn. Disable it before the
// device changes variant, as the location may differ there.
void Program::disableAttribArray(int location)
{
    if (location < 0)
        return;
    if (isFixedFunction(location)) {
        fixedFunctionArray(location, false);
        return;
    }
    if (shadersSupported() && getSharedGlewContext()->arbVertexShader)
        glDisableVertexAttribArray(GLuint(location));
}

} // namespace kvx::gl
