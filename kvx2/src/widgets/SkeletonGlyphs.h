#pragma once

// Fixed wireframe glyphs marking body parts of a skeleton: feet and hands (left or right,
// with the letter L or R inside), a head, a pelvis and a spine-orientation ball, each a
// built-in line mesh drawn through the record's matrix, with static picking queries.

#include "kvx2/src/widgets/WireTechniques.h"

#include <cstdint>
#include <vector>

namespace kvx::widgets {

/// A built-in line mesh: points (three floats each) and 16-bit index pairs.
struct KVX2_API GlyphMesh {
    std::vector<float> points;
    std::vector<std::uint16_t> indices;
    BoundingBox bounds;

    std::size_t numPoints() const { return points.size() / 3; }
    std::size_t numSegments() const { return indices.size() / 2; }
    Vector3 point(std::size_t i) const { return {points[i * 3], points[i * 3 + 1], points[i * 3 + 2]}; }
    /// Segment i with both ends scaled about the origin.
    kvx::Line segment(std::size_t i, float scale) const
    {
        return {point(indices[2 * i]) * scale, point(indices[2 * i + 1]) * scale};
    }
    /// True when some segment, scaled about the origin, is not wholly outside the frustum.
    bool intersects(const Frustum& frustum, float scale) const;
    /// The nearest segment the ray passes within the tolerance of: distance along the ray
    /// and the point on the segment; distance the largest float when none.
    bool intersects(const Ray& ray, float scale, float tolerance, float& distance, Vector3& point) const;
};

enum LeftOrRight : std::int32_t { kLeft = 0, kRight = 1 };

/// The placement matrix and colour, and for feet and hands the side.
struct alignas(16) WireLimbData {
    float matrix[16];
    float colour[4];
    std::int32_t side;
    std::int32_t unused[3];
};
using WireFootData = WireLimbData;
using WireHandData = WireLimbData;

struct alignas(16) WireGlyphData {
    float matrix[16];
    float colour[4];
};
using WireHeadData = WireGlyphData;
using WirePelvisData = WireGlyphData;
using WireSpineOrientData = WireGlyphData;

/// The meshes, built once per process.
KVX2_API const GlyphMesh& footMesh(LeftOrRight side);
KVX2_API const GlyphMesh& handMesh(LeftOrRight side);
KVX2_API const GlyphMesh& headMesh();
KVX2_API const GlyphMesh& pelvisMesh();
KVX2_API const GlyphMesh& spineOrientMesh();

/// The letter R's outer and inner contours in the Y-Z plane, 94 points.
KVX2_API std::vector<Vector3> letterR();

#define KVX_LIMB_GLYPH(X, id, mesh)                                                                                    \
    class KVX2_API X : public DeferredWidget {                                                                         \
        KVX_WIDGET_TYPE(X, id)                                                                                         \
        using LeftOrRight = widgets::LeftOrRight;                                                                      \
        void draw(const Matrix& matrix, LeftOrRight side, unsigned passId) const;                                      \
        static const BoundingBox& getBounds(LeftOrRight side) { return mesh(side).bounds; }                            \
        static bool intersects(const Frustum& frustum, LeftOrRight side, float scale)                                  \
        {                                                                                                              \
            return mesh(side).intersects(frustum, scale);                                                              \
        }                                                                                                              \
        static bool intersects(                                                                                        \
            const Ray& ray, LeftOrRight side, float scale, float tolerance, float& distance, Vector3& point)           \
        {                                                                                                              \
            return mesh(side).intersects(ray, scale, tolerance, distance, point);                                      \
        }                                                                                                              \
    };                                                                                                                 \
    KVX_RECORD_MANAGER(X, X##Data)

#define KVX_BODY_GLYPH(X, id, mesh)                                                                                    \
    class KVX2_API X : public DeferredWidget {                                                                         \
        KVX_WIDGET_TYPE(X, id)                                                                                         \
        void draw(const Matrix& matrix, unsigned passId) const;                                                        \
        static const BoundingBox& getBounds() { return mesh().bounds; }                                                \
        static bool intersects(const Frustum& frustum, float scale) { return mesh().intersects(frustum, scale); }      \
        static bool intersects(const Ray& ray, float scale, float tolerance, float& distance, Vector3& point)          \
        {                                                                                                              \
            return mesh().intersects(ray, scale, tolerance, distance, point);                                          \
        }                                                                                                              \
    };                                                                                                                 \
    KVX_RECORD_MANAGER(X, X##Data)

KVX_LIMB_GLYPH(WireFoot, 9, footMesh)
KVX_LIMB_GLYPH(WireHand, 10, handMesh)
KVX_BODY_GLYPH(WireHead, 11, headMesh)
KVX_BODY_GLYPH(WirePelvis, 14, pelvisMesh)
KVX_BODY_GLYPH(WireSpineOrient, 19, spineOrientMesh)

#undef KVX_LIMB_GLYPH
#undef KVX_BODY_GLYPH

/// The glyph technique: each mesh in static buffers, each record one indexed line draw
/// through its matrix.
class KVX2_API GlyphTechnique : public WireTechnique {
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    /// The type's meshes (one, or left and right).
    virtual std::vector<const GlyphMesh*> meshes() const = 0;
    /// The mesh a record draws, or -1 for none.
    virtual int meshOf(const void* record) const = 0;
    bool renderRecords(const DeferredWidgetContainer& container) override;

private:
    struct Buffers {
        gl::VertexBuffer* vertices = nullptr;
        gl::VertexBuffer* indices = nullptr;
        unsigned count = 0;
    };
    gl::VertexLayout* m_layout = nullptr;
    Buffers m_buffers[2];
};

/// A foot record of another side than left or right draws nothing; a hand draws the left.
class KVX2_API gl1_WireFoot : public GlyphTechnique {
protected:
    std::vector<const GlyphMesh*> meshes() const override { return {&footMesh(kLeft), &footMesh(kRight)}; }
    int meshOf(const void* record) const override;
};
class KVX2_API gl1_WireHand : public GlyphTechnique {
protected:
    std::vector<const GlyphMesh*> meshes() const override { return {&handMesh(kLeft), &handMesh(kRight)}; }
    int meshOf(const void* record) const override;
};
class KVX2_API gl1_WireHead : public GlyphTechnique {
protected:
    std::vector<const GlyphMesh*> meshes() const override { return {&headMesh()}; }
    int meshOf(const void*) const override { return 0; }
};
class KVX2_API gl1_WirePelvis : public GlyphTechnique {
protected:
    std::vector<const GlyphMesh*> meshes() const override { return {&pelvisMesh()}; }
    int meshOf(const void*) const override { return 0; }
};
class KVX2_API gl1_WireSpineOrient : public GlyphTechnique {
protected:
    std::vector<const GlyphMesh*> meshes() const override { return {&spineOrientMesh()}; }
    int meshOf(const void*) const override { return 0; }
};

class KVX2_API gl2_WireFoot : public ConstantColourTechnique<gl1_WireFoot> { };
class KVX2_API gl2_WireHand : public ConstantColourTechnique<gl1_WireHand> { };
class KVX2_API gl2_WireHead : public ConstantColourTechnique<gl1_WireHead> { };
class KVX2_API gl2_WirePelvis : public ConstantColourTechnique<gl1_WirePelvis> { };
class KVX2_API gl2_WireSpineOrient : public ConstantColourTechnique<gl1_WireSpineOrient> { };

} // namespace kvx::widgets
