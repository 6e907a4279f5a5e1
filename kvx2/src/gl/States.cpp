/*
 * Turns plain state descriptions into GL display lists and replays them. Each state object records
 * its commands once in its constructor, after translating the description's integer codes through
 * the table functions here, and apply() merely calls the list. Raster, depth-stencil and blend
 * states are pushed and popped through the device, while a sampler state is applied directly and
 * acts on the textures bound at that moment. Capabilities are consulted while recording, so a list
 * holds the commands chosen for the context it was built in. The comparison operators let equal
 * descriptions be recognised.
 */
#include "kvx2/src/gl/States.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/DeviceCaps.h"
#include "kvx2/src/gl/GLInternal.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace kvx::gl {

namespace {

// Name 0 means GL could not provide a list; it is not counted, and deleteList skips it likewise,
// so the object count stays balanced.
unsigned newList()
{
    const unsigned list = glGenLists(1);
    if (list != 0)
        detail::countGLObjects(1);
    return list;
}

void deleteList(unsigned list)
{
    if (list == 0)
        return;
    glDeleteLists(list, 1);
    detail::countGLObjects(-1);
}

bool equalFaces(const StencilFaceDesc& a, const StencilFaceDesc& b)
{
    return a.failOp == b.failOp && a.depthFailOp == b.depthFailOp && a.passOp == b.passOp && a.func == b.func;
}

// The tolerance is absolute, not relative: it absorbs rounding for values around 1 or below, while
// large values have to match exactly. Two FLT_MAX limits differ by 0 and count as equal.
bool nearlyEqual(float a, float b)
{
    return std::fabs(a - b) <= FLT_EPSILON;
}

} // namespace

unsigned comparisonToGL(int code)
{
    // The order differs from the numeric order of the GL enums, so a code cannot simply be added
    // to GL_NEVER: code 3 is GL_GREATER here, where GL_NEVER + 3 would be GL_LEQUAL.
    static const unsigned table[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS, GL_LEQUAL};
    return code >= 0 && code < 8 ? table[code] : 0;
}

unsigned stencilOpToGL(int code)
{
    static const unsigned table[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    // GL_ZERO is itself 0, so a code outside the table yields the same value as code 1.
    return code >= 0 && code < 8 ? table[code] : 0;
}

// Picks one of two tables by whether the context can blend colour and alpha separately. The tables
// differ only at codes 2, 3, 6 and 7, where the older one replaces a colour factor by its alpha
// counterpart: code 6 is GL_DST_COLOR in the first and GL_DST_ALPHA in the second.
unsigned blendFactorToGL(int code, bool separateFunctions)
{
    static const unsigned modern[] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_DST_ALPHA,
                                      GL_ONE_MINUS_DST_ALPHA, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR};
    static const unsigned older[] = {GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR};
    if (code < 0 || code >= 12)
        return 0;
    return separateFunctions ? modern[code] : older[code];
}

unsigned blendOpToGL(int code)
{
    // Codes 0 and 1 both add, so the default description's code 1 and a zero code give the same
    // equation.
    static const unsigned table[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return code >= 0 && code < 6 ? table[code] : 0;
}

// Border and mirror-once addressing have fallbacks where the context lacks them: code 3 becomes
// GL_CLAMP and code 4 becomes GL_MIRRORED_REPEAT. Codes 6 and 7 are passed on without consulting
// either flag.
unsigned textureAddressToGL(int code, bool hasBorder, bool hasMirrorOnce)
{
    switch (code) {
    case 0: return GL_REPEAT;
    case 1: return GL_MIRRORED_REPEAT;
    case 2: return GL_CLAMP;
    case 3: return hasBorder ? GL_CLAMP_TO_BORDER : GL_CLAMP;
    case 4: return hasMirrorOnce ? GL_MIRROR_CLAMP_EXT : GL_MIRRORED_REPEAT;
    case 5: return GL_CLAMP_TO_EDGE;
    case 6: return GL_MIRROR_CLAMP_TO_EDGE_EXT;
    case 7: return GL_MIRROR_CLAMP_TO_BORDER_EXT;
    default: return 0;
    }
}

// ---- Descriptions

void RasterStateDesc::setToDefaults()
{
    fillMode = 1;
    cullMode = 0;
    frontFace = 1;
    depthBias = 0.0f;
    depthClip = true;
    scissorEnable = false;
    antialiasedLines = false;
}

bool RasterStateDesc::operator==(const RasterStateDesc& o) const
{
    return fillMode == o.fillMode && cullMode == o.cullMode && frontFace == o.frontFace && depthBias == o.depthBias &&
           depthClip == o.depthClip && scissorEnable == o.scissorEnable && antialiasedLines == o.antialiasedLines;
}

void DepthStencilStateDesc::setToDefaults()
{
    // In terms of the tables above this is a GL_LESS depth test with writing on and stencil off.
    depthEnable = true;
    depthWriteMask = 1;
    depthFunc = 1;
    stencilEnable = false;
    stencilReadMask = 255;
    stencilWriteMask = 255;
    // Keep on every outcome, with comparison code 6, GL_ALWAYS: turning the stencil test on with
    // these faces rejects nothing and changes nothing.
    frontFace = {0, 0, 0, 6};
    backFace = {0, 0, 0, 6};
}

bool DepthStencilStateDesc::operator==(const DepthStencilStateDesc& o) const
{
    return depthEnable == o.depthEnable && depthWriteMask == o.depthWriteMask && depthFunc == o.depthFunc &&
           stencilEnable == o.stencilEnable && stencilReadMask == o.stencilReadMask &&
           stencilWriteMask == o.stencilWriteMask && equalFaces(frontFace, o.frontFace) &&
           equalFaces(backFace, o.backFace);
}

void BlendStateDesc::setToDefaults()
{
    for (int i = 0; i < 8; ++i) {
        writeMask[i] = 255;
        blendEnable[i] = false;
    }
    // Code 1 is GL_ONE as a factor and GL_FUNC_ADD as an operation, so merely enabling blending on
    // a default description adds source and destination.
    srcBlend = destBlend = blendOp = srcBlendAlpha = destBlendAlpha = blendOpAlpha = 1;
}

bool BlendStateDesc::operator==(const BlendStateDesc& o) const
{
    for (int i = 0; i < 8; ++i)
        if (writeMask[i] != o.writeMask[i] || blendEnable[i] != o.blendEnable[i])
            return false;
    return srcBlend == o.srcBlend && destBlend == o.destBlend && blendOp == o.blendOp &&
           srcBlendAlpha == o.srcBlendAlpha && destBlendAlpha == o.destBlendAlpha && blendOpAlpha == o.blendOpAlpha;
}

BlendStateDesc alphaBlendDesc(bool premultipliedSource)
{
    BlendStateDesc desc;
    desc.blendEnable[0] = true;
    // Factor 4 is GL_SRC_ALPHA, 5 is GL_ONE_MINUS_SRC_ALPHA and 1 is GL_ONE. With source colour
    // 0.8 and alpha 0.5 over 0.2, the plain form gives 0.8 * 0.5 + 0.2 * 0.5 = 0.5; a
    // premultiplied source already holds 0.4 and gives 0.4 + 0.1, the same result. These codes
    // mean the same in both factor tables.
    desc.srcBlend = desc.srcBlendAlpha = premultipliedSource ? 1 : 4;
    desc.destBlend = desc.destBlendAlpha = 5;
    return desc;
}

void SamplerStateDesc::setToDefaults()
{
    filter = 0;
    // Address code 2 is GL_CLAMP on each axis.
    addressU = addressV = addressW = 2;
    mipLODBias = 0.0f;
    maxAnisotropy = 16;
    comparisonFunc = 0;
    for (float& c : borderColour)
        c = 0.0f;
    minLOD = 0.0f;
    // No upper limit on the level of detail.
    maxLOD = FLT_MAX;
}

bool SamplerStateDesc::operator==(const SamplerStateDesc& o) const
{
    // The integer codes are compared exactly and first; the floats below go through the tolerance.
    if (filter != o.filter || addressU != o.addressU || addressV != o.addressV || addressW != o.addressW ||
        maxAnisotropy != o.maxAnisotropy || comparisonFunc != o.comparisonFunc)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!nearlyEqual(borderColour[i], o.borderColour[i]))
            return false;
    return nearlyEqual(mipLODBias, o.mipLODBias) && nearlyEqual(minLOD, o.minLOD) && nearlyEqual(maxLOD, o.maxLOD);
}

// ---- Raster state

RasterState::RasterState(const RasterStateDesc& desc, Device* device) : m_desc(desc), m_device(device)
{
    m_list = newList();
    // GL_COMPILE records without executing, so building a state leaves the current GL state alone
    // until apply() calls the list.
    glNewList(m_list, GL_COMPILE);
    // A code that matches no branch records no command, so whatever mode is in force when the list
    // is called stays. The same holds for the cull mode and front face below.
    if (desc.fillMode == 0)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    else if (desc.fillMode == 1)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (desc.cullMode == 0) {
        glDisable(GL_CULL_FACE);
    } else if (desc.cullMode == 1) {
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
    } else if (desc.cullMode == 2) {
        glCullFace(GL_FRONT);
        glEnable(GL_CULL_FACE);
    }
    if (desc.frontFace == 0)
        glFrontFace(GL_CW);
    else if (desc.frontFace == 1)
        glFrontFace(GL_CCW);
    // Called while the list is open, so the listable GL commands it issues become part of this
    // state.
    device->setPolygonOffset(desc.depthBias, 1.0f);
    // Both cases are recorded, here and for line smoothing, because a list that only enabled
    // things would let the previous state's settings leak through. The scissor box itself is not
    // in the list; setScissorRect sets it.
    if (desc.scissorEnable)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
    if (desc.antialiasedLines) {
        glEnable(GL_LINE_SMOOTH);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    } else {
        glDisable(GL_LINE_SMOOTH);
    }
    glEndList();
    KVX_GL_CHECK();
}

RasterState::~RasterState()
{
    deleteList(m_list);
}

void RasterState::apply() const
{
    glCallList(m_list);
}

void RasterState::push()
{
    // The device handles the push, so the state does not apply itself here; pop() goes the same
    // way and the two have to be paired.
    m_device->pushRasterState(this);
}

void RasterState::pop()
{
    m_device->popRasterState(this);
}

void RasterState::setScissorRect(int x, int y, int width, int height)
{
    glScissor(x, y, width, height);
}

// ---- Depth-stencil state

DepthStencilState::DepthStencilState(const DepthStencilStateDesc& desc, Device* device) : m_desc(desc), m_device(device)
{
    m_list = newList();
    glNewList(m_list, GL_COMPILE);
    if (desc.depthEnable)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthFunc(comparisonToGL(desc.depthFunc));
    // Any nonzero mask enables depth writing. GL writes no depth while the depth test is disabled,
    // so this matters only together with depthEnable.
    glDepthMask(desc.depthWriteMask != 0 ? GL_TRUE : GL_FALSE);
    if (desc.stencilEnable)
        glEnable(GL_STENCIL_TEST);
    else
        glDisable(GL_STENCIL_TEST);
    // With separate stencil functions each face gets its own settings; otherwise the front
    // description governs both faces and backFace goes unused. The reference value is 0 in either
    // branch, so the comparison is always against 0.
    if (device->getCaps()->hasStencilFuncSeparate()) {
        const StencilFaceDesc* faces[2] = {&desc.frontFace, &desc.backFace};
        const GLenum names[2] = {GL_FRONT, GL_BACK};
        for (int i = 0; i < 2; ++i) {
            glStencilFuncSeparate(names[i], comparisonToGL(faces[i]->func), 0, desc.stencilReadMask);
            glStencilOpSeparate(names[i], stencilOpToGL(faces[i]->failOp), stencilOpToGL(faces[i]->depthFailOp),
                                stencilOpToGL(faces[i]->passOp));
            glStencilMaskSeparate(names[i], desc.stencilWriteMask);
        }
    } else {
        glStencilFunc(comparisonToGL(desc.frontFace.func), 0, desc.stencilReadMask);
        glStencilOp(stencilOpToGL(desc.frontFace.failOp), stencilOpToGL(desc.frontFace.depthFailOp),
                    stencilOpToGL(desc.frontFace.passOp));
        glStencilMask(desc.stencilWriteMask);
    }
    glEndList();
    KVX_GL_CHECK();
}

DepthStencilState::~DepthStencilState()
{
    deleteList(m_list);
}

void DepthStencilState::apply() const
{
    glCallList(m_list);
}

void DepthStencilState::push()
{
    m_device->pushDepthStencilState(this);
}

void DepthStencilState::pop()
{
    m_device->popDepthStencilState(this);
}

// ---- Blend state

BlendState::BlendState(const BlendStateDesc& desc, Device* device) : m_desc(desc), m_device(device)
{
    const DeviceCaps& caps = *device->getCaps();
    m_list = newList();
    glNewList(m_list, GL_COMPILE);
    // Render target 0 alone decides whether blending is on. When it is off, no factors or
    // equations are recorded, so those of an earlier state remain in GL, without effect until
    // blending is enabled again.
    if (!desc.blendEnable[0]) {
        glDisable(GL_BLEND);
    } else {
        // Falls back step by step: separate equations, then one equation taken from the colour
        // operation, then none, which leaves GL's current equation.
        if (caps.hasBlendEquationSeperate())
            glBlendEquationSeparate(blendOpToGL(desc.blendOp), blendOpToGL(desc.blendOpAlpha));
        else if (caps.hasBlendEquation())
            glBlendEquation(blendOpToGL(desc.blendOp));
        // Without separate functions the colour factors serve alpha too, and srcBlendAlpha and
        // destBlendAlpha are ignored.
        if (caps.hasBlendFuncSeperate())
            glBlendFuncSeparate(blendFactorToGL(desc.srcBlend, true), blendFactorToGL(desc.destBlend, true),
                                blendFactorToGL(desc.srcBlendAlpha, true), blendFactorToGL(desc.destBlendAlpha, true));
        else
            glBlendFunc(blendFactorToGL(desc.srcBlend, false), blendFactorToGL(desc.destBlend, false));
        glEnable(GL_BLEND);
    }
    glEndList();
    KVX_GL_CHECK();
}

BlendState::~BlendState()
{
    deleteList(m_list);
}

void BlendState::apply() const
{
    glCallList(m_list);
}

void BlendState::push()
{
    m_device->pushBlendState(this);
}

void BlendState::pop()
{
    m_device->popBlendState(this);
}

void BlendState::setBlendFactor(const float factor[4])
{
    if (m_device->getCaps()->hasBlendFactor())
        glBlendColor(factor[0], factor[1], factor[2], factor[3]);
}

// ---- Sampler state

SamplerState::SamplerState(const SamplerStateDesc& desc, Device* device) : m_desc(desc), m_device(device)
{
    const DeviceCaps& caps = *device->getCaps();
    m_list = newList();
    glNewList(m_list, GL_COMPILE);
    // Filters 0-8 are plain and 9-17 repeat them with depth comparison. Filter 15 gives code 6
    // with compare set, hence linear minification and magnification; anything outside 0-17 is
    // treated as plain code 0.
    const int code = desc.filter >= 0 && desc.filter < 18 ? desc.filter % 9 : 0;
    const bool compare = desc.filter >= 9 && desc.filter < 18;
    // Codes 0-3 minify by point, 4-8 linearly; magnification is linear for 2, 3, 6, 7, 8.
    const GLint minFilter = code >= 4 ? GL_LINEAR : GL_NEAREST;
    const GLint magFilter = (code == 2 || code == 3 || code >= 6) ? GL_LINEAR : GL_NEAREST;
    const bool wrapR = caps.has3dTextures() || caps.hasCubeMapTextures();
    // The state does not know which kind of texture it will meet, so its list sets the same
    // parameters on each available target. A zero entry marks a target the context lacks and is
    // skipped below.
    GLenum targets[4] = {GL_TEXTURE_1D, GL_TEXTURE_2D, 0, 0};
    if (caps.has3dTextures())
        targets[2] = GL_TEXTURE_3D;
    if (caps.hasCubeMapTextures())
        targets[3] = GL_TEXTURE_CUBE_MAP;
    for (GLenum target : targets) {
        if (target == 0)
            continue;
        const bool border = caps.hasTextureAddressBorder(), mirror = caps.hasTextureAddressMirrorOnce();
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(textureAddressToGL(desc.addressU, border, mirror)));
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(textureAddressToGL(desc.addressV, border, mirror)));
        // The third coordinate exists only for 3D and cube map textures, so its wrap mode is set
        // only if the context has one of them.
        if (wrapR)
            glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(textureAddressToGL(desc.addressW, border, mirror)));
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
        if (caps.hasFilterCompare())
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, compare ? GL_COMPARE_R_TO_TEXTURE : GL_NONE);
        if (caps.hasFilterCompareFunc())
            glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GLint(comparisonToGL(desc.comparisonFunc)));
        glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, desc.borderColour);
        if (caps.hasGL12()) {
            glTexParameterf(target, GL_TEXTURE_MIN_LOD, desc.minLOD);
            glTexParameterf(target, GL_TEXTURE_MAX_LOD, desc.maxLOD);
        }
        if (caps.hasFilterAnisotropic())
            glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(desc.maxAnisotropy));
    }
    glEndList();
    KVX_GL_CHECK();
}

SamplerState::~SamplerState()
{
    deleteList(m_list);
}

void SamplerState::apply() const
{
    // Texture parameters belong to the bound texture object, not to the unit, so the texture must
    // be bound and its unit active before this call; the parameters then stay with that texture.
    glCallList(m_list);
}

} // namespace kvx::gl
