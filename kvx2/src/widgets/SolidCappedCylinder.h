#pragma once

// A solid cylinder with a circle closing each end.

#include "kvx2/src/widgets/SolidCircle.h"
#include "kvx2/src/widgets/SolidComposite.h"
#include "kvx2/src/widgets/SolidCylinder.h"

namespace kvx::widgets {

class KVX2_API SolidCappedCylinder : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 27;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    /// The cylinder from -Z/2 to +Z/2 and a cap circle at each end, in this widget's colour.
    void draw(const Matrix& matrix, unsigned passId) const;

protected:
    SolidCappedCylinder() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();

private:
    mutable SolidCylinder* m_cylinder = nullptr;
    mutable SolidCircle* m_circle = nullptr;
};

using SolidCappedCylinderManager = CompositeManager<SolidCappedCylinder::kTypeId>;

} // namespace kvx::widgets
