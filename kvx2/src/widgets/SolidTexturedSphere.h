#pragma once

// A textured sphere: two textured hemispheres back to back.

#include "kvx2/src/widgets/SolidComposite.h"
#include "kvx2/src/widgets/SolidTexturedHemiSphere.h"

namespace kvx::widgets {

class KVX2_API SolidTexturedSphere : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 59;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    /// Gives the hemisphere this widget's texture and colour and draws it twice, the second
    /// turned half a turn about the frame's X axis; nothing without a texture.
    void draw(const Matrix& transform, unsigned passId) const;

protected:
    SolidTexturedSphere() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();

private:
    mutable SolidTexturedHemiSphere* m_hemisphere = nullptr;
};

using SolidTexturedSphereManager = CompositeManager<SolidTexturedSphere::kTypeId>;

} // namespace kvx::widgets
