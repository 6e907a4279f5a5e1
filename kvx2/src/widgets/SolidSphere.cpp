/*
 * Draws a sphere by handing the hemisphere widget the caller's matrix and then that matrix turned
 * half a turn about X, both in the sphere's current colour.
 */
#include "kvx2/src/widgets/SolidSphere.h"

#include <cmath>

namespace kvx::widgets {

Status SolidSphere::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, false, &SolidSphere::creator, &SolidSphere::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidSphere::creator()
{
    return new SolidSphere;
}

DeferredWidgetManager* SolidSphere::createManager()
{
    return new SolidSphereManager;
}

void SolidSphere::draw(const Matrix& matrix, unsigned passId) const
{
    if (m_hemisphere == nullptr)
        m_hemisphere = partWidget<SolidHemiSphere>(*this);
    // The lookup can come back empty; this draw is then skipped and the next one tries again.
    if (m_hemisphere == nullptr)
        return;
    m_hemisphere->setColour(getColour());
    m_hemisphere->draw(matrix, passId);
    m_hemisphere->draw(rotatedAboutX(matrix, float(M_PI)), passId);
}

} // namespace kvx::widgets
