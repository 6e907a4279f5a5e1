#pragma once

// Materials (a diffuse colour shared by the shape instances that use it) and the abstract
// two-dimensional texture node that rebuilds its device texture lazily.

#include "kvx2/src/Node.h"

#include <cstdint>

namespace kvx {

namespace gl {
class Device;
class Texture2d;
}

class KVX2_API MaterialNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2020;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"MaterialNode"; }
    enum : std::size_t { kShapeNodes = 6, kInputDiffuseColour, kOutputDiffuseColour };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);
    static Status registerComputeSets(NodeTemplate& nodeTemplate);

    Colour getDiffuseColour() const { return getAttribute(kOutputDiffuseColour).asColour(); }
    bool setDiffuseColour(const Colour& colour) { return getAttribute(kInputDiffuseColour).setColour(colour); }
    /// Bytes 0 to 255 per channel.
    bool setDiffuseColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);

protected:
    MaterialNode() = default;
    static bool computeColour(const Node& node, void** elements);
};

class KVX2_API Texture2DNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2027;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"Texture2DNode"; }
    enum : std::size_t { kInstances = 6 };
    /// The type is abstract: no node of it is made by itself.
    static Node* create() { return nullptr; }
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

    /// Rebuilds when asked to, when the cached texture is for another device, or when there is
    /// none yet; returns the cached texture (null when the rebuild made none).
    gl::Texture2d* getTexture(gl::Device* device);
    void needsTextureUpdate() const { m_rebuild = true; }

protected:
    Texture2DNode() = default;
    /// Builds the texture for the device into cached.
    virtual void rebuildTexture(gl::Device* device, gl::Texture2d*& cached) = 0;

private:
    gl::Texture2d* m_texture = nullptr;
    gl::Device* m_textureDevice = nullptr; // the device of the last rebuild
    mutable bool m_rebuild = true;
};

} // namespace kvx
