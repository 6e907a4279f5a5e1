#pragma once

// A lit solid slice of a unit cylinder: a prism along the frame's Y axis from -0.5 to 0.5
// whose section is the sector between two angles. Its records are never sorted.

#include "kvx2/src/widgets/SolidTechnique.h"

namespace kvx::widgets {

struct alignas(16) SolidWedgeData
{
    PackedTransform transform;
    float colour[4];
    float startAngle;
    float endAngle;
    float unused[2];
};

class KVX2_API SolidWedge : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 40;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Matrix& frame, float startAngle, float endAngle, unsigned passId) const;

protected:
    SolidWedge() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API SolidWedgeManager : public DeferredWidgetManager
{
public:
    SolidWedgeManager();
    unsigned type() const override { return SolidWedge::kTypeId; }
    SolidWedgeData* getNextSolidWedgeData(unsigned passId) const
    {
        return static_cast<SolidWedgeData*>(getNextRecord(passId));
    }
};

/// Back faces culled while the records are drawn, then the viewport's culling again.
class KVX2_API gl1_SolidWedge : public SolidTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;

protected:
    void beginRecords(Viewport* viewport, bool transparent) override;
    void endRecords(Viewport* viewport, bool transparent) override;
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;
};

class KVX2_API gl2_SolidWedge : public SolidShaderTechnique<gl1_SolidWedge>
{
};

} // namespace kvx::widgets
