/*
 * Draws a closed cylinder from a cylinder part and one circle part drawn twice, once for each end.
 * The matrix gives the full length in row 2 and the centre in row 3.
 */
#include "kvx2/src/widgets/SolidCappedCylinder.h"

#include <cmath>

namespace kvx::widgets {

Status SolidCappedCylinder::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, false, &SolidCappedCylinder::creator,
                                  &SolidCappedCylinder::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidCappedCylinder::creator()
{
    return new SolidCappedCylinder;
}

DeferredWidgetManager* SolidCappedCylinder::createManager()
{
    return new SolidCappedCylinderManager;
}

void SolidCappedCylinder::draw(const Matrix& matrix, unsigned passId) const
{
    if (m_cylinder == nullptr) {
        m_cylinder = partWidget<SolidCylinder>(*this);
        m_circle = partWidget<SolidCircle>(*this);
    }
    if (m_cylinder != nullptr) {
        m_cylinder->setColour(getColour());
        m_cylinder->draw(matrix, passId);
    }
    if (m_circle == nullptr)
        return;
    // A quarter turn about X carries each circle's own Z axis onto the cylinder's Y axis.
    const Vector3 halfLength = matrix.row(2) * 0.5f;
    // The opposite quarter turns make the two caps face opposite ways, and each keeps the matrix's
    // scale. With a length of 7 centred at 3.5 along the axis, the caps land at 0 and 7.
    Matrix bottom = rotatedAboutX(matrix, float(M_PI / 2));
    bottom.setRow(3, matrix.row(3) - halfLength);
    Matrix top = rotatedAboutX(matrix, float(-M_PI / 2));
    top.setRow(3, matrix.row(3) + halfLength);
    m_circle->setColour(getColour());
    m_circle->draw(bottom, passId);
    m_circle->draw(top, passId);
}

} // namespace kvx::widgets
