#include "app/capture/DebugLineList.h"

#include "app/capture/SceneNodeFlags.h"
#include "platform/scenix/Drawables.h"

#include <gtest/gtest.h>

#include <cmath>

using nvmath::Vec3f;

namespace {

void expectNear(const Vec3f& a, const Vec3f& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

KVP::Matrix34 at(float x, float y, float z)
{
    KVP::Matrix34 m;
    m.rows[3] = {x, y, z, 1};
    return m;
}

} // namespace

TEST(DebugLineList, StartsEmptyDetachedVisibleAndDynamic)
{
    DebugLineList list;
    EXPECT_FALSE(list.isAttached());
    EXPECT_EQ(list.getPoints().capacity(), 180u);
    EXPECT_EQ(list.getColours().capacity(), 180u);
    EXPECT_EQ(list.getGeoNode()->getTraversalMask(), 1u);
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
        void (*add)(DebugLineList&);
        unsigned segments;
    };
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
    expectNear(list.getPoints()[5], {1, 2, 3.5f});

    DebugLineList frame;
    frame.addCoordinateFrame(at(1, 2, 3), 2.0f);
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
    EXPECT_NEAR(up.getPoints()[1].y, 1.0f, 1e-6f);
    expectNear(up.getPoints()[8], {0, 4, 0});
}

TEST(DebugLineList, FlushAttachesDetachesAndClears)
{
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
        EXPECT_EQ(set->getNumberOfVertices(), 4u);
        EXPECT_TRUE(list.getPoints().empty());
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
    list.setOverlay(true);
    EXPECT_EQ(list.getGeoNode()->getNumberOfDrawables(), 1u);
    EXPECT_TRUE(list.isOverlay());

    setNodeOutlined(list.getGeoNode(), true);
    EXPECT_TRUE(list.isOutlined());
}

TEST(KVPMath, VectorAndMatrixOperations)
{
    EXPECT_EQ(KVP::normaliseWithFallback({0, 0, 0, 0}).x, 1.0f);
    EXPECT_EQ(KVP::normaliseWithFallback({1e-39f, 0, 0, 0}).x, 1.0f) << "below the smallest normal float";
    EXPECT_FLOAT_EQ(KVP::normaliseWithFallback({0, 3, 4, 0}).y, 0.6f);
    EXPECT_FLOAT_EQ(KVP::length({2, 3, 6, 9}), 7.0f) << "the fourth lane is no part of the length";

    // A quarter turn about z (x axis onto y) as rows, with a translation.
    KVP::Matrix34 turn;
    turn.rows[0] = {0, 1, 0, 0};
    turn.rows[1] = {-1, 0, 0, 0};
    turn.rows[3] = {5, 0, 0, 1};
    const KVP::Vector3 p = KVP::transformPoint(turn, {1, 2, 3, 0});
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);

    const KVP::Quaternion q = KVP::rotationToQuaternion(turn);
    EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6f);
    const KVP::Quaternion half = KVP::quaternionProduct(q, q);
    EXPECT_NEAR(half.z, 1.0f, 1e-6f) << "two quarter turns make a half turn";
    const KVP::Matrix34 twice = KVP::rotationProduct(turn, turn);
    EXPECT_FLOAT_EQ(twice.rows[0].x, -1.0f);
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
        EXPECT_NEAR(std::fabs(parts[c.axis]), 1.0f, 1e-6f) << c.axis;
        EXPECT_NEAR(r.w, 0.0f, 1e-6f);
    }
}
