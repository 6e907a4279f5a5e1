#pragma once

// The axis triad: a red, a green and a blue arrow along a matrix's X, Y and Z axes, built
// from line and capped-cone records, with the letters x, y and z at the tips in the device's
// first bitmap font. The last registered type, so drawn after every other.

#include "kvx2/src/widgets/WidgetTechnique.h"

namespace kvx::widgets {

class Line;
class SolidCappedCone;

struct alignas(16) AxisData
{
    PackedTransform transform;
    std::uint32_t showLabels;
    std::uint32_t unused[3];
};

/// Whether an axis of the triad is drawn: always in perspective, and in an orthographic view
/// unless it points almost along the view (V is the camera's Z axis).
KVX2_API bool axisShown(const Vector3& axis, const Vector3& view, bool orthographic);

class KVX2_API Axis : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 77;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    /// The viewport's camera and projection decide which axes show.
    void draw(const Viewport* viewport, const Matrix& matrix, bool showLabels, unsigned passId) const;

protected:
    Axis() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();

private:
    mutable Line* m_line = nullptr;
    mutable SolidCappedCone* m_cone = nullptr;
};

class KVX2_API AxisManager : public DeferredWidgetManager
{
public:
    AxisManager();
    unsigned type() const override { return Axis::kTypeId; }
    AxisData* getNextAxisData(unsigned passId) const { return static_cast<AxisData*>(getNextRecord(passId)); }
};

/// The labels only; the arrows are line and cone records.
class KVX2_API gl1_Axis : public WidgetTechnique
{
protected:
    bool renderRecords(const DeferredWidgetContainer& container) override;
};

} // namespace kvx::widgets
