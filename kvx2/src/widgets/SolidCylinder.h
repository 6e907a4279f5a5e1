#pragma once

// The open side surface of a lit cylinder: radius 1 around the matrix's Z axis from -Z/2 to
// +Z/2, the X and Y axes giving the radii.

#include "kvx2/src/widgets/SolidBox.h"

namespace kvx::widgets {

using SolidCylinderData = SolidBoxData;

class KVX2_API SolidCylinder : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 31;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Matrix& matrix, unsigned passId) const;

protected:
    SolidCylinder() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API SolidCylinderManager : public SolidManager
{
public:
    SolidCylinderManager();
    unsigned type() const override { return SolidCylinder::kTypeId; }
    DepthKeys depthKeys(const void* record, const Ray& eye) const override;
    SolidCylinderData* getNextSolidCylinderData(unsigned passId) const
    {
        return static_cast<SolidCylinderData*>(getNextRecord(passId));
    }
};

/// One vertex of the shader level's buffers.
struct SolidCylinderVertex
{
    float normal[3];
    float position[3];
};

/// The 192 vertices (64 triangles) of the outer or the inner surface.
KVX2_API void buildCylinderTriangles(bool inner, SolidCylinderVertex (&vertices)[192]);

class KVX2_API gl1_SolidCylinder : public SolidTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;

    unsigned m_lists = 0;
};

/// Static vertex buffers instead of display lists.
class KVX2_API gl2_SolidCylinder : public gl1_SolidCylinder
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    void beginRecords(Viewport* viewport, bool transparent) override;
    void endRecords(Viewport* viewport, bool transparent) override;
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;

    gl::VertexBuffer* m_outer = nullptr;
    gl::VertexBuffer* m_inner = nullptr;
    gl::VertexLayout* m_layout = nullptr;
};

} // namespace kvx::widgets
