#pragma once

// Where a renderer draws: the window's frame buffer, or a frame buffer object with texture
// and render-buffer attachments. A target clears itself as it begins a render.

#include "platform/scenix/Math.h"
#include "platform/scenix/RenderContextGL.h"
#include "platform/scenix/RenderTarget.h"

#include <map>
#include <vector>

namespace nvgl {

/// Clear values shared by the GL targets; a target clears itself as a render begins.
class SCENIX_API RenderTargetGL : public nvui::RenderTarget
{
public:
    /// Makes the target's context current, binds and clears it; false when it cannot be
    /// drawn into.
    virtual bool beginRendering();
    virtual void endRendering() {}
    /// Which eye a render is for; kept for the callers that pass it on.
    unsigned getStereoTarget() const { return m_stereoTarget; }
    void setStereoTarget(unsigned target) { m_stereoTarget = target; }

    /// GL clear bits (GL_COLOR_BUFFER_BIT 0x4000, GL_DEPTH_BUFFER_BIT 0x100,
    /// GL_STENCIL_BUFFER_BIT 0x400) cleared by beginRendering; 0 clears nothing.
    void setClearMask(unsigned mask) { m_clearMask = mask; }
    unsigned getClearMask() const { return m_clearMask; }
    void setClearColor(float r, float g, float b, float a) { m_clearColor = {r, g, b, a}; }
    const nvmath::Vec4f& getClearColor() const { return m_clearColor; }
    void setClearDepth(float depth) { m_clearDepth = depth; }
    void setClearStencil(int stencil) { m_clearStencil = stencil; }
    const RenderContextGLSharedPtr& getRenderContext() const { return m_context; }

protected:
    explicit RenderTargetGL(const RenderContextGLSharedPtr& context) : m_context(context) {}
    /// Binds the GL frame buffer this target draws into.
    virtual void bindFramebuffer() = 0;

private:
    RenderContextGLSharedPtr m_context;
    unsigned m_clearMask = 0x4100;
    nvmath::Vec4f m_clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    float m_clearDepth = 1.0f;
    int m_clearStencil = 0;
    unsigned m_stereoTarget = 2;
};

/// The frame buffer of the window the context draws to.
class SCENIX_API RenderTargetGLFB : public RenderTargetGL
{
public:
    static nvutil::SmartPtr<RenderTargetGLFB> create(const RenderContextGLSharedPtr& context);

private:
    explicit RenderTargetGLFB(const RenderContextGLSharedPtr& context) : RenderTargetGL(context) {}
    void bindFramebuffer() override;
};

/// A rectangle texture (texel coordinates) used as a colour attachment.
class SCENIX_API TextureGLRectangle : public nvutil::RCObject
{
public:
    /// internalFormat, format and type as glTexImage2D takes them. Needs a current context.
    static nvutil::SmartPtr<TextureGLRectangle> create(unsigned internalFormat, unsigned format, unsigned type);
    ~TextureGLRectangle() override;
    unsigned getGLId() const { return m_id; }
    /// Reallocates the storage when the size differs.
    void resize(unsigned width, unsigned height);

private:
    TextureGLRectangle() = default;

    unsigned m_id = 0;
    unsigned m_internalFormat = 0;
    unsigned m_format = 0;
    unsigned m_type = 0;
    unsigned m_width = 0;
    unsigned m_height = 0;
};

class SCENIX_API RenderbufferGL : public nvutil::RCObject
{
public:
    /// A render buffer of internalFormat (e.g. GL_DEPTH24_STENCIL8). Needs a current context.
    static nvutil::SmartPtr<RenderbufferGL> create(unsigned internalFormat, unsigned width = 1, unsigned height = 1);
    ~RenderbufferGL() override;
    unsigned getGLId() const { return m_id; }
    /// Reallocates the storage when the size differs.
    void resize(unsigned width, unsigned height);

private:
    RenderbufferGL() = default;

    unsigned m_id = 0;
    unsigned m_internalFormat = 0;
    unsigned m_width = 0;
    unsigned m_height = 0;
};

/// Something attached to a frame buffer object; it follows the object's size.
class SCENIX_API Attachment : public nvutil::RCObject
{
public:
    virtual void resize(unsigned width, unsigned height) = 0;
    /// Attaches to the bound frame buffer object at attachment point point.
    virtual void attach(unsigned point) const = 0;

protected:
    Attachment() = default;
};

using AttachmentSharedPtr = nvutil::SmartPtr<Attachment>;

class SCENIX_API AttachmentTexture : public Attachment
{
public:
    static nvutil::SmartPtr<AttachmentTexture> create(const nvutil::SmartPtr<TextureGLRectangle>& texture);
    const nvutil::SmartPtr<TextureGLRectangle>& getTextureGL() const { return m_texture; }
    void resize(unsigned width, unsigned height) override { m_texture->resize(width, height); }
    void attach(unsigned point) const override;

private:
    explicit AttachmentTexture(const nvutil::SmartPtr<TextureGLRectangle>& t) : m_texture(t) {}

    nvutil::SmartPtr<TextureGLRectangle> m_texture;
};

class SCENIX_API AttachmentRenderbuffer : public Attachment
{
public:
    static nvutil::SmartPtr<AttachmentRenderbuffer> create(const nvutil::SmartPtr<RenderbufferGL>& buffer);
    const nvutil::SmartPtr<RenderbufferGL>& getRenderbuffer() const { return m_buffer; }
    void resize(unsigned width, unsigned height) override { m_buffer->resize(width, height); }
    void attach(unsigned point) const override;

private:
    explicit AttachmentRenderbuffer(const nvutil::SmartPtr<RenderbufferGL>& b) : m_buffer(b) {}

    nvutil::SmartPtr<RenderbufferGL> m_buffer;
};

/// An off-screen frame buffer object; its attachments follow its size.
class SCENIX_API RenderTargetGLFBO : public RenderTargetGL
{
public:
    /// Needs context (or another sharing its objects) current; null when there is none.
    static nvutil::SmartPtr<RenderTargetGLFBO> create(const RenderContextGLSharedPtr& context);
    ~RenderTargetGLFBO() override;

    /// Attaches at point (GL_COLOR_ATTACHMENT0 0x8CE0, GL_DEPTH_ATTACHMENT 0x8D00,
    /// GL_STENCIL_ATTACHMENT 0x8D20); a null attachment detaches.
    bool setAttachment(unsigned point, const AttachmentSharedPtr& attachment);
    /// The attachment at point, or null.
    AttachmentSharedPtr getAttachment(unsigned point) const;
    /// The colour attachments drawn into.
    void setDrawBuffers(const std::vector<unsigned>& buffers);
    /// Resizes the attachments, only when the size changed (false then).
    bool setSize(unsigned width, unsigned height) override;
    /// How often the attachments were given a new size (the first allocation included).
    unsigned getReallocationCount() const { return m_reallocations; }
    unsigned getGLId() const { return m_id; }
    /// Whether the bound object is complete for drawing.
    bool isComplete() const;

private:
    explicit RenderTargetGLFBO(const RenderContextGLSharedPtr& context) : RenderTargetGL(context) {}
    void bindFramebuffer() override;

    unsigned m_id = 0;
    std::map<unsigned, AttachmentSharedPtr> m_attachments;
    std::vector<unsigned> m_drawBuffers;
    unsigned m_reallocations = 0;
};

using RenderTargetGLSharedPtr = nvutil::SmartPtr<RenderTargetGL>;
using RenderTargetGLFBSharedPtr = nvutil::SmartPtr<RenderTargetGLFB>;
using RenderTargetGLFBOSharedPtr = nvutil::SmartPtr<RenderTargetGLFBO>;
using TextureGLRectangleSharedPtr = nvutil::SmartPtr<TextureGLRectangle>;
using RenderbufferGLSharedPtr = nvutil::SmartPtr<RenderbufferGL>;

} // namespace nvgl
