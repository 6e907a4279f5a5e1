/*
 * Keeps two GL program names side by side, with one attribute record per name that carries a
 * location for each of them. Calls that take a name turn it into an int location first, uniforms
 * through getUniformLocation and vertex arrays through getVaryingLocation, then forward to the
 * overload that takes the location. Shaders are collected with addShader before link() is called.
 * Lifetime rests on a reference count that starts at one, and the private constructor and
 * destructor leave creation and destruction to the friend DeviceImpl.
 */
#pragma once

// A linked GLSL program: the shaders of one technique with the device's wrapper shaders,
// linked twice, as the normal program (0) and the depth-peel program (1), with the records
// of its active uniforms and vertex attributes in both.

#include "kvx2/src/Containers.h"
#include "kvx2/src/gl/Types.h"
#include "platform/kvx2foundation/Maths.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvx::gl {

// One active uniform or vertex attribute. The linker numbers each program on its own, so a single
// record needs two locations to serve both variants.
class KVX2_API ProgramAttribute
{
public:
    // The pointer belongs to m_name, so it is valid only while the record exists and its name is
    // unchanged. Copy the text to keep it longer.
    const char* getName() const { return m_name.c_str(); }
    AttributeType getType() const { return m_type; }
    unsigned getGLType() const { return m_glType; }
    std::size_t getSize() const { return m_size; }
    /// The location in the GL program of the device's current variant.
    int getAddress(const Device* device) const;
    // Zero selects the location in the normal program and every other value the one in the
    // depth-peel program.
    int getLocation(unsigned variant) const { return variant == 0 ? m_location0 : m_location1; }

private:
    // The fields have no setters, so Program fills them through this friendship and other code can
    // only read them.
    friend class Program;
    std::string m_name;
    AttributeType m_type = kOther;
    unsigned m_glType = 0;
    std::size_t m_size = 0;
    // Starts at -1, the value GL returns for a name that is not active. A uniform can be active in
    // one program and dropped by the linker in the other, so one of the two locations may be -1
    // while the other is usable.
    int m_location0 = -1;
    int m_location1 = -1;
};

// Adds nothing to the base. The separate type keeps uniform records and vertex attribute records
// from being put in each other's lists.
class KVX2_API UniformAttribute : public ProgramAttribute {};
// Describes a vertex input fed by attribPointer, not a value interpolated between shader stages.
class KVX2_API VaryingAttribute : public ProgramAttribute {};
using UniformAttributes = std::vector<UniformAttribute>;
using VaryingAttributes = std::vector<VaryingAttribute>;

/// The attribute type of a GL type (0 for the types outside the table).
KVX2_API AttributeType attributeTypeOfGL(unsigned glType);

class KVX2_API Program
{
public:
    void addShader(Shader* shader);
    /// Removes the first occurrence; a shader not in the list is ignored.
    void removeShader(Shader* shader);
    bool link();
    std::size_t numShaders() const { return m_shaders.size(); }
    Shader* getShader(int index) const;
    int getRefCount() const { return m_refCount; }
    // A plain increment without atomics, so threads that share a program must synchronise their
    // calls.
    void incRef() { ++m_refCount; }
    // Only the low bit of variant counts, which keeps the index inside the two-element array: 1
    // and 3 both give the second program.
    unsigned getGLProgram(unsigned variant) const { return m_programs[variant & 1u]; }

    void bind() const;
    void unbind() const;
    // Static because the dimensions are not tied to one program object.
    static void setViewportDimensions(unsigned width, unsigned height);
    void setDiffuse(const Colour& colour);
    /// "fs_ambient" from a render style: 0.2 for style 0, 0 for style 4, else 0.1.
    void setDefaultAmbient(int renderStyle);

    int getUniformLocation(const char* name) const;
    int getVaryingLocation(const char* name) const;

    // The setters follow the glUniform naming: the digit is the number of components, f or i the
    // element type, and a final v means an array.
    bool setUniform1f(int location, float x);
    bool setUniform2f(int location, float x, float y);
    bool setUniform3f(int location, float x, float y, float z);
    bool setUniform4f(int location, float x, float y, float z, float w);
    bool setUniform1i(int location, int x);
    bool setUniform2i(int location, int x, int y);
    bool setUniform3i(int location, int x, int y, int z);
    bool setUniform4i(int location, int x, int y, int z, int w);
    // As in the GL calls of the same name, count is the number of array elements, not of floats:
    // setUniform3fv with a count of 2 reads 6 floats.
    bool setUniform1fv(int location, std::size_t count, const float* values);
    bool setUniform2fv(int location, std::size_t count, const float* values);
    bool setUniform3fv(int location, std::size_t count, const float* values);
    bool setUniform4fv(int location, std::size_t count, const float* values);
    bool setUniform1iv(int location, std::size_t count, const int* values);
    bool setUniform2iv(int location, std::size_t count, const int* values);
    bool setUniform3iv(int location, std::size_t count, const int* values);
    bool setUniform4iv(int location, std::size_t count, const int* values);
    // With transpose false, GL reads the values column by column. A count of 1 covers one whole
    // matrix, so here it reads 4 floats.
    bool setUniformMatrix2fv(int location, std::size_t count, bool transpose, const float* values);
    bool setUniformMatrix3fv(int location, std::size_t count, bool transpose, const float* values);
    bool setUniformMatrix4fv(int location, std::size_t count, bool transpose, const float* values);
    // GL names the columns first: 2x3 means 2 columns of 3 rows, 6 floats per matrix, and is not
    // interchangeable with 3x2.
    bool setUniformMatrix2x3fv(int location, std::size_t count, bool transpose, const float* values);
    bool setUniformMatrix2x4fv(int location, std::size_t count, bool transpose, const float* values);
    bool setUniformMatrix3x2fv(int location, std::size_t count, bool transpose, const float* values);
    bool setUniformMatrix3x4fv(int location, std::size_t count, bool transpose, const float* values);
    bool setUniformMatrix4x2fv(int location, std::size_t count, bool transpose, const float* values);
    bool setUniformMatrix4x3fv(int location, std::size_t count, bool transpose, const float* values);

    // The same, by name.
    bool setUniform1f(const char* name, float x) { return setUniform1f(getUniformLocation(name), x); }
    // The name is looked up on every call and nothing is cached here, so the location is whatever
    // getUniformLocation returns at that moment.
    bool setUniform2f(const char* name, float x, float y) { return setUniform2f(getUniformLocation(name), x, y); }
    bool setUniform3f(const char* name, float x, float y, float z) { return setUniform3f(getUniformLocation(name), x, y, z); }
    bool setUniform4f(const char* name, float x, float y, float z, float w) { return setUniform4f(getUniformLocation(name), x, y, z, w); }
    bool setUniform1i(const char* name, int x) { return setUniform1i(getUniformLocation(name), x); }
    bool setUniform2i(const char* name, int x, int y) { return setUniform2i(getUniformLocation(name), x, y); }
    bool setUniform3i(const char* name, int x, int y, int z) { return setUniform3i(getUniformLocation(name), x, y, z); }
    bool setUniform4i(const char* name, int x, int y, int z, int w) { return setUniform4i(getUniformLocation(name), x, y, z, w); }
    bool setUniform1fv(const char* name, std::size_t n, const float* v) { return setUniform1fv(getUniformLocation(name), n, v); }
    bool setUniform2fv(const char* name, std::size_t n, const float* v) { return setUniform2fv(getUniformLocation(name), n, v); }
    bool setUniform3fv(const char* name, std::size_t n, const float* v) { return setUniform3fv(getUniformLocation(name), n, v); }
    bool setUniform4fv(const char* name, std::size_t n, const float* v) { return setUniform4fv(getUniformLocation(name), n, v); }
    bool setUniform1iv(const char* name, std::size_t n, const int* v) { return setUniform1iv(getUniformLocation(name), n, v); }
    bool setUniform2iv(const char* name, std::size_t n, const int* v) { return setUniform2iv(getUniformLocation(name), n, v); }
    bool setUniform3iv(const char* name, std::size_t n, const int* v) { return setUniform3iv(getUniformLocation(name), n, v); }
    bool setUniform4iv(const char* name, std::size_t n, const int* v) { return setUniform4iv(getUniformLocation(name), n, v); }
    bool setUniformMatrix2fv(const char* name, std::size_t n, bool t, const float* v) { return setUniformMatrix2fv(getUniformLocation(name), n, t, v); }
    bool setUniformMatrix3fv(const char* name, std::size_t n, bool t, const float* v) { return setUniformMatrix3fv(getUniformLocation(name), n, t, v); }
    bool setUniformMatrix4fv(const char* name, std::size_t n, bool t, const float* v) { return setUniformMatrix4fv(getUniformLocation(name), n, t, v); }
    bool setUniformMatrix2x3fv(const char* name, std::size_t n, bool t, const float* v) { return setUniformMatrix2x3fv(getUniformLocation(name), n, t, v); }
    bool setUniformMatrix2x4fv(const char* name, std::size_t n, bool t, const float* v) { return setUniformMatrix2x4fv(getUniformLocation(name), n, t, v); }
    bool setUniformMatrix3x2fv(const char* name, std::size_t n, bool t, const float* v) { return setUniformMatrix3x2fv(getUniformLocation(name), n, t, v); }
    bool setUniformMatrix3x4fv(const char* name, std::size_t n, bool t, const float* v) { return setUniformMatrix3x4fv(getUniformLocation(name), n, t, v); }
    bool setUniformMatrix4x2fv(const char* name, std::size_t n, bool t, const float* v) { return setUniformMatrix4x2fv(getUniformLocation(name), n, t, v); }
    bool setUniformMatrix4x3fv(const char* name, std::size_t n, bool t, const float* v) { return setUniformMatrix4x3fv(getUniformLocation(name), n, t, v); }

    // No buffer size is passed, so the caller must supply room for the whole uniform, for example
    // 16 floats for a mat4.
    bool getUniformfv(int location, float* values) const;
    bool getUniformiv(int location, int* values) const;
    bool getUniformfv(const char* name, float* values) const { return getUniformfv(getUniformLocation(name), values); }
    bool getUniformiv(const char* name, int* values) const { return getUniformiv(getUniformLocation(name), values); }

    // Vertex attributes: a GLSL location, a fixed-function id, or -1 (nothing).
    void attribPointer(int location, std::size_t components, std::size_t stride, const std::int8_t* data, bool normalised);
    // The element type of the pointer picks the overload, while the private pointer() takes the
    // same information as a glType value. For a GLSL attribute, a normalised uint8_t of 255
    // arrives as 1.0, otherwise as 255.0.
    void attribPointer(int location, std::size_t components, std::size_t stride, const std::uint8_t* data, bool normalised);
    void attribPointer(int location, std::size_t components, std::size_t stride, const std::int16_t* data, bool normalised);
    void attribPointer(int location, std::size_t components, std::size_t stride, const std::uint16_t* data, bool normalised);
    void attribPointer(int location, std::size_t components, std::size_t stride, const std::int32_t* data, bool normalised);
    void attribPointer(int location, std::size_t components, std::size_t stride, const std::uint32_t* data, bool normalised);
    void attribPointer(int location, std::size_t components, std::size_t stride, const float* data, bool normalised);
    void attribPointer(int location, std::size_t components, std::size_t stride, const double* data, bool normalised);
    // T must match one of the element types above exactly, since pointers to different arithmetic
    // types do not convert to each other. Other types fail to compile.
    template <typename T>
    void attribPointer(const char* name, std::size_t components, std::size_t stride, const T* data, bool normalised)
    {
        // The looked-up location is an int, so this picks a location overload and does not call
        // the template again.
        attribPointer(getVaryingLocation(name), components, stride, data, normalised);
    }
    // An enabled array stays enabled in GL until it is disabled, so pair this with
    // disableAttribArray before the data goes away.
    void enableAttribArray(int location);
    void disableAttribArray(int location);
    void enableAttribArray(const char* name) { enableAttribArray(getVaryingLocation(name)); }
    void disableAttribArray(const char* name) { disableAttribArray(getVaryingLocation(name)); }

    std::size_t getNumUniforms() const { return m_uniforms.size(); }
    std::size_t getNumVarying() const { return m_varyings.size(); }
    // The index is not checked and must be below getNumUniforms(). The reference points into
    // m_uniforms and dies when that vector is rebuilt.
    const UniformAttribute& getUniform(unsigned index) const { return m_uniforms[index]; }
    // The same rules hold here, with getNumVarying() as the limit.
    const VaryingAttribute& getVarying(unsigned index) const { return m_varyings[index]; }

    /// Fixed-function array pointer and switch for an id (also used by layouts without a program).
    static void fixedFunctionPointer(int id, int components, unsigned glType, int stride, const void* data);
    static void fixedFunctionArray(int id, bool enable);

protected:
    void buildVarying();
    void buildUniforms();

private:
    // Gives DeviceImpl the private constructor and destructor, so other code can neither place a
    // Program on the stack nor delete one.
    friend class DeviceImpl;
    explicit Program(Device* device) : m_device(device) {}
    ~Program();
    bool shadersSupported() const;
    unsigned current() const;
    // The untyped form of attribPointer: the element type travels in glType because data has lost
    // it.
    void pointer(int location, std::size_t components, std::size_t stride, unsigned glType, const void* data,
                 bool normalised);

    // Starts at one, so the creator already holds a reference and calls incRef() only for further
    // holders.
    int m_refCount = 1;
    Device* m_device;
    // Raw pointers: emptying or destroying this vector does not by itself release a shader.
    kvx::pod_vector<Shader*> m_shaders;
    // Indexed by variant. Zero is never the name of a GL program object, so it marks a slot with
    // no program yet.
    unsigned m_programs[2] = {0, 0};
    VaryingAttributes m_varyings;
    UniformAttributes m_uniforms;
};

} // namespace kvx::gl
