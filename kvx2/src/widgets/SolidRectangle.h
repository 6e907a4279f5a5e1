#pragma once

// Lit, filled rectangles: the unit square from -0.5 to 0.5 along a frame's X and Y axes.

#include "kvx2/src/widgets/SolidQuad.h"

namespace kvx::widgets {

struct alignas(16) SolidRectangleData
{
    float xAxis[4];
    float yAxis[4];
    float centre[4];
    float colour[4];
};

class KVX2_API SolidRectangle : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 35;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Matrix& frame, unsigned passId) const;

protected:
    SolidRectangle() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API SolidRectangleManager : public SolidManager
{
public:
    SolidRectangleManager();
    unsigned type() const override { return SolidRectangle::kTypeId; }
    DepthKeys depthKeys(const void* record, const Ray& eye) const override;
    SolidRectangleData* getNextSolidRectangleData(unsigned passId) const
    {
        return static_cast<SolidRectangleData*>(getNextRecord(passId));
    }
};

/// Both faces at the fixed-function level; the shader level's one face (+Z) is lit on
/// both sides by the program.
class KVX2_API gl1_SolidRectangle : public SolidTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    Matrix recordFrame(const void* record) const override;
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;
    void compileSquare(bool bothFaces);

    unsigned m_list = 0;
};

class KVX2_API gl2_SolidRectangle : public gl1_SolidRectangle
{
public:
    bool create(gl::Device* device, void* owner) override;
};

} // namespace kvx::widgets
