/*
 * Ties together the triangle's record layout, the widget that fills it, the manager that sizes and
 * sorts it, and the techniques that draw it. The manager offers a GL1 and a GL2 technique, and
 * both read records through the same two overrides.
 */
#pragma once

// Lit, filled triangles from three positions, each with its normal.

#include "kvx2/src/widgets/SolidQuad.h"

namespace kvx::widgets {

struct alignas(16) SolidTriangleData
{
    // Holds the first two corners; the third is in position2 and normal2.
    float corners[2][6]; // position, normal
    // The first three floats are read back; the fourth fills the vector to 16 bytes.
    float position2[4];
    float normal2[4];
    float colour[4];
};

class KVX2_API SolidTriangle : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 38;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Vector3& p0, const Vector3& n0, const Vector3& p1, const Vector3& n1, const Vector3& p2,
              const Vector3& n2, unsigned passId) const;
    /// All three normals from the corners.
    void draw(const Vector3& p0, const Vector3& p1, const Vector3& p2, unsigned passId) const;

protected:
    // Protected, so instances come from creator(), which registerWidget() hands to the factory.
    SolidTriangle() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

KVX2_API FlatCorners triangleCorners(const SolidTriangleData& record);

class KVX2_API SolidTriangleManager : public SolidManager
{
public:
    SolidTriangleManager();
    unsigned type() const override { return SolidTriangle::kTypeId; }
    DepthKeys depthKeys(const void* record, const Ray& eye) const override;
    // The cast relies on the constructor passing sizeof(SolidTriangleData) as the record size.
    SolidTriangleData* getNextSolidTriangleData(unsigned passId) const
    {
        return static_cast<SolidTriangleData*>(getNextRecord(passId));
    }
};

// Supplies the colour and corners of a record and leaves the drawing to the base technique.
class KVX2_API gl1_SolidTriangle : public FlatSolidTechnique
{
protected:
    Colour recordColour(const void* record) const override
    {
        return loadColour(static_cast<const SolidTriangleData*>(record)->colour);
    }
    FlatCorners corners(const void* record) const override
    {
        return triangleCorners(*static_cast<const SolidTriangleData*>(record));
    }
};

class KVX2_API gl2_SolidTriangle : public SolidShaderTechnique<gl1_SolidTriangle>
{
};

} // namespace kvx::widgets
