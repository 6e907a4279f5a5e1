/*
 * Checks that a debug line list gathers segments as paired points and colours, hands them to a
 * scene node on flush, and can then be written again without disturbing what the scene shows.
 * Lists are filled through the add calls, read back directly or through the node's first drawable,
 * and compared with hand-worked numbers or with a plain reference builder. The builder repeats the
 * arithmetic one segment at a time, so that its results can be compared byte by byte. Object
 * counts taken around a scope show that scene objects are released, and a separate test covers
 * vector, matrix and quaternion helpers.
 */
#include "app/capture/DebugLineList.h"

#include "app/capture/SceneNodeFlags.h"
#include "kvtl/allocator.h"
#include "platform/scenix/Drawables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using nvmath::Vec3f;

namespace {

void expectNear(const Vec3f& a, const Vec3f& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Sets only the translation row. The axis rows keep their default values, and the tests that use
// this need those to be the unit axes: a frame of size 2 at (1, 2, 3) must have its y tip at (1,
// 4, 3).
KVP::Matrix34 at(float x, float y, float z)
{
    KVP::Matrix34 m;
    m.rows[3] = {x, y, z, 1};
    return m;
}

// The shapes worked out one segment at a time, plainly, with the same float operations in the
// same order: the list's faster appends must give exactly these bits.
struct PlainShapes
{
    // Two entries for each segment in both arrays, so entry 2k starts segment k, entry 2k + 1 ends
    // it, and the same indices hold its colour, written twice.
    std::vector<Vec3f> points, colours;

    void segment(const Vec3f& from, const Vec3f& to, const Vec3f& colour)
    {
        points.insert(points.end(), {from, to});
        colours.insert(colours.end(), {colour, colour});
    }
    static Vec3f row(const KVP::Matrix34& m, int i) { return {m.rows[i].x, m.rows[i].y, m.rows[i].z}; }

    // Three segments crossing at p, in the order x, y, z, each 2 * size long. A negative size only
    // swaps the two ends of each segment.
    void point(const Vec3f& p, float size, const Vec3f& colour)
    {
        for (int axis = 0; axis < 3; ++axis) {
            // Must start at zero, because just one component is written per axis.
            Vec3f offset;
            offset[axis] = size;
            segment(p - offset, p + offset, colour);
        }
    }
    void frame(const KVP::Matrix34& m, float size)
    {
        // Row 3 is the origin and rows 0 to 2 are the axes, drawn red, green and blue. Each axis
        // is scaled before the origin is added; another order could round differently and break
        // the bitwise comparison.
        const Vec3f o = row(m, 3);
        segment(o, o + row(m, 0) * size, {1, 0, 0});
        segment(o, o + row(m, 1) * size, {0, 1, 0});
        segment(o, o + row(m, 2) * size, {0, 0, 1});
    }
    // a, b and c say which local component receives the cosine, zero and the sine. The result has
    // n chords plus one closing segment, so n + 1 segments in all.
    void circle(const KVP::Matrix34& m, float radius, const Vec3f& colour, int a, int b, int c)
    {
        // The step count grows with the radius and stops at 1024: radius 0.5 gives 8 + 16 = 24,
        // radius 80 gives 1296 and is cut to 1024, and radius -0.5 gives -8 + 16 = 8. The radius
        // must be small enough for the product to fit an int, since the limit is applied after the
        // conversion.
        const int n = std::min(int(radius * 16.0f) + 16, 1024);
        auto at = [&](int i) {
            // The angle is worked out in double, and the constant is two pi rounded to float. The
            // last step therefore does not land exactly on the first point, which is why the
            // closing segment has a tiny length instead of none.
            const double t = double(i) * (6.2831854820251465 / double(n));
            float local[3] = {0, 0, 0};
            // The order of these three writes matters when roles share a component, because the
            // later write replaces the earlier one. With a = 1, b = 1, c = 0 the cosine is
            // overwritten by zero and the circle collapses to a line along local x.
            local[a] = float(std::cos(t)) * radius;
            local[b] = 0.0f;
            local[c] = float(std::sin(t)) * radius;
            // The fourth lane is 0, yet the translation is still added: transformPoint does not
            // use that lane as a weight.
            const KVP::Vector3 q = KVP::transformPoint(m, {local[0], local[1], local[2], 0});
            return Vec3f(q.x, q.y, q.z);
        };
        for (int i = 1; i <= n; ++i)
            segment(at(i - 1), at(i), colour);
        segment(at(n), at(0), colour);
    }
    void box(const KVP::Matrix34& m, const Vec3f& h, const Vec3f& colour)
    {
        const Vec3f t = row(m, 3), x = row(m, 0) * h.x, y = row(m, 1) * h.y, z = row(m, 2) * h.z;
        // Corners run around the rectangle, so k and (k + 1) % 4 are neighbours and k = 3 closes
        // the loop back to 0. The order of the additions is part of the expected result, as float
        // sums depend on it.
        const Vec3f lo[4] = {t - x - y + -z, t + x - y + -z, t + x + y + -z, t - x + y + -z};
        const Vec3f hi[4] = {t - x - y + z, t + x - y + z, t + x + y + z, t - x + y + z};
        for (int k = 0; k < 4; ++k)
            segment(lo[k], lo[(k + 1) % 4], colour);
        for (int k = 0; k < 4; ++k)
            segment(hi[k], hi[(k + 1) % 4], colour);
        for (int k = 0; k < 4; ++k)
            segment(lo[k], hi[k], colour);
    }
    // Eight segments: four from the start to a ring of points a quarter of the way along, then
    // four from the end to the same ring points in the same order.
    void bone(const Vec3f& start, const Vec3f& end, const Vec3f& up, const Vec3f& colour, float width)
    {
        // A bone of no length points along x.
        const Vec3f along = end - start;
        const float length = nvmath::length(along);
        const bool none = length == 0.0f;
        const Vec3f d = none ? Vec3f(1, 0, 0) : along / length;
        const float L = none ? 0.0f : length;
        // With up parallel to the bone this cross product is zero and the fallback (1, 0, 0) takes
        // its place. For a bone along y that still gives a usable ring: s is (1, 0, 0) and s2 is
        // (0, 0, -1).
        const Vec3f u = nvmath::cross(up, d);
        const KVP::Vector3 n = KVP::normaliseWithFallback({u.x, u.y, u.z, 0});
        const Vec3f s(n.x, n.y, n.z), s2 = nvmath::cross(d, s), c = start + d * (L / 4.0f);
        for (const Vec3f& p : {c + s2 * width, c - s2 * width, c + s * width, c - s * width})
            segment(start, p, colour);
        for (const Vec3f& p : {c + s2 * width, c - s2 * width, c + s * width, c - s * width})
            segment(end, p, colour);
    }
};

// Compares bytes because == would treat -0 and 0 as equal and NaN as different from itself, and
// the inputs include both. The check for n == 0 keeps memcmp away from the data pointers of empty
// arrays, which may be null.
bool sameBits(const Vec3f* a, const Vec3f* b, std::size_t n)
{
    return n == 0 || std::memcmp(a, b, n * sizeof(Vec3f)) == 0;
}

} // namespace

TEST(DebugLineList, StartsEmptyDetachedVisibleAndDynamic)
{
    DebugLineList list;
    EXPECT_FALSE(list.isAttached());
    // Room for 90 segments, at two entries each, before the arrays have to grow.
    EXPECT_EQ(list.getPoints().capacity(), 180u);
    EXPECT_EQ(list.getColours().capacity(), 180u);
    EXPECT_EQ(list.getGeoNode()->getTraversalMask(), 1u);
    // Masked, so that other hints on the node do not affect the result.
    EXPECT_EQ(list.getGeoNode()->getHints() & nvsg::HINT_DYNAMIC, nvsg::HINT_DYNAMIC);
    EXPECT_EQ(list.getGeoNode()->getNumberOfDrawables(), 0u);
    ASSERT_EQ(list.getTransform()->getNumberOfChildren(), 1u);
    EXPECT_EQ(list.getTransform()->getChild(0).get(), list.getGeoNode().get());
    EXPECT_EQ(list.getTransform()->getMatrix(), nvmath::Mat44f());
    EXPECT_FALSE(list.isOverlay());
    EXPECT_FALSE(list.isOutlined());
}

TEST(DebugLineList, ShapeHelpersAppendTheirSegments)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each case gets a
        // fresh list, so the counts do not add up across cases.
        void (*add)(DebugLineList&);
        unsigned segments;
    };
    // The circle counts are the chords plus the closing segment: 16 + 1 for radius 0, 24 + 1 for
    // radius 0.5 and 1024 + 1 at the limit. A NaN radius must add nothing at all.
    const Case cases[] = {
        {"line", [](DebugLineList& l) { l.addLine({0, 0, 0}, {1, 1, 1}, {1, 0, 0}); }, 1},
        {"point", [](DebugLineList& l) { l.addPoint({1, 2, 3}, 0.5f, {1, 1, 0}); }, 3},
        {"frame", [](DebugLineList& l) { l.addCoordinateFrame(at(1, 2, 3), 0.07f); }, 3},
        {"circle r 0", [](DebugLineList& l) { l.addCircle(at(0, 0, 0), 0.0f, {1, 1, 1}, 0, 1, 2); }, 17},
        {"circle r 0.5", [](DebugLineList& l) { l.addCircle(at(0, 0, 0), 0.5f, {1, 1, 1}, 0, 1, 2); }, 25},
        {"circle r huge", [](DebugLineList& l) { l.addCircle(at(0, 0, 0), 1e30f, {1, 1, 1}, 0, 1, 2); }, 1025},
        {"circle r nan", [](DebugLineList& l) { l.addCircle(at(0, 0, 0), NAN, {1, 1, 1}, 0, 1, 2); }, 0},
        {"box", [](DebugLineList& l) { l.addBox(at(0, 0, 0), {1, 2, 3}, {1, 1, 1}); }, 12},
        {"bone", [](DebugLineList& l) { l.addBone({0, 0, 0}, {0, 4, 0}, {0, 0, 1}, {1, 1, 1}, 0.1f); }, 8},
    };
    for (const Case& c : cases) {
        DebugLineList list;
        c.add(list);
        EXPECT_EQ(list.getPoints().size(), 2 * c.segments) << c.name;
        EXPECT_EQ(list.getColours().size(), list.getPoints().size()) << c.name;
    }
}

TEST(DebugLineList, ShapeGeometry)
{
    DebugLineList list;
    list.addPoint({1, 2, 3}, 0.5f, {1, 1, 0});
    expectNear(list.getPoints()[0], {0.5f, 2, 3});
    expectNear(list.getPoints()[1], {1.5f, 2, 3});
    // Index 5 is the far end of the third segment, the one along z: 3 + 0.5.
    expectNear(list.getPoints()[5], {1, 2, 3.5f});

    DebugLineList frame;
    frame.addCoordinateFrame(at(1, 2, 3), 2.0f);
    // Index 3 is the tip of the second axis, so y is 2 + 1 * 2 = 4. Colours 2 and 4 belong to the
    // starts of the second and third segments.
    expectNear(frame.getPoints()[3], {1, 4, 3});
    EXPECT_EQ(frame.getColours()[2], Vec3f(0, 1, 0));
    EXPECT_EQ(frame.getColours()[4], Vec3f(0, 0, 1));

    // A circle in components x (cos) and z (sin) around (0, 1, 0): every point on the ring,
    // the closing segment of nearly zero length.
    DebugLineList circle;
    circle.addCircle(at(0, 1, 0), 0.5f, {1, 1, 1}, 0, 1, 2);
    for (const Vec3f& p : circle.getPoints()) {
        EXPECT_NEAR(p.y, 1.0f, 1e-6f);
        EXPECT_NEAR(std::hypot(p.x, p.z), 0.5f, 1e-5f);
    }
    const auto& cp = circle.getPoints();
    EXPECT_LT(nvmath::length(cp[cp.size() - 1] - cp[cp.size() - 2]), 1e-5f);
    expectNear(cp[0], {0.5f, 1, 0});

    // Box corners at translation +- the scaled axes; the first four edges lie at -hz.
    DebugLineList box;
    box.addBox(at(10, 0, 0), {1, 2, 3}, {1, 1, 1});
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(box.getPoints()[k].z, -3.0f);
    for (const Vec3f& p : box.getPoints()) {
        EXPECT_FLOAT_EQ(std::fabs(p.x - 10), 1.0f);
        EXPECT_FLOAT_EQ(std::fabs(p.y), 2.0f);
    }

    // A bone of zero length: eight segments from the start to four points at distance
    // width around it, in the plane perpendicular to (1, 0, 0).
    DebugLineList bone;
    bone.addBone({1, 1, 1}, {1, 1, 1}, {0, 1, 0}, {1, 1, 1}, 0.2f);
    ASSERT_EQ(bone.getPoints().size(), 16u);
    for (unsigned k = 0; k < 16; k += 2) {
        expectNear(bone.getPoints()[k], {1, 1, 1});
        const Vec3f d = bone.getPoints()[k + 1] - Vec3f(1, 1, 1);
        EXPECT_NEAR(nvmath::length(d), 0.2f, 1e-6f);
        EXPECT_NEAR(d.x, 0.0f, 1e-6f);
    }
    // A bone along y: its ring sits a quarter of the way up.
    DebugLineList up;
    up.addBone({0, 0, 0}, {0, 4, 0}, {0, 0, 1}, {1, 1, 1}, 0.1f);
    // The bone is 4 long, so the ring lies at y = 4 / 4 = 1. Index 8 is the start of the fifth
    // segment, the first one drawn from the bone's end.
    EXPECT_NEAR(up.getPoints()[1].y, 1.0f, 1e-6f);
    expectNear(up.getPoints()[8], {0, 4, 0});
}

TEST(DebugLineList, FlushAttachesDetachesAndClears)
{
    // Read before the list exists and compared after the inner scope has closed, so that the list
    // and the local handles to its scene objects are gone by then.
    const long before = nvutil::RCObject::liveObjectCount();
    {
        DebugLineList list;
        const auto& geo = list.getGeoNode();
        list.addLine({0, 0, 0}, {1, 0, 0}, {1, 0, 0});
        list.flush(false);
        EXPECT_TRUE(list.isAttached());
        ASSERT_EQ(geo->getNumberOfDrawables(), 1u);
        const auto drawable = geo->getDrawable(0);
        const auto& primitive = static_cast<const nvsg::Primitive&>(*drawable);
        EXPECT_EQ(primitive.getPrimitiveType(), unsigned(nvsg::PRIMITIVE_LINES));
        // This reference stays in use below: the second flush must refill this same vertex set,
        // and the empty flush must switch off its attributes after the primitive has left the
        // node.
        const auto& set = primitive.getVertexAttributeSet();
        EXPECT_EQ(set->getHints() & nvsg::HINT_DYNAMIC, nvsg::HINT_DYNAMIC);
        EXPECT_EQ(set->getNumberOfVertices(), 2u);
        EXPECT_TRUE(set->isEnabled(nvsg::NVSG_POSITION));
        EXPECT_TRUE(set->isEnabled(nvsg::NVSG_COLOR));
        EXPECT_EQ(list.getPoints().size(), 2u) << "kept without clear";

        // A second non-empty flush replaces the data but does not attach twice.
        list.addLine({0, 0, 0}, {0, 1, 0}, {0, 1, 0});
        list.flush(true);
        EXPECT_EQ(geo->getNumberOfDrawables(), 1u);
        // The first line was kept and the second added to it, so the flush sends two segments with
        // four vertices.
        EXPECT_EQ(set->getNumberOfVertices(), 4u);
        EXPECT_TRUE(list.getPoints().empty());
        // Clearing drops the entries but keeps the storage, so the next segments need no new
        // allocation up to 180 entries.
        EXPECT_EQ(list.getPoints().capacity(), 180u);

        // Empty: detaches once, then does nothing.
        list.flush(true);
        EXPECT_FALSE(list.isAttached());
        EXPECT_EQ(geo->getNumberOfDrawables(), 0u);
        EXPECT_FALSE(set->isEnabled(nvsg::NVSG_POSITION));
        EXPECT_FALSE(set->isEnabled(nvsg::NVSG_COLOR));
        list.flush(true);
        EXPECT_FALSE(list.isAttached());
        EXPECT_EQ(geo->getNumberOfDrawables(), 0u);
    }
    EXPECT_EQ(nvutil::RCObject::liveObjectCount(), before);
}

TEST(DebugLineList, TheSceneKeepsWhatWasFlushedWhileTheNextSegmentsAreWritten)
{
    // What the scene's vertex set shows, read back through the geometry node.
    auto shown = [](const DebugLineList& list) {
        std::vector<Vec3f> values;
        const auto drawable = list.getGeoNode()->getDrawable(0);
        const auto& set = *static_cast<const nvsg::Primitive&>(*drawable).getVertexAttributeSet();
        for (unsigned attribute : {nvsg::NVSG_POSITION, nvsg::NVSG_COLOR}) {
            const auto& a = set.getAttribute(attribute);
            EXPECT_EQ(a.count, set.getNumberOfVertices());
            const auto* v = reinterpret_cast<const Vec3f*>(a.values());
            values.insert(values.end(), v, v + a.count);
        }
        return values;
    };
    auto listed = [](const DebugLineList& list) {
        std::vector<Vec3f> values(list.getPoints().begin(), list.getPoints().end());
        values.insert(values.end(), list.getColours().begin(), list.getColours().end());
        return values;
    };
    // The tag goes into x and into the red channel, so data left over from another frame shows up
    // as a difference. The index i restarts at 0 with each call.
    auto lines = [](DebugLineList& list, int count, float tag) {
        for (int i = 0; i < count; ++i)
            list.addLine({tag, float(i), 0}, {tag, float(i), 1}, {tag, 0, 1});
    };

    const long before = nvutil::RCObject::liveObjectCount();
    nvsg::VertexAttributeSetSharedPtr kept;
    {
        DebugLineList list;
        // Frames of different sizes, kept (as the console does) or cleared after the flush;
        // each frame's segments are written while the scene still shows the one before.
        std::vector<Vec3f> previous;
        for (int frame = 0; frame < 6; ++frame) {
            list.clear();
            // Frames 1 and 4 write 200 segments, or 400 entries, which is past the reserve of 180;
            // the others write 1, 3, 4 and 6. The arrays therefore have to grow and shrink in use
            // between flushes.
            lines(list, frame % 3 == 1 ? 200 : frame + 1, float(frame));
            // Empty only on frame 0, when nothing has been flushed and the node has no drawable to
            // read.
            if (!previous.empty()) {
                EXPECT_EQ(shown(list), previous) << frame;
            }
            // Taken before the flush, because on even frames the flush empties the list.
            const std::vector<Vec3f> now = listed(list);
            list.flush(frame % 2 == 0);
            EXPECT_EQ(shown(list), now) << frame;
            EXPECT_EQ(list.getPoints().empty(), frame % 2 == 0) << frame;
            previous = now;
        }
        // Added to after a flush that kept them: the scene keeps the flushed segments until the
        // next flush, the list has them and the new one.
        list.clear();
        lines(list, 3, 7);
        list.flush(false);
        const std::vector<Vec3f> three = shown(list);
        lines(list, 1, 8);
        EXPECT_EQ(shown(list), three);
        ASSERT_EQ(list.getPoints().size(), 8u);
        EXPECT_EQ(list.getPoints()[0], Vec3f(7, 0, 0));
        // Three segments fill entries 0 to 5, so the segment tagged 8 starts at entry 6.
        EXPECT_EQ(list.getPoints()[6], Vec3f(8, 0, 0));
        const std::vector<Vec3f> four = listed(list);
        list.flush(false);
        EXPECT_EQ(shown(list), four);

        // The scene's vertex set may outlive the list: what it shows stays readable.
        const auto drawable = list.getGeoNode()->getDrawable(0);
        kept = static_cast<const nvsg::Primitive&>(*drawable).getVertexAttributeSet();
    }
    ASSERT_EQ(kept->getNumberOfVertices(), 8u);
    EXPECT_EQ(kept->getVertices()[7], Vec3f(8, 0, 1));
    // The last handle has to go before the count is read, or the set would still be counted as
    // alive.
    kept = nullptr;
    EXPECT_EQ(nvutil::RCObject::liveObjectCount(), before);
}

TEST(DebugLineList, ARefusedGrowthAddsNoPartOfAShape)
{
    // The list takes its arrays' allocator when it is made; this one can be told to refuse.
    struct Refusing : kvtl::allocator
    {
        kvtl::allocator* inner = kvtl::KVTLGetDefaultAllocator();
        bool refuse = false;
        void* alloc(std::uint64_t size) override { return refuse ? nullptr : inner->alloc(size); }
        void* calloc(std::uint64_t size) override { return refuse ? nullptr : inner->calloc(size); }
        // Still works while allocation is refused, so blocks handed out earlier can be returned at
        // any time.
        void free(void* block) override { inner->free(block); }
    } source;
    // Installed only while the list is constructed, then put back so that other code is not
    // refused memory. The source is declared before the list and so is destroyed after it, which
    // lets the list free its arrays through it.
    kvtl::KVTLSetDefaultAllocator(&source);
    DebugLineList list;
    kvtl::KVTLSetDefaultAllocator(source.inner);

    // Fills the list until not even one more segment fits, so the next shape has to grow the
    // arrays.
    while (list.getPoints().size() + 2 <= list.getPoints().capacity())
        list.addLine({0, 0, 0}, {1, 0, 0}, {1, 0, 0});
    const std::size_t full = list.getPoints().size();
    source.refuse = true;
    // The circle needs 33 segments and the bone 8. Both arrays must keep their old size, as a
    // partly added shape or a grown point array without its colours would break the pairing.
    list.addCircle(at(0, 0, 0), 1.0f, {1, 1, 1}, 0, 1, 2);
    list.addBone({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, 0.1f);
    EXPECT_EQ(list.getPoints().size(), full);
    EXPECT_EQ(list.getColours().size(), full);
    source.refuse = false;
    list.addBox(at(0, 0, 0), {1, 1, 1}, {1, 1, 1});
    // A refusal leaves the list usable: once memory is available again, the box adds its 12
    // segments, or 24 entries.
    EXPECT_EQ(list.getPoints().size(), full + 24);
    EXPECT_EQ(list.getColours().size(), full + 24);
}

TEST(DebugLineList, OverlayKeepsTheAttachment)
{
    DebugLineList list;
    list.setOverlay(true);
    EXPECT_TRUE(list.isOverlay());
    EXPECT_FALSE(list.isAttached());
    EXPECT_EQ(list.getGeoNode()->getNumberOfDrawables(), 0u);

    list.addLine({0, 0, 0}, {1, 0, 0}, {1, 0, 0});
    list.flush(true);
    list.setOverlay(false);
    EXPECT_FALSE(list.isOverlay());
    EXPECT_TRUE(list.isAttached());
    EXPECT_EQ(list.getGeoNode()->getNumberOfDrawables(), 1u);
    // Switching the overlay with segments attached must neither add a second drawable nor remove
    // the first.
    list.setOverlay(true);
    EXPECT_EQ(list.getGeoNode()->getNumberOfDrawables(), 1u);
    EXPECT_TRUE(list.isOverlay());

    // Set on the node, not through the list, which shows that isOutlined reads the node's state.
    setNodeOutlined(list.getGeoNode(), true);
    EXPECT_TRUE(list.isOutlined());
}

TEST(KVPMath, VectorAndMatrixOperations)
{
    EXPECT_EQ(KVP::normaliseWithFallback({0, 0, 0, 0}).x, 1.0f);
    EXPECT_EQ(KVP::normaliseWithFallback({1e-39f, 0, 0, 0}).x, 1.0f) << "below the smallest normal float";
    EXPECT_FLOAT_EQ(KVP::normaliseWithFallback({0, 3, 4, 0}).y, 0.6f);
    // The square root of 4 + 9 + 36 is 7; counting the 9 in the fourth lane would give about 11.4.
    EXPECT_FLOAT_EQ(KVP::length({2, 3, 6, 9}), 7.0f) << "the fourth lane is no part of the length";

    // A quarter turn about z (x axis onto y) as rows, with a translation.
    KVP::Matrix34 turn;
    turn.rows[0] = {0, 1, 0, 0};
    turn.rows[1] = {-1, 0, 0, 0};
    turn.rows[3] = {5, 0, 0, 1};
    // Points are row vectors: 1 * (0, 1, 0) + 2 * (-1, 0, 0) + 3 * (0, 0, 1) + (5, 0, 0) = (3, 1,
    // 3).
    const KVP::Vector3 p = KVP::transformPoint(turn, {1, 2, 3, 0});
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);

    const KVP::Quaternion q = KVP::rotationToQuaternion(turn);
    // A turn by 90 degrees about z has z = sin 45 and w = cos 45, both the square root of one
    // half.
    EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6f);
    const KVP::Quaternion half = KVP::quaternionProduct(q, q);
    EXPECT_NEAR(half.z, 1.0f, 1e-6f) << "two quarter turns make a half turn";
    const KVP::Matrix34 twice = KVP::rotationProduct(turn, turn);
    EXPECT_FLOAT_EQ(twice.rows[0].x, -1.0f);
    // The product carries rotation only, so the translation of 5 does not reach the result.
    EXPECT_FLOAT_EQ(twice.rows[3].x, 0.0f);

    // The other branches of the conversion: half turns about x, y and z.
    struct Case
    {
        KVP::Matrix34 m;
        int axis;
    };
    KVP::Matrix34 hx, hy, hz;
    hx.rows[1] = {0, -1, 0, 0};
    hx.rows[2] = {0, 0, -1, 0};
    hy.rows[0] = {-1, 0, 0, 0};
    hy.rows[2] = {0, 0, -1, 0};
    hz.rows[0] = {-1, 0, 0, 0};
    hz.rows[1] = {0, -1, 0, 0};
    for (const Case& c : {Case{hx, 0}, Case{hy, 1}, Case{hz, 2}}) {
        const KVP::Quaternion r = KVP::rotationToQuaternion(c.m);
        const float parts[3] = {r.x, r.y, r.z};
        // The sign is ignored because a quaternion and its negative describe the same rotation. In
        // a half turn w is 0, so the conversion cannot get the axis by dividing by w.
        EXPECT_NEAR(std::fabs(parts[c.axis]), 1.0f, 1e-6f) << c.axis;
        EXPECT_NEAR(r.w, 0.0f, 1e-6f);
    }
}

TEST(DebugLineList, ShapesMatchThePlainSegmentBySegmentResultBitForBit)
{
    // A turned, scaled and moved frame, one with a negative zero and an infinite axis, and a
    // matrix from a recording; shapes are added one after another to one list, as scripts do.
    KVP::Matrix34 turned;
    turned.rows[0] = {0.36f, 0.48f, -0.8f, 0};
    turned.rows[1] = {-0.8f, 0.6f, 0, 0};
    turned.rows[2] = {0.48f, 0.64f, 0.6f, 0};
    turned.rows[3] = {1.25f, -3.5f, 7.125f, 1};
    KVP::Matrix34 odd = at(-0.0f, 2, -1e-30f);
    // With an infinite axis, a zero local y gives 0 * infinity, which is NaN. The circles on this
    // matrix thus check that both sides produce the same NaN bits.
    odd.rows[1] = {0, std::numeric_limits<float>::infinity(), 0, 0};
    KVP::Matrix34 scaled = turned;
    for (KVP::Vector3& r : scaled.rows)
        r = {r.x * 2.5f, r.y * 2.5f, r.z * 2.5f, r.w};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vec3f colour(0.6f, 0.1f, 1), other(1, 0.3f, 0.1f);

    // Each step adds one shape to both.
    using Add = std::function<void(DebugLineList&, PlainShapes&)>;
    std::vector<Add> all = {
        [&](DebugLineList& l, PlainShapes& p) {
            l.addLine({-0.0f, 1, 2}, {3, nan, 5}, colour);
            p.segment({-0.0f, 1, 2}, {3, nan, 5}, colour);
        },
        [&](DebugLineList& l, PlainShapes& p) {
            l.addPoint({-0.0f, 0.1f, -7}, 0.03f, other);
            p.point({-0.0f, 0.1f, -7}, 0.03f, other);
        },
        [&](DebugLineList& l, PlainShapes& p) {
            l.addPoint({1, 2, 3}, -0.5f, colour);
            p.point({1, 2, 3}, -0.5f, colour);
        },
        [&](DebugLineList& l, PlainShapes& p) {
            l.addCoordinateFrame(turned, 0.1f);
            p.frame(turned, 0.1f);
        },
        [&](DebugLineList& l, PlainShapes& p) {
            l.addCoordinateFrame(odd, -2);
            p.frame(odd, -2);
        },
    };
    // The sphere's three planes, and repeated axes, where the last named role wins.
    static const int kAxes[][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 1, 0}, {2, 0, 2}, {0, 0, 0}};
    for (const KVP::Matrix34* m : {&turned, &odd, &scaled}) {
        for (float r : {0.0f, 0.15f, 0.4f, 1.0f, 3.7f, -0.5f, 80.0f})
            for (const int* axes : kAxes)
                all.push_back([=, &colour](DebugLineList& l, PlainShapes& p) {
                    l.addCircle(*m, r, colour, axes[0], axes[1], axes[2]);
                    p.circle(*m, r, colour, axes[0], axes[1], axes[2]);
                });
        all.push_back([=, &other](DebugLineList& l, PlainShapes& p) {
            l.addBox(*m, {0.1f, -0.05f, 0.15f}, other);
            p.box(*m, {0.1f, -0.05f, 0.15f}, other);
        });
    }
    static const Vec3f kBones[][3] = {
        {{0, 0, 0}, {0, 4, 0}, {0, 0, 1}},                               // along y
        {{1, 1, 1}, {1, 1, 1}, {0, 1, 0}},                               // no length
        {{0.3f, 1.1f, -2}, {0.9f, 1.7f, -1.6f}, {0.36f, 0.48f, -0.8f}}, // askew
        {{0, 0, 0}, {0, 2, 0}, {0, 5, 0}},                               // up along the bone
        {{-0.0f, 0, 0}, {0, 0, -0.0f}, {0, 0, 1}},                       // signed zeros
        {{0, 0, 0}, {1, 0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0, 0}},
    };
    for (const auto& b : kBones)
        all.push_back([&b, &colour](DebugLineList& l, PlainShapes& p) {
            l.addBone(b[0], b[1], b[2], colour, 0.05f);
            p.bone(b[0], b[1], b[2], colour, 0.05f);
        });

    DebugLineList list;
    PlainShapes plain;
    for (std::size_t k = 0; k < all.size(); ++k) {
        all[k](list, plain);
        // Sizes are checked first, since the byte comparison reads as many entries as the plain
        // arrays hold. A failure stops the test: the shapes pile up in one list, so every later
        // step would fail too.
        ASSERT_EQ(list.getPoints().size(), plain.points.size()) << "step " << k;
        ASSERT_EQ(list.getColours().size(), plain.colours.size()) << "step " << k;
        ASSERT_TRUE(sameBits(list.getPoints().data(), plain.points.data(), plain.points.size())) << "step " << k;
        ASSERT_TRUE(sameBits(list.getColours().data(), plain.colours.data(), plain.colours.size())) << "step " << k;
    }
    EXPECT_GT(list.getPoints().size(), 2000u) << "past the reserve, so the arrays grew on the way";
}
