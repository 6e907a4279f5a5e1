/*
 * Prepares a window's frame buffer or an off-screen framebuffer object for drawing. beginRendering
 * makes the context current, lets the derived class bind its framebuffer, then sets the viewport
 * and clears. The off-screen target keeps its textures and renderbuffers by attachment point and
 * passes its size on to them, both when they are attached and when the target is resized. Apart
 * from beginRendering and the off-screen target's create, the GL calls here rely on the right
 * context being current already.
 */
#include "platform/scenix/RenderTargetGL.h"

#include "platform/scenix/GLHeaders.h"

namespace nvgl {

bool RenderTargetGL::beginRendering()
{
    // A target without a context draws into whichever one the caller has made current.
    if (m_context && !m_context->makeCurrent())
        return false;
    // Binding comes first, since the clear below acts on the bound framebuffer.
    bindFramebuffer();
    glViewport(0, 0, GLsizei(getWidth()), GLsizei(getHeight()));
    // A zero mask keeps the previous contents, for drawing over an earlier pass.
    if (m_clearMask != 0) {
        glClearColor(m_clearColor.x, m_clearColor.y, m_clearColor.z, m_clearColor.w);
        glClearDepth(GLclampd(m_clearDepth));
        glClearStencil(m_clearStencil);
        // A caller's write masks would make the clear partial; a target clears whole.
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFFFFFFFFu);
        glClear(m_clearMask);
        // Brings back the caller's write masks. The clear values were set before the push, so they
        // stay in force after it.
        glPopAttrib();
    }
    return true;
}

nvutil::SmartPtr<RenderTargetGLFB> RenderTargetGLFB::create(const RenderContextGLSharedPtr& context)
{
    return nvutil::SmartPtr<RenderTargetGLFB>(new RenderTargetGLFB(context));
}

void RenderTargetGLFB::bindFramebuffer()
{
    // Name 0 is the default framebuffer, the one the window system supplies with the current
    // drawable.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

nvutil::SmartPtr<TextureGLRectangle> TextureGLRectangle::create(unsigned internalFormat, unsigned format, unsigned type)
{
    nvutil::SmartPtr<TextureGLRectangle> texture(new TextureGLRectangle);
    texture->m_internalFormat = internalFormat;
    texture->m_format = format;
    texture->m_type = type;
    // Only the name is made here; storage follows in resize.
    glGenTextures(1, &texture->m_id);
    return texture;
}

TextureGLRectangle::~TextureGLRectangle()
{
    if (m_id != 0)
        glDeleteTextures(1, &m_id);
}

void TextureGLRectangle::resize(unsigned width, unsigned height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    // The caller's rectangle texture binding is remembered and put back, so a resize in the middle
    // of drawing does not disturb it.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &previous);
    glBindTexture(GL_TEXTURE_RECTANGLE, m_id);
    // Rectangle textures have no mipmaps and do not allow repeating wrap modes, so filter and wrap
    // are set to modes they accept.
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A null data pointer allocates storage with undefined contents, so a resize loses the old
    // image.
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GLint(m_internalFormat), GLsizei(width), GLsizei(height), 0, m_format,
                 m_type, nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE, GLuint(previous));
}

nvutil::SmartPtr<RenderbufferGL> RenderbufferGL::create(unsigned internalFormat, unsigned width, unsigned height)
{
    nvutil::SmartPtr<RenderbufferGL> buffer(new RenderbufferGL);
    buffer->m_internalFormat = internalFormat;
    glGenRenderbuffers(1, &buffer->m_id);
    buffer->resize(width, height);
    return buffer;
}

RenderbufferGL::~RenderbufferGL()
{
    if (m_id != 0)
        glDeleteRenderbuffers(1, &m_id);
}

void RenderbufferGL::resize(unsigned width, unsigned height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    glBindRenderbuffer(GL_RENDERBUFFER, m_id);
    // New storage replaces the old under the same name, and its contents are undefined until drawn
    // or cleared.
    glRenderbufferStorage(GL_RENDERBUFFER, m_internalFormat, GLsizei(width), GLsizei(height));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

nvutil::SmartPtr<AttachmentTexture> AttachmentTexture::create(const nvutil::SmartPtr<TextureGLRectangle>& texture)
{
    if (!texture)
        return {};
    return nvutil::SmartPtr<AttachmentTexture>(new AttachmentTexture(texture));
}

void AttachmentTexture::attach(unsigned point) const
{
    // Level 0 is the only level a rectangle texture has.
    glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_RECTANGLE, m_texture->getGLId(), 0);
}

nvutil::SmartPtr<AttachmentRenderbuffer> AttachmentRenderbuffer::create(const nvutil::SmartPtr<RenderbufferGL>& buffer)
{
    if (!buffer)
        return {};
    return nvutil::SmartPtr<AttachmentRenderbuffer>(new AttachmentRenderbuffer(buffer));
}

void AttachmentRenderbuffer::attach(unsigned point) const
{
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, m_buffer->getGLId());
}

nvutil::SmartPtr<RenderTargetGLFBO> RenderTargetGLFBO::create(const RenderContextGLSharedPtr& context)
{
    if (!context || !context->makeCurrent())
        return {};
    nvutil::SmartPtr<RenderTargetGLFBO> target(new RenderTargetGLFBO(context));
    // The qualified call bypasses this class's own setSize, so the starting size is not counted as
    // a reallocation. It is 1 by 1 because a zero-sized image would make the framebuffer
    // incomplete.
    target->nvui::RenderTarget::setSize(1, 1);
    glGenFramebuffers(1, &target->m_id);
    target->m_drawBuffers = {GL_COLOR_ATTACHMENT0};
    return target;
}

RenderTargetGLFBO::~RenderTargetGLFBO()
{
    // Drops only this target's references; an attachment also held elsewhere lives on.
    m_attachments.clear();
    if (m_id != 0)
        glDeleteFramebuffers(1, &m_id);
}

bool RenderTargetGLFBO::setAttachment(unsigned point, const AttachmentSharedPtr& attachment)
{
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, m_id);
    if (attachment) {
        // Sized before it is attached, so it matches the target whatever size it was created with.
        attachment->resize(getWidth(), getHeight());
        attachment->attach(point);
        m_attachments[point] = attachment;
    } else {
        // Attaching renderbuffer 0 empties the point, whether a texture or a renderbuffer was
        // there.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, 0);
        m_attachments.erase(point);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return glGetError() == GL_NO_ERROR;
}

AttachmentSharedPtr RenderTargetGLFBO::getAttachment(unsigned point) const
{
    // Looks up with find, because indexing the map would insert a null entry that setSize would
    // then call through.
    auto found = m_attachments.find(point);
    return found == m_attachments.end() ? AttachmentSharedPtr() : found->second;
}

void RenderTargetGLFBO::setDrawBuffers(const std::vector<unsigned>& buffers)
{
    // Reaches GL at the next bindFramebuffer, not at once.
    m_drawBuffers = buffers;
}

bool RenderTargetGLFBO::setSize(unsigned width, unsigned height)
{
    if (!RenderTargetGL::setSize(width, height))
        return false;
    ++m_reallocations;
    // The images are reallocated under their existing GL names, so they stay attached and need no
    // second attach.
    for (auto& [point, attachment] : m_attachments)
        attachment->resize(width, height);
    return true;
}

void RenderTargetGLFBO::bindFramebuffer()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_id);
    // The draw buffer list is state of the bound framebuffer object, so it must follow the bind.
    glDrawBuffers(GLsizei(m_drawBuffers.size()), m_drawBuffers.data());
}

bool RenderTargetGLFBO::isComplete() const
{
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    // The status check looks at the bound framebuffer, so this one is bound for the query and the
    // caller's is restored afterwards.
    glBindFramebuffer(GL_FRAMEBUFFER, m_id);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return complete;
}

} // namespace nvgl
