#pragma once

// The ground grid: 100 by 100 units in the local XZ plane of a matrix, minor lines every unit
// and major lines every ten. The first registered type, so drawn before every other.

#include "kvx2/src/widgets/ConstantColour.h"
#include "kvx2/src/widgets/DeferredWidget.h"

#include <vector>

namespace kvx::widgets {

struct alignas(16) GridData
{
    PackedTransform transform;
    float minorColour[4];
    float majorColour[4];
};

/// The grid's line vertices (x, y, z), two per line: the 180 minor lines, off the multiples
/// of ten, or the 22 major lines.
KVX2_API std::vector<float> gridLineVertices(bool major);

class KVX2_API Grid : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 0;
    static Status registerWidget(WidgetFactory& factory);
    unsigned type() const override { return kTypeId; }
    void draw(const Matrix& matrix, unsigned passId) const;
    void setMajorColour(const Colour& colour) { m_major = colour; }
    void setMinorColour(const Colour& colour) { m_minor = colour; }
    const Colour& getMajorColour() const { return m_major; }
    const Colour& getMinorColour() const { return m_minor; }

protected:
    Grid() = default;
    static DeferredWidget* creator();
    static DeferredWidgetManager* createManager();

private:
    Colour m_major{0.8f, 0.8f, 0.8f, 1.0f};
    Colour m_minor{0.5f, 0.5f, 0.5f, 1.0f};
};

class KVX2_API GridManager : public DeferredWidgetManager
{
public:
    GridManager();
    unsigned type() const override { return Grid::kTypeId; }
    GridData* getNextGridData(unsigned passId) const { return static_cast<GridData*>(getNextRecord(passId)); }
};

/// The four states both grid levels draw with.
class KVX2_API gl_GridBase : public gl::Technique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;
    bool update(gl::Device*, void*, void*, void*) override { return true; }
    bool renderTransparent(Viewport*, void*, std::uint32_t) override { return true; }

protected:
    gl::Device* m_device = nullptr;
    gl::RasterState* m_smoothLines = nullptr;
    gl::RasterState* m_plainLines = nullptr;
    gl::BlendState* m_blend = nullptr;
    gl::DepthStencilState* m_depth = nullptr;
};

/// Minor lines smoothed, major lines blended, at the current line width.
class KVX2_API gl1_Grid : public gl_GridBase
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;
    bool render(Viewport* viewport, void* data, bool) override;

private:
    unsigned m_minorList = 0;
    unsigned m_majorList = 0;
};

/// Both kinds under the same states, minor lines 1 wide and major lines 2 wide.
class KVX2_API gl2_Grid : public gl_GridBase
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;
    bool render(Viewport* viewport, void* data, bool) override;

private:
    WidgetProgram m_program;
    gl::VertexLayout* m_layout = nullptr;
    gl::VertexBuffer* m_vertices = nullptr;
    unsigned m_minorCount = 0;
    unsigned m_majorCount = 0;
};

} // namespace kvx::widgets
