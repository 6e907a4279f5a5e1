/*
 * Draws one quad in clip coordinates with immediate-mode GL while the effect is active. A render
 * first begins the target, then saves both matrices and loads identity so that corners at -1 and 1
 * reach the target's edges, and afterwards restores them and ends the target. Textures go straight
 * to the current effect, so set the effect first.
 */
#include "platform/scenix/RendererGLFSQ.h"

#include "platform/scenix/GLHeaders.h"

namespace nvgl {

nvutil::SmartPtr<RendererGLFSQ> RendererGLFSQ::create(const nvutil::SmartPtr<RenderTargetGL>& target)
{
    return nvutil::SmartPtr<RendererGLFSQ>(new RendererGLFSQ(target));
}

bool RendererGLFSQ::setSamplerTextureBySemantic(const std::string& name, unsigned texture)
{
    return m_effect && m_effect->setSamplerTexture(name, texture);
}

void RendererGLFSQ::render()
{
    auto* target = dynamic_cast<RenderTargetGL*>(getRenderTarget().get());
    // The target begins only after the effect is known, so a render without one does not clear it
    // either.
    if (!m_effect || target == nullptr || !target->beginRendering())
        return;
    const float w = float(target->getWidth());
    const float h = float(target->getHeight());

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    m_effect->begin();
    glBegin(GL_QUADS);
    // For a target 800 wide, set 1 runs from 0 to 800 and the leftmost pixel's centre gets 0.5,
    // the centre of texel 0.
    glMultiTexCoord2f(GL_TEXTURE0, 0.0f, 0.0f);
    glMultiTexCoord2f(GL_TEXTURE1, 0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glMultiTexCoord2f(GL_TEXTURE0, 1.0f, 0.0f);
    glMultiTexCoord2f(GL_TEXTURE1, w, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glMultiTexCoord2f(GL_TEXTURE0, 1.0f, 1.0f);
    glMultiTexCoord2f(GL_TEXTURE1, w, h);
    glVertex2f(1.0f, 1.0f);
    glMultiTexCoord2f(GL_TEXTURE0, 0.0f, 1.0f);
    glMultiTexCoord2f(GL_TEXTURE1, 0.0f, h);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    m_effect->end();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    target->endRendering();
}

} // namespace nvgl
