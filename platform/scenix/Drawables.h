#pragma once

// Geometry: vertex attribute sets, index sets and primitives. The arrays are kept as plain
// contiguous floats and 32-bit indices, the layout a GL buffer takes as it is.

#include "platform/scenix/Object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace nvsg {

/// Vertex attribute numbers.
enum VertexAttribute : unsigned
{
    NVSG_POSITION = 0,
    NVSG_NORMAL = 2,
    NVSG_COLOR = 3,
    NVSG_TEXCOORD0 = 8,
    NVSG_TANGENT = 14,
    NVSG_BINORMAL = 15,
    NVSG_VERTEX_ATTRIB_COUNT = 16
};

/// Element type codes of vertex data; only 32-bit floats are stored.
enum DataType : unsigned
{
    NVSG_BYTE = 0,
    NVSG_UNSIGNED_BYTE = 1,
    NVSG_SHORT = 2,
    NVSG_UNSIGNED_SHORT = 3,
    NVSG_INT = 4,
    NVSG_UNSIGNED_INT = 5,
    NVSG_FLOAT = 6,
    NVSG_DOUBLE = 7
};

/// Per-vertex arrays (positions, normals, colours, texture coordinates, ...).
class SCENIX_API VertexAttributeSet : public Object
{
public:
    static nvutil::SmartPtr<VertexAttributeSet> create();
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    /// One attribute: count elements of components floats each, tightly packed, either copied
    /// into data or shown where their owner keeps them.
    struct Attribute
    {
        std::vector<float> data;
        std::shared_ptr<const void> owner;
        const float* shown = nullptr;
        unsigned components = 0;
        unsigned count = 0;
        bool enabled = false;

        const float* values() const { return shown != nullptr ? shown : data.data(); }
        std::size_t valueCount() const { return std::size_t(count) * components; }
    };

    /// Copies count points into the position attribute and enables it.
    void setVertices(const nvmath::Vec3f* vertices, unsigned count);
    void setNormals(const nvmath::Vec3f* normals, unsigned count);
    void setColors(const nvmath::Vec3f* colors, unsigned count);
    /// Copies count elements of components values of type from data (stride 0: packed, else
    /// the distance in bytes between elements) into attribute and enables it. False (nothing
    /// changed) for an attribute number past 15, a type other than float, 0 or more than 4
    /// components, or a stride smaller than one element.
    bool setVertexData(unsigned attribute, unsigned components, unsigned type, const void* data, unsigned stride,
                       unsigned count);
    /// Shows count packed elements of components floats at values without copying them: the set
    /// holds owner, which keeps them alive, until the attribute is set again, and the caller
    /// leaves them unchanged until then. False (nothing changed) as for the copying form.
    bool setVertexData(unsigned attribute, unsigned components, std::shared_ptr<const void> owner,
                       const float* values, unsigned count);
    /// False for an attribute number past 15.
    bool setEnabled(unsigned attribute, bool enabled);
    bool isEnabled(unsigned attribute) const;
    const Attribute& getAttribute(unsigned attribute) const;

    unsigned getNumberOfVertices() const { return m_attributes[NVSG_POSITION].count; }
    /// Goes up with every change, so a renderer re-uploads its buffers only when it moved.
    unsigned getRevision() const { return m_revision; }
    const nvmath::Vec3f* getVertices() const;
    const nvmath::Vec3f* getNormals() const;

    /// Box of the enabled positions.
    nvmath::Box3f getBoundingBox() const override;
    nvmath::Sphere3f getBoundingSphere() const override;

private:
    VertexAttributeSet() = default;
    void setVec3(unsigned attribute, const nvmath::Vec3f* values, unsigned count);

    Attribute m_attributes[NVSG_VERTEX_ATTRIB_COUNT];
    unsigned m_revision = 0;
};

/// Vertex indices of a primitive, with the index that restarts a strip.
class SCENIX_API IndexSet : public Object
{
public:
    static nvutil::SmartPtr<IndexSet> create();
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    void setData(const std::uint32_t* indices, unsigned count, std::uint32_t primitiveRestartIndex = 0xFFFFFFFFu);
    const std::vector<std::uint32_t>& getData() const { return m_indices; }
    unsigned getNumberOfIndices() const { return unsigned(m_indices.size()); }
    std::uint32_t getPrimitiveRestartIndex() const { return m_restart; }
    /// Goes up with every change (see VertexAttributeSet::getRevision).
    unsigned getRevision() const { return m_revision; }

private:
    IndexSet() = default;

    std::vector<std::uint32_t> m_indices;
    std::uint32_t m_restart = 0xFFFFFFFFu;
    unsigned m_revision = 0;
};

/// Anything a GeoNode draws.
class SCENIX_API Drawable : public Object
{
public:
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

protected:
    Drawable() = default;
};

enum PrimitiveType : unsigned
{
    PRIMITIVE_POINTS = 0,
    PRIMITIVE_LINE_STRIP = 1,
    PRIMITIVE_LINE_LOOP = 2,
    PRIMITIVE_LINES = 3,
    PRIMITIVE_TRIANGLE_STRIP = 4,
    PRIMITIVE_TRIANGLE_FAN = 5,
    PRIMITIVE_TRIANGLES = 6,
    PRIMITIVE_UNINITIALIZED = 0xFFFFFFFFu
};

/// Points, lines or triangles over a vertex attribute set, optionally indexed.
class SCENIX_API Primitive : public Drawable
{
public:
    static nvutil::SmartPtr<Primitive> create();
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    void setPrimitiveType(unsigned type) { m_type = type; }
    unsigned getPrimitiveType() const { return m_type; }
    void setVertexAttributeSet(const nvutil::SmartPtr<VertexAttributeSet>& set)
    {
        m_vertices = set;
        forgetBounds();
    }
    const nvutil::SmartPtr<VertexAttributeSet>& getVertexAttributeSet() const { return m_vertices; }
    void setIndexSet(const nvutil::SmartPtr<IndexSet>& set)
    {
        m_indices = set;
        forgetBounds();
    }
    const nvutil::SmartPtr<IndexSet>& getIndexSet() const { return m_indices; }

    /// The vertex numbers drawn in order: the index set when there is one, else 0 to n - 1.
    /// Calls visit(index) for each; stops when it answers false.
    template <typename Visit>
    void forEachElement(Visit visit) const;

    nvmath::Box3f getBoundingBox() const override;
    /// Kept until the vertex or index set changes (their revisions), so a renderer can ask
    /// for the scene's bounds on every frame.
    nvmath::Sphere3f getBoundingSphere() const override;
    /// The same sphere, for a caller that already holds the read locks of this primitive and
    /// of its vertex and index sets (a draw traversal), so they are not taken again.
    nvmath::Sphere3f getBoundingSphereLocked() const;

private:
    Primitive() = default;
    void forgetBounds();
    nvmath::Sphere3f boundsAt(unsigned vertexRevision, unsigned indexRevision) const;
    nvmath::Sphere3f computeBoundingSphere() const;

    unsigned m_type = PRIMITIVE_UNINITIALIZED;
    nvutil::SmartPtr<VertexAttributeSet> m_vertices;
    nvutil::SmartPtr<IndexSet> m_indices;
    // The sphere last computed and the revisions it was computed from.
    mutable std::mutex m_boundsLock;
    mutable bool m_boundsKnown = false;
    mutable unsigned m_boundsVertexRevision = 0;
    mutable unsigned m_boundsIndexRevision = 0;
    mutable nvmath::Sphere3f m_bounds;
};

template <typename Visit>
void Primitive::forEachElement(Visit visit) const
{
    if (!m_vertices)
        return;
    if (m_indices) {
        for (std::uint32_t i : m_indices->getData())
            if (!visit(i))
                return;
        return;
    }
    const unsigned n = m_vertices->getNumberOfVertices();
    for (unsigned i = 0; i < n; ++i)
        if (!visit(i))
            return;
}

using VertexAttributeSetSharedPtr = nvutil::SmartPtr<VertexAttributeSet>;
using IndexSetSharedPtr = nvutil::SmartPtr<IndexSet>;
using DrawableSharedPtr = nvutil::SmartPtr<Drawable>;
using PrimitiveSharedPtr = nvutil::SmartPtr<Primitive>;

} // namespace nvsg
