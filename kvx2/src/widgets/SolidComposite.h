#pragma once

// The base of the solid composites: types without records of their own that draw through
// other types' shared prototypes, fetched on the first draw.

#include "kvx2/src/widgets/DeferredWidget.h"

namespace kvx::widgets {

/// A composite's manager: no records, no technique.
template <unsigned TypeId>
class CompositeManager : public DeferredWidgetManager
{
public:
    CompositeManager() : DeferredWidgetManager(0) {}
    unsigned type() const override { return TypeId; }
};

/// The prototype of a type in the factory that owns the widget's manager, null when the
/// factory lacks it.
template <typename Part>
Part* partWidget(const DeferredWidget& owner)
{
    const DeferredWidgetManager* manager = owner.getManager();
    const WidgetFactory* factory = manager != nullptr ? manager->getFactory() : nullptr;
    return factory != nullptr ? static_cast<Part*>(factory->getWidget(Part::kTypeId)) : nullptr;
}

/// A rotation by `radians` about X applied before the matrix: axes combined by the rotation,
/// translation kept.
KVX2_API Matrix rotatedAboutX(const Matrix& matrix, float radians);

} // namespace kvx::widgets
