#pragma once

// Lit, filled quadrilaterals from four positions, each with its normal; and what the flat
// polygon types share (corner records, depth keys, the face turned to the camera).

#include "kvx2/src/widgets/SolidTechnique.h"

namespace kvx::widgets {

struct alignas(16) SolidQuadData
{
    float corners[4][6]; // position, normal
    float colour[4];
};

/// Up to four corners of a flat record in order, with their normals.
struct FlatCorners
{
    Vector3 position[4];
    Vector3 normal[4];
    int count = 0;
};

/// The face normal of the short forms: normalise((P0 - P1) x (P2 - P1)).
KVX2_API Vector3 flatNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2);
/// Front key: the nearest corner; back key: the farthest corner.
KVX2_API DepthKeys flatDepthKeys(const FlatCorners& corners, const Ray& eye);
/// The point in front of the camera the fixed-function level turns flat shapes to.
KVX2_API Vector3 facingPoint(const Matrix& camera);
/// Whether a face through the corner with that normal faces the point, measured from the
/// corner so that where the shape is does not change the answer.
KVX2_API bool facesPoint(const Vector3& corner, const Vector3& normal, const Vector3& point);

class KVX2_API SolidQuad : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 34;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Vector3& p0, const Vector3& n0, const Vector3& p1, const Vector3& n1, const Vector3& p2,
              const Vector3& n2, const Vector3& p3, const Vector3& n3, unsigned passId) const;
    /// All four normals from the first three corners.
    void draw(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, unsigned passId) const;

protected:
    SolidQuad() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

KVX2_API FlatCorners quadCorners(const SolidQuadData& record);

class KVX2_API SolidQuadManager : public SolidManager
{
public:
    SolidQuadManager();
    unsigned type() const override { return SolidQuad::kTypeId; }
    DepthKeys depthKeys(const void* record, const Ray& eye) const override;
    SolidQuadData* getNextSolidQuadData(unsigned passId) const
    {
        return static_cast<SolidQuadData*>(getNextRecord(passId));
    }
};

/// Flat polygons in world coordinates, one primitive per record. The fixed-function level
/// lights one face only, so it emits the face turned to the camera's facing point.
class KVX2_API FlatSolidTechnique : public SolidTechnique
{
protected:
    Matrix recordFrame(const void*) const override { return Matrix(); }
    void beginRecords(Viewport* viewport, bool transparent) override;
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;
    virtual FlatCorners corners(const void* record) const = 0;

    Vector3 m_facing;
};

class KVX2_API gl1_SolidQuad : public FlatSolidTechnique
{
protected:
    Colour recordColour(const void* record) const override
    {
        return loadColour(static_cast<const SolidQuadData*>(record)->colour);
    }
    FlatCorners corners(const void* record) const override
    {
        return quadCorners(*static_cast<const SolidQuadData*>(record));
    }
};

class KVX2_API gl2_SolidQuad : public SolidShaderTechnique<gl1_SolidQuad>
{
};

} // namespace kvx::widgets
