#include "kvx2/src/widgets/BuiltinWidgets.h"

#include "kvx2/src/widgets/JointLink.h"
#include "kvx2/src/widgets/Line.h"
#include "kvx2/src/widgets/Locator.h"
#include "kvx2/src/widgets/Point.h"
#include "kvx2/src/widgets/PointToPoint.h"
#include "kvx2/src/widgets/WireCurves.h"
#include "kvx2/src/widgets/WireFlat.h"
#include "kvx2/src/widgets/WireRound.h"
#include "kvx2/src/widgets/WireSpheres.h"

namespace kvx::widgets {

void registerBuiltinWidgets(WidgetFactory& factory)
{
    // The order is the order in which the opaque records of different types are drawn.
    JointLink::registerWidget(factory);
    Line::registerWidget(factory);
    Locator::registerWidget(factory);
    Point::registerWidget(factory);
    PointToPoint::registerWidget(factory);
    WireArrow::registerWidget(factory);
    WireBezier::registerWidget(factory);
    WireBox::registerWidget(factory);
    WireDisc::registerWidget(factory);
    WireCapsule::registerWidget(factory);
    WireCircle::registerWidget(factory);
    WireCone::registerWidget(factory);
    WireCylinder::registerWidget(factory);
    WireHemiSphere::registerWidget(factory);
    WireQuad::registerWidget(factory);
    WireRectangle::registerWidget(factory);
    WireSlopedCylinder::registerWidget(factory);
    WireSphere::registerWidget(factory);
    WireTriangle::registerWidget(factory);
    WireWedge::registerWidget(factory);
    WireSphereSegment::registerWidget(factory);
}

} // namespace kvx::widgets
