#pragma once

// The material of techniques that draw without GLSL: material colours and a shininess
// applied through the fixed-function material and lighting state. A plain value.

#include "kvx2/src/KVX2Export.h"
#include "kvtl/allocated.h"
#include "platform/kvx2foundation/Maths.h"

#include <cstddef>

namespace kvx::gl {

class KVX2_API FFProgram : public kvtl::allocated<>
{
public:
    FFProgram() = default;
    FFProgram(const FFProgram&) = default;
    FFProgram& operator=(const FFProgram&) = default;

    /// Sets the current colour to the diffuse colour; with lighting on also the front and
    /// back material and enables lighting with light 0 and normalisation.
    void bind() const;
    /// Undoes bind's enables when lighting is on now (the switch is read here, not at bind).
    void unbind() const;

    /// Applied at the next bind.
    void enableLighting(bool on) { m_lighting = on; }
    void setAmbient(const Colour& colour) { m_ambient = colour; }
    void setSpecular(const Colour& colour) { m_specular = colour; }
    void setShininess(float shininess) { m_shininess = shininess; }
    /// Stored and applied at once: current colour and front-and-back diffuse material.
    void setDiffuse(const Colour& colour);

    float getShininess() const { return m_shininess; }

private:
    Colour m_ambient{0.2f, 0.2f, 0.2f, 1.0f};
    Colour m_diffuse{0.6f, 0.6f, 0.6f, 1.0f};
    Colour m_specular{0.0f, 0.0f, 0.0f, 1.0f};
    Colour m_emission{0.0f, 0.0f, 0.0f, 0.0f};
    float m_shininess = 10.0f;
    bool m_lighting = false;
};

} // namespace kvx::gl
