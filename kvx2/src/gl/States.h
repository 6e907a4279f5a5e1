#pragma once

// Immutable fixed-function state objects, each compiled once into a display list and shared
// by every caller that asks the device for an equal description.

#include "kvx2/src/gl/Types.h"

#include <cstdint>

namespace kvx::gl {

struct KVX2_API RasterStateDesc
{
    RasterStateDesc() { setToDefaults(); }
    void setToDefaults();
    bool operator==(const RasterStateDesc& o) const;
    bool operator!=(const RasterStateDesc& o) const { return !(*this == o); }

    int fillMode;       // 0 wireframe, 1 solid
    int cullMode;       // 0 none, 1 back, 2 front
    int frontFace;      // 0 clockwise, 1 counter-clockwise
    float depthBias;
    bool depthClip;     // compared, no GL effect
    bool scissorEnable;
    bool antialiasedLines;
};

struct KVX2_API StencilFaceDesc
{
    int failOp;
    int depthFailOp;
    int passOp;
    int func;
};

struct KVX2_API DepthStencilStateDesc
{
    DepthStencilStateDesc() { setToDefaults(); }
    void setToDefaults();
    bool operator==(const DepthStencilStateDesc& o) const;
    bool operator!=(const DepthStencilStateDesc& o) const { return !(*this == o); }

    bool depthEnable;
    int depthWriteMask;
    int depthFunc;
    bool stencilEnable;
    std::uint8_t stencilReadMask;
    std::uint8_t stencilWriteMask;
    StencilFaceDesc frontFace;
    StencilFaceDesc backFace;
};

struct KVX2_API BlendStateDesc
{
    BlendStateDesc() { setToDefaults(); }
    void setToDefaults();
    bool operator==(const BlendStateDesc& o) const;
    bool operator!=(const BlendStateDesc& o) const { return !(*this == o); }

    std::uint8_t writeMask[8];
    bool blendEnable[8];
    int srcBlend;
    int destBlend;
    int blendOp;
    int srcBlendAlpha;
    int destBlendAlpha;
    int blendOpAlpha;
};

/// Blending on for render target 0, "over" for colour and alpha alike: (source alpha, one minus
/// source alpha), or (one, one minus source alpha) for a source already multiplied by its alpha,
/// as the depth-peel programs write it.
KVX2_API BlendStateDesc alphaBlendDesc(bool premultipliedSource = false);

struct KVX2_API SamplerStateDesc
{
    SamplerStateDesc() { setToDefaults(); }
    void setToDefaults();
    bool operator==(const SamplerStateDesc& o) const;
    bool operator!=(const SamplerStateDesc& o) const { return !(*this == o); }

    int filter;
    int addressU;
    int addressV;
    int addressW;
    float mipLODBias;
    int maxAnisotropy;
    int comparisonFunc;
    float borderColour[4];
    float minLOD;
    float maxLOD;
};

// GL values of the description codes (0 for codes outside the tables).
KVX2_API unsigned comparisonToGL(int code);
KVX2_API unsigned stencilOpToGL(int code);
KVX2_API unsigned blendFactorToGL(int code, bool separateFunctions);
KVX2_API unsigned blendOpToGL(int code);
KVX2_API unsigned textureAddressToGL(int code, bool hasBorder, bool hasMirrorOnce);

class KVX2_API RasterState
{
public:
    void push();
    void pop();
    /// Sets the GL scissor box at once; not part of the state.
    void setScissorRect(int x, int y, int width, int height);
    const RasterStateDesc& getDesc() const { return m_desc; }
    unsigned getDisplayList() const { return m_list; }
    int getRefCount() const { return m_refCount; }
    /// The list's commands again, to re-apply the state.
    void apply() const;

private:
    friend class DeviceImpl;
    RasterState(const RasterStateDesc& desc, Device* device);
    ~RasterState();

    RasterStateDesc m_desc;
    unsigned m_list = 0;
    int m_refCount = 0;
    Device* m_device = nullptr;
};

class KVX2_API DepthStencilState
{
public:
    void push();
    void pop();
    const DepthStencilStateDesc& getDesc() const { return m_desc; }
    unsigned getDisplayList() const { return m_list; }
    int getRefCount() const { return m_refCount; }
    void apply() const;

private:
    friend class DeviceImpl;
    DepthStencilState(const DepthStencilStateDesc& desc, Device* device);
    ~DepthStencilState();

    DepthStencilStateDesc m_desc;
    unsigned m_list = 0;
    int m_refCount = 0;
    Device* m_device = nullptr;
};

class KVX2_API BlendState
{
public:
    void push();
    void pop();
    /// The GL blend colour, at once, when the context has one.
    void setBlendFactor(const float factor[4]);
    const BlendStateDesc& getDesc() const { return m_desc; }
    unsigned getDisplayList() const { return m_list; }
    int getRefCount() const { return m_refCount; }
    void apply() const;

private:
    friend class DeviceImpl;
    BlendState(const BlendStateDesc& desc, Device* device);
    ~BlendState();

    BlendStateDesc m_desc;
    unsigned m_list = 0;
    int m_refCount = 0;
    Device* m_device = nullptr;
};

class KVX2_API SamplerState
{
public:
    const SamplerStateDesc& getDesc() const { return m_desc; }
    unsigned getDisplayList() const { return m_list; }
    int getRefCount() const { return m_refCount; }
    Device* getDevice() const { return m_device; }
    /// Sets the description's parameters on the textures bound to each target.
    void apply() const;

private:
    friend class DeviceImpl;
    SamplerState(const SamplerStateDesc& desc, Device* device);
    ~SamplerState();

    SamplerStateDesc m_desc;
    unsigned m_list = 0;
    int m_refCount = 0;
    Device* m_device = nullptr;
};

} // namespace kvx::gl
