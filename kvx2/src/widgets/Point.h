#pragma once

// A point of a given diameter in pixels.

#include "kvx2/src/widgets/WidgetTechnique.h"
#include "kvx2/src/widgets/WireTechniques.h"

namespace kvx::widgets {

struct alignas(16) PointData
{
    float colour[4];
    float position[3];
    float size;
};

class KVX2_API Point : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 65;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void setSize(float size) { m_size = size; }
    float getSize() const { return m_size; }
    void draw(const Vector3& position, unsigned passId) const;

protected:
    Point() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();

private:
    float m_size = 1.0f;
};

class KVX2_API PointManager : public DeferredWidgetManager
{
public:
    PointManager();
    unsigned type() const override { return Point::kTypeId; }
    PointData* getNextPointData(unsigned passId) const { return static_cast<PointData*>(getNextRecord(passId)); }
};

class KVX2_API gl1_Point : public WidgetTechnique
{
protected:
    bool renderRecords(const DeferredWidgetContainer& container) override;
};

class KVX2_API gl2_Point : public ConstantColourTechnique<gl1_Point>
{
};

/// A screen-facing square of the record's size in pixels, from "point_gl3.gs".
class KVX2_API gl3_Point : public GeometryShaderTechnique {
public:
    gl3_Point();
    /// As the kind's, and refused without its vertex buffer too.
    bool create(gl::Device* device, void* owner) override;

protected:
    /// "kvx2_viewport_size": the viewport's pixels, which turn the size into clip units.
    void setUniforms(gl::Program& program, const Viewport* viewport) override;
};

} // namespace kvx::widgets
