#pragma once

// A solid sphere: two hemispheres back to back.

#include "kvx2/src/widgets/SolidComposite.h"
#include "kvx2/src/widgets/SolidHemiSphere.h"

namespace kvx::widgets {

class KVX2_API SolidSphere : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 37;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    /// The hemisphere of the matrix and the one turned half a turn about its X axis.
    void draw(const Matrix& matrix, unsigned passId) const;

protected:
    SolidSphere() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();

private:
    mutable SolidHemiSphere* m_hemisphere = nullptr;
};

using SolidSphereManager = CompositeManager<SolidSphere::kTypeId>;

} // namespace kvx::widgets
