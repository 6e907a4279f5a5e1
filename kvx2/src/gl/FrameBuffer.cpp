/*
 * Manages an off-screen render target with a colour and a depth texture. Without multisampling the
 * textures are attached directly to the frame buffer that is drawn into. With it, drawing goes to
 * multisampled renderbuffers, and sample copies the colour into a second frame buffer that holds
 * the textures. The usual path is create, bind, drawing, unbind, then sample if multisampled, and
 * last draw or a pixel read, which use the textures. A nonzero m_resolveFbo marks the multisampled
 * case after create, and most methods leave frame buffer 0 bound.
 */
#include "kvx2/src/gl/FrameBuffer.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/gl/GLInternal.h"

#include <cstdio>

namespace kvx::gl {

namespace {

const GLEWContext& glew()
{
    return *getSharedGlewContext();
}

// The count raised here is lowered again in destroy, once for each name deleted.
void genTexture(unsigned& name)
{
    glGenTextures(1, &name);
    detail::countGLObjects(1);
}

} // namespace

const wchar_t* ColourBufferFormat::getFormatString() const
{
    static const wchar_t* const names[] = {L"RGBA8", L"RGB10_A2", L"SRGB8_A8", L"R11F_G11F_B10F",
                                           L"RGBA16F", L"RGBA32F", L"Unknown"};
    // The table is indexed by the type's value, so its order must follow the enumeration. A value
    // outside it gives null.
    return m_type >= 0 && m_type <= 6 ? names[m_type] : nullptr;
}

unsigned ColourBufferFormat::glInternalFormat() const
{
    switch (m_type) {
    case kRGBA8: return GL_RGBA;
    case kRGB10_A2: return GL_RGB10_A2;
    case kSRGB8_A8: return GL_SRGB8_ALPHA8;
    case kR11F_G11F_B10F: return GL_R11F_G11F_B10F;
    case kRGBA16F: return GL_RGBA16F;
    case kRGBA32F: return GL_RGBA32F;
    default: return GL_RGB8;
    }
}

const wchar_t* DepthBufferFormat::getFormatString() const
{
    static const wchar_t* const names[] = {L"D24", L"D32F", L"Unknown"};
    return m_type >= 0 && m_type <= 2 ? names[m_type] : nullptr;
}

unsigned DepthBufferFormat::glFormat() const
{
    // Zero marks a type that cannot be attached, and create refuses it before making any object.
    return m_type == kD24 || m_type == kD32F ? GL_DEPTH_COMPONENT : 0;
}

String MultiSampleMode::getFormatString() const
{
    wchar_t text[64];
    // Equal counts of 4 read "4X MSAA"; 8 and 4 read "8/4 CSAA".
    if (m_colour == m_depth)
        std::swprintf(text, 64, L"%dX MSAA", int(m_colour));
    else
        std::swprintf(text, 64, L"%d/%d CSAA", int(m_colour), int(m_depth));
    return text;
}

FrameBuffer::~FrameBuffer()
{
    destroy();
}

void FrameBuffer::destroy()
{
    // Each name is zeroed after its deletion, so a second call, such as the destructor's after an
    // explicit destroy, finds nothing left to delete.
    for (unsigned* fbo : {&m_fbo, &m_resolveFbo})
        if (*fbo != 0) {
            glDeleteFramebuffers(1, fbo);
            detail::countGLObjects(-1);
            *fbo = 0;
        }
    for (unsigned* renderbuffer : {&m_depthRenderbuffer, &m_colourRenderbuffer})
        if (*renderbuffer != 0) {
            glDeleteRenderbuffers(1, renderbuffer);
            detail::countGLObjects(-1);
            *renderbuffer = 0;
        }
    for (unsigned* texture : {&m_depthTexture, &m_colourTexture})
        if (*texture != 0) {
            glDeleteTextures(1, texture);
            detail::countGLObjects(-1);
            *texture = 0;
        }
    m_width = m_height = 0;
}

void FrameBuffer::specifyTextures()
{
    // The storage is replaced under the same texture names, which lets resize reuse them. The null
    // pointer reserves memory without filling it. Nearest filtering reads level 0 only, so the
    // textures are complete without mipmaps. The depth texture is still bound on return, and the
    // callers unbind it.
    glBindTexture(GL_TEXTURE_2D, m_colourTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(m_colourFormat.glInternalFormat()), GLsizei(m_width), GLsizei(m_height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, m_depthTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GLsizei(m_width), GLsizei(m_height), 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

bool FrameBuffer::allocateRenderbuffer(unsigned renderbuffer, unsigned format, bool colour)
{
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    const bool csaa = m_mode.m_colour > m_mode.m_depth;
    if (csaa && glew().nvFramebufferMultisampleCoverage) {
        // In coverage mode the mode's colour number is the coverage count and its depth number the
        // count of stored colour samples. Both are references, so the counts the driver really
        // granted replace the requested ones in m_mode.
        unsigned& coverage = m_mode.m_colour;
        unsigned& colourSamples = m_mode.m_depth;
        glRenderbufferStorageMultisampleCoverageNV(GL_RENDERBUFFER, GLsizei(coverage), GLsizei(colourSamples), format,
                                                   GLsizei(m_width), GLsizei(m_height));
        GLint gotCoverage = 0, gotColour = 0;
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_COVERAGE_SAMPLES_NV, &gotCoverage);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_COLOR_SAMPLES_NV, &gotColour);
        if (unsigned(gotCoverage) < coverage || unsigned(gotColour) < colourSamples)
            return false;
        coverage = unsigned(gotCoverage);
        colourSamples = unsigned(gotColour);
        return true;
    }
    unsigned& wanted = colour ? m_mode.m_colour : m_mode.m_depth;
    // More samples than the driver offers is an error in GL; it is a refused format here.
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    if (wanted > unsigned(maxSamples))
        return false;
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(wanted), format, GLsizei(m_width), GLsizei(m_height));
    GLint samples = 0;
    // The driver may round the count up, so the result is read back and only a smaller count is
    // refused.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    if (unsigned(samples) < wanted)
        return false;
    if (colour)
        wanted = unsigned(samples);
    return true;
}

Status FrameBuffer::create(unsigned width, unsigned height, const ColourBufferFormat& colour,
                           const DepthBufferFormat& depth, const MultiSampleMode& mode, bool srgb)
{
    width = width < 10 ? 10 : width;
    height = height < 10 ? 10 : height;
    if (!glew().arbFramebufferObject || !glew().extFramebufferObject)
        return Status::kFail;
    // A depth format without a GL format cannot be attached.
    if (depth.glFormat() == 0)
        return Status::kFail;
    // The members are set before any allocation because specifyTextures and allocateRenderbuffer
    // read the size, formats and mode from them.
    m_srgb = srgb;
    m_width = width;
    m_height = height;
    m_mode = mode;
    m_colourFormat = colour;
    m_depthFormat = depth;
    const bool multisampled = mode.getDepthSamples() > 1;

    // A failure from here on does not undo the objects already made; their names stay in the
    // members until destroy.
    glGenFramebuffers(1, &m_fbo);
    detail::countGLObjects(1);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    genTexture(m_colourTexture);
    genTexture(m_depthTexture);
    specifyTextures();
    glBindTexture(GL_TEXTURE_2D, 0);

    bool ok = true;
    if (!multisampled) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colourTexture, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_depthTexture, 0);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    } else {
        glGenRenderbuffers(1, &m_depthRenderbuffer);
        glGenRenderbuffers(1, &m_colourRenderbuffer);
        glGenFramebuffers(1, &m_resolveFbo);
        detail::countGLObjects(3);
        // The textures go to the resolve frame buffer, which is checked while it is bound. After
        // that m_fbo is bound again to receive the renderbuffers.
        glBindFramebuffer(GL_FRAMEBUFFER, m_resolveFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colourTexture, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_depthTexture, 0);
        const bool resolveComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        ok = allocateRenderbuffer(m_colourRenderbuffer, colour.glInternalFormat(), true);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colourRenderbuffer);
        if (ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            ok = false;
        // The allocation stands to the left of ok so that the depth buffer gets its storage even
        // when the colour buffer was refused.
        ok = allocateRenderbuffer(m_depthRenderbuffer, depth.glFormat(), false) && ok;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthRenderbuffer);
        if (ok)
            ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // An incomplete resolve target cannot receive the samples.
        ok = ok && resolveComplete;
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    GLint redBits = 0;
    // The query describes the bound frame buffer, so it must come before frame buffer 0 is bound.
    // It catches a driver that chose another colour depth than the format names.
    glGetIntegerv(GL_RED_BITS, &redBits);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (unsigned(redBits) != colour.getRedBits())
        ok = false;
    return ok ? Status::kSuccess : Status::kFail;
}

Status FrameBuffer::resize(unsigned width, unsigned height)
{
    if (width == m_width && height == m_height)
        return Status::kSuccess;
    // A zero size, as from a minimised window, becomes 1 so that the textures keep a valid extent.
    m_width = width == 0 ? 1 : width;
    m_height = height == 0 ? 1 : height;
    specifyTextures();
    // The textures belong to the resolve frame buffer if there is one, otherwise to the one drawn
    // into.
    glBindFramebuffer(GL_FRAMEBUFFER, m_resolveFbo != 0 ? m_resolveFbo : m_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colourTexture, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_depthTexture, 0);
    if (m_mode.getDepthSamples() > 1) {
        // The renderbuffers stay attached to m_fbo and only get new storage in the new size. This
        // leaves m_fbo bound, so the completeness check below applies to it in both cases.
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        allocateRenderbuffer(m_colourRenderbuffer, m_colourFormat.glInternalFormat(), true);
        allocateRenderbuffer(m_depthRenderbuffer, m_depthFormat.glFormat(), false);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    KVX_GL_CHECK();
    return complete ? Status::kSuccess : Status::kFail;
}

void FrameBuffer::setSRGB(bool on) const
{
    // With the ARB extension no query is needed. Otherwise the answer depends on the bound frame
    // buffer, which is why bind calls this after binding.
    const bool capable = [] {
        if (glew().arbFramebufferSRGB)
            return true;
        GLboolean value = GL_FALSE;
        glGetBooleanv(GL_FRAMEBUFFER_SRGB_CAPABLE_EXT, &value);
        return value == GL_TRUE;
    }();
    if (!capable)
        return;
    if (on)
        glEnable(GL_FRAMEBUFFER_SRGB);
    else
        glDisable(GL_FRAMEBUFFER_SRGB);
}

Status FrameBuffer::bind()
{
    // The viewport is not changed here, so the caller has to match it to the buffer's size.
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    if (m_srgb && (glew().extFramebufferSRGB || glew().arbFramebufferSRGB))
        setSRGB(true);
    KVX_GL_CHECK();
    return Status::kSuccess;
}

Status FrameBuffer::unbind()
{
    // This selects the default frame buffer, not the one that was bound before bind.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (m_srgb)
        setSRGB(false);
    KVX_GL_CHECK();
    return Status::kSuccess;
}

Status FrameBuffer::sample()
{
    // Without a resolve buffer the drawing already went into the textures, and there is nothing to
    // copy.
    if (m_resolveFbo == 0)
        return Status::kFail;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFbo);
    // Resolving multisampled pixels needs source and target rectangles of the same size, so this
    // cannot scale as well.
    glBlitFramebuffer(0, 0, GLint(m_width), GLint(m_height), 0, 0, GLint(m_width), GLint(m_height),
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, m_colourTexture);
    // Mipmaps are derived from level 0 and so have to be rebuilt after the copy.
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    KVX_GL_CHECK();
    return Status::kSuccess;
}

Status FrameBuffer::draw() const
{
    // With both matrices at identity the corners from -1 to 1 cover the whole viewport. The old
    // matrices, polygon mode and culling state are not restored, so the caller must set them again
    // before its own drawing.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    // The quad relies on the fixed pipeline, so a program still in use is switched off first. The
    // version tests guard functions that older contexts do not have.
    if (getSharedGlewContext()->version20)
        glUseProgram(0);
    if (getSharedGlewContext()->version13)
        glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_colourTexture);
    // White leaves the texture's colours unchanged when the two are multiplied.
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(1, -1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-1, 1, 0);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    KVX_GL_CHECK();
    return Status::kSuccess;
}

// The destination must hold 4 bytes per pixel, 1,228,800 bytes for 640 by 480, with the bottom row
// first. A pack alignment of 1 keeps the rows unpadded, and it stays set afterwards.
bool FrameBuffer::getColourPixels(void* destination) const
{
    if (m_colourTexture == 0 || destination == nullptr)
        return false;
    glBindTexture(GL_TEXTURE_2D, m_colourTexture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    glBindTexture(GL_TEXTURE_2D, 0);
    KVX_GL_CHECK();
    return true;
}

bool FrameBuffer::getDepthPixels(float* destination) const
{
    if (m_depthTexture == 0 || destination == nullptr)
        return false;
    glBindTexture(GL_TEXTURE_2D, m_depthTexture);
    // One float is written per pixel, so the destination needs width times height of them.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, destination);
    glBindTexture(GL_TEXTURE_2D, 0);
    KVX_GL_CHECK();
    return true;
}

Status FrameBuffer::copy(FrameBuffer& source, bool colour, bool depth)
{
    if (!glew().arbFramebufferObject)
        return Status::kSuccess;
    // The target takes the source's size first, so one rectangle serves both. This has to precede
    // the two binds because a resize ends with frame buffer 0 bound.
    resize(source.m_width, source.m_height);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source.m_fbo);
    GLbitfield mask = 0;
    if (colour)
        mask |= GL_COLOR_BUFFER_BIT;
    if (depth)
        mask |= GL_DEPTH_BUFFER_BIT;
    // Depth can only be copied with nearest filtering, so the filter is fixed for both kinds.
    glBlitFramebuffer(0, 0, GLint(m_width), GLint(m_height), 0, 0, GLint(m_width), GLint(m_height), mask, GL_NEAREST);
    KVX_GL_CHECK();
    return Status::kSuccess;
}

Status FrameBuffer::checkStatus(bool quiet) const
{
    GLenum status = 0;
    const bool arb = glew().arbFramebufferObject;
    // The status is that of the frame buffer bound at the moment, so this object has to be bound
    // before the call.
    if (arb)
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    else if (glew().extFramebufferObject)
        status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    else
        return Status::kFail;
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return Status::kSuccess;
    if (quiet)
        return Status::kFail;
    // Some states exist in only one of the two extensions and get a message only under that one. A
    // state without a message still fails, but nothing is logged.
    const wchar_t* message = nullptr;
    switch (status) {
    case GL_FRAMEBUFFER_UNDEFINED: message = arb ? L"The default frame buffer does not exist" : nullptr; break;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: message = L"Framebuffer incomplete, duplicate attachment"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: message = L"Framebuffer incomplete, missing attachment"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
        message = arb ? nullptr : L"Framebuffer incomplete, attached images must have same dimensions";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
        message = arb ? nullptr : L"Framebuffer incomplete, attached images must have same format";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: message = L"Framebuffer incomplete, missing draw buffer"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: message = L"Framebuffer incomplete, missing read buffer"; break;
    case GL_FRAMEBUFFER_UNSUPPORTED: message = L"Unsupported framebuffer format"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
        message = arb ? L"Framebuffer incomplete, missing multi-sample" : nullptr;
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS:
        message = arb ? L"Framebuffer incomplete, missing layer targets" : nullptr;
        break;
    default: break;
    }
    if (message != nullptr)
        Application::logWarning(L"%s", message);
    return Status::kFail;
}

} // namespace kvx::gl
