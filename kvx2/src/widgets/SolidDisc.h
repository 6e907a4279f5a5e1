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

/// Both faces of the sector in immediate mode; the shader level draws the first face only,
/// its lighting being two-sided.
class KVX2_API gl1_SolidDisc : public AxisRowsSolidTechnique
{
protected:
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;
};

class KVX2_API gl2_SolidDisc : public SolidShaderTechnique<gl1_SolidDisc>
{
};

} // namespace kvx::widgets
