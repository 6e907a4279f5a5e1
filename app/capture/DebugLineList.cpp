#include "app/capture/DebugLineList.h"

#include "app/capture/SceneGeometry.h"
#include "app/capture/SceneNodeFlags.h"

#include <algorithm>
#include <cmath>
#include <vector>

using nvmath::Vec3f;

namespace {

constexpr unsigned kReservedPoints = 180;
// Console scripts pass any radius; beyond this a circle stays smooth enough and a huge
// radius cannot fill memory.
constexpr int kMaxCircleSegments = 1024;

KVP::Vector3 toKVP(const Vec3f& v)
{
    return {v.x, v.y, v.z, 0.0f};
}

Vec3f fromKVP(const KVP::Vector3& v)
{
    return {v.x, v.y, v.z};
}

} // namespace

DebugLineList::DebugLineList()
{
    m_stateSet = createDiffuseStateSet({1.0f, 1.0f, 1.0f});
    m_vertexAttributeSet = nvsg::VertexAttributeSet::create();
    {
        nvutil::WriteLock<nvsg::VertexAttributeSet> lock(*m_vertexAttributeSet);
        m_vertexAttributeSet->setHints(nvsg::HINT_DYNAMIC);
    }
    m_primitive = nvsg::Primitive::create();
    {
        nvutil::WriteLock<nvsg::Primitive> lock(*m_primitive);
        m_primitive->setPrimitiveType(nvsg::PRIMITIVE_LINES);
        m_primitive->setVertexAttributeSet(m_vertexAttributeSet);
    }
    m_geoNode = nvsg::GeoNode::create();
    {
        nvutil::WriteLock<nvsg::GeoNode> lock(*m_geoNode);
        m_geoNode->addHints(nvsg::HINT_DYNAMIC);
        m_geoNode->setTraversalMask(kNodeVisibleBit);
    }
    m_transform = createTransformWithChild(m_geoNode, {0, 0, 0}, nvmath::Quatf(), {1, 1, 1});
    m_lines = std::make_shared<Segments>();
    m_spare = std::make_shared<Segments>();
    m_lines->points.reserve(kReservedPoints);
    m_lines->colours.reserve(kReservedPoints);
}

DebugLineList::~DebugLineList() = default;

void DebugLineList::takeSpare()
{
    std::swap(m_lines, m_spare);
    m_shown = false;
    Segments& s = *m_lines;
    s.points.clear();
    s.colours.clear();
    // A frame draws about as much as the one before: the room that one grew to is made at once,
    // while the set is empty, rather than grown into with a copy at every step. Without it the
    // set grows as shapes come.
    const std::size_t room = std::max<std::size_t>(m_spare->points.capacity(), kReservedPoints);
    if (s.points.capacity() < room) {
        s.points.reserve(room);
        s.colours.reserve(room);
    }
}

bool DebugLineList::makeRoom(std::size_t points)
{
    if (m_shown) {
        // Adding to shown segments: the scene keeps them, the list goes on with a copy.
        Segments& copy = *m_spare;
        const Segments& shown = *m_lines;
        if (!copy.points.reserve(shown.points.size() + points) || !copy.colours.reserve(shown.colours.size() + points))
            return false;
        copy.points.assign(shown.points.begin(), shown.points.end());
        copy.colours.assign(shown.colours.begin(), shown.colours.end());
        std::swap(m_lines, m_spare);
        m_shown = false;
    }
    // Room in both arrays first, so a failed allocation never leaves part of a shape.
    Segments& s = *m_lines;
    return s.points.reserve(s.points.size() + points) && s.colours.reserve(s.colours.size() + points);
}

void DebugLineList::addLine(const Vec3f& from, const Vec3f& to, const Vec3f& colour)
{
    SegmentWriter out;
    if (appendSegments(1, out))
        out.add(from, to, colour);
}

void DebugLineList::addPoint(const Vec3f& position, float size, const Vec3f& colour)
{
    SegmentWriter out;
    if (!appendSegments(3, out))
        return;
    // Spelled out rather than set by index: a vector written in part and read whole stalls.
    const Vec3f offsets[3] = {{size, 0, 0}, {0, size, 0}, {0, 0, size}};
    for (const Vec3f& offset : offsets)
        out.add(position - offset, position + offset, colour);
}

void DebugLineList::addCoordinateFrame(const KVP::Matrix34& transform, float size)
{
    SegmentWriter out;
    if (!appendSegments(3, out))
        return;
    const Vec3f origin = fromKVP(KVP::translation(transform));
    out.add(origin, origin + fromKVP(KVP::xAxis(transform)) * size, {1, 0, 0});
    out.add(origin, origin + fromKVP(KVP::yAxis(transform)) * size, {0, 1, 0});
    out.add(origin, origin + fromKVP(KVP::zAxis(transform)) * size, {0, 0, 1});
}

namespace {

// Cosine and sine of the n + 1 points round a circle of n segments; scripts draw circles of a
// few sizes many times a frame, so each size is worked out once.
const std::vector<float>& unitCircle(int n)
{
    thread_local std::vector<std::vector<float>> tables(std::size_t(kMaxCircleSegments) + 1);
    std::vector<float>& table = tables[std::size_t(n)];
    if (table.empty()) {
        const double step = 6.2831854820251465 / double(n);
        table.resize(std::size_t(2 * (n + 1)));
        for (int i = 0; i <= n; ++i) {
            const double t = double(i) * step;
            table[std::size_t(2 * i)] = float(std::cos(t));
            table[std::size_t(2 * i + 1)] = float(std::sin(t));
        }
    }
    return table;
}

} // namespace

void DebugLineList::addCircle(const KVP::Matrix34& transform, float radius, const Vec3f& colour, int a, int b, int c)
{
    if (a < 0 || a > 2 || b < 0 || b > 2 || c < 0 || c > 2 || !std::isfinite(radius))
        return;
    const float scaled = radius * 16.0f;
    const int n = scaled >= float(kMaxCircleSegments) ? kMaxCircleSegments
                                                      : std::min(int(scaled) + 16, kMaxCircleSegments);
    if (n <= 0)
        return;
    // n segments round the ring and one closing it.
    SegmentWriter out;
    if (!appendSegments(std::size_t(n) + 1, out))
        return;
    const float* unit = unitCircle(n).data();
    // What each local component takes, as if a, b and c were written in that order into a zero
    // point. The components are picked by these rather than stored by index into a point that
    // is then read whole, which stalls.
    enum Part { kZero, kCos, kSin };
    Part parts[3] = {kZero, kZero, kZero};
    parts[a] = kCos;
    parts[b] = kZero;
    parts[c] = kSin;
    auto pointAt = [&](int i) {
        // Indexed by Part: a pick by table costs no branch per component.
        const float values[3] = {0.0f, unit[2 * i] * radius, unit[2 * i + 1] * radius};
        return fromKVP(KVP::transformPoint(transform, {values[parts[0]], values[parts[1]], values[parts[2]], 0.0f}));
    };
    const Vec3f first = pointAt(0);
    Vec3f previous = first;
    for (int i = 1; i <= n; ++i) {
        const Vec3f p = pointAt(i);
        out.add(previous, p, colour);
        previous = p;
    }
    out.add(previous, first, colour);
}

void DebugLineList::addBox(const KVP::Matrix34& transform, const Vec3f& halfExtents, const Vec3f& colour)
{
    SegmentWriter out;
    if (!appendSegments(12, out))
        return;
    const Vec3f t = fromKVP(KVP::translation(transform));
    const Vec3f x = fromKVP(KVP::xAxis(transform)) * halfExtents.x;
    const Vec3f y = fromKVP(KVP::yAxis(transform)) * halfExtents.y;
    const Vec3f z = fromKVP(KVP::zAxis(transform)) * halfExtents.z;
    // The four corners of a face, in order round it.
    auto face = [&](const Vec3f& zOffset, Vec3f corners[4]) {
        corners[0] = t - x - y + zOffset;
        corners[1] = t + x - y + zOffset;
        corners[2] = t + x + y + zOffset;
        corners[3] = t - x + y + zOffset;
    };
    Vec3f lower[4], upper[4];
    face(-z, lower);
    face(z, upper);
    for (int k = 0; k < 4; ++k)
        out.add(lower[k], lower[(k + 1) % 4], colour);
    for (int k = 0; k < 4; ++k)
        out.add(upper[k], upper[(k + 1) % 4], colour);
    for (int k = 0; k < 4; ++k)
        out.add(lower[k], upper[k], colour);
}

void DebugLineList::addBone(const Vec3f& start, const Vec3f& end, const Vec3f& up, const Vec3f& colour, float width)
{
    SegmentWriter out;
    if (!appendSegments(8, out))
        return;
    Vec3f d = end - start;
    float L = nvmath::length(d);
    if (L != 0.0f) {
        d = d / L;
    } else {
        L = 0.0f;
        d = {1.0f, 0.0f, 0.0f};
    }
    const Vec3f s = fromKVP(KVP::normaliseWithFallback(toKVP(nvmath::cross(up, d))));
    const Vec3f s2 = nvmath::cross(d, s);
    const Vec3f c = start + d * (L / 4.0f);
    const Vec3f around[4] = {c + s2 * width, c - s2 * width, c + s * width, c - s * width};
    for (const Vec3f& p : around)
        out.add(start, p, colour);
    for (const Vec3f& p : around)
        out.add(end, p, colour);
}

void DebugLineList::flush(bool clear)
{
    {
        nvutil::WriteLock<nvsg::VertexAttributeSet> lock(*m_vertexAttributeSet);
        if (!m_lines->points.empty()) {
            const Segments& s = *m_lines;
            const unsigned n = unsigned(s.points.size());
            m_vertexAttributeSet->setVertexData(nvsg::NVSG_POSITION, 3, m_lines,
                                                reinterpret_cast<const float*>(s.points.data()), n);
            m_vertexAttributeSet->setVertexData(nvsg::NVSG_COLOR, 3, m_lines,
                                                reinterpret_cast<const float*>(s.colours.data()), n);
            m_shown = true;
            if (!m_attached) {
                nvutil::WriteLock<nvsg::GeoNode> nodeLock(*m_geoNode);
                m_geoNode->addDrawable(m_stateSet, m_primitive);
                m_attached = true;
            }
        } else {
            m_vertexAttributeSet->setEnabled(nvsg::NVSG_POSITION, false);
            m_vertexAttributeSet->setEnabled(nvsg::NVSG_COLOR, false);
            if (m_attached) {
                nvutil::WriteLock<nvsg::GeoNode> nodeLock(*m_geoNode);
                m_geoNode->removeDrawable(m_primitive);
                m_attached = false;
            }
        }
    }
    if (clear)
        this->clear();
}

void DebugLineList::setOverlay(bool on)
{
    nvutil::WriteLock<nvsg::GeoNode> lock(*m_geoNode);
    if (on)
        m_geoNode->addHints(nvsg::HINT_OVERLAY);
    else
        m_geoNode->removeHints(nvsg::HINT_OVERLAY);
    // The renderer picks up the hint when the drawable is inserted again.
    if (m_attached) {
        m_geoNode->removeDrawable(m_primitive);
        m_geoNode->addDrawable(m_stateSet, m_primitive);
    } else {
        m_geoNode->addDrawable(m_stateSet, m_primitive);
        m_geoNode->removeDrawable(m_primitive);
    }
}

bool DebugLineList::isOverlay() const
{
    nvutil::ReadLock<nvsg::GeoNode> lock(*m_geoNode);
    return (m_geoNode->getHints() & nvsg::HINT_OVERLAY) != 0;
}

bool DebugLineList::isOutlined() const
{
    nvutil::ReadLock<nvsg::GeoNode> lock(*m_geoNode);
    return (m_geoNode->getTraversalMask() & kNodeOutlinedBit) != 0;
}
