/*
 * Checks camera lenses, materials, joint glyphs, box picking, texture caching and the widgets
 * attached to a shape instance. The scene tests edit nodes inside scoped change blocks and read
 * the computed results once the block has closed. Small local types supply the fixed parts: a
 * texture that counts rebuilds, a shape with a constant box and a bare widget. The texture test
 * needs no host and calls the node directly.
 */
#include "kvx2/src/widgets/WidgetFactory.h"
#include "tests/kvx2/src/nodes/NodesFixture.h"

#include <cmath>

using namespace kvx;
using namespace kvxtest;

namespace {

// A texture node whose rebuild counts its calls and makes a texture per device.
class CountingTexture : public Texture2DNode
{
public:
    // Counts calls of rebuildTexture, so a test can tell a cached answer from a rebuilt one.
    int rebuilds = 0;
    // The pointer handed out for a non-null device. The test sets it, and this class does not own
    // it.
    gl::Texture2d* made = nullptr;

protected:
    // A null device leaves the cache null, which is how the test produces a rebuild that makes
    // nothing.
    void rebuildTexture(gl::Device* device, gl::Texture2d*& cached) override
    {
        ++rebuilds;
        cached = device != nullptr ? made : nullptr;
    }
};

struct TextureShell : CountingTexture
{
};

} // namespace

TEST_F(NodesTest, CameraLensValues)
{
    auto* camera = make<CameraNode>(L"Camera");
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"size");
        // Zero and negative sizes are stored as 0.0001, which keeps the view's extent above zero,
        // while 0.5 passes through unchanged.
        for (auto [given, stored] : {std::pair{0.0f, 0.0001f}, {-3.0f, 0.0001f}, {0.5f, 0.5f}}) {
            camera->setOrthographicSize(given);
            EXPECT_EQ(camera->getOrthographicSize(), stored) << given;
        }
        camera->setOrthographicSize(0.01f);
        camera->setIsOrthographic(true);
    }
    Matrix p = camera->getProjectionMatrix(800, 600);
    // The size acts as world units per pixel: 800 * 0.01 / 2 = 4 and 600 * 0.01 / 2 = 3, so the
    // point (4, 3) lies on the top right corner and maps to (1, 1).
    EXPECT_NEAR(p.transformVector({4, 3, -10}).x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.transformVector({4, 3, -10}).y, 1.0f, 1e-5f);

    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"perspective");
        camera->setIsOrthographic(false);
    }
    p = camera->getProjectionMatrix(800, 600);
    // The near plane maps to depth -1 and the far one to +1 after the divide.
    auto clipDepth = [&p](float z) {
        // With row vectors the point (0, 0, z, 1) picks up its depth from column 2 and its divisor
        // w from column 3.
        const float w = z * p.at(2, 3) + p.at(3, 3);
        return (z * p.at(2, 2) + p.at(3, 2)) / w;
    };
    // The camera looks down -Z, and the untouched default planes are at distances 5 and 100.
    EXPECT_NEAR(clipDepth(-5.0f), -1.0f, 1e-5f);
    EXPECT_NEAR(clipDepth(-100.0f), 1.0f, 1e-4f);
    // The default field of view is 45 degrees and is measured vertically: 1 / tan(22.5 degrees) is
    // about 2.414. The horizontal term is that times 600 / 800, about 1.811.
    EXPECT_NEAR(p.at(1, 1), 1.0f / std::tan(0.7853982f / 2), 1e-5f);
    EXPECT_NEAR(p.at(0, 0), p.at(1, 1) * 600.0f / 800.0f, 1e-5f);
    EXPECT_TRUE(camera->getProjectionMatrix(800, 0).isValidFloats()) << "a zero height";
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"flat");
        // This puts the far plane on the near plane at 5, so the depth range, far minus near,
        // becomes zero.
        camera->setFarPlane(5.0f);
    }
    EXPECT_TRUE(camera->getProjectionMatrix(800, 600).isValidFloats()) << "near equal to far";
}

TEST_F(NodesTest, CameraLensChangesReachItsActiveConnection)
{
    auto* camera = make<CameraNode>(L"Camera");
    const db2::Element* active = camera->getAttribute(CameraNode::kActiveConnection).element();
    // Reading the value clears the dirty flag. Without this the element could still be dirty from
    // its creation and the checks below would prove nothing.
    camera->getAttribute(CameraNode::kActiveConnection).asBool(); // computed once
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"zoom");
        // The zoom limit is not a lens value, so changing it must leave the connection's computed
        // value standing.
        camera->setMinimumZoomDistance(0.5f);
    }
    EXPECT_FALSE(active->isDirty());
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"lens");
        camera->setFOV(1.0f);
    }
    // The flag is queried without reading the value, because a read would compute it and clear the
    // flag.
    EXPECT_TRUE(active->isDirty());
}

TEST_F(NodesTest, MaterialColourIsComputedFromItsInput)
{
    auto* material = make<MaterialNode>(L"Material");
    EXPECT_EQ(material->getDiffuseColour(), Colour(1, 1, 1, 1));
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"colour");
        EXPECT_TRUE(material->setDiffuseColour(Colour(0.5f, 0, 0, 1)));
    }
    EXPECT_EQ(material->getDiffuseColour(), Colour(0.5f, 0, 0, 1));
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"bytes");
        // Byte channels are divided by 255, so 51 becomes 0.2.
        EXPECT_TRUE(material->setDiffuseColour(255, 0, 51, 255));
    }
    EXPECT_EQ(material->getDiffuseColour(), Colour(1, 0, 0.2f, 1));

    auto* shape = make<sgShapeNode>(L"Shape");
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"assign");
        shape->setMaterial(material);
    }
    EXPECT_EQ(shape->getMaterial(), material);
}

TEST_F(NodesTest, JointsBoundThemselvesAndKnowTheirChildren)
{
    TransformNode *parentData = nullptr, *childData = nullptr;
    sgTransformNode* parent = transform(L"Hip", &parentData);
    sgTransformNode* child = transform(L"Knee", &childData, parent);
    auto* hipShape = make<sgShapeNode>(L"HipShape", parent);
    auto* kneeShape = make<sgShapeNode>(L"KneeShape", child);
    auto* hip = make<JointNode>(L"HipJoint");
    auto* knee = make<JointNode>(L"KneeJoint");
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"instance");
        // The knee sits one unit below the hip, so the link between them runs from (0, 0, 0) to
        // (0, -1, 0) in the hip's space.
        childData->setTranslation({0, -1, 0});
        // The hip is connected before the knee, so the parent joint is already in place when the
        // knee's connection looks for it.
        EXPECT_TRUE(hip->connectToInstance(hipShape, false));
        EXPECT_TRUE(knee->connectToInstance(kneeShape, false));
    }
    EXPECT_EQ(hip->getAttributeArray(JointNode::kChildJoints).size(), 1u) << "the parent joint learnt of the child";
    EXPECT_EQ(JointNode::getJointNode(parent), hip);
    EXPECT_EQ(knee->getFirstSgTransformParent(), child);
    EXPECT_EQ(hipShape->getDataNode(), hip);

    // Display scale 1 (no roaming settings here): the glyph is radius / 2.
    BoundingBox box;
    knee->calculateLocalBoundingBox(child, kneeShape, box);
    EXPECT_TRUE(vectorNear(box.min, {-0.01f, -0.01f, -0.01f}));
    EXPECT_TRUE(vectorNear(box.max, {0.01f, 0.01f, 0.01f}));
    hip->calculateLocalBoundingBox(parent, hipShape, box);
    // The lower bound is -1 and not -1.01: the box takes in the child's position but not the
    // child's own glyph.
    EXPECT_TRUE(vectorNear(box.min, {-0.01f, -1, -0.01f})) << "the child joint's position is inside";
    EXPECT_TRUE(vectorNear(kneeShape->getLocalMinBound(), {-0.01f, -0.01f, -0.01f})) << "the instance's computed bounds";

    // Picking: the sphere's circles, and the link down to the knee.
    float distance = 0.0f;
    Vector3 normal;
    // The ray starts 5 units away and meets a sphere of radius 0.01, hence 4.99. The ASSERT guards
    // the outputs read next.
    ASSERT_TRUE(hip->intersects(Ray{{0, 0, 5}, {0, 0, -1}}, distance, normal, hipShape, 0, 0.01f));
    EXPECT_NEAR(distance, 4.99f, 1e-4f);
    EXPECT_TRUE(vectorNear(normal, Vector3::kOneZ));
    // The ray crosses at y = -0.5, halfway down the link and far outside both spheres, so a hit
    // can come from nothing but the link.
    const Ray throughLink{{5, -0.5f, 0}, {-1, 0, 0}};
    ASSERT_TRUE(hip->forwardIntersects(throughLink, distance, normal, hipShape, 0, 0.01f));
    EXPECT_NEAR(distance, 5.0f, 0.02f);
    EXPECT_FALSE(hip->forwardIntersects(throughLink, distance, normal, hipShape, 0x40, 0.01f)) << "links are not picked";
    EXPECT_FALSE(knee->forwardIntersects(throughLink, distance, normal, kneeShape, 0, 0.01f)) << "the knee has no child";

    // Builds a box-shaped frustum from its corners: the z = 0.1 face first, then the z = -0.1
    // face, each listed as upper left, upper right, lower left, lower right.
    auto slab = [](float x0, float x1, float y0, float y1) {
        const Vector3 corners[8] = {{x0, y1, 0.1f}, {x1, y1, 0.1f}, {x0, y0, 0.1f}, {x1, y0, 0.1f},
                                    {x0, y1, -0.1f}, {x1, y1, -0.1f}, {x0, y0, -0.1f}, {x1, y0, -0.1f}};
        Frustum f;
        f.set(corners);
        return f;
    };
    // This box spans y from -0.6 to -0.4 and so holds neither joint, which leaves the link as the
    // one thing to find.
    EXPECT_TRUE(hip->intersects(slab(-0.1f, 0.1f, -0.6f, -0.4f), hipShape, 0)) << "the link crosses it";
    // Starting at x = 0.005, the box misses the joint's centre and the link at x = 0, but the
    // sphere extends to x = 0.01.
    EXPECT_TRUE(hip->intersects(slab(0.005f, 0.1f, -0.1f, 0.1f), hipShape, 0)) << "the sphere reaches into it";
    EXPECT_FALSE(hip->intersects(slab(2, 3, 2, 3), hipShape, 0));
}

namespace {

// A shape with a fixed box that picks with the base's box helpers.
class BoxShape : public ShapeNode
{
public:
    static constexpr unsigned kClassTypeId = 3100;
    // Constructs the node in place in KVTL memory and returns null when the allocation fails.
    static Node* create()
    {
        void* block = kvtl::KVTLAlloc(sizeof(BoxShape));
        return block != nullptr ? new (block) BoxShape : nullptr;
    }
    static Status registerAttributes(NodeTemplate&) { return Status::kSuccess; }
    Status calculateLocalBoundingBox(sgTransformNode*, sgShapeNode*, BoundingBox& box) override
    {
        box = {{-1, -1, -1}, {1, 1, 1}};
        return Status::kSuccess;
    }
    // Declaring this overload hides the base's other intersects overloads, so the using
    // declaration below brings them back.
    bool intersects(const Ray& ray, float& distance, Vector3& normal, sgShapeNode* instance, unsigned mode, float tolerance) override
    {
        return intersectsBoundingBox(ray, distance, normal, instance, mode, tolerance);
    }
    using ShapeNode::intersects;
    bool startsInsideOrHits(const Ray& ray, sgShapeNode* instance) { return rayForwardIntersectsBoundsOrIsInside(ray, instance, 0.0f); }
};

} // namespace

TEST_F(NodesTest, ShapeBoxPickingNamesTheFaceHit)
{
    // Registration has to come before make, which creates the node by its type id.
    ASSERT_TRUE(module->registerNode(L"BoxShape", BoxShape::kClassTypeId, ShapeNode::kClassTypeId, BoxShape::registerAttributes, nullptr,
                                     BoxShape::create, L"Box", false));
    auto* box = make<BoxShape>(L"Box");
    auto* shape = make<sgShapeNode>(L"Shape");
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"instance");
        EXPECT_TRUE(box->connectToInstance(shape, false));
    }
    EXPECT_FALSE(box->connectToInstance(shape, false)) << "the instance has a data node";
    EXPECT_EQ(box->getFirstInstance(), shape);
    float distance = 0.0f;
    Vector3 normal;
    // The ray travels from z = 5 to the face at z = 1, a distance of 4.
    ASSERT_TRUE(box->forwardIntersects(Ray{{0, 0, 5}, {0, 0, -1}}, distance, normal, shape, 0, 0.0f));
    EXPECT_EQ(normal, Vector3::kOneZ);
    EXPECT_NEAR(distance, 4.0f, 1e-5f);
    // The hit is off centre at y = 0.2, z = 0.1, yet the normal must be exactly -X: it belongs to
    // the face, not to the direction from the centre.
    ASSERT_TRUE(box->forwardIntersects(Ray{{-5, 0.2f, 0.1f}, {1, 0, 0}}, distance, normal, shape, 0, 0.0f));
    EXPECT_EQ(normal, -Vector3::kOneX);
    EXPECT_TRUE(box->startsInsideOrHits(Ray{{0, 0, 0}, {0, 0, -1}}, shape)) << "starting inside";
    EXPECT_FALSE(box->startsInsideOrHits(Ray{{0, 0, 5}, {0, 0, 1}}, shape)) << "pointing away";
}

TEST(Texture2DNodeTest, RebuildsWhenAskedForAnotherDeviceOrAfterAnUpdate)
{
    TextureShell texture;
    // Made-up addresses stand for the devices and the texture. The override compares the device
    // with null and copies the texture pointer, so it dereferences neither.
    auto* first = reinterpret_cast<gl::Device*>(0x10);
    auto* second = reinterpret_cast<gl::Device*>(0x20);
    texture.made = reinterpret_cast<gl::Texture2d*>(0x30);
    texture.getTexture(first);
    texture.getTexture(first);
    EXPECT_EQ(texture.rebuilds, 1);
    // The cache remembers one device, so going to the second and back to the first costs two
    // rebuilds, from 1 to 3.
    texture.getTexture(second);
    texture.getTexture(first);
    EXPECT_EQ(texture.rebuilds, 3);
    // The device stays the same here, so the fourth rebuild can come only from this call.
    texture.needsTextureUpdate();
    texture.getTexture(first);
    EXPECT_EQ(texture.rebuilds, 4);
    EXPECT_EQ(texture.getTexture(nullptr), nullptr);
    EXPECT_EQ(texture.getTexture(nullptr), nullptr);
    EXPECT_EQ(texture.rebuilds, 6) << "a rebuild that made nothing is tried again";
}

namespace {

struct RetainedWidget : widgets::WidgetBase
{
    unsigned type() const override { return 0; }
};

} // namespace

TEST_F(NodesTest, AShapeInstanceKeepsItsRetainedWidgetsInOrder)
{
    auto* shape = make<sgShapeNode>(L"Shape");
    RetainedWidget a, b, c, never;
    EXPECT_EQ(shape->getNumWidgets(), 0u);
    EXPECT_EQ(shape->getWidget(0), nullptr);
    for (RetainedWidget* w : {&a, &b, &c, &a})
        EXPECT_TRUE(shape->attachWidget(w));
    ASSERT_EQ(shape->getNumWidgets(), 4u);
    EXPECT_EQ(shape->getWidget(3), &a) << "a widget may be attached twice";
    EXPECT_EQ(shape->getWidget(4), nullptr) << "past the end";

    // Index 1 is b, while index 4 is one past the last of the four entries.
    shape->setWidgetVisibility(1, false);
    shape->setWidgetVisibility(4, false); // ignored
    EXPECT_FALSE(b.isVisible());
    EXPECT_TRUE(a.isVisible() && c.isVisible());

    EXPECT_FALSE(shape->removeWidget(&never));
    // Removal closes the gap and keeps the order: a, b, c, a becomes b, c, a, with the second a
    // now at index 2.
    EXPECT_TRUE(shape->removeWidget(&a)) << "the first occurrence goes";
    const widgets::WidgetBase* left[] = {&b, &c, &a};
    ASSERT_EQ(shape->getNumWidgets(), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(shape->getWidget(i), left[i]) << i;
}
