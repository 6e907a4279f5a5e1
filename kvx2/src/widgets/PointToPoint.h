#pragma once

// A line in the widget's colour with a point in the end colour at each end, drawn through
// the shared line and point prototypes.

#include "kvx2/src/widgets/Line.h"
#include "kvx2/src/widgets/Point.h"

namespace kvx::widgets {

class KVX2_API PointToPoint : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 68;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void setEndColour(const Colour& colour) { m_endColour = colour; }
    const Colour& getEndColour() const { return m_endColour; }
    /// Leaves the line prototype in this widget's colour and the point prototype in the end
    /// colour; the points take the point prototype's size.
    void draw(const Vector3& start, const Vector3& end, unsigned passId) const;

protected:
    PointToPoint() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();

private:
    mutable Line* m_line = nullptr;
    mutable Point* m_point = nullptr;
    Colour m_endColour{1, 1, 1, 1};
};

class KVX2_API PointToPointManager : public DeferredWidgetManager
{
public:
    PointToPointManager() : DeferredWidgetManager(0) {}
    unsigned type() const override { return PointToPoint::kTypeId; }
};

} // namespace kvx::widgets
