#pragma once

// One GLSL stage: its source text, loaded from a file or from memory, and its compiled GL
// shader object. Created, shared and released through the device.

#include "kvx2/src/gl/Types.h"
#include "platform/kvx2foundation/Types.h"

#include <string>

namespace kvx::gl {

class KVX2_API Shader
{
public:
    /// Loads the whole file; the source then ends with one zero byte.
    bool fromFile(const String& fileName);
    /// Copies a zero-terminated text; false for null.
    bool fromMemory(const char* source);
    /// Creates and compiles the GL shader object; logs the compile log on failure.
    bool compile();
    /// Attaches the GL shader object to both GL programs of the program.
    virtual void attach(Program& program);

    ShaderType getShaderType() const { return m_type; }
    unsigned getShaderObj() const { return m_object; }
    const char* getErrorLog() const { return m_errorLog.c_str(); }
    const char* getSourceCode() const { return m_source.c_str(); }
    /// The source as stored, its terminating zero from a file included.
    const std::string& getSource() const { return m_source; }
    const String& getFileName() const { return m_fileName; }
    int getRefCount() const { return m_refCount; }
    void incRef() { ++m_refCount; }

protected:
    friend class DeviceImpl;
    Shader(ShaderType type, Device* device) : m_device(device), m_type(type) {}
    virtual ~Shader();
    std::size_t getMemoryUsage() const { return m_errorLog.size() + m_source.size(); }

    int m_refCount = 1;
    Device* m_device;
    std::string m_source;
    std::string m_errorLog;
    String m_fileName;
    unsigned m_object = 0;
    ShaderType m_type;
};

class KVX2_API GeometryShader : public Shader
{
public:
    void attach(Program& program) override;
    unsigned getInputType() const { return m_inputType; }
    unsigned getOutputType() const { return m_outputType; }
    unsigned getMaxOutputVertices() const { return m_maxOutputVertices; }

private:
    friend class DeviceImpl;
    GeometryShader(unsigned input, unsigned output, unsigned maxOutputVertices, Device* device)
        : Shader(kGeometryShader, device), m_inputType(input), m_outputType(output),
          m_maxOutputVertices(maxOutputVertices) {}

    unsigned m_inputType;
    unsigned m_outputType;
    unsigned m_maxOutputVertices;
};

} // namespace kvx::gl
