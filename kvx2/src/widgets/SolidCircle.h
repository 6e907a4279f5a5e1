#pragma once

// Lit, filled circles in the plane of a matrix's X and Z axes, visible from both sides; the
// lengths of X and Z are the radii.

#include "kvx2/src/widgets/SolidTechnique.h"

namespace kvx::widgets {

struct alignas(16) SolidCircleData
{
    float xAxis[4];
    float zAxis[4];
    float centre[4];
    float colour[4];
};

class KVX2_API SolidCircle : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 29;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Matrix& matrix, unsigned passId) const;

protected:
    SolidCircle() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();
};

class KVX2_API SolidCircleManager : public SolidManager
{
public:
    SolidCircleManager();
    unsigned type() const override { return SolidCircle::kTypeId; }
    DepthKeys depthKeys(const void* record, const Ray& eye) const override;
    SolidCircleData* getNextSolidCircleData(unsigned passId) const
    {
        return static_cast<SolidCircleData*>(getNextRecord(passId));
    }
};

/// Writes the X row, the Z row and the translation row and the colour: the head of the
/// circle and disc records.
KVX2_API void storeAxisRows(SolidCircleData& record, const Matrix& matrix, const Colour& colour);
KVX2_API DepthKeys axisRowsDepthKeys(const SolidCircleData& record, const Ray& eye);

/// The techniques of the axis-row records draw in the frame X, unit(Z x X), Z, centre.
class KVX2_API AxisRowsSolidTechnique : public SolidTechnique
{
protected:
    Matrix recordFrame(const void* record) const override { return axisRowsFrame(static_cast<const float*>(record)); }
};

class KVX2_API gl1_SolidCircle : public AxisRowsSolidTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    void beginRecords(Viewport* viewport, bool transparent) override;
    void endRecords(Viewport* viewport, bool transparent) override;
    void drawRecord(Viewport* viewport, const void* record, bool transparent) override;
    gl::RasterState* cullState(bool transparent) const;

    unsigned m_list = 0;
    gl::RasterState* m_backCull = nullptr;
    gl::RasterState* m_noCull = nullptr;
};

/// Draws one face under no culling: the lighting is two-sided.
class KVX2_API gl2_SolidCircle : public SolidShaderTechnique<gl1_SolidCircle>
{
public:
    bool create(gl::Device* device, void* owner) override;
};

} // namespace kvx::widgets
