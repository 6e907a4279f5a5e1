#include "app/capture/DebugLineList.h"

#include "app/capture/SceneGeometry.h"
#include "app/capture/SceneNodeFlags.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using nvmath::Vec3f;

namespace {

constexpr unsigned kReservedPoints = 180;
// Console scripts pass any radius; beyond this a circle stays smooth enough and a huge
// radius cannot fill memory.
constexpr int kMaxCircleSegments = 1024;

#if !defined(__SSE2__)
KVP::Vector3 toKVP(const Vec3f& v)
{
    return {v.x, v.y, v.z, 0.0f};
}
#endif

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
    updateRoom();
}

DebugLineList::~DebugLineList() = default;

void DebugLineList::updateRoom()
{
    const Segments& s = *m_lines;
    m_room = m_shown ? 0
                     : std::min(s.points.capacity() - s.points.size(), s.colours.capacity() - s.colours.size());
}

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
    updateRoom();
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
    // Room in both arrays first, so a failed allocation never leaves part of a shape. They
    // double: a list fills again to about the same size every frame, and each step up copies
    // all that is there.
    Segments& s = *m_lines;
    const std::size_t room = std::max(s.points.size() + points, 2 * s.points.capacity());
    const bool grown = s.points.reserve(room) && s.colours.reserve(room);
    updateRoom();
    return grown;
}

namespace {

// A shape's colours; count is even (two per segment). With SSE2 four colours go in as three
// 16-byte stores of the colour's repeating pattern, built in registers (a pattern written to
// memory in parts and read back whole would stall).
void fillColours(Vec3f* out, std::size_t count, const Vec3f& colour)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 xyz = _mm_setr_ps(colour.x, colour.y, colour.z, 0.0f);
    const __m128 xyzx = _mm_shuffle_ps(xyz, xyz, _MM_SHUFFLE(0, 2, 1, 0));
    const __m128 yzxy = _mm_shuffle_ps(xyz, xyz, _MM_SHUFFLE(1, 0, 2, 1));
    const __m128 zxyz = _mm_shuffle_ps(xyz, xyz, _MM_SHUFFLE(2, 1, 0, 2));
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<float*>(out + i);
        _mm_storeu_ps(at, xyzx);
        _mm_storeu_ps(at + 4, yzxy);
        _mm_storeu_ps(at + 8, zxyz);
    }
    if (i < count) {
        auto* at = reinterpret_cast<float*>(out + i);
        _mm_storeu_ps(at, xyzx);
        _mm_storel_pi(reinterpret_cast<__m64*>(at + 4), yzxy);
    }
#else
    const Vec3f c = colour;
    for (; i < count; ++i)
        out[i] = c;
#endif
}

#if defined(__SSE2__)
// x, y, z and a zero lane, without reading past the point.
__m128 loadPoint(const Vec3f& p)
{
    return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&p.x)), _mm_load_ss(&p.z));
}

// Points written one after another go in as whole-lane stores, each fourth lane landing on the
// next point's x before that is written; the last of a shape, at the end of its room, is
// stored as three floats.
void storeLastPoint(float* at, __m128 p)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(at), p);
    _mm_store_ss(at + 2, _mm_movehl_ps(p, p));
}
#endif

} // namespace

void DebugLineList::addLine(const Vec3f& from, const Vec3f& to, const Vec3f& colour)
{
    const Room room = appendSegments(1);
    if (room.points == nullptr)
        return;
    room.points[0] = from;
    room.points[1] = to;
    room.colours[0] = colour;
    room.colours[1] = colour;
}

void DebugLineList::addPoint(const Vec3f& position, float size, const Vec3f& colour)
{
    const Room room = appendSegments(3);
    if (room.points == nullptr)
        return;
    fillColours(room.colours, 6, colour);
#if defined(__SSE2__)
    // The offsets are (size, 0, 0), (0, size, 0) and (0, 0, size), taken off and added lane by
    // lane as Vec3f arithmetic does.
    const __m128 p = loadPoint(position);
    const __m128 x = _mm_set_ss(size);
    const __m128 y = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(x), 4));
    const __m128 z = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(x), 8));
    auto* out = reinterpret_cast<float*>(room.points);
    _mm_storeu_ps(out, _mm_sub_ps(p, x));
    _mm_storeu_ps(out + 3, _mm_add_ps(p, x));
    _mm_storeu_ps(out + 6, _mm_sub_ps(p, y));
    _mm_storeu_ps(out + 9, _mm_add_ps(p, y));
    _mm_storeu_ps(out + 12, _mm_sub_ps(p, z));
    storeLastPoint(out + 15, _mm_add_ps(p, z));
#else
    // Spelled out rather than set by index: a vector written in part and read whole stalls.
    const Vec3f p = position;
    const Vec3f offsets[3] = {{size, 0, 0}, {0, size, 0}, {0, 0, size}};
    for (int k = 0; k < 3; ++k) {
        room.points[2 * k] = p - offsets[k];
        room.points[2 * k + 1] = p + offsets[k];
    }
#endif
}

void DebugLineList::addCoordinateFrame(const KVP::Matrix34& transform, float size)
{
    const Room room = appendSegments(3);
    if (room.points == nullptr)
        return;
    static const Vec3f kColours[6] = {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}};
    std::memcpy(static_cast<void*>(room.colours), kColours, sizeof kColours);
#if defined(__SSE2__)
    const __m128 origin = _mm_loadu_ps(&transform.rows[3].x);
    const __m128 scale = _mm_set1_ps(size);
    auto* out = reinterpret_cast<float*>(room.points);
    _mm_storeu_ps(out, origin);
    _mm_storeu_ps(out + 3, _mm_add_ps(origin, _mm_mul_ps(_mm_loadu_ps(&transform.rows[0].x), scale)));
    _mm_storeu_ps(out + 6, origin);
    _mm_storeu_ps(out + 9, _mm_add_ps(origin, _mm_mul_ps(_mm_loadu_ps(&transform.rows[1].x), scale)));
    _mm_storeu_ps(out + 12, origin);
    storeLastPoint(out + 15, _mm_add_ps(origin, _mm_mul_ps(_mm_loadu_ps(&transform.rows[2].x), scale)));
#else
    const Vec3f origin = fromKVP(KVP::translation(transform));
    for (int k = 0; k < 3; ++k) {
        room.points[2 * k] = origin;
        room.points[2 * k + 1] = origin + fromKVP(transform.rows[k]) * size;
    }
#endif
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
    const Room room = appendSegments(std::size_t(n) + 1);
    if (room.points == nullptr)
        return;
    fillColours(room.colours, 2 * std::size_t(n) + 2, colour);
    const float* unit = unitCircle(n).data();
    // What each local component takes, as if a, b and c were written in that order into a zero
    // point. The components are picked by these rather than stored by index into a point that
    // is then read whole, which stalls.
    enum Part { kZero, kCos, kSin };
    Part parts[3] = {kZero, kZero, kZero};
    parts[a] = kCos;
    parts[b] = kZero;
    parts[c] = kSin;
#if defined(__SSE2__)
    // Four lanes at once, each lane's operations those of transformPoint in its order, so the
    // bits are the same. A local component is its cosine, sine or zero lane picked by masks.
    const __m128 rows[4] = {_mm_loadu_ps(&transform.rows[0].x), _mm_loadu_ps(&transform.rows[1].x),
                            _mm_loadu_ps(&transform.rows[2].x), _mm_loadu_ps(&transform.rows[3].x)};
    auto mask = [&](int k, Part part) { return _mm_castsi128_ps(_mm_set1_epi32(-int(parts[k] == part))); };
    const __m128 takesCos[3] = {mask(0, kCos), mask(1, kCos), mask(2, kCos)};
    const __m128 takesSin[3] = {mask(0, kSin), mask(1, kSin), mask(2, kSin)};
    const __m128 r = _mm_set1_ps(radius);
    auto pointAt = [&](int i) {
        const __m128 cs =
            _mm_mul_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(unit + 2 * i)), r);
        const __m128 cosine = _mm_shuffle_ps(cs, cs, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 sine = _mm_shuffle_ps(cs, cs, _MM_SHUFFLE(1, 1, 1, 1));
        auto local = [&](int k) {
            return _mm_or_ps(_mm_and_ps(takesCos[k], cosine), _mm_and_ps(takesSin[k], sine));
        };
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(rows[0], local(0)), _mm_mul_ps(rows[1], local(1))),
                          _mm_add_ps(_mm_mul_ps(rows[2], local(2)), rows[3]));
    };
    // Each point is the end of one segment and the start of the next.
    auto* out = reinterpret_cast<float*>(room.points);
    const __m128 first = pointAt(0);
    _mm_storeu_ps(out, first);
    for (int i = 1; i <= n; ++i) {
        const __m128 p = pointAt(i);
        _mm_storeu_ps(out + 6 * i - 3, p);
        _mm_storeu_ps(out + 6 * i, p);
    }
    storeLastPoint(out + 6 * n + 3, first);
#else
    auto pointAt = [&](int i) {
        // Indexed by Part: a pick by table costs no branch per component.
        const float values[3] = {0.0f, unit[2 * i] * radius, unit[2 * i + 1] * radius};
        return fromKVP(KVP::transformPoint(transform, {values[parts[0]], values[parts[1]], values[parts[2]], 0.0f}));
    };
    const Vec3f first = pointAt(0);
    Vec3f previous = first;
    Vec3f* out = room.points;
    for (int i = 1; i <= n; ++i, out += 2) {
        const Vec3f p = pointAt(i);
        out[0] = previous;
        out[1] = p;
        previous = p;
    }
    out[0] = previous;
    out[1] = first;
#endif
}

void DebugLineList::addBox(const KVP::Matrix34& transform, const Vec3f& halfExtents, const Vec3f& colour)
{
    const Room room = appendSegments(12);
    if (room.points == nullptr)
        return;
    fillColours(room.colours, 24, colour);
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
    Vec3f* out = room.points;
    for (int k = 0; k < 4; ++k, out += 2) {
        out[0] = lower[k];
        out[1] = lower[(k + 1) % 4];
    }
    for (int k = 0; k < 4; ++k, out += 2) {
        out[0] = upper[k];
        out[1] = upper[(k + 1) % 4];
    }
    for (int k = 0; k < 4; ++k, out += 2) {
        out[0] = lower[k];
        out[1] = upper[k];
    }
}

void DebugLineList::addBone(const Vec3f& start, const Vec3f& end, const Vec3f& up, const Vec3f& colour, float width)
{
#if defined(__SSE2__)
    // The scalar steps below, lane by lane in the same order (a length sums x, y and z in turn),
    // so the bits are the same.
    const __m128 from = loadPoint(start), to = loadPoint(end), axis = loadPoint(up);
    auto yzx = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1)); };
    auto zxy = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2)); };
    auto cross = [&](__m128 a, __m128 b) { return _mm_sub_ps(_mm_mul_ps(yzx(a), zxy(b)), _mm_mul_ps(zxy(a), yzx(b))); };
    auto length = [](__m128 v) {
        const __m128 squares = _mm_mul_ps(v, v);
        const __m128 sum = _mm_add_ss(_mm_add_ss(squares, _mm_shuffle_ps(squares, squares, 1)),
                                      _mm_movehl_ps(squares, squares));
        return _mm_cvtss_f32(_mm_sqrt_ss(sum));
    };
    __m128 d = _mm_sub_ps(to, from);
    float L = length(d);
    if (L != 0.0f) {
        d = _mm_div_ps(d, _mm_set1_ps(L));
    } else {
        L = 0.0f;
        d = _mm_set_ss(1.0f);
    }
    const __m128 u = cross(axis, d);
    const float uLength = length(u);
    const __m128 s = uLength < 1.1754944e-38f ? _mm_set_ss(1.0f) : _mm_div_ps(u, _mm_set1_ps(uLength));
    const __m128 s2 = cross(d, s);
    const __m128 c = _mm_add_ps(from, _mm_mul_ps(d, _mm_set1_ps(L / 4.0f)));
    const __m128 w = _mm_set1_ps(width);
    const __m128 around[4] = {_mm_add_ps(c, _mm_mul_ps(s2, w)), _mm_sub_ps(c, _mm_mul_ps(s2, w)),
                              _mm_add_ps(c, _mm_mul_ps(s, w)), _mm_sub_ps(c, _mm_mul_ps(s, w))};
    const Room room = appendSegments(8);
    if (room.points == nullptr)
        return;
    fillColours(room.colours, 16, colour);
    // In order: each store's fourth lane is overwritten by the next point's.
    auto* out = reinterpret_cast<float*>(room.points);
    for (int k = 0; k < 4; ++k) {
        _mm_storeu_ps(out + 6 * k, from);
        _mm_storeu_ps(out + 6 * k + 3, around[k]);
    }
    for (int k = 0; k < 3; ++k) {
        _mm_storeu_ps(out + 6 * k + 24, to);
        _mm_storeu_ps(out + 6 * k + 27, around[k]);
    }
    _mm_storeu_ps(out + 42, to);
    storeLastPoint(out + 45, around[3]);
#else
    const Room room = appendSegments(8);
    if (room.points == nullptr)
        return;
    fillColours(room.colours, 16, colour);
    // Copied in: the points written below could otherwise alias them and force reloads.
    const Vec3f from = start, to = end;
    Vec3f d = to - from;
    float L = nvmath::length(d);
    if (L != 0.0f) {
        d = d / L;
    } else {
        L = 0.0f;
        d = {1.0f, 0.0f, 0.0f};
    }
    const Vec3f s = fromKVP(KVP::normaliseWithFallback(toKVP(nvmath::cross(up, d))));
    const Vec3f s2 = nvmath::cross(d, s);
    const Vec3f c = from + d * (L / 4.0f);
    const Vec3f around[4] = {c + s2 * width, c - s2 * width, c + s * width, c - s * width};
    Vec3f* out = room.points;
    for (int k = 0; k < 4; ++k) {
        out[2 * k] = from;
        out[2 * k + 1] = around[k];
        out[2 * k + 8] = to;
        out[2 * k + 9] = around[k];
    }
#endif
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
            m_room = 0;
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
