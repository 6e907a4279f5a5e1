#pragma once

// A lit tube of height 1 along a frame's Z axis whose two ends are ellipses of their own
// size; two SolidCircle records close its ends.

#include "kvx2/src/widgets/SolidCircle.h"

namespace kvx::widgets {

struct alignas(16) SolidSlopedCylinderData
{
    PackedTransform transform;
    float colour[4];
    float bottomRadiusX;
    float topRadiusX;
    float bottomRadiusY;
    float topRadiusY;
};

class KVX2_API SolidSlopedCylinder : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 36;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    /// One tube record and two cap circles, all in this widget's colour.
    void draw(const Matrix& frame, float bottomRadiusX, float topRadiusX, float bottomRadiusY, float topRadiusY,
              unsigned passId) const;

protected:
    SolidSlopedCylinder() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();

private:
    mutable SolidCircle* m_circle = nullptr;
};

class KVX2_API SolidSlopedCylinderManager : public SolidManager
{
public:
    SolidSlopedCylinderManager();
    unsigned type() const override { return SolidSlopedCylinder::kTypeId; }
    DepthKeys depthKeys(const void* record, const Ray& eye) const override;
    SolidSlopedCylinderData* getNextSolidSlopedCylinderData(unsigned passId) const
    {
        return static_cast<SolidSlopedCylinderData*>(getNextRecord(passId));
    }
};

/// One vertex of the shader level, in world space.
struct SlopedCylinderVertex
{
    float position[3];
    float normal[3];
    float colour[4];
};
constexpr unsigned kSlopedCylinderStrip = 66;

/// The record's side as a triangle strip of 33 top and bottom pairs, the last closing it.
KVX2_API void buildSlopedCylinderStrip(const SolidSlopedCylinderData& record,
                                       SlopedCylinderVertex (&strip)[kSlopedCylinderStrip]);

/// The side in immediate mode and two end discs of its own.
class KVX2_API gl1_SolidSlopedCylinder : public SolidTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;

    float m_cos[33] = {};
    float m_sin[33] = {};
    unsigned m_disc = 0;
    gl::RasterState* m_frontCull = nullptr;
};

/// The sides of the frame's records built on the processor in the update step and drawn
/// from two vertex buffers, one strip per record; the caps are the circle records.
class KVX2_API gl2_SolidSlopedCylinder : public gl1_SolidSlopedCylinder
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;
    bool update(gl::Device* device, void* data, void*, void*) override;
    bool render(Viewport* viewport, void* data, bool) override;
    bool renderTransparent(Viewport* viewport, void* data, std::uint32_t index) override;

private:
    struct Uploaded
    {
        gl::VertexBuffer* buffer = nullptr;
        /// Records whose strips the buffer holds this frame; 0 after a failed update.
        std::size_t records = 0;
    };
    bool upload(Uploaded& target, const char* first, std::size_t count);
    void drawStrips(Viewport* viewport, const Uploaded& source, std::size_t first, std::size_t count);

    gl::VertexLayout* m_layout = nullptr;
    Uploaded m_opaque;
    Uploaded m_transparent;
};

} // namespace kvx::widgets
