/*
 * Draws a closed cone as two parts sharing one colour: a cone, and a circle turned over to close
 * its base.
 */
#include "kvx2/src/widgets/SolidCappedCone.h"

#include <cmath>

namespace kvx::widgets {

// Multiplying on the left turns the frame about its own X axis: row 0 stays, rows 1 and 2 mix. Row
// 3 is put back so the position is kept.
Matrix rotatedAboutX(const Matrix& matrix, float radians)
{
    Matrix rotation;
    rotation.set3x3ToXRotation(radians);
    Matrix result = rotation * matrix;
    result.setRow(3, matrix.row(3));
    return result;
}

Status SolidCappedCone::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, false, &SolidCappedCone::creator, &SolidCappedCone::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidCappedCone::creator()
{
    return new SolidCappedCone;
}

DeferredWidgetManager* SolidCappedCone::createManager()
{
    return new SolidCappedConeManager;
}

void SolidCappedCone::draw(const Matrix& matrix, float radius, float height, unsigned passId) const
{
    if (m_cone == nullptr) {
        m_cone = partWidget<SolidCone>(*this);
        m_circle = partWidget<SolidCircle>(*this);
    }
    if (m_cone != nullptr) {
        m_cone->setColour(getColour());
        m_cone->draw(matrix, radius, height, passId);
    }
    if (m_circle != nullptr) {
        Matrix cap = rotatedAboutX(matrix, float(-M_PI));
        // The circle takes no radius, so its axes carry it: a unit axis becomes 2 long for radius
        // 2. Row 3 is left unscaled to keep the cap at the base.
        for (int axis = 0; axis < 3; ++axis)
            cap.setRow(axis, cap.row(axis) * radius);
        m_circle->setColour(getColour());
        m_circle->draw(cap, passId);
    }
}

} // namespace kvx::widgets
