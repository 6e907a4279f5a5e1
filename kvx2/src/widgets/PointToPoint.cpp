/*
 * Draws a line with a point at each end by borrowing the factory's line and point prototypes, so
 * the records belong to their managers and this widget's own manager has a record size of 0.
 */
#include "kvx2/src/widgets/PointToPoint.h"

namespace kvx::widgets {

Status PointToPoint::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, false, &PointToPoint::creator, &PointToPoint::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* PointToPoint::creator()
{
    return new PointToPoint;
}

DeferredWidgetManager* PointToPoint::createManager()
{
    return new PointToPointManager;
}

void PointToPoint::draw(const Vector3& start, const Vector3& end, unsigned passId) const
{
    // Both prototypes are looked up on first use and kept; if either is missing, nothing is drawn
    // and the next call looks again.
    if (m_line == nullptr || m_point == nullptr) {
        const WidgetFactory* factory = getManager() != nullptr ? getManager()->getFactory() : nullptr;
        if (factory == nullptr)
            return;
        m_line = static_cast<Line*>(factory->getWidget(Line::kTypeId));
        m_point = static_cast<Point*>(factory->getWidget(Point::kTypeId));
        if (m_line == nullptr || m_point == nullptr)
            return;
    }
    m_line->setColour(getColour());
    m_point->setColour(m_endColour);
    m_line->draw(start, end, passId);
    m_point->draw(start, passId);
    m_point->draw(end, passId);
}

} // namespace kvx::widgets
