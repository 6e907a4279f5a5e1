/*
 * Hands the built-in widget types to the factory one after another, and the sequence of calls is
 * itself the data: it fixes the order in which opaque records of different types reach the frame.
 * Moving a line therefore changes the picture, not just the layout of the code. No return value is
 * looked at, so the calls after a failed registration still run. A type added in the middle shifts
 * the numbers in the trailing comments below it.
 */
#include "kvx2/src/widgets/BuiltinWidgets.h"

#include "kvx2/src/widgets/Axis.h"
#include "kvx2/src/widgets/Grid.h"
#include "kvx2/src/widgets/Handles.h"
#include "kvx2/src/widgets/JointComposites.h"
#include "kvx2/src/widgets/JointLink.h"
#include "kvx2/src/widgets/Line.h"
#include "kvx2/src/widgets/Locator.h"
#include "kvx2/src/widgets/Point.h"
#include "kvx2/src/widgets/PointToPoint.h"
#include "kvx2/src/widgets/SixDofJoint.h"
#include "kvx2/src/widgets/SkeletonGlyphs.h"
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
#include "kvx2/src/widgets/WireCurves.h"
#include "kvx2/src/widgets/WireFlat.h"
#include "kvx2/src/widgets/WireOnSolid.h"
#include "kvx2/src/widgets/WireRound.h"
#include "kvx2/src/widgets/WireSpheres.h"

namespace kvx::widgets {

// In registration order, which is also the order in which the opaque records of different
// types are drawn. The numbers are the positions in the full order.
void registerBuiltinWidgets(WidgetFactory& factory)
{
    // Being first, opaque Grid records go into the frame before those of the other 76 types.
    Grid::registerWidget(factory);                       // 1
    JointLink::registerWidget(factory);                  // 2
    // Axis::draw() stores its shafts as Line records, so they are drawn at this position and not
    // at 77 with the Axis labels.
    Line::registerWidget(factory);                       // 3
    Locator::registerWidget(factory);                    // 4
    Point::registerWidget(factory);                      // 5
    PointToPoint::registerWidget(factory);               // 6
    // Opens an unbroken run of Wire types from 7 to 28. WireRagdollJoint is not part of it and
    // stands at 76, behind the solid types.
    WireArrow::registerWidget(factory);                  // 7
    WireBezier::registerWidget(factory);                 // 8
    WireBox::registerWidget(factory);                    // 9
    WireDisc::registerWidget(factory);                   // 10
    WireFoot::registerWidget(factory);                   // 11
    WireHand::registerWidget(factory);                   // 12
    WireHead::registerWidget(factory);                   // 13
    WireCapsule::registerWidget(factory);                // 14
    WireCircle::registerWidget(factory);                 // 15
    WireCone::registerWidget(factory);                   // 16
    WireCylinder::registerWidget(factory);               // 17
    WireHemiSphere::registerWidget(factory);             // 18
    WirePelvis::registerWidget(factory);                 // 19
    WireQuad::registerWidget(factory);                   // 20
    WireRectangle::registerWidget(factory);              // 21
    WireSlopedCylinder::registerWidget(factory);         // 22
    WireSphere::registerWidget(factory);                 // 23
    WireSpineOrient::registerWidget(factory);            // 24
    WireTriangle::registerWidget(factory);               // 25
    WireSixDofJoint::registerWidget(factory);            // 26
    WireWedge::registerWidget(factory);                  // 27
    WireSphereSegment::registerWidget(factory);          // 28
    // These three manipulators come before the solid types, while GimbalManip waits until 66.
    // Opaque records of the two groups are thus drawn on either side of the solids and their
    // WireOnSolid forms.
    RotateManip::registerWidget(factory);                // 29
    ScaleManip::registerWidget(factory);                 // 30
    TranslateManip::registerWidget(factory);             // 31
    // Starts the run of 17 untextured Solid types, 32 to 48. They precede the WireOnSolid types,
    // so an opaque SolidBox record (34) is drawn before a WireOnSolidBox one (51).
    SolidSixDofJoint::registerWidget(factory);           // 32
    SolidArrow::registerWidget(factory);                 // 33
    SolidBox::registerWidget(factory);                   // 34
    // The cones of the axis triad are records of this type. One Axis::draw() call is therefore
    // spread over three positions: shafts at 3, cones at 35 and letters at 77.
    SolidCappedCone::registerWidget(factory);            // 35
    SolidCappedCylinder::registerWidget(factory);        // 36
    SolidCapsule::registerWidget(factory);               // 37
    SolidCircle::registerWidget(factory);                // 38
    SolidCone::registerWidget(factory);                  // 39
    SolidCylinder::registerWidget(factory);              // 40
    SolidDisc::registerWidget(factory);                  // 41
    SolidHemiSphere::registerWidget(factory);            // 42
    SolidQuad::registerWidget(factory);                  // 43
    SolidRectangle::registerWidget(factory);             // 44
    SolidSlopedCylinder::registerWidget(factory);        // 45
    SolidSphere::registerWidget(factory);                // 46
    SolidTriangle::registerWidget(factory);              // 47
    SolidWedge::registerWidget(factory);                 // 48
    HingeJoint::registerWidget(factory);                 // 49
    // The 16 WireOnSolid types from here to 65 match the Solid run by name, except that
    // SolidCircle has no partner. The distance between partners is not constant: SolidBox to
    // WireOnSolidBox is 34 to 51, but SolidDisc to WireOnSolidDisc is 41 to 54. A position can't
    // be worked out from its partner's.
    WireOnSolidArrow::registerWidget(factory);           // 50
    WireOnSolidBox::registerWidget(factory);             // 51
    WireOnSolidCappedCone::registerWidget(factory);      // 52
    WireOnSolidCappedCylinder::registerWidget(factory);  // 53
    WireOnSolidDisc::registerWidget(factory);            // 54
    WireOnSolidCapsule::registerWidget(factory);         // 55
    WireOnSolidCone::registerWidget(factory);            // 56
    WireOnSolidCylinder::registerWidget(factory);        // 57
    WireOnSolidHemiSphere::registerWidget(factory);      // 58
    WireOnSolidQuad::registerWidget(factory);            // 59
    WireOnSolidRectangle::registerWidget(factory);       // 60
    WireOnSolidSlopedCylinder::registerWidget(factory);  // 61
    WireOnSolidSphere::registerWidget(factory);          // 62
    WireOnSolidTriangle::registerWidget(factory);        // 63
    WireOnSolidSixDofJoint::registerWidget(factory);     // 64
    WireOnSolidWedge::registerWidget(factory);           // 65
    GimbalManip::registerWidget(factory);                // 66
    GradientCircle::registerWidget(factory);             // 67
    // From here to 74 the textured types are interleaved instead of grouped: a solid is followed
    // directly by its WireOnSolid form, as in 68 and 69. SolidTexturedHemiSphere at 70 has no such
    // form, so 71 is already the next solid.
    SolidTexturedBox::registerWidget(factory);           // 68
    WireOnSolidTexturedBox::registerWidget(factory);     // 69
    SolidTexturedHemiSphere::registerWidget(factory);    // 70
    SolidTexturedSphere::registerWidget(factory);        // 71
    WireOnSolidTexturedSphere::registerWidget(factory);  // 72
    SolidTexturedCapsule::registerWidget(factory);       // 73
    WireOnSolidTexturedCapsule::registerWidget(factory); // 74
    // The two ragdoll types are kept together, solid first, apart from the other joint types at
    // 26, 32, 49 and 64.
    RagdollJoint::registerWidget(factory);               // 75
    WireRagdollJoint::registerWidget(factory);           // 76
    // Axis::kTypeId is also 77, so a type inserted above would end the match between this position
    // and the id. Staying last lets the letters be written after the opaque records of the other
    // types.
    Axis::registerWidget(factory);                       // 77
}

} // namespace kvx::widgets
