/*
 * Applies a material through OpenGL's fixed-function state: bind sets the colour and, with
 * lighting on, the material and light switches, which unbind turns off again.
 */
#include "kvx2/src/gl/FFProgram.h"

#include "kvx2/src/gl/GLInternal.h"


namespace kvx::gl {

void FFProgram::bind() const
{
    glColor4f(m_diffuse.r, m_diffuse.g, m_diffuse.b, m_diffuse.a);
    if (!m_lighting)
        return;
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m_shininess);
    // The address of r is read as four consecutive floats, so Colour must keep r, g, b and a
    // adjacent and in that order.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m_ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m_diffuse.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &m_specular.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m_emission.r);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
}

void FFProgram::unbind() const
{
    if (!m_lighting)
        return;
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_NORMALIZE);
}

void FFProgram::setDiffuse(const Colour& colour)
{
    m_diffuse = colour;
    glColor4f(colour.r, colour.g, colour.b, colour.a);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m_diffuse.r);
}

} // namespace kvx::gl
