#include "kvx2/src/widgets/BuiltinWidgets.h"

#include "kvx2/src/widgets/Axis.h"
#include "kvx2/src/widgets/Grid.h"
#include "kvx2/src/widgets/JointLink.h"
#include "kvx2/src/widgets/Line.h"
#include "kvx2/src/widgets/Locator.h"
#include "kvx2/src/widgets/Point.h"
#include "kvx2/src/widgets/PointToPoint.h"
#include "kvx2/src/widgets/SixDofJoint.h"
#include "kvx2/src/widgets/SolidArrow.h"
#include "kvx2/src/widgets/SolidBox.h"
#include "kvx2/src/widgets/SolidCappedCone.h"
#include "kvx2/src/widgets/SolidCappedCylinder.h"
#include "kvx2/src/widgets/SolidCapsule.h"
#include "kvx2/src/widgets/SolidCircle.h"
#include "kvx2/src/widgets/SolidCone.h"
#include "kvx2/src/widgets/SolidCylinder.h"
#include "kvx2/src/widgets/SolidDisc.h"
#include "kvx2/src/widgets/SolidHemiSphere.h"
#include "kvx2/src/widgets/SolidQuad.h"
#include "kvx2/src/widgets/SolidRectangle.h"
#include "kvx2/src/widgets/SolidSlopedCylinder.h"
#include "kvx2/src/widgets/SolidSphere.h"
#include "kvx2/src/widgets/SolidTexturedBox.h"
#include "kvx2/src/widgets/SolidTexturedCapsule.h"
#include "kvx2/src/widgets/SolidTexturedHemiSphere.h"
#include "kvx2/src/widgets/SolidTexturedSphere.h"
#include "kvx2/src/widgets/SolidTriangle.h"
#include "kvx2/src/widgets/SolidWedge.h"

namespace kvx::widgets {

// In registration order, which is also the order in which the opaque records of different
// types are drawn.
void registerBuiltinWidgets(WidgetFactory& factory)
{
    Grid::registerWidget(factory); // 1
    JointLink::registerWidget(factory);
    Line::registerWidget(factory);
    Locator::registerWidget(factory);
    Point::registerWidget(factory);
    PointToPoint::registerWidget(factory);
    WireSixDofJoint::registerWidget(factory);     // 26
    SolidSixDofJoint::registerWidget(factory);    // 32
    SolidArrow::registerWidget(factory);          // 33
    SolidBox::registerWidget(factory);            // 34
    SolidCappedCone::registerWidget(factory);     // 35
    SolidCappedCylinder::registerWidget(factory); // 36
    SolidCapsule::registerWidget(factory);        // 37
    SolidCircle::registerWidget(factory);         // 38
    SolidCone::registerWidget(factory);           // 39
    SolidCylinder::registerWidget(factory);       // 40
    SolidDisc::registerWidget(factory);           // 41
    SolidHemiSphere::registerWidget(factory);     // 42
    SolidQuad::registerWidget(factory);           // 43
    SolidRectangle::registerWidget(factory);      // 44
    SolidSlopedCylinder::registerWidget(factory); // 45
    SolidSphere::registerWidget(factory);         // 46
    SolidTriangle::registerWidget(factory);       // 47
    SolidWedge::registerWidget(factory);          // 48
    SolidTexturedBox::registerWidget(factory);        // 68
    SolidTexturedHemiSphere::registerWidget(factory); // 70
    SolidTexturedSphere::registerWidget(factory);     // 71
    SolidTexturedCapsule::registerWidget(factory);    // 73
    Axis::registerWidget(factory);                    // 77
}

} // namespace kvx::widgets
