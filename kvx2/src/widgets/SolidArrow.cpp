/*
 * Builds an arrow from two other widgets, a capped cone and a capped cylinder. The draw turns the
 * two end points into a frame through arrowAxes, then gives each part a matrix with the axes in
 * rows 0 to 2 and the position in row 3.
 */
#include "kvx2/src/widgets/SolidArrow.h"

#include <cmath>

namespace kvx::widgets {

// The direction must be unit length, since 0.707 is compared as the cosine of about 45 degrees.
void arrowAxes(const Vector3& direction, Vector3& u, Vector3& v)
{
    // Both senses of X take Z as the reference: X itself would be parallel to an arrow
    // along -X and give no frame.
    const Vector3 reference = std::fabs(direction.dot(Vector3(1, 0, 0))) > 0.707f ? Vector3(0, 0, 1) : Vector3(1, 0, 0);
    u = reference.cross(direction);
    u.normalise();
    v = u.cross(direction);
    v.normalise();
}

Status SolidArrow::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, false, &SolidArrow::creator, &SolidArrow::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidArrow::creator()
{
    return new SolidArrow;
}

DeferredWidgetManager* SolidArrow::createManager()
{
    return new SolidArrowManager;
}

void SolidArrow::draw(const Vector3& start, const Vector3& end, float shaftRadius, float headRadius, float headLength,
                      unsigned passId) const
{
    // Parts are fetched once and kept; a null shaft makes the next draw ask for both again.
    if (m_shaft == nullptr) {
        m_shaft = partWidget<SolidCappedCylinder>(*this);
        m_head = partWidget<SolidCappedCone>(*this);
    }
    Vector3 direction = end - start;
    const float length = direction.magnitude();
    direction.normalise();
    Vector3 u, v;
    arrowAxes(direction, u, v);
    if (m_head != nullptr) {
        Matrix head;
        head.setRow(0, v);
        head.setRow(1, direction);
        head.setRow(2, u);
        head.setRow(3, end - direction * headLength);
        m_head->setColour(getColour());
        m_head->draw(head, headRadius, headLength, passId);
    }
    if (m_shaft != nullptr) {
        const float shaftLength = length - headLength;
        Matrix shaft;
        shaft.setRow(0, v * shaftRadius);
        shaft.setRow(1, u * shaftRadius);
        shaft.setRow(2, direction * shaftLength);
        // The cylinder is centred on its origin, hence the half: an arrow 10 long with a head of 3
        // gets a shaft of 7 centred at 3.5, ending at the head's base.
        shaft.setRow(3, start + direction * (shaftLength / 2));
        m_shaft->setColour(getColour());
        m_shaft->draw(shaft, passId);
    }
}

} // namespace kvx::widgets
