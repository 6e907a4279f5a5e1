#pragma once

// Lit, filled circular sectors between a start and an end angle, measured in the plane of a
// matrix's X and Z axes from X towards Z.

#include "kvx2/src/widgets/SolidCircle.h"

namespace kvx::widgets {

struct alignas(16) SolidDiscData
{
    SolidCircleData head;
    float startAngle;
    float endAngle;
    float zero[2];
};

class KVX2_API SolidDisc : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 32;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Matrix& matrix, float startAngle, float endAngle, unsigned passId) const;

protected:
    SolidDisc() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API SolidDiscManager : public SolidManager
{
public:
    SolidDiscManager();
    unsigned type() const override { return SolidDisc::kTypeId; }
    DepthKeys depthKeys(const void* record, const Ray& eye) const override;
    SolidDiscData* getNextSolidDiscData(unsigned passId) const
    {
        return static_cast<SolidDiscData*>(getNextRecord(passId));
    }
};

/// Both faces of the sector in immediate mode.
class KVX2_API gl1_SolidDisc : public AxisRowsSolidTechnique
{
public:
    bool destroy(gl::Device* device) override;

protected:
    void beginRecords(Viewport* viewport, bool transparent) override;
    void endRecords(Viewport* viewport, bool transparent) override;
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;

    /// The shader level's: its one face, lit on both sides, must show from both sides too.
    gl::RasterState* m_noCull = nullptr;
};

class KVX2_API gl2_SolidDisc : public SolidShaderTechnique<gl1_SolidDisc>
{
public:
    bool create(gl::Device* device, void* owner) override;
};

} // namespace kvx::widgets
