#include "kvx2/src/widgets/BuiltinWidgets.h"

#include "kvx2/src/widgets/JointLink.h"
#include "kvx2/src/widgets/Line.h"
#include "kvx2/src/widgets/Locator.h"
#include "kvx2/src/widgets/Point.h"
#include "kvx2/src/widgets/PointToPoint.h"

namespace kvx::widgets {

void registerBuiltinWidgets(WidgetFactory& factory)
{
    JointLink::registerWidget(factory);
    Line::registerWidget(factory);
    Locator::registerWidget(factory);
    Point::registerWidget(factory);
    PointToPoint::registerWidget(factory);
}

} // namespace kvx::widgets
