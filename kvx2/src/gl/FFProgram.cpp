#include "kvx2/src/gl/FFProgram.h"

#include "kvx2/src/gl/GLInternal.h"

namespace kvx::gl {

namespace {
const float* rgba(const Colour& colour)
{
    return &colour.r;
}
} // namespace

void FFProgram::bind() const
{
    glColor4fv(rgba(m_diffuse));
    if (!m_lighting)
        return;
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m_shininess);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, rgba(m_ambient));
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, rgba(m_diffuse));
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, rgba(m_specular));
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, rgba(m_emission));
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
    glColor4fv(rgba(colour));
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, rgba(colour));
}

} // namespace kvx::gl
