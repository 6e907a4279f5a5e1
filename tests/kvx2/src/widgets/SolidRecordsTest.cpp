// The records of the grid, axis, solid and textured types: size, container kind and the
// bytes each draw writes, in one table; and the depth keys of translucent records.

#include "kvx2/src/widgets/Axis.h"
#include "kvx2/src/widgets/Grid.h"
#include "kvx2/src/widgets/SixDofJoint.h"
#include "kvx2/src/widgets/SolidArrow.h"
#include "kvx2/src/widgets/SolidBox.h"
#include "kvx2/src/widgets/SolidCappedCone.h"
#include "kvx2/src/widgets/SolidCappedCylinder.h"
#include "kvx2/src/widgets/SolidCapsule.h"
#include "kvx2/src/widgets/SolidCircle.h"
#include "kvx2/src/widgets/SolidCone.h"
#include "kvx2/src/widgets/SolidCylinder.h"
#include "kvx2/src/widgets/SolidDisc.h"
#include "kvx2/src/widgets/SolidHemiSphere.h"
#include "kvx2/src/widgets/SolidQuad.h"
#include "kvx2/src/widgets/SolidRectangle.h"
#include "kvx2/src/widgets/SolidSlopedCylinder.h"
#include "kvx2/src/widgets/SolidSphere.h"
#include "kvx2/src/widgets/SolidTexturedBox.h"
#include "kvx2/src/widgets/SolidTexturedCapsule.h"
#include "kvx2/src/widgets/SolidTexturedHemiSphere.h"
#include "kvx2/src/widgets/SolidTexturedSphere.h"
#include "kvx2/src/widgets/SolidTriangle.h"
#include "kvx2/src/widgets/SolidWedge.h"
#include "tests/kvx2/src/widgets/SolidFixture.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <functional>
#include <vector>

namespace kvxtest::solid {
namespace {

using namespace kvx::widgets;
using kvx::Colour;
using kvx::Matrix;
using kvx::Ray;
using kvx::Vector3;

/// Bytes a record should hold, built float by float.
struct Bytes
{
    // Holds no padding of its own: a gap that a record leaves between two fields has to be
    // appended as explicit zeros, or everything after it is compared at the wrong offset.
    std::vector<std::uint8_t> data;
    // Returns the object itself, as raw() does, so that a record can be written as one chain in
    // field order.
    Bytes& f(std::initializer_list<float> values)
    {
        // Appends the float's own bit pattern, so the comparison is exact and tells 0 from -0.
        for (float v : values)
            raw(&v, 4);
        return *this;
    }
    Bytes& raw(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
};

// A mirrored frame: packed records store X negated, unfixed and whole-row ones as given.
Matrix mirroredFrame()
{
    // Starts from a plain frame at (7, 8, 9) and flips one axis, so a record shows from its first
    // float whether the draw corrected the mirroring.
    Matrix m = placed(7, 8, 9, 1);
    m.m[0] = -1;
    m.m[3] = 0.25f; // a fourth float the whole-row records copy
    return m;
}

// Alpha 1 sends the records to the opaque buffer; the three other components differ from each
// other so that a swapped channel is noticed.
const Colour kColour(0.1f, 0.2f, 0.3f, 1.0f);
// The negative zeros are needed: negating 0.0f sets its sign bit, and memcmp would report a plain
// zero as different.
const float kPacked[12] = {1, -0.0f, -0.0f, 0, 1, 0, 0, 0, 1, 7, 8, 9}; // X negated, zeros too
const float kUnfixed[12] = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9};

// The 48 bytes shared by the packed records, returned by value so that each case can append its
// own fields. The box adds a colour of 16 bytes and reaches its full 64.
Bytes packed()
{
    Bytes b;
    return b.raw(kPacked, sizeof kPacked);
}

// Every case is checked for record size and container kind; those with a draw are also checked
// byte by byte.
struct RecordCase
{
    unsigned id;
    // Zero for the composites, which store no records of their own.
    std::size_t size;
    bool transparent;
    std::function<void(kvx::widgets::WidgetFactory&)> draw; // null for composites
    // May be shorter than size, in which case the rest of the record is not compared: the axis
    // lists 52 of its 64 bytes.
    Bytes expected;
};

class SolidRecords : public GLTargetTest
{
};

// The cast relies on the factory returning, for T's id, the widget of that very type. Setting the
// colour each time undoes what an earlier case left on it.
template <typename T>
T* get(WidgetFactory& factory)
{
    auto* w = static_cast<T*>(factory.getWidget(T::kTypeId));
    w->setColour(kColour);
    return w;
}

TEST_F(SolidRecords, SizesContainersAndBytes)
{
    // An invented address that must not be dereferenced. This works because the test compares the
    // stored pointer's bytes and does not render the pass.
    const auto* texture = reinterpret_cast<const kvx::gl::Texture2d*>(std::uintptr_t(0x1234567890));
    const Matrix m = mirroredFrame();
    // The coordinates are all different, so a swapped corner or field shows up in the bytes.
    const Vector3 p[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    const Vector3 n[4] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
    // Whole rows of four floats, as the circle, disc and rectangle store them. The 0.25 in X and
    // the 1 in T prove that the fourth float is copied and not cleared.
    const float xRow[4] = {-1, 0, 0, 0.25f}, yRow[4] = {0, 1, 0, 0}, zRow[4] = {0, 0, 1, 0}, tRow[4] = {7, 8, 9, 1};
    // The axis record stores its flag as a 32-bit integer, so true has to appear as four bytes and
    // not as one.
    const std::uint32_t one = 1;
    std::vector<float> wholeMatrix(m.m, m.m + 16);

    // The expected bytes follow the record's layout, not the order of the arguments: the cone is
    // drawn with 2, 3 and stores 3, 2 and then two zeros. The circle and disc keep the X and Z
    // rows, the rectangle X and Y.
    const std::vector<RecordCase> cases = {
        {Grid::kTypeId, 80, false, [&](WidgetFactory& f) { get<Grid>(f)->draw(m, kSolidPass); },
         packed().f({0.5f, 0.5f, 0.5f, 1, 0.8f, 0.8f, 0.8f, 1})},
        {Axis::kTypeId, 64, false,
         [&](WidgetFactory& f) { get<Axis>(f)->draw(nullptr, m, true, kSolidPass); },
         packed().raw(&one, 4)},
        {SolidBox::kTypeId, 64, true, [&](WidgetFactory& f) { get<SolidBox>(f)->draw(m, kSolidPass); },
         packed().f({0.1f, 0.2f, 0.3f, 1})},
        {SolidCylinder::kTypeId, 64, true, [&](WidgetFactory& f) { get<SolidCylinder>(f)->draw(m, kSolidPass); },
         packed().f({0.1f, 0.2f, 0.3f, 1})},
        {SolidHemiSphere::kTypeId, 64, true, [&](WidgetFactory& f) { get<SolidHemiSphere>(f)->draw(m, kSolidPass); },
         packed().f({0.1f, 0.2f, 0.3f, 1})},
        {SolidCone::kTypeId, 80, true, [&](WidgetFactory& f) { get<SolidCone>(f)->draw(m, 2, 3, kSolidPass); },
         Bytes().raw(kUnfixed, sizeof kUnfixed).f({0.1f, 0.2f, 0.3f, 1, 3, 2, 0, 0})},
        {SolidCapsule::kTypeId, 80, true, [&](WidgetFactory& f) { get<SolidCapsule>(f)->draw(m, 2, 3, kSolidPass); },
         packed().f({0.1f, 0.2f, 0.3f, 1, 2, 3})},
        {SolidCircle::kTypeId, 64, true, [&](WidgetFactory& f) { get<SolidCircle>(f)->draw(m, kSolidPass); },
         Bytes().raw(xRow, 16).raw(zRow, 16).raw(tRow, 16).f({0.1f, 0.2f, 0.3f, 1})},
        {SolidDisc::kTypeId, 80, true, [&](WidgetFactory& f) { get<SolidDisc>(f)->draw(m, 0.5f, 1.5f, kSolidPass); },
         Bytes().raw(xRow, 16).raw(zRow, 16).raw(tRow, 16).f({0.1f, 0.2f, 0.3f, 1, 0.5f, 1.5f, 0, 0})},
        {SolidQuad::kTypeId, 112, true,
         [&](WidgetFactory& f) { get<SolidQuad>(f)->draw(p[0], n[0], p[1], n[1], p[2], n[2], p[3], n[3], kSolidPass); },
         Bytes()
             .f({1, 2, 3, 0, 0, 1, 4, 5, 6, 0, 1, 0, 7, 8, 9, 1, 0, 0, 10, 11, 12, 0, 0, -1})
             .f({0.1f, 0.2f, 0.3f, 1})},
        {SolidTriangle::kTypeId, 96, true,
         [&](WidgetFactory& f) { get<SolidTriangle>(f)->draw(p[0], n[0], p[1], n[1], p[2], n[2], kSolidPass); },
         Bytes().f({1, 2, 3, 0, 0, 1, 4, 5, 6, 0, 1, 0, 7, 8, 9, 0, 1, 0, 0, 0}).f({0.1f, 0.2f, 0.3f, 1})},
        {SolidRectangle::kTypeId, 64, true, [&](WidgetFactory& f) { get<SolidRectangle>(f)->draw(m, kSolidPass); },
         Bytes().raw(xRow, 16).raw(yRow, 16).raw(tRow, 16).f({0.1f, 0.2f, 0.3f, 1})},
        {SolidSlopedCylinder::kTypeId, 80, true,
         [&](WidgetFactory& f) { get<SolidSlopedCylinder>(f)->draw(m, 1, 2, 3, 4, kSolidPass); },
         packed().f({0.1f, 0.2f, 0.3f, 1, 1, 2, 3, 4})},
        {SolidWedge::kTypeId, 80, false,
         [&](WidgetFactory& f) { get<SolidWedge>(f)->draw(m, 0.5f, 1.5f, kSolidPass); },
         packed().f({0.1f, 0.2f, 0.3f, 1, 0.5f, 1.5f})},
        {SolidSixDofJoint::kTypeId, 96, true,
         [&](WidgetFactory& f) {
             SolidSixDofJoint* glyph = get<SolidSixDofJoint>(f);
             // The alpha is replaced before the choice of buffer matters: the type does have a
             // transparent buffer, yet a glyph set to 0.5 has to end up opaque.
             glyph->setColour(Colour(0.1f, 0.2f, 0.3f, 0.5f)); // stored with alpha 1
             glyph->draw(m, 0.5f, 1.5f, kSolidPass);
         },
         Bytes().raw(wholeMatrix.data(), 64).f({0.1f, 0.2f, 0.3f, 1, 0.5f, 1.5f})},
        {WireSixDofJoint::kTypeId, 96, false,
         [&](WidgetFactory& f) {
             WireSixDofJoint* glyph = get<WireSixDofJoint>(f);
             glyph->setColour(Colour(0.1f, 0.2f, 0.3f, 0.5f)); // stored as it is
             glyph->draw(m, 0.5f, 1.5f, kSolidPass);
         },
         Bytes().raw(wholeMatrix.data(), 64).f({0.1f, 0.2f, 0.3f, 0.5f, 0.5f, 1.5f})},
        {SolidTexturedBox::kTypeId, 80, true,
         [&](WidgetFactory& f) {
             // The pointer follows the 48 packed bytes and the colour comes after it, which makes
             // 72 of the 80 bytes.
             SolidTexturedBox* box = get<SolidTexturedBox>(f);
             box->setTexture(texture);
             box->draw(m, kSolidPass);
             // Cleared again so that the widget, which outlives this case, does not keep the
             // invented address.
             box->setTexture(nullptr);
         },
         packed().raw(&texture, 8).f({0.1f, 0.2f, 0.3f, 1})},
        {SolidTexturedHemiSphere::kTypeId, 80, true,
         [&](WidgetFactory& f) {
             SolidTexturedHemiSphere* dome = get<SolidTexturedHemiSphere>(f);
             dome->setTexture(texture);
             dome->draw(m, kSolidPass);
             dome->setTexture(nullptr);
         },
         packed().raw(&texture, 8).f({0.1f, 0.2f, 0.3f, 1})},
        {SolidTexturedCapsule::kTypeId, 80, true,
         [&](WidgetFactory& f) {
             // Unlike in the box and the dome, the colour comes first here: the pointer sits at
             // byte 64 and the two sizes fill the record up to 80.
             SolidTexturedCapsule* capsule = get<SolidTexturedCapsule>(f);
             capsule->setTexture(texture);
             capsule->draw(m, 2, 3, kSolidPass);
             capsule->setTexture(nullptr);
         },
         packed().f({0.1f, 0.2f, 0.3f, 1}).raw(&texture, 8).f({2, 3})},
        {SolidArrow::kTypeId, 0, false, nullptr, {}},
        {SolidCappedCone::kTypeId, 0, false, nullptr, {}},
        {SolidCappedCylinder::kTypeId, 0, false, nullptr, {}},
        {SolidSphere::kTypeId, 0, false, nullptr, {}},
        {SolidTexturedSphere::kTypeId, 0, false, nullptr, {}},
    };

    WidgetFactory& factory = *device->getWidgetFactory();
    kvx::gl::RenderPass* pass = device->getRenderPass(kSolidPass);
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.id);
        DeferredWidget* widget = factory.getWidget(c.id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->getManager()->recordSize(), c.size);
        DeferredWidgetContainer* records = pass->getWidgetContainer(c.id);
        // dynamic_cast tells the two container kinds apart and gives null for a null pointer, so
        // the check below also holds for a composite without a container.
        auto* both = dynamic_cast<DeferredTransparentWidgetContainer*>(records);
        EXPECT_EQ(both != nullptr, c.transparent);
        // Leaves before records is dereferenced, which the composites must not reach.
        if (!c.draw)
            continue;
        // A frame for each case, so that exactly one record is expected and index 0 is the one
        // just drawn.
        device->beginFrame();
        c.draw(factory);
        // Finds the buffer that took the record instead of assuming one; the total of both is then
        // required to be 1, so a record stored twice fails.
        const bool inTransparent = both != nullptr && both->numTransparentWidgets() != 0;
        ASSERT_EQ(records->numWidgets() + (both != nullptr ? both->numTransparentWidgets() : 0), 1u);
        const void* record = inTransparent ? both->getTransparentWidgetData(0) : records->getWidgetData(0);
        // Keeps memcmp from reading past the end of the record if the expected bytes of a case
        // grow too long.
        ASSERT_LE(c.expected.data.size(), c.size);
        EXPECT_EQ(std::memcmp(record, c.expected.data.data(), c.expected.data.size()), 0);
        device->endFrame();
    }
}

// The expected counts fit 0.5 alone being translucent. 0.99999 is close enough to 1 to count as
// opaque, and NaN, for which every ordered comparison is false, must not slip into the sorted
// buffer.
TEST_F(SolidRecords, TranslucencyDecidesTheBufferAndMissingPassesTakeNothing)
{
    SolidBox* box = static_cast<SolidBox*>(device->getWidgetFactory()->getWidget(SolidBox::kTypeId));
    auto* both = static_cast<DeferredTransparentWidgetContainer*>(device->getRenderPass(kSolidPass)->getWidgetContainer(SolidBox::kTypeId));
    device->beginFrame();
    for (float alpha : {1.0f, 0.99999f, 0.5f, std::nanf("")}) {
        box->setColour(Colour(1, 0, 0, alpha));
        box->draw(Matrix(), kSolidPass);
    }
    // Draws into a pass id that differs from kSolidPass. The call has to return normally and leave
    // the counts below at 3 and 1.
    box->draw(Matrix(), 0x6000);
    EXPECT_EQ(both->numWidgets(), 3u);
    EXPECT_EQ(both->numTransparentWidgets(), 1u);
    device->endFrame();
}

TEST_F(SolidRecords, RegisteredAtTheirPlacesGridFirstAxisLast)
{
    // Type id and place in the registration order, which is the opaque drawing order.
    const std::pair<unsigned, int> places[] = {
        {Grid::kTypeId, 1},
        {76, 2}, {66, 3}, {67, 4}, {65, 5}, {68, 6}, // the point, line, locator and joint-link family
        {WireSixDofJoint::kTypeId, 26},
        {SolidSixDofJoint::kTypeId, 32},
        {SolidArrow::kTypeId, 33},
        {SolidBox::kTypeId, 34},
        {SolidCappedCone::kTypeId, 35},
        {SolidCappedCylinder::kTypeId, 36},
        {SolidCapsule::kTypeId, 37},
        {SolidCircle::kTypeId, 38},
        {SolidCone::kTypeId, 39},
        {SolidCylinder::kTypeId, 40},
        {SolidDisc::kTypeId, 41},
        {SolidHemiSphere::kTypeId, 42},
        {SolidQuad::kTypeId, 43},
        {SolidRectangle::kTypeId, 44},
        {SolidSlopedCylinder::kTypeId, 45},
        {SolidSphere::kTypeId, 46},
        {SolidTriangle::kTypeId, 47},
        {SolidWedge::kTypeId, 48},
        {SolidTexturedBox::kTypeId, 68},
        {SolidTexturedHemiSphere::kTypeId, 70},
        {SolidTexturedSphere::kTypeId, 71},
        {SolidTexturedCapsule::kTypeId, 73},
        {Axis::kTypeId, 77},
    };
    const WidgetFactory& factory = *device->getWidgetFactory();
    std::vector<int> order;
    // Walks the registry in its own order and notes the place of each listed type. Types not in
    // the table are skipped, so new ones may be registered in between.
    for (std::size_t i = 0; i < factory.numDeferredTypes(); ++i)
        for (auto [id, place] : places)
            if (factory.getManager(i)->type() == id)
                order.push_back(place);
    // A listed type that is missing or registered twice changes the count, which the sorting check
    // alone would let through.
    ASSERT_EQ(order.size(), std::size(places));
    // Only the relative order counts: the places may have gaps, as between 26 and 32, and are not
    // compared with the registry's indices.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(factory.getManager(0)->type(), Grid::kTypeId);
    EXPECT_EQ(factory.getManager(factory.numDeferredTypes() - 1)->type(), Axis::kTypeId);
}

// ---- Depth keys: the eye at the origin looking along -Z.

TEST(SolidDepthKeys, EachShapesKeysAlongTheEyeRay)
{
    // Along this ray a point's distance is its negated z, so z -9 gives 9. The frame at5 has unit
    // axes and stands 5 ahead of the eye.
    const Ray eye{Vector3(0, 0, 0), Vector3(0, 0, -1)};
    const Matrix at5 = placed(0, 0, -5, 1);
    struct Case
    {
        const char* name;
        DepthKeys keys;
        // The two keys are separate signed values and front need not be the smaller: the edge-on
        // circle, reaching from 4 to 6 ahead of the eye, has the keys 6 and -4.
        float front, back;
    };
    const Case cases[] = {
        // Corners T -+ (X + Y - Z): the Z axis points back at the eye.
        {"box", boxDepthKeys(placed(0, 0, -10, 1), eye), 9, 11},
        {"circle face-on", planarDepthKeys(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -5), eye), 5, -5},
        {"circle edge-on", planarDepthKeys(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, 0, -5), eye), 6, -4},
        {"cone", coneDepthKeys(at5, eye), 6, -4},
        {"cylinder along the view", cylinderDepthKeys(at5, eye), 6, -6},
        {"capsule", capsuleDepthKeys(at5, eye), 3.5f, 5.5f},
        {"hemisphere", hemisphereDepthKeys(at5, eye), 6, -4},
        {"hemisphere turned away",
         hemisphereDepthKeys(frame(Vector3(1, 0, 0), Vector3(0, 0, -2), Vector3(0, 1, 0), Vector3(0, 0, -5)), eye), 5, -5},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.keys.front, c.front, 1e-5) << c.name;
        EXPECT_NEAR(c.keys.back, c.back, 1e-5) << c.name;
    }
    FlatCorners quad;
    // The nearest and farthest corners are placed second and third, so a function that took the
    // first or the last corner would give 7 or 4 and fail.
    quad.count = 4;
    quad.position[0] = Vector3(0, 0, -7);
    quad.position[1] = Vector3(0, 0, -3);
    quad.position[2] = Vector3(0, 0, -9);
    quad.position[3] = Vector3(0, 0, -4);
    const DepthKeys flat = flatDepthKeys(quad, eye);
    EXPECT_FLOAT_EQ(flat.front, 3); // the nearest corner
    EXPECT_FLOAT_EQ(flat.back, 9);  // the farthest, not merely the last
}

TEST(SolidGeometry, ShortFormNormalsArrowFramesAndGlyphRims)
{
    // With the middle point as origin this is (0, 1, 0) x (1, 0, 0) = (0, 0, -1). Swapping the
    // outer two points would turn the normal round.
    EXPECT_TRUE(flatNormal(Vector3(0, 1, 0), Vector3(0, 0, 0), Vector3(1, 0, 0)).equals(Vector3(0, 0, -1), 1e-6f));

    // The facing point of a camera at (0, 0, 10) looking along -Z is (3, 0, 6).
    const Vector3 facing = facingPoint(placed(0, 0, 10, 1));
    EXPECT_TRUE(facing.equals(Vector3(3, 0, 6), 1e-6f));
    struct Facing
    {
        Vector3 corner, normal;
        bool faces;
    };
    // The expected answers match the sign of (facing - corner) . normal, which is 6, -6, -14, 14
    // and 0 in this order; zero counts as not facing.
    for (const Facing& f : {Facing{{0, 0, 0}, {0, 0, 1}, true}, Facing{{0, 0, 0}, {0, 0, -1}, false},
                            // Far from the origin: turned from the camera although the normal
                            // and the facing point, taken from the origin, agree.
                            Facing{{0, 0, 20}, {0, 0, 1}, false}, Facing{{0, 0, 20}, {0, 0, -1}, true},
                            Facing{{3, 0, 6}, {0, 0, 1}, false}}) // on the point: not facing it
        EXPECT_EQ(facesPoint(f.corner, f.normal, facing), f.faces) << f.corner.z << " " << f.normal.z;

    // The reference axis is Z near either sense of X, else X; u, v and the direction are
    // orthonormal in every case.
    for (const Vector3& d : {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0)}) {
        Vector3 u, v;
        // The first two directions lie exactly on the X axis. A cross product with a parallel
        // reference is zero and cannot be normalised, so a wrong choice of reference shows in the
        // lengths below.
        arrowAxes(d, u, v);
        EXPECT_NEAR(u.magnitude(), 1, 1e-6) << d.x << d.y << d.z;
        EXPECT_NEAR(v.magnitude(), 1, 1e-6);
        EXPECT_NEAR(u.dot(d), 0, 1e-6);
        EXPECT_NEAR(v.dot(d), 0, 1e-6);
        EXPECT_NEAR(u.dot(v), 0, 1e-6);
    }

    GlyphPoints rim;
    wireGenGraphic(rim, float(M_PI / 2), float(M_PI / 2));
    ASSERT_EQ(rim.size(), 60u);
    for (const GlyphPoint& q : rim) { // the great circle x = 0 of the sphere of radius 0.5
        EXPECT_NEAR(q.x, 0, 1e-5);
        EXPECT_NEAR(std::sqrt(q.y * q.y + q.z * q.z), 0.5, 1e-5);
    }
    // Reuses the same container: the call has to replace the old points, since points left at the
    // front would still give an angle of pi / 2 at index 0.
    wireGenGraphic(rim, 0.5f, 1.0f);
    // Measures how far a rim point leans from +X, whatever its direction around the axis. With 60
    // points, index 15 is a quarter turn from index 0.
    auto angleFromX = [](const GlyphPoint& q) { return std::atan2(std::sqrt(q.y * q.y + q.z * q.z), q.x); };
    EXPECT_NEAR(angleFromX(rim[0]), 0.5, 1e-4);  // toward Y: the first angle
    EXPECT_NEAR(angleFromX(rim[15]), 1.0, 1e-4); // toward Z: the second
    wireGenGraphic(rim, 0, -1); // clamped to a needle along +X, not an empty glyph
    // The sphere has radius 0.5, so an x above 0.49 means that the rim has closed to within about
    // 11 degrees of the axis.
    EXPECT_GT(rim[0].x, 0.49f);

    GlyphPoints positions, normals;
    // Each of the 60 rim steps becomes a triangle of its own, apex first and then two rim points,
    // without shared vertices: 180 positions with a normal for each.
    solidGenGraphic(positions, normals, rim, 1.0f, 1.0f);
    ASSERT_EQ(positions.size(), 180u);
    ASSERT_EQ(normals.size(), 180u);
    // Outward: the apex normal of the first triangle points away from the cone's axis side
    // of the triangle's rim points.
    const Vector3 apexNormal(normals[0].x, normals[0].y, normals[0].z);
    const Vector3 rimMid = (Vector3(positions[1].x, positions[1].y, positions[1].z) +
                            Vector3(positions[2].x, positions[2].y, positions[2].z)) * 0.5f;
    // The x of the midpoint is dropped because the axis runs along X: what remains points straight
    // away from the axis, and a positive product means that the normal does too.
    EXPECT_GT(apexNormal.dot(Vector3(0, rimMid.y, rimMid.z)), 0);
}

} // namespace
} // namespace kvxtest::solid
