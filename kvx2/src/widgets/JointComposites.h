#pragma once

// Joint-limit glyphs built from other types: a hinge's angle range as a solid disc sector,
// and a ragdoll joint's two axes and three limit cones, solid with outlines or wire only.

#include "kvx2/src/widgets/WidgetType.h"

namespace kvx::widgets {

class SolidDisc;
class WireArrow;
class WireCone;
class WireOnSolidArrow;
class WireOnSolidCone;

class KVX2_API HingeJoint : public DeferredWidget {
    KVX_WIDGET_TYPE(HingeJoint, 73)
    /// The sector of the unit disc in the frame's XZ plane between the angles, in the disc
    /// prototype's colour as it stands.
    void draw(const Matrix& frame, float startAngle, float endAngle, unsigned passId) const;
    void setSize(float size) { m_size = size; }
    void setThickness(float thickness) { m_thickness = thickness; }

private:
    float m_size = 0.0f;
    float m_thickness = 0.0f;
};

class KVX2_API HingeJointManager : public DeferredWidgetManager {
public:
    HingeJointManager() : DeferredWidgetManager(0) { }
    unsigned type() const override { return HingeJoint::kTypeId; }
    /// The type keeps no records.
    void* getNextJointData(unsigned) const { return nullptr; }
};

/// What both ragdoll glyphs share: part colours, size and the two members.
template <typename ConeT, typename ArrowT>
class RagdollGlyph : public DeferredWidget {
public:
    void setConeColour(const Colour& colour) { m_coneColour = colour; }
    void setPlaneMinColour(const Colour& colour) { m_planeMinColour = colour; }
    void setPlaneMaxColour(const Colour& colour) { m_planeMaxColour = colour; }
    void setOutlineColour(const Colour& colour) { m_outlineColour = colour; }
    void setSize(float size) { m_size = size; }

protected:
    RagdollGlyph() = default;
    /// The two axis arrows, always into pass 0x1000, and the three limit cones into the
    /// caller's pass.
    void drawGlyph(const Vector3& position, const Vector3& firstAxis, const Vector3& secondAxis, float coneAngle,
        float planeMinAngle, float planeMaxAngle, unsigned passId) const;
    /// Fetches both members; false while either type is missing.
    bool members() const;

    Colour m_coneColour{1, 0, 0, 1};
    Colour m_planeMinColour{0, 1, 0, 1};
    Colour m_planeMaxColour{0, 0, 1, 1};
    Colour m_outlineColour{1, 1, 1, 1};
    float m_size = 20.0f;
    mutable ConeT* m_cone = nullptr;
    mutable ArrowT* m_arrow = nullptr;
};

class KVX2_API RagdollJoint : public RagdollGlyph<WireOnSolidCone, WireOnSolidArrow> {
    KVX_WIDGET_TYPE(RagdollJoint, 78)
    /// Solid cones and arrows with outlines in the outline colour.
    void draw(const Vector3& position, const Vector3& firstAxis, const Vector3& secondAxis, float coneAngle,
        float planeMinAngle, float planeMaxAngle, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(RagdollJoint)

class KVX2_API WireRagdollJoint : public RagdollGlyph<WireCone, WireArrow> {
    KVX_WIDGET_TYPE(WireRagdollJoint, 79)
    void draw(const Vector3& position, const Vector3& firstAxis, const Vector3& secondAxis, float coneAngle,
        float planeMinAngle, float planeMaxAngle, unsigned passId) const;
};
KVX_COMPOSITE_MANAGER(WireRagdollJoint)

} // namespace kvx::widgets
