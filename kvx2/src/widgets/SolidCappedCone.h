#pragma once

// A solid cone with a circle closing its base.

#include "kvx2/src/widgets/SolidCircle.h"
#include "kvx2/src/widgets/SolidComposite.h"
#include "kvx2/src/widgets/SolidCone.h"

namespace kvx::widgets {

class KVX2_API SolidCappedCone : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 26;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    /// The cone of the radius and height, and the cap circle in its base plane, in this
    /// widget's colour.
    void draw(const Matrix& matrix, float radius, float height, unsigned passId) const;

protected:
    SolidCappedCone() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();

private:
    mutable SolidCone* m_cone = nullptr;
    mutable SolidCircle* m_circle = nullptr;
};

using SolidCappedConeManager = CompositeManager<SolidCappedCone::kTypeId>;

} // namespace kvx::widgets
