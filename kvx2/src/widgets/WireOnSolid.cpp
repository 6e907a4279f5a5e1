/*
 * Draws each shape twice in the same place, first with a solid member in the widget's colour and
 * then with a wire member in the wire colour. There is no geometry here: a draw checks members(),
 * sets up each member and passes on its own arguments and passId. KVX_DRAW_BOTH does this where
 * both members take the same arguments. The quads and triangles with normals and the textured
 * shapes write the steps out, because their two calls differ or a texture must be set as well.
 * When members() returns false, neither half is drawn.
 */
#include "kvx2/src/widgets/WireOnSolid.h"

#include "kvx2/src/widgets/SixDofJoint.h"
#include "kvx2/src/widgets/SolidArrow.h"
#include "kvx2/src/widgets/SolidBox.h"
#include "kvx2/src/widgets/SolidCappedCone.h"
#include "kvx2/src/widgets/SolidCappedCylinder.h"
#include "kvx2/src/widgets/SolidCapsule.h"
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
#include "kvx2/src/widgets/SolidTexturedSphere.h"
#include "kvx2/src/widgets/SolidTriangle.h"
#include "kvx2/src/widgets/SolidWedge.h"
#include "kvx2/src/widgets/WireCurves.h"
#include "kvx2/src/widgets/WireFlat.h"
#include "kvx2/src/widgets/WireRound.h"
#include "kvx2/src/widgets/WireSpheres.h"

// Each draw gives the solid member this widget's colour and the wire member the wire
// colour right before their draws: the members are shared with every other user.
#define KVX_DRAW_BOTH(...)                                                                                             \
    if (!members())                                                                                                    \
        return;                                                                                                        \
    m_solid->setColour(getColour());                                                                                   \
    m_solid->draw(__VA_ARGS__);                                                                                        \
    m_wire->setColour(getWireColour());                                                                                \
    m_wire->draw(__VA_ARGS__);

namespace kvx::widgets {

void WireOnSolidArrow::draw(const Vector3& tail, const Vector3& head, float shaftRadius, float headRadius,
    float headLength, unsigned passId) const
{
    // The macro contains a return, so it leaves this function when members() is false, and code
    // added after it would be skipped in that case. It also uses passId as the last argument of
    // both draws, which puts the solid and the wire arrow in the same pass.
    KVX_DRAW_BOTH(tail, head, shaftRadius, headRadius, headLength, passId)
}

void WireOnSolidBox::draw(const Matrix& matrix, unsigned passId) const
{
    // The colour has to be set before the draw and not after it: WireBox::draw, for one, copies
    // its current colour into the record straight away, so a later setColour does not reach a box
    // that is already stored.
    KVX_DRAW_BOTH(matrix, passId)
}

void WireOnSolidCapsule::draw(const Matrix& matrix, float radius, float length, unsigned passId) const
{
    // Both members get the same matrix, radius and length, so the outline matches the solid. If
    // one member's draw gains a parameter, this shape needs its steps written out as in the quad
    // with normals.
    KVX_DRAW_BOTH(matrix, radius, length, passId)
}

void WireOnSolidCappedCone::draw(const Matrix& matrix, float baseRadius, float height, unsigned passId) const
{
    KVX_DRAW_BOTH(matrix, baseRadius, height, passId)
}

void WireOnSolidCappedCylinder::draw(const Matrix& matrix, unsigned passId) const
{
    KVX_DRAW_BOTH(matrix, passId)
}

void WireOnSolidCone::draw(const Matrix& matrix, float baseRadius, float height, unsigned passId) const
{
    KVX_DRAW_BOTH(matrix, baseRadius, height, passId)
}

void WireOnSolidCylinder::draw(const Matrix& matrix, unsigned passId) const
{
    KVX_DRAW_BOTH(matrix, passId)
}

void WireOnSolidDisc::draw(const Matrix& matrix, float startAngle, float endAngle, unsigned passId) const
{
    // The angles go to both members unchanged and unchecked, so their unit and range are whatever
    // the members' draws accept.
    KVX_DRAW_BOTH(matrix, startAngle, endAngle, passId)
}

void WireOnSolidHemiSphere::draw(const Matrix& matrix, unsigned passId) const
{
    KVX_DRAW_BOTH(matrix, passId)
}

void WireOnSolidSphere::draw(const Matrix& matrix, unsigned passId) const
{
    KVX_DRAW_BOTH(matrix, passId)
}

void WireOnSolidQuad::draw(const Vector3& p0, const Vector3& n0, const Vector3& p1, const Vector3& n1,
    const Vector3& p2, const Vector3& n2, const Vector3& p3, const Vector3& n3, unsigned passId) const
{
    // Written out because the argument lists differ: the solid takes a normal for each corner,
    // while the wire needs only the four points. The check comes first because both member
    // pointers are used right after it.
    if (!members())
        return;
    m_solid->setColour(getColour());
    m_solid->draw(p0, n0, p1, n1, p2, n2, p3, n3, passId);
    m_wire->setColour(getWireColour());
    m_wire->draw(p0, p1, p2, p3, passId);
}

void WireOnSolidQuad::draw(
    const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, unsigned passId) const
{
    // Without normals the two lists are the same again, so the macro fits and picks the solid
    // member's overload that takes only points.
    KVX_DRAW_BOTH(p0, p1, p2, p3, passId)
}

void WireOnSolidRectangle::draw(const Matrix& matrix, unsigned passId) const
{
    KVX_DRAW_BOTH(matrix, passId)
}

void WireOnSolidSlopedCylinder::draw(
    const Matrix& matrix, float r1, float r2, float r3, float r4, unsigned passId) const
{
    KVX_DRAW_BOTH(matrix, r1, r2, r3, r4, passId)
}

void WireOnSolidTriangle::draw(const Vector3& p0, const Vector3& n0, const Vector3& p1, const Vector3& n1,
    const Vector3& p2, const Vector3& n2, unsigned passId) const
{
    // As with the quad, the three normals go to the solid alone and the wire gets the bare points
    // in the same order, so its edges follow the same corners.
    if (!members())
        return;
    m_solid->setColour(getColour());
    m_solid->draw(p0, n0, p1, n1, p2, n2, passId);
    m_wire->setColour(getWireColour());
    m_wire->draw(p0, p1, p2, passId);
}

void WireOnSolidTriangle::draw(const Vector3& p0, const Vector3& p1, const Vector3& p2, unsigned passId) const
{
    KVX_DRAW_BOTH(p0, p1, p2, passId)
}

void WireOnSolidSixDofJoint::draw(const Matrix& matrix, float a, float b, unsigned passId) const
{
    KVX_DRAW_BOTH(matrix, a, b, passId)
}

void WireOnSolidWedge::draw(const Matrix& matrix, float startAngle, float endAngle, unsigned passId) const
{
    KVX_DRAW_BOTH(matrix, startAngle, endAngle, passId)
}

// The textured members take the texture too: the box and capsule after their colour, the
// sphere before it.
void WireOnSolidTexturedBox::draw(const Matrix& matrix, unsigned passId) const
{
    // The texture goes to the solid only, and the wire is drawn in its plain colour. It is set on
    // each draw because another user of the shared member may have left a different one there.
    if (!members())
        return;
    m_solid->setColour(getColour());
    m_solid->setTexture(getTexture());
    m_solid->draw(matrix, passId);
    m_wire->setColour(getWireColour());
    m_wire->draw(matrix, passId);
}

void WireOnSolidTexturedSphere::draw(const Matrix& matrix, unsigned passId) const
{
    if (!members())
        return;
    m_solid->setTexture(getTexture());
    m_solid->setColour(getColour());
    m_solid->draw(matrix, passId);
    m_wire->setColour(getWireColour());
    m_wire->draw(matrix, passId);
}

void WireOnSolidTexturedCapsule::draw(const Matrix& matrix, float radius, float length, unsigned passId) const
{
    if (!members())
        return;
    // The same steps as the box, with radius and length handed to both members so that their sizes
    // agree.
    m_solid->setColour(getColour());
    m_solid->setTexture(getTexture());
    m_solid->draw(matrix, radius, length, passId);
    m_wire->setColour(getWireColour());
    m_wire->draw(matrix, radius, length, passId);
}

// Each use defines registerWidget, creator and createManager for one type and puts false in the
// transparent field of its descriptor. A new composite needs its own entry here: without it the
// three statics are declared but not defined, and linking fails as soon as something refers to
// them.
KVX_DEFINE_WIDGET(WireOnSolidArrow, false)
KVX_DEFINE_WIDGET(WireOnSolidBox, false) KVX_DEFINE_WIDGET(WireOnSolidCapsule, false)
    KVX_DEFINE_WIDGET(WireOnSolidCappedCone, false) KVX_DEFINE_WIDGET(WireOnSolidCappedCylinder, false)
        KVX_DEFINE_WIDGET(WireOnSolidCone, false) KVX_DEFINE_WIDGET(WireOnSolidCylinder, false)
            KVX_DEFINE_WIDGET(WireOnSolidDisc, false) KVX_DEFINE_WIDGET(WireOnSolidHemiSphere, false)
                KVX_DEFINE_WIDGET(WireOnSolidSphere, false) KVX_DEFINE_WIDGET(WireOnSolidQuad, false)
                    KVX_DEFINE_WIDGET(WireOnSolidRectangle, false) KVX_DEFINE_WIDGET(WireOnSolidSlopedCylinder, false)
                        KVX_DEFINE_WIDGET(WireOnSolidTriangle, false) KVX_DEFINE_WIDGET(WireOnSolidSixDofJoint, false)
                            KVX_DEFINE_WIDGET(WireOnSolidWedge, false) KVX_DEFINE_WIDGET(WireOnSolidTexturedBox, false)
                                KVX_DEFINE_WIDGET(WireOnSolidTexturedSphere, false)
                                    KVX_DEFINE_WIDGET(WireOnSolidTexturedCapsule, false)

} // namespace kvx::widgets
