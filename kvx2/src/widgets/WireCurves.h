#pragma once

// A cubic Bezier curve through four control points, and an arrow drawn as a wire cone head
// on a wire cylinder shaft.

#include "kvx2/src/widgets/WireRound.h"

namespace kvx::widgets {

/// p0 to p3 packed at three floats each, like a quad.
struct alignas(16) WireBezierData {
    float points[4][3];
    float colour[4];
};

class KVX2_API WireBezier : public DeferredWidget {
    KVX_WIDGET_TYPE(WireBezier, 2)
    void draw(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, unsigned passId) const;

    static constexpr int kSteps = 128;
    /// The Bernstein weights of curve point k (t = k / 127), four per point.
    static const float* weights();
    /// Curve point k of a record.
    static Vector3 curvePoint(const WireBezierData& record, int k);
};
KVX_RECORD_MANAGER(WireBezier, WireBezierData)

class KVX2_API WireArrow : public DeferredWidget {
    KVX_WIDGET_TYPE(WireArrow, 1)
    /// The head's point touches `head`; the shaft runs from the cone's base back to `tail`.
    /// Leaves the cone and cylinder prototypes in this arrow's colour.
    void draw(const Vector3& tail, const Vector3& head, float shaftRadius, float headRadius, float headLength,
        unsigned passId) const;

private:
    mutable WireCone* m_cone = nullptr;
    mutable WireCylinder* m_cylinder = nullptr;
};
KVX_COMPOSITE_MANAGER(WireArrow)

/// Two unit vectors perpendicular to the unit direction d and to each other.
KVX2_API void perpendicularFrame(const Vector3& d, Vector3& s, Vector3& t);

class KVX2_API gl1_WireBezier : public WireTechnique {
protected:
    bool renderRecords(const DeferredWidgetContainer& container) override;
};

class KVX2_API gl2_WireBezier : public WireBufferTechnique {
public:
    gl2_WireBezier() : WireBufferTechnique(256, 16384) { }

protected:
    void writePositions(const void* record, Vector3* out) const override;
};

/// The curve through 24 points, from "wire_bezier_gl3.gs".
class KVX2_API gl3_WireBezier : public GeometryShaderTechnique {
public:
    gl3_WireBezier();
};

} // namespace kvx::widgets
