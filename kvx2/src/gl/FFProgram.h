#pragma once

// The material of the techniques that draw without GLSL: material colours and a shininess
// applied through the fixed-function material and lighting state.

#include "kvx2/src/gl/Types.h"
#include "platform/kvx2foundation/Maths.h"

namespace kvx::gl {

class KVX2_API FFProgram
{
public:
    /// Sets the current colour to the diffuse colour; with lighting on also the front and
    /// back material and enables lighting, light 0 and normalisation.
    void bind() const;
    /// Disables what bind enabled when lighting is on.
    void unbind() const;
    /// Read at the next bind and unbind.
    void enableLighting(bool on) { m_lighting = on; }
    void setAmbient(const Colour& colour) { m_ambient = colour; }
    void setSpecular(const Colour& colour) { m_specular = colour; }
    void setShininess(float shininess) { m_shininess = shininess; }
    /// Stores the colour and applies it at once as the current colour and diffuse material.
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
