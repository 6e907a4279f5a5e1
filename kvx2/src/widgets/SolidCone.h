#pragma once

// The open side surface of a lit cone: base circle in the matrix's XZ plane, apex along Y,
// scaled by a radius and a height.

#include "kvx2/src/widgets/SolidTechnique.h"

namespace kvx::widgets {

struct alignas(16) SolidConeData
{
    PackedTransform transform; // the rows as given: no mirror test
    float colour[4];
    float height;
    float radius;
    float zero[2];
};

class KVX2_API SolidCone : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 30;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Matrix& matrix, float radius, float height, unsigned passId) const;

protected:
    SolidCone() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API SolidConeManager : public SolidManager
{
public:
    SolidConeManager();
    unsigned type() const override { return SolidCone::kTypeId; }
    DepthKeys depthKeys(const void* record, const Ray& eye) const override;
    SolidConeData* getNextSolidConeData(unsigned passId) const
    {
        return static_cast<SolidConeData*>(getNextRecord(passId));
    }
};

class KVX2_API gl1_SolidCone : public SolidTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    Matrix recordFrame(const void* record) const override;
    void beginRecords(Viewport* viewport, bool transparent) override;
    void endRecords(Viewport* viewport, bool transparent) override;
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;

    unsigned m_lists = 0;
    /// Back culling at the fixed-function level, none at the shader level.
    gl::RasterState* m_cull = nullptr;
};

/// The outer surface only, under no culling: the lighting is two-sided.
class KVX2_API gl2_SolidCone : public SolidShaderTechnique<gl1_SolidCone>
{
public:
    bool create(gl::Device* device, void* owner) override;
};

} // namespace kvx::widgets
