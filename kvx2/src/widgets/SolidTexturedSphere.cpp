/*
 * Draws the sphere as one hemisphere part recorded twice, so the sphere fills no record itself.
 */
#include "kvx2/src/widgets/SolidTexturedSphere.h"

#include <cmath>

namespace kvx::widgets {

Status SolidTexturedSphere::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, false, &SolidTexturedSphere::creator,
                                  &SolidTexturedSphere::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidTexturedSphere::creator()
{
    return new SolidTexturedSphere;
}

DeferredWidgetManager* SolidTexturedSphere::createManager()
{
    return new SolidTexturedSphereManager;
}

void SolidTexturedSphere::draw(const Matrix& transform, unsigned passId) const
{
    // Looked up on first use and kept; after a null result the next draw tries again.
    if (m_hemisphere == nullptr)
        m_hemisphere = partWidget<SolidTexturedHemiSphere>(*this);
    if (m_hemisphere == nullptr)
        return;
    m_hemisphere->setTexture(getTexture());
    m_hemisphere->setColour(getColour());
    m_hemisphere->draw(transform, passId);
    // Half a turn about X sends z to -z, so the second half closes the first.
    m_hemisphere->draw(rotatedAboutX(transform, float(M_PI)), passId);
}

} // namespace kvx::widgets
