#pragma once

// Lit, filled boxes: the unit cube placed, turned and sized by a matrix whose axes are the
// box's full edge vectors.

#include "kvx2/src/widgets/SolidTechnique.h"

namespace kvx::widgets {

struct alignas(16) SolidBoxData
{
    PackedTransform transform;
    float colour[4];
};

class KVX2_API SolidBox : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 25;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Matrix& matrix, unsigned passId) const;

protected:
    SolidBox() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API SolidBoxManager : public SolidManager
{
public:
    SolidBoxManager();
    unsigned type() const override { return SolidBox::kTypeId; }
    DepthKeys depthKeys(const void* record, const Ray& eye) const override;
    SolidBoxData* getNextSolidBoxData(unsigned passId) const
    {
        return static_cast<SolidBoxData*>(getNextRecord(passId));
    }
};

/// Appends the record shared by boxes, cylinders and hemispheres: the packed transform and
/// the colour.
KVX2_API void drawPackedSolid(const DeferredWidget& widget, const Matrix& matrix, unsigned passId);

/// The six faces of the unit cube as GL_QUADS, each normal before its four vertices
/// (negated normals for the inside), with each face's texture corners when asked.
KVX2_API void emitUnitCube(float normalSign, bool textured);

class KVX2_API gl1_SolidBox : public SolidTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    void beginRecords(Viewport* viewport, bool transparent) override;
    void endRecords(Viewport* viewport, bool transparent) override;
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;
    /// The fixed-function level shows the far inner faces when front faces are culled.
    bool drawsInside(Viewport* viewport) const { return !isShaderLevel() && viewFaceCulling(viewport) == 2; }

    unsigned m_lists = 0;
    gl::RasterState* m_frontCull = nullptr;
};

class KVX2_API gl2_SolidBox : public SolidShaderTechnique<gl1_SolidBox>
{
};

} // namespace kvx::widgets
