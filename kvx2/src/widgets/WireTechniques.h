#pragma once

// What the wire widget types share: one-colour line outlines drawn from display lists of a
// unit shape placed per record, from immediate-mode lines, from one line list per pass
// built on the processor into a vertex buffer under the constant-colour program, or from one
// point per record that a geometry shader expands.

#include "kvx2/src/widgets/WidgetTechnique.h"
#include "kvx2/src/widgets/WidgetType.h"

#include <cstddef>
#include <initializer_list>

namespace kvx::widgets {

/// One vertex of the buffered line lists: position (fourth float unread), then colour.
struct WireVertex {
    float position[4];
    float colour[4];
};
static_assert(sizeof(WireVertex) == 32);

inline Vector3 loadVector(const float* p)
{
    return {p[0], p[1], p[2]};
}

/// World points packed at three floats each, as the quad and the curve keep them.
inline void storePackedPoints(float (*out)[3], std::initializer_list<Vector3> points)
{
    for (const Vector3& p : points) {
        (*out)[0] = p.x;
        (*out)[1] = p.y;
        (*out)[2] = p.z;
        ++out;
    }
}

/// A matrix with the given rows and the fourth components 0.
KVX2_API Matrix matrixFromRows(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& t);

/// The angle of step i of a 32-step circle, i times the float pi/16.
inline float circleStep(int i)
{
    return float(i) * 0.19634955f;
}

/// Base of the wire techniques: they never draw depth-sorted records.
class KVX2_API WireTechnique : public WidgetTechnique {
public:
    bool renderTransparent(Viewport*, void*, std::uint32_t) override { return false; }
};

/// Display-list kind: the unit shape is compiled once into `count` consecutive lists.
class KVX2_API WireListTechnique : public WireTechnique {
public:
    ~WireListTechnique() override;
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;
    unsigned listName() const { return m_list; }

protected:
    explicit WireListTechnique(unsigned count = 1) : m_count(count) { }
    virtual void compile(unsigned list) const = 0;
    /// The default render: per record push, multiply by placement, colour, call, pop.
    bool renderRecords(const DeferredWidgetContainer& container) override;
    /// The matrix of a record; by default its packed transform at byte 0.
    virtual Matrix placement(const void* record) const;
    /// The record's colour; by default right after a packed transform.
    virtual const float* colourOf(const void* record) const;

    unsigned m_list = 0;
    unsigned m_count;
};

/// Vertex-buffer kind: each record becomes V line vertices in the scratch block, all of a
/// pass uploaded at update and drawn as one line list under the constant-colour program.
class KVX2_API WireBufferTechnique : public gl::Technique {
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;
    bool update(gl::Device* device, void* data, void*, void*) override;
    bool render(Viewport* viewport, void* data, bool) override;
    bool renderTransparent(Viewport*, void*, std::uint32_t) override { return false; }
    unsigned verticesPerRecord() const { return m_perRecord; }
    gl::VertexBuffer* buffer() const { return m_buffer; }

protected:
    WireBufferTechnique(unsigned perRecord, std::size_t initialBytes)
        : m_perRecord(perRecord), m_initialBytes(initialBytes)
    {
    }
    /// Writes the record's `verticesPerRecord` positions; the colour is added after.
    virtual void writePositions(const void* record, Vector3* out) const = 0;
    /// The record's colour; by default at byte 48.
    virtual const float* colourOf(const void* record) const;

private:
    gl::Device* m_device = nullptr;
    ConstantColourProgram m_program;
    gl::VertexLayout* m_layout = nullptr;
    gl::VertexBuffer* m_buffer = nullptr;
    unsigned m_perRecord;
    std::size_t m_initialBytes;
    // Records whose vertices the buffer holds for the container about to be drawn: a
    // failed upload must not draw the previous pass's lines.
    const void* m_uploadedFor = nullptr;
    std::size_t m_uploaded = 0;
};

/// One record field a geometry-shader technique hands its vertex shader.
struct GeometryAttribute {
    const char* name;
    std::int32_t index; // the slot the record tables number it by; not read by the layout
    std::int32_t format; // 0 one float, 2 three floats, 3 four floats
    std::uint32_t byteOffset;
};

/// Geometry-shader kind: the records of a pass are uploaded as they are, one vertex each, and
/// drawn as points that the type's geometry shader turns into its outline. Needs a device
/// that makes geometry shaders; elsewhere `create` fails and the type falls back.
class KVX2_API GeometryShaderTechnique : public gl::Technique {
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;
    bool update(gl::Device* device, void* data, void*, void*) override;
    bool render(Viewport* viewport, void* data, bool) override;
    bool renderTransparent(Viewport*, void*, std::uint32_t) override { return false; }

    /// The fixed description of a type's technique.
    struct Shape {
        const wchar_t* vertexFile;
        const wchar_t* geometryFile;
        unsigned maxVertices;
        gl::PrimitiveType output;
        const GeometryAttribute* attributes;
        unsigned attributeCount;
        unsigned recordBytes;
        std::size_t bufferBytes;
        float lineWidth; // 0 keeps the current line width
    };
    const Shape& shape() const { return m_shape; }
    gl::VertexBuffer* buffer() const { return m_buffer; }

protected:
    explicit GeometryShaderTechnique(const Shape& shape) : m_shape(shape) { }
    /// Sets the type's own uniforms once its program is bound; by default none.
    virtual void setUniforms(gl::Program&, const Viewport*) { }

private:
    Shape m_shape;
    gl::Device* m_device = nullptr;
    gl::Shader* m_vertex = nullptr;
    gl::Shader* m_fragment = nullptr;
    gl::Shader* m_geometry = nullptr;
    gl::Program* m_program = nullptr;
    gl::VertexLayout* m_layout = nullptr;
    gl::VertexBuffer* m_buffer = nullptr;
    // The container whose records the buffer holds: a pass whose upload failed draws nothing.
    const void* m_uploadedFor = nullptr;
};

/// The fragment shader every geometry-shader technique shares: it writes the colour.
inline constexpr const wchar_t* kWireGeometryFragmentFile = L"wire_widget_gl3.fs";

} // namespace kvx::widgets
