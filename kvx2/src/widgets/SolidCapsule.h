#pragma once

// A lit tube along a matrix's Z axis closed by two hemispheres, sized by a radius and the
// length between the hemisphere centres.

#include "kvx2/src/widgets/SolidTechnique.h"

namespace kvx::widgets {

struct alignas(16) SolidCapsuleData
{
    PackedTransform transform;
    float colour[4];
    float radius;
    float length;
    float unused[2];
};

class KVX2_API SolidCapsule : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 28;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Matrix& matrix, float radius, float length, unsigned passId) const;

protected:
    SolidCapsule() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API SolidCapsuleManager : public SolidManager
{
public:
    SolidCapsuleManager();
    unsigned type() const override { return SolidCapsule::kTypeId; }
    DepthKeys depthKeys(const void* record, const Ray& eye) const override;
    SolidCapsuleData* getNextSolidCapsuleData(unsigned passId) const
    {
        return static_cast<SolidCapsuleData*>(getNextRecord(passId));
    }
};

/// The three parts of a capsule inside its frame: the tube scaled to the radius and length,
/// and a cap at each end (the lower one turned to -Z).
KVX2_API void drawCapsuleParts(gl::Device* device, float radius, float length, unsigned tube, unsigned cap);

class KVX2_API gl_SolidCapsuleCommon : public SolidTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;
    /// The fixed-function level shows the far inner surface when front faces are culled.
    bool drawsInside(Viewport* viewport) const { return !isShaderLevel() && viewFaceCulling(viewport) == 2; }

    unsigned m_lists = 0;
};

class KVX2_API gl1_SolidCapsule : public gl_SolidCapsuleCommon
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    void beginRecords(Viewport* viewport, bool transparent) override;
    void endRecords(Viewport* viewport, bool transparent) override;

    gl::RasterState* m_frontCull = nullptr;
};

class KVX2_API gl2_SolidCapsule : public SolidShaderTechnique<gl_SolidCapsuleCommon>
{
};

} // namespace kvx::widgets
