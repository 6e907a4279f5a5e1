#pragma once

// The swing-limit glyphs of six-degree-of-freedom joints: an elliptic cone from the joint
// along the frame's X axis whose rim lies on the sphere of radius 0.5, opening by the first
// angle toward Y and the second toward Z. SolidSixDofJoint draws its surface lit,
// WireSixDofJoint its rim.

#include "kvx2/src/widgets/SolidTechnique.h"
#include "kvx2/src/widgets/WidgetTechnique.h"

namespace kvx::widgets {

struct alignas(16) SixDofJointData
{
    float frame[16];
    float colour[4];
    float firstAngle;
    float secondAngle;
    float unused[2];
};
using SolidSixDofJointData = SixDofJointData;
using WireSixDofJointData = SixDofJointData;

/// A point of the glyph meshes: 16 bytes, the stride the arrays are drawn with.
struct alignas(16) GlyphPoint
{
    float x, y, z, w;
};
using GlyphPoints = kvx::pod_vector<GlyphPoint>;

/// The 60 rim points for the two limit angles (each clamped to [1e-6, 3.1415918]).
KVX2_API void wireGenGraphic(GlyphPoints& points, float firstAngle, float secondAngle);
/// The cone surface: 60 triangles (apex, rim i + 1, rim i) with outward normals, and the rim.
KVX2_API void solidGenGraphic(GlyphPoints& positions, GlyphPoints& normals, GlyphPoints& rim, float firstAngle,
                              float secondAngle);

class KVX2_API SolidSixDofJoint : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 39;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    /// Stores the frame, the colour with alpha 1 and the two angles, always among the opaque
    /// records.
    void draw(const Matrix& frame, float firstAngle, float secondAngle, unsigned passId) const;

protected:
    SolidSixDofJoint() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API SolidSixDofJointManager : public DeferredWidgetManager
{
public:
    SolidSixDofJointManager();
    unsigned type() const override { return SolidSixDofJoint::kTypeId; }
    SixDofJointData* getNextSixDofJointData(unsigned passId) const
    {
        return static_cast<SixDofJointData*>(getNextRecord(passId));
    }
};

class KVX2_API gl1_SolidSixDofJoint : public SolidTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    Matrix recordFrame(const void* record) const override;
    Colour recordColour(const void* record) const override;
    void beginRecords(Viewport* viewport, bool transparent) override;
    void endRecords(Viewport* viewport, bool transparent) override;
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;
    bool cullsBack(bool transparent) const { return !transparent && !isShaderLevel(); }

    gl::RasterState* m_backCull = nullptr;
    GlyphPoints m_positions;
    GlyphPoints m_normals;
    GlyphPoints m_inward;
    GlyphPoints m_rim;
};

class KVX2_API gl2_SolidSixDofJoint : public SolidShaderTechnique<gl1_SolidSixDofJoint>
{
};

class KVX2_API WireSixDofJoint : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 22;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Matrix& frame, float firstAngle, float secondAngle, unsigned passId) const;

protected:
    WireSixDofJoint() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API WireSixDofJointManager : public DeferredWidgetManager
{
public:
    WireSixDofJointManager();
    unsigned type() const override { return WireSixDofJoint::kTypeId; }
    SixDofJointData* getNextSixDofJointData(unsigned passId) const
    {
        return static_cast<SixDofJointData*>(getNextRecord(passId));
    }
};

class KVX2_API gl1_WireSixDofJoint : public WidgetTechnique
{
public:
    bool renderTransparent(Viewport*, void*, std::uint32_t) override { return false; }

protected:
    bool renderRecords(const DeferredWidgetContainer& container) override;

    gl::FFProgram m_material;
    GlyphPoints m_rim;
};

class KVX2_API gl2_WireSixDofJoint : public ConstantColourTechnique<gl1_WireSixDofJoint>
{
};

} // namespace kvx::widgets
