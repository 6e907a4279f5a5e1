/*
 * Declares composite widgets that pair a solid part with a wire part through one shared template
 * base. The base looks the two parts up on demand and keeps plain pointers to them, so a draw has
 * to get true from members() before it touches either part. The outline colour is held in the
 * base, apart from the widget's own colour. Some composites name the same wire type because only
 * their solid part differs.
 */
#pragma once

// Solid shapes with their wire outline on top: each draw hands its arguments to a solid
// type in the widget's colour and to a wire type in the wire colour, whose records land in
// those types' own containers.

#include "kvx2/src/widgets/WidgetType.h"

namespace kvx::widgets {

// Forward declarations are enough for the class definitions below, since the base only stores
// pointers to its part types.
class SolidArrow;
class SolidBox;
class SolidCapsule;
class SolidCappedCone;
class SolidCappedCylinder;
class SolidCone;
class SolidCylinder;
class SolidDisc;
class SolidHemiSphere;
class SolidQuad;
class SolidRectangle;
class SolidSlopedCylinder;
class SolidSphere;
class SolidTriangle;
class SolidSixDofJoint;
class SolidWedge;
class SolidTexturedBox;
class SolidTexturedSphere;
class SolidTexturedCapsule;
class WireArrow;
class WireBox;
class WireCapsule;
class WireCone;
class WireCylinder;
class WireDisc;
class WireHemiSphere;
class WireQuad;
class WireRectangle;
class WireSlopedCylinder;
class WireSphere;
class WireTriangle;
class WireSixDofJoint;
class WireWedge;

/// What the composites share: the wire colour (white until set) and the two members,
/// fetched from the factory on the first draw.
template <typename SolidT, typename WireT>
class WireOnSolidWidget : public DeferredWidget {
public:
    void setWireColour(const Colour& colour) { m_wireColour = colour; }
    const Colour& getWireColour() const { return m_wireColour; }

protected:
    WireOnSolidWidget() = default;
    /// Both members, or false while either type is missing from the factory.
    bool members() const
    {
        // One null pointer is enough to look up both parts again, so a failed lookup is retried on
        // the next call. Once both are set, the stored pointers are returned without another
        // lookup. Nothing here resets them, so the parts have to stay alive for as long as the
        // composite draws.
        if (m_solid == nullptr || m_wire == nullptr) {
            m_wire = partWidget<WireT>(*this);
            m_solid = partWidget<SolidT>(*this);
        }
        // On false, one of the two pointers may still be set, so the result is what callers must
        // test, not a single pointer.
        return m_solid != nullptr && m_wire != nullptr;
    }

    // Mutable because members() is const and fills these in during a const draw. The template has
    // no code that deletes them.
    mutable SolidT* m_solid = nullptr;
    mutable WireT* m_wire = nullptr;

private:
    // Private, so the derived draws read it through getWireColour().
    Colour m_wireColour{1, 1, 1, 1};
};

class KVX2_API WireOnSolidArrow : public WireOnSolidWidget<SolidArrow, WireArrow> {
    KVX_WIDGET_TYPE(WireOnSolidArrow, 41)
    void draw(const Vector3& tail, const Vector3& head, float shaftRadius, float headRadius, float headLength,
        unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidArrow)

class KVX2_API WireOnSolidBox : public WireOnSolidWidget<SolidBox, WireBox> {
    KVX_WIDGET_TYPE(WireOnSolidBox, 42)
    void draw(const Matrix& matrix, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidBox)

class KVX2_API WireOnSolidCapsule : public WireOnSolidWidget<SolidCapsule, WireCapsule> {
    // In the wire part the length covers the tube alone and the caps add a radius at each end.
    // With radius 1 and length 4 the tube ends at z = -2 and 2, and the outline reaches from -3 to
    // 3.
    KVX_WIDGET_TYPE(WireOnSolidCapsule, 43)
    void draw(const Matrix& matrix, float radius, float length, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidCapsule)

class KVX2_API WireOnSolidCappedCone : public WireOnSolidWidget<SolidCappedCone, WireCone> {
    // Uses the same wire type as WireOnSolidCone. That outline is a base ring and four lines to
    // the apex, so the cap gets no lines of its own.
    KVX_WIDGET_TYPE(WireOnSolidCappedCone, 44)
    void draw(const Matrix& matrix, float baseRadius, float height, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidCappedCone)

class KVX2_API WireOnSolidCappedCylinder : public WireOnSolidWidget<SolidCappedCylinder, WireCylinder> {
    // WireCylinder has radius 1 and length 1 along Z, which is why no sizes are passed: they have
    // to be scaled into the matrix rows.
    KVX_WIDGET_TYPE(WireOnSolidCappedCylinder, 45)
    void draw(const Matrix& matrix, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidCappedCylinder)

class KVX2_API WireOnSolidCone : public WireOnSolidWidget<SolidCone, WireCone> {
    KVX_WIDGET_TYPE(WireOnSolidCone, 47)
    void draw(const Matrix& matrix, float baseRadius, float height, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidCone)

class KVX2_API WireOnSolidCylinder : public WireOnSolidWidget<SolidCylinder, WireCylinder> {
    KVX_WIDGET_TYPE(WireOnSolidCylinder, 48)
    void draw(const Matrix& matrix, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidCylinder)

class KVX2_API WireOnSolidDisc : public WireOnSolidWidget<SolidDisc, WireDisc> {
    // The wire part takes the angles in radians, from +X towards +Z in the XZ plane.
    KVX_WIDGET_TYPE(WireOnSolidDisc, 49)
    void draw(const Matrix& matrix, float startAngle, float endAngle, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidDisc)

class KVX2_API WireOnSolidHemiSphere : public WireOnSolidWidget<SolidHemiSphere, WireHemiSphere> {
    // The wire part is a unit dome over +Y, so radius and orientation both come from the matrix.
    KVX_WIDGET_TYPE(WireOnSolidHemiSphere, 50)
    void draw(const Matrix& matrix, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidHemiSphere)

class KVX2_API WireOnSolidQuad : public WireOnSolidWidget<SolidQuad, WireQuad> {
    KVX_WIDGET_TYPE(WireOnSolidQuad, 51)
    /// Corners with their normals; the outline takes the corners only.
    void draw(const Vector3& p0, const Vector3& n0, const Vector3& p1, const Vector3& n1, const Vector3& p2,
        const Vector3& n2, const Vector3& p3, const Vector3& n3, unsigned passId) const;
    void draw(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidQuad)

class KVX2_API WireOnSolidRectangle : public WireOnSolidWidget<SolidRectangle, WireRectangle> {
    KVX_WIDGET_TYPE(WireOnSolidRectangle, 52)
    void draw(const Matrix& matrix, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidRectangle)

class KVX2_API WireOnSolidSlopedCylinder : public WireOnSolidWidget<SolidSlopedCylinder, WireSlopedCylinder> {
    // In the wire part r1 and r2 are the X radii at the -Z and +Z ends, r3 and r4 the Y radii at
    // the same ends. With r1 = 1 and r2 = 2 the outline's half width along X grows from 1 at z =
    // -0.5 to 2 at z = 0.5.
    KVX_WIDGET_TYPE(WireOnSolidSlopedCylinder, 53)
    void draw(const Matrix& matrix, float r1, float r2, float r3, float r4, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidSlopedCylinder)

class KVX2_API WireOnSolidSphere : public WireOnSolidWidget<SolidSphere, WireSphere> {
    KVX_WIDGET_TYPE(WireOnSolidSphere, 54)
    void draw(const Matrix& matrix, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidSphere)

class KVX2_API WireOnSolidTriangle : public WireOnSolidWidget<SolidTriangle, WireTriangle> {
    KVX_WIDGET_TYPE(WireOnSolidTriangle, 55)
    /// Corners with their normals; the outline takes the corners only.
    void draw(const Vector3& p0, const Vector3& n0, const Vector3& p1, const Vector3& n1, const Vector3& p2,
        const Vector3& n2, unsigned passId) const;
    void draw(const Vector3& p0, const Vector3& p1, const Vector3& p2, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidTriangle)

class KVX2_API WireOnSolidSixDofJoint : public WireOnSolidWidget<SolidSixDofJoint, WireSixDofJoint> {
    KVX_WIDGET_TYPE(WireOnSolidSixDofJoint, 56)
    void draw(const Matrix& matrix, float a, float b, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidSixDofJoint)

class KVX2_API WireOnSolidWedge : public WireOnSolidWidget<SolidWedge, WireWedge> {
    // The wire part spans y = -0.5 to 0.5 at radius 1, so thickness and radius are set by the
    // matrix while the angles select the sector.
    KVX_WIDGET_TYPE(WireOnSolidWedge, 57)
    void draw(const Matrix& matrix, float startAngle, float endAngle, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidWedge)

class KVX2_API WireOnSolidTexturedBox : public WireOnSolidWidget<SolidTexturedBox, WireBox> {
    // The outline is the plain WireBox that WireOnSolidBox also uses; only the solid part is a
    // different type.
    KVX_WIDGET_TYPE(WireOnSolidTexturedBox, 62)
    void draw(const Matrix& matrix, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidTexturedBox)

class KVX2_API WireOnSolidTexturedSphere : public WireOnSolidWidget<SolidTexturedSphere, WireSphere> {
    KVX_WIDGET_TYPE(WireOnSolidTexturedSphere, 63)
    void draw(const Matrix& matrix, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidTexturedSphere)

class KVX2_API WireOnSolidTexturedCapsule : public WireOnSolidWidget<SolidTexturedCapsule, WireCapsule> {
    KVX_WIDGET_TYPE(WireOnSolidTexturedCapsule, 64)
    void draw(const Matrix& matrix, float radius, float length, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireOnSolidTexturedCapsule)

} // namespace kvx::widgets
