#pragma once

// An effect: a GLSL 1.20 program with the fixed GL state its pass sets, and the samplers
// it reads by name.

#include "platform/scenix/RCObject.h"

#include <string>
#include <vector>

namespace nvgl {

/// The GL state a pass sets while it draws (GL enum values); put back afterwards.
struct EffectState
{
    bool depthTest = true;
    bool stencilTest = false;
    unsigned stencilFunc = 0x0207; // GL_ALWAYS
    int stencilRef = 0;
    unsigned stencilMask = 0xFFFFFFFFu;
    unsigned stencilFail = 0x1E00; // GL_KEEP
    unsigned stencilDepthFail = 0x1E00;
    unsigned stencilPass = 0x1E00;
    bool alphaTest = false;
    unsigned alphaFunc = 0x0207;
    float alphaRef = 0.0f;
};

/// A sampler uniform the effect reads, with its texture target and filters.
struct EffectSampler
{
    std::string name;
    unsigned target = 0x84F5; // GL_TEXTURE_RECTANGLE
    unsigned minFilter = 0x2600; // GL_NEAREST
    unsigned magFilter = 0x2600;
};

/// The text of an effect.
struct EffectSource
{
    const char* vertexProgram;
    const char* fragmentProgram;
    EffectState state;
    std::vector<EffectSampler> samplers;
};

class SCENIX_API EffectGL : public nvutil::RCObject
{
public:
    /// Compiles and links source in the current context. On failure answers null and puts
    /// the compiler's or linker's log into errors (never empty then); on success errors is
    /// empty.
    static nvutil::SmartPtr<EffectGL> createFromSource(const EffectSource& source, std::string& errors);
    ~EffectGL() override;

    /// Binds texture (a GL name) to the sampler called name; false when there is none.
    bool setSamplerTexture(const std::string& name, unsigned texture);
    /// Uses the program, sets the state and binds the sampler textures.
    void begin() const;
    /// Puts back the state and the textures begin changed.
    void end() const;
    unsigned getProgram() const { return m_program; }

private:
    EffectGL() = default;

    struct BoundSampler
    {
        EffectSampler sampler;
        int location = -1;
        unsigned texture = 0;
    };

    unsigned m_program = 0;
    EffectState m_state;
    std::vector<BoundSampler> m_samplers;
};

using EffectGLSharedPtr = nvutil::SmartPtr<EffectGL>;

} // namespace nvgl
