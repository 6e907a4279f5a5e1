#pragma once

// A solid arrow: a capped cylinder shaft and a capped cone head ending at the end point.

#include "kvx2/src/widgets/SolidCappedCone.h"
#include "kvx2/src/widgets/SolidCappedCylinder.h"

namespace kvx::widgets {

class KVX2_API SolidArrow : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 24;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    /// The head (radius headRadius, length headLength) first, then the shaft of radius
    /// shaftRadius from the start to the head's base, in this widget's colour.
    void draw(const Vector3& start, const Vector3& end, float shaftRadius, float headRadius, float headLength,
              unsigned passId) const;

protected:
    SolidArrow() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();

private:
    mutable SolidCappedCylinder* m_shaft = nullptr;
    mutable SolidCappedCone* m_head = nullptr;
};

using SolidArrowManager = CompositeManager<SolidArrow::kTypeId>;

/// The frame axes of an arrow along a unit direction: u and v are normal to it and to each
/// other, built from the reference axis Z when the direction is near X (either way), else X.
KVX2_API void arrowAxes(const Vector3& direction, Vector3& u, Vector3& v);

} // namespace kvx::widgets
