#pragma once

// Wire spheres as three great circles, cone-shaped sphere segments for joint swing limits,
// and the outline of a slice of a unit cylinder between two angles.

#include "kvx2/src/widgets/WireTechniques.h"

#include <vector>

namespace kvx::widgets {

/// The frame's rows as they are (a mirrored frame stays mirrored), then the colour.
struct alignas(16) WireSphereData {
    PackedTransform transform;
    float colour[4];
};

struct alignas(16) WireSphereSegmentData {
    float matrix[16];
    float colour[4];
    float halfAngleX, halfAngleY, radius, unused;
};

/// The same record as the solid wedge's: a right-handed frame, colour, angles.
struct alignas(16) WireWedgeData {
    PackedTransform transform;
    float colour[4];
    float startAngle, endAngle, unused[2];
};

class KVX2_API WireSphere : public DeferredWidget {
    KVX_WIDGET_TYPE(WireSphere, 18)
    void draw(const Matrix& frame, unsigned passId) const;
    /// Point i (0 to 32) of great circle c (0 X-Y, 1 Y-Z, 2 Z-X) of the unit sphere.
    static Vector3 circlePoint(int circle, int i);
};
KVX_RECORD_MANAGER(WireSphere, WireSphereData)

class KVX2_API WireSphereSegment : public DeferredWidget {
    KVX_WIDGET_TYPE(WireSphereSegment, 20)
    /// Half-angles from +Z in the frame's X-Z and Y-Z planes, and the sphere's radius.
    void draw(const Matrix& frame, float halfAngleX, float halfAngleY, float radius, unsigned passId) const;

    /// Most segments an arc may have: a record cannot make the buffers grow without bound.
    static constexpr int kMaxArcSegments = 256;
    /// The segment's points and the index pairs of its lines; both empty when a value is
    /// not finite.
    static void buildVerticesAndIndices(
        float halfAngleX, float halfAngleY, float radius, Vector3Array& vertices, std::vector<int>& indices);
    /// The number of segments of an arc of the given half-angle.
    static int arcSegments(float halfAngle);
};
KVX_RECORD_MANAGER(WireSphereSegment, WireSphereSegmentData)

class KVX2_API WireWedge : public DeferredWidget {
    KVX_WIDGET_TYPE(WireWedge, 23)
    /// A prism of height 1 along Y over the unit sector from the start to the end angle,
    /// an angle naming the direction (cos, 0, sin).
    void draw(const Matrix& frame, float startAngle, float endAngle, unsigned passId) const;
    /// Arc point j (0 to 15) of the wedge at height y.
    static Vector3 arcPoint(float startAngle, float endAngle, int j, float y);
};
KVX_RECORD_MANAGER(WireWedge, WireWedgeData)

class KVX2_API gl1_WireSphere : public WireListTechnique {
protected:
    void compile(unsigned) const override;
};

/// The three circles in one static buffer, drawn once per record under the record's frame.
class KVX2_API gl2_WireSphere : public WireTechnique {
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    bool renderRecords(const DeferredWidgetContainer& container) override;

private:
    ConstantColourProgram m_program;
    gl::VertexLayout* m_layout = nullptr;
    gl::VertexBuffer* m_buffer = nullptr;
};

class KVX2_API gl1_WireSphereSegment : public WireTechnique {
protected:
    bool renderRecords(const DeferredWidgetContainer& container) override;

private:
    Vector3Array m_vertices;
    std::vector<int> m_indices;
    std::vector<float> m_packed;
};
class KVX2_API gl2_WireSphereSegment : public ConstantColourTechnique<gl1_WireSphereSegment> { };

class KVX2_API gl1_WireWedge : public WireTechnique {
protected:
    bool renderRecords(const DeferredWidgetContainer& container) override;
};

class KVX2_API gl2_WireWedge : public WireBufferTechnique {
public:
    gl2_WireWedge() : WireBufferTechnique(74, 2368) { }

protected:
    void writePositions(const void* record, Vector3* out) const override;
};

/// The wedge's two end loops and three edges, from "wire_wedge_gl3.gs".
class KVX2_API gl3_WireWedge : public GeometryShaderTechnique {
public:
    gl3_WireWedge();
};

} // namespace kvx::widgets
