/*
 * Holds vertex and index arrays and works out the boxes and spheres around them. Setting an array
 * raises its set's revision, and Primitive keeps its last sphere together with the revisions it
 * was made from, so boundsAt() recomputes only when one has moved or forgetBounds() was called.
 * Primitive takes read locks on its sets while it computes; the sets' own methods take none, so
 * locking them is up to the caller.
 */
#include "platform/scenix/Drawables.h"

#include <algorithm>
#include <cstring>

namespace nvsg {

using nvmath::Box3f;
using nvmath::Sphere3f;
using nvmath::Vec3f;

nvutil::SmartPtr<VertexAttributeSet> VertexAttributeSet::create()
{
    return nvutil::SmartPtr<VertexAttributeSet>(new VertexAttributeSet);
}

const ClassInfo& VertexAttributeSet::classInfo()
{
    static const ClassInfo info{"class nvsg::VertexAttributeSet", &Object::classInfo()};
    return info;
}

void VertexAttributeSet::setVec3(unsigned attribute, const Vec3f* values, unsigned count)
{
    // The stride equals three packed floats when Vec3f has no padding, which selects the
    // single-copy path. A null pointer with a non-zero count leaves the attribute as it was.
    setVertexData(attribute, 3, NVSG_FLOAT, values, sizeof(Vec3f), count);
}

void VertexAttributeSet::setVertices(const Vec3f* vertices, unsigned count)
{
    setVec3(NVSG_POSITION, vertices, count);
}

void VertexAttributeSet::setNormals(const Vec3f* normals, unsigned count)
{
    setVec3(NVSG_NORMAL, normals, count);
}

void VertexAttributeSet::setColors(const Vec3f* colors, unsigned count)
{
    setVec3(NVSG_COLOR, colors, count);
}

bool VertexAttributeSet::setVertexData(unsigned attribute, unsigned components, unsigned type, const void* data,
                                       unsigned stride, unsigned count)
{
    const unsigned elementBytes = components * unsigned(sizeof(float));
    if (attribute >= NVSG_VERTEX_ATTRIB_COUNT || type != NVSG_FLOAT || components == 0 || components > 4)
        return false;
    if (stride == 0)
        stride = elementBytes;
    // Null data is accepted only with count 0, which empties the attribute yet still enables it.
    if (stride < elementBytes || (count > 0 && data == nullptr))
        return false;
    Attribute& a = m_attributes[attribute];
    a.components = components;
    a.count = count;
    const std::size_t values = std::size_t(count) * components;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (stride == elementBytes) {
        // Packed data goes in with one copy: the storage is kept when it is large enough and
        // never zero-filled first.
        const auto* first = static_cast<const float*>(data);
        a.data.assign(first, first + values);
    } else {
        // Interleaved source, stored packed: with 3 components and stride 24, element 2 is read at
        // byte 48 and written at float 6.
        a.data.resize(values);
        for (unsigned i = 0; i < count; ++i)
            std::memcpy(a.data.data() + std::size_t(i) * components, bytes + std::size_t(i) * stride, elementBytes);
    }
    // Dropped only now: the values copied may have been the ones shown.
    a.owner.reset();
    a.shown = nullptr;
    a.enabled = true;
    ++m_revision;
    return true;
}

bool VertexAttributeSet::setVertexData(unsigned attribute, unsigned components, std::shared_ptr<const void> owner,
                                       const float* values, unsigned count)
{
    if (attribute >= NVSG_VERTEX_ATTRIB_COUNT || components == 0 || components > 4 ||
        (count > 0 && values == nullptr))
        return false;
    Attribute& a = m_attributes[attribute];
    // Assigning a new vector gives up the old copy's memory, which clear() would keep.
    a.data = std::vector<float>();
    a.owner = std::move(owner);
    // Left null for count 0, so values() falls back to the empty data.
    a.shown = count > 0 ? values : nullptr;
    a.components = components;
    a.count = count;
    a.enabled = true;
    ++m_revision;
    return true;
}

bool VertexAttributeSet::setEnabled(unsigned attribute, bool enabled)
{
    if (attribute >= NVSG_VERTEX_ATTRIB_COUNT)
        return false;
    m_attributes[attribute].enabled = enabled;
    // Raised even when the flag was already so. The flag decides whether positions count in the
    // bounds, so kept spheres have to be recomputed.
    ++m_revision;
    return true;
}

bool VertexAttributeSet::isEnabled(unsigned attribute) const
{
    return attribute < NVSG_VERTEX_ATTRIB_COUNT && m_attributes[attribute].enabled;
}

const VertexAttributeSet::Attribute& VertexAttributeSet::getAttribute(unsigned attribute) const
{
    // Numbers past the end share one empty, disabled attribute, so the returned reference can be
    // read without a test.
    static const Attribute none;
    return attribute < NVSG_VERTEX_ATTRIB_COUNT ? m_attributes[attribute] : none;
}

const Vec3f* VertexAttributeSet::getVertices() const
{
    const Attribute& a = m_attributes[NVSG_POSITION];
    // Any other component count answers null, since its floats could not be read as Vec3f; callers
    // have to test for it.
    return a.components == 3 && a.valueCount() != 0 ? reinterpret_cast<const Vec3f*>(a.values()) : nullptr;
}

const Vec3f* VertexAttributeSet::getNormals() const
{
    const Attribute& a = m_attributes[NVSG_NORMAL];
    return a.components == 3 && a.valueCount() != 0 ? reinterpret_cast<const Vec3f*>(a.values()) : nullptr;
}

Box3f VertexAttributeSet::getBoundingBox() const
{
    Box3f box;
    const Vec3f* v = getVertices();
    if (v == nullptr || !isEnabled(NVSG_POSITION))
        return box;
    for (unsigned i = 0; i < getNumberOfVertices(); ++i)
        box.extend(v[i]);
    return box;
}

Sphere3f VertexAttributeSet::getBoundingSphere() const
{
    const Box3f box = getBoundingBox();
    if (!box.isValid())
        return {};
    // Centre of the box, with the farthest vertex as radius. Points at 1 and -1 on the x and y
    // axes give radius 1, where half the box diagonal would give 1.41.
    const Vec3f c = box.getCenter();
    float r2 = 0.0f;
    const Vec3f* v = getVertices();
    for (unsigned i = 0; i < getNumberOfVertices(); ++i) {
        const Vec3f d = v[i] - c;
        r2 = std::max(r2, nvmath::dot(d, d));
    }
    return {c, std::sqrt(r2)};
}

nvutil::SmartPtr<IndexSet> IndexSet::create()
{
    return nvutil::SmartPtr<IndexSet>(new IndexSet);
}

const ClassInfo& IndexSet::classInfo()
{
    static const ClassInfo info{"class nvsg::IndexSet", &Object::classInfo()};
    return info;
}

void IndexSet::setData(const std::uint32_t* indices, unsigned count, std::uint32_t primitiveRestartIndex)
{
    // A null pointer empties the set, whatever count says.
    m_indices.assign(indices, indices + (indices ? count : 0));
    m_restart = primitiveRestartIndex;
    ++m_revision;
}

const ClassInfo& Drawable::classInfo()
{
    static const ClassInfo info{"class nvsg::Drawable", &Object::classInfo()};
    return info;
}

nvutil::SmartPtr<Primitive> Primitive::create()
{
    return nvutil::SmartPtr<Primitive>(new Primitive);
}

const ClassInfo& Primitive::classInfo()
{
    static const ClassInfo info{"class nvsg::Primitive", &Drawable::classInfo()};
    return info;
}

Box3f Primitive::getBoundingBox() const
{
    if (!m_vertices)
        return {};
    nvutil::ReadLock<VertexAttributeSet> lock(*m_vertices);
    if (!m_indices)
        return m_vertices->getBoundingBox();
    // Only the referenced vertices count: meshes share one set between several index sets.
    Box3f box;
    const Vec3f* v = m_vertices->getVertices();
    const unsigned n = m_vertices->getNumberOfVertices();
    if (v == nullptr || !m_vertices->isEnabled(NVSG_POSITION))
        return box;
    nvutil::ReadLock<IndexSet> indexLock(*m_indices);
    // The range test also skips the default restart index, 0xFFFFFFFF, which is no vertex.
    for (std::uint32_t i : m_indices->getData())
        if (i < n)
            box.extend(v[i]);
    return box;
}

void Primitive::forgetBounds()
{
    std::lock_guard<std::mutex> guard(m_boundsLock);
    // Needed when a set is swapped: the new one may carry the same revision number as the old, and
    // comparing numbers alone would keep the old sphere.
    m_boundsKnown = false;
}

Sphere3f Primitive::getBoundingSphere() const
{
    unsigned vertexRevision = 0;
    unsigned indexRevision = 0;
    if (m_vertices) {
        nvutil::ReadLock<VertexAttributeSet> lock(*m_vertices);
        vertexRevision = m_vertices->getRevision();
    }
    if (m_indices) {
        nvutil::ReadLock<IndexSet> lock(*m_indices);
        indexRevision = m_indices->getRevision();
    }
    // The revisions are read before computing. If a set changes in between, the sphere is filed
    // under the old number and the next call computes it afresh.
    return boundsAt(vertexRevision, indexRevision);
}

Sphere3f Primitive::getBoundingSphereLocked() const
{
    // A missing set counts as revision 0, as in getBoundingSphere(), so both share one kept
    // sphere.
    return boundsAt(m_vertices ? m_vertices->getRevision() : 0u, m_indices ? m_indices->getRevision() : 0u);
}

Sphere3f Primitive::boundsAt(unsigned vertexRevision, unsigned indexRevision) const
{
    {
        std::lock_guard<std::mutex> guard(m_boundsLock);
        if (m_boundsKnown && m_boundsVertexRevision == vertexRevision && m_boundsIndexRevision == indexRevision)
            return m_bounds;
    }
    // Computed outside m_boundsLock, so a long walk over the vertices does not hold up other
    // threads. Two may compute at once; the later store stays.
    const Sphere3f sphere = computeBoundingSphere();
    std::lock_guard<std::mutex> guard(m_boundsLock);
    m_bounds = sphere;
    m_boundsVertexRevision = vertexRevision;
    m_boundsIndexRevision = indexRevision;
    m_boundsKnown = true;
    return sphere;
}

Sphere3f Primitive::computeBoundingSphere() const
{
    const Box3f box = getBoundingBox();
    if (!box.isValid())
        return {};
    const Vec3f c = box.getCenter();
    float r2 = 0.0f;
    nvutil::ReadLock<VertexAttributeSet> lock(*m_vertices);
    const Vec3f* v = m_vertices->getVertices();
    const unsigned n = m_vertices->getNumberOfVertices();
    // Only drawn vertices count, with the same range test as for the box. The visitor has to
    // answer true, or the walk would stop at the first element.
    forEachElement([&](std::uint32_t i) {
        if (i < n) {
            const Vec3f d = v[i] - c;
            r2 = std::max(r2, nvmath::dot(d, d));
        }
        return true;
    });
    return {c, std::sqrt(r2)};
}

} // namespace nvsg
