/*
 * Checks the references through which manipulators read and write attributes: positions,
 * rotations, and lists of bools and floats. A test connects attributes to a reference, applies an
 * offset or a value inside an edit, and reads the attributes back. Position and rotation offsets
 * start from values cached by the reference, not from the result of the last call, so a repeated
 * offset replaces the one before it until the rotation tests call finalise. Snapping asks the
 * fixture's viewport what lies under the pointer or along a ray, and the tests answer through its
 * selectHook and castHook.
 */
#include "kvx2/src/manips/RotationReference.h"
#include "kvx2/src/manips/ValueReferences.h"
#include "kvx2/src/manips/Vector3Reference.h"
#include "tests/kvx2/src/manips/ManipFixture.h"

using namespace manipstest;
using kvxtest::TestNode;

namespace {

constexpr float kPi = 3.14159265358979f;

// Adds shorthands for the position tests. Scene writes go through the fixture's edit, which the
// offset helper already does for its callers.
class Vector3ReferenceTest : public ManipTest
{
protected:
    Attribute attr(Node* node, const wchar_t* name) { return node->findAttribute(name); }
    Attribute position(Node* node) { return node->getAttribute(TestNode::kPosition); }

    /// Connects the transform's Translation the way the translate manipulator does.
    void connectTransform(Vector3Reference& reference, sgTransformNode* node, TransformNode* data)
    {
        // The value and the rotation channels come from the TransformNode, the matrices from the
        // sgTransformNode that places it. The rotation channels are needed for oriented snapping,
        // which writes them. A failed assertion here leaves only this helper; the calling test
        // runs on.
        ASSERT_TRUE(reference.connectFrame(data->getAttribute(TransformNode::kTranslation),
                                           node->getAttribute(sgTransformNode::kParentWorldMatrix),
                                           node->getAttribute(sgTransformNode::kWorldMatrix),
                                           node->getAttribute(sgTransformNode::kLocalMatrix), Attribute(),
                                           data->getAttribute(TransformNode::kPreRotationX),
                                           data->getAttribute(TransformNode::kPreRotationY),
                                           data->getAttribute(TransformNode::kPreRotationZ),
                                           data->getAttribute(TransformNode::kRotationX),
                                           data->getAttribute(TransformNode::kRotationY),
                                           data->getAttribute(TransformNode::kRotationZ)));
    }

    // The event is left at its defaults because the hooks in these tests ignore the pixel they are
    // given. In surface mode the screen flag chooses the pick under the pointer (selectHook) over
    // the ray along the movement (castHook).
    void offset(Vector3Reference& reference, const Vector3& o, bool screen = false)
    {
        edit([&] { reference.applyWorldOffset(viewport, ManipEvent{}, o, screen); });
    }
};

} // namespace

TEST_F(Vector3ReferenceTest, ConnectionsAreAcceptedOnlyForTheRightSettableTypes)
{
    Node* n = valueNode(L"N");
    Node* driver = valueNode(L"Driver");
    // An attribute with an incoming connection cannot be set. From here on N's Transform and W are
    // driven, while Driver's own attributes remain settable, which is what the placement case
    // relies on.
    edit([&] { ASSERT_TRUE(n->getAttribute(TestNode::kTransform).connect(driver->getAttribute(TestNode::kTransform), false, false)); });
    edit([&] { ASSERT_TRUE(n->findAttribute(L"W").connect(driver->findAttribute(L"W"), false, false)); });
    const Attribute none;
    // Each case runs its lambda on a fresh reference, so the count afterwards is exactly what that
    // one call added.
    struct Case
    {
        const char* what;
        std::function<Status(Vector3Reference&)> connect;
        bool accepted;
    } cases[] = {
        {"vector", [&](Vector3Reference& r) { return r.connect(position(n)); }, true},
        {"float as a vector", [&](Vector3Reference& r) { return r.connect(attr(n, L"X")); }, false},
        {"empty", [&](Vector3Reference& r) { return r.connect(none); }, false},
        {"three floats", [&](Vector3Reference& r) { return r.connect(attr(n, L"X"), attr(n, L"Y"), attr(n, L"Z")); }, true},
        {"a driven float", [&](Vector3Reference& r) { return r.connect(attr(n, L"X"), attr(n, L"Y"), attr(n, L"W")); }, false},
        {"placement", [&](Vector3Reference& r) { return r.connectFrame(driver->getAttribute(TestNode::kTransform), none); }, true},
        {"placement without a matrix", [&](Vector3Reference& r) { return r.connectFrame(position(n), none); }, false},
        {"frame not a matrix",
         [&](Vector3Reference& r) { return r.connectFrame(position(n), position(n), none, none, none, none, none); }, false},
        // The eleven-attribute form does not ask for a settable translation; the frame may be driven.
        {"frame form",
         [&](Vector3Reference& r) {
             // N's Transform is driven since the edit above and is still accepted here, because it
             // serves as a frame that is only read.
             return r.connectFrame(position(n), n->getAttribute(TestNode::kTransform), none, none, none, none, none, none, none, none, none);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vector3Reference reference;
        EXPECT_EQ(bool(c.connect(reference)), c.accepted);
        // Three floats make one entry, not three, and a refused connection leaves no half-made
        // entry behind.
        EXPECT_EQ(reference.getNumAttributes(), c.accepted ? 1u : 0u);
    }
}

// A constant has no attribute behind it. Offsets and scaling pass over it without failing, so (1,
// 2, 3) survives both.
TEST_F(Vector3ReferenceTest, AConstantMovesOnlyThroughSetLocalValue)
{
    Vector3Reference reference;
    ASSERT_TRUE(reference.connect(Vector3(1, 2, 3)));
    offset(reference, {5, 5, 5});
    reference.applyScaling({2, 2, 2});
    EXPECT_EQ(reference.getValue(0), Vector3(1, 2, 3));
    reference.setLocalValue(4, 5, 6);
    EXPECT_EQ(reference.getValue(0), Vector3(4, 5, 6));
}

TEST_F(Vector3ReferenceTest, DiscreteIncrementsCutThePositionTowardZero)
{
    Node* n = valueNode(L"N");
    edit([&] { position(n).setVector3({0, 0, 0}); });
    Vector3Reference reference;
    ASSERT_TRUE(reference.connect(position(n)));
    reference.setEnableDiscreteIcrement(true);
    reference.setDiscreteSize(0.5f);
    // With steps of 0.5, 1.26 is 2.52 steps and is cut to 2, giving 1.0. Likewise -1.26 gives
    // -1.0, where rounding down would give -1.5, and 0.2 is less than one step and gives 0.
    offset(reference, {1.26f, -1.26f, 0.2f});
    EXPECT_TRUE(near3(position(n).asVector3(), {1.0f, -1.0f, 0.0f}));
    reference.setDiscreteSize(0.0f);
    // The result is 0.3 and not 1.3, because the offset is added to the cached start of 0 and not
    // to the 1.0 just written.
    offset(reference, {0.3f, 0, 0});
    EXPECT_TRUE(near3(position(n).asVector3(), {0.3f, 0, 0})) << "a zero step cuts nothing instead of writing not-a-number";
}

TEST_F(Vector3ReferenceTest, AWorldOffsetMovesEntriesUnderTurnedParentsTheSameWorldWay)
{
    TransformNode *parentData = nullptr, *aData = nullptr, *bData = nullptr;
    sgTransformNode* parent = transform(L"P", &parentData);
    sgTransformNode* a = transform(L"A", &aData, parent);
    sgTransformNode* b = transform(L"B", &bData);
    edit([&] {
        // A quarter turn about Z puts A's local (1, 0, 0) at world (3, 1, 0). A world move of (2,
        // 0, 0) is (0, -2, 0) in the parent's axes, so A's own translation ends at (1, -2, 0). B
        // has no parent and takes the move unchanged.
        parentData->setRotationZ(kPi / 2);
        parentData->setTranslation({3, 0, 0});
        aData->setTranslation({1, 0, 0});
    });
    const Vector3 aBefore = a->getWorldMatrix().getTranslation(), bBefore = b->getWorldMatrix().getTranslation();
    Vector3Reference reference;
    connectTransform(reference, a, aData);
    connectTransform(reference, b, bData);
    // This first step must leave no trace: were offsets to add up, both nodes would end with z =
    // 2.
    offset(reference, {0, 0, 2});
    offset(reference, {2, 0, 0}); // every step starts from the press values
    EXPECT_TRUE(near3(a->getWorldMatrix().getTranslation(), aBefore + Vector3(2, 0, 0)));
    EXPECT_TRUE(near3(b->getWorldMatrix().getTranslation(), bBefore + Vector3(2, 0, 0)));
    EXPECT_TRUE(near3(aData->getTranslation(), {1, -2, 0})) << "the parent's turn carried back";
}

TEST_F(Vector3ReferenceTest, OnlyWritableComponentsAreWritten)
{
    Node* n = valueNode(L"N");
    Node* driver = valueNode(L"Driver");
    Vector3Reference reference;
    ASSERT_TRUE(reference.connect(attr(n, L"X"), attr(n, L"Y"), attr(n, L"Z")));
    // Y gets its input only after the reference has connected, since a driven float would be
    // refused at connect. Writability is therefore decided for each component at the time of
    // writing.
    edit([&] { ASSERT_TRUE(attr(n, L"Y").connect(attr(driver, L"X"), false, false)); });
    offset(reference, {1, 1, 1});
    EXPECT_FLOAT_EQ(attr(n, L"X").asFloat(), 1.0f);
    EXPECT_FLOAT_EQ(attr(n, L"Y").asFloat(), 0.0f) << "driven by its input";
    EXPECT_FLOAT_EQ(attr(n, L"Z").asFloat(), 1.0f);
}

TEST_F(Vector3ReferenceTest, DisconnectRemovesOneMatchingEntryAtATime)
{
    Node* n = valueNode(L"N");
    Vector3Reference reference;
    // The list is position, constant, position. Removing by attribute takes index 0, so the
    // constant moves to the front. Removing by node takes the remaining position entry, and the
    // constant, which belongs to no node, stays.
    ASSERT_TRUE(reference.connect(position(n)));
    ASSERT_TRUE(reference.connect(Vector3(7, 7, 7)));
    ASSERT_TRUE(reference.connect(position(n)));
    EXPECT_TRUE(reference.disconnect(position(n)));
    ASSERT_EQ(reference.getNumAttributes(), 2u);
    EXPECT_EQ(reference.getValue(0), Vector3(7, 7, 7)) << "the first of the two went";
    EXPECT_TRUE(reference.disconnect(n));
    EXPECT_FALSE(reference.disconnect(position(n)));
    EXPECT_EQ(reference.getNumAttributes(), 1u);
}

TEST_F(Vector3ReferenceTest, ObjectOffsetWithoutFramesAndTheAverage)
{
    Node* n = valueNode(L"N");
    Node* m = valueNode(L"M");
    edit([&] {
        position(n).setVector3({1, 1, 1});
        position(m).setVector3({3, 1, 1});
    });
    Vector3Reference reference;
    // An empty position reference averages to zero, unlike an empty FloatReference, which gives
    // not-a-number.
    EXPECT_EQ(reference.getAverageValue(), Vector3::kZero) << "nothing to average";
    ASSERT_TRUE(reference.connect(position(n)));
    ASSERT_TRUE(reference.connect(position(m)));
    EXPECT_TRUE(near3(reference.getAverageValue(), {2, 1, 1}));
    // With no frame connected there are no axes to turn the offset into, so it is simply added:
    // (1, 1, 1) + (1, 2, 3).
    edit([&] { reference.applyObjectOffset(viewport, {1, 2, 3}); });
    EXPECT_TRUE(near3(position(n).asVector3(), {2, 3, 4}));
}

// The last argument picks the plane through the origin by its normal: 1 for X, 2 for Y, 3 for Z.
// That coordinate comes out as 0 and the other two are rounded to whole numbers.
TEST(GridPoint, TheEyesLineMeetsThePlaneAndRoundsHalvesUpward)
{
    // The line from the eye falls 9 on its way to the point and needs 10 to reach y = 0, so it is
    // stretched by 10/9. It arrives at about (0.44, 0, -1.78), which rounds to (0, 0, -2).
    EXPECT_TRUE(near3(gridPoint({0.4f, 1.0f, -0.6f}, {0, 10, 10}, 2), {0, 0, -2}));
    // Halves go up and not away from zero: 2.5 becomes 3, but -2.5 becomes -2.
    EXPECT_TRUE(near3(gridPoint({2.5f, 0.0f, -2.5f}, {0, 10, 0}, 2), {3, 0, -2}));
    EXPECT_TRUE(near3(gridPoint({-1.5f, 0.0f, 0.2f}, {0, 10, 0}, 2), {-1, 0, 0}));
    EXPECT_TRUE(near3(gridPoint({5, 1.4f, 2.6f}, {10, 1.4f, 2.6f}, 1), {0, 1, 3}));
    EXPECT_TRUE(near3(gridPoint({1, 2, 0}, {1, 2, 5}, 3), {1, 2, 0}));
    // Parallel to the plane: the point itself is rounded, never not-a-number.
    EXPECT_TRUE(near3(gridPoint({1.4f, 3, 0}, {0, 3, 0}, 2), {1, 0, 0}));
}

TEST_F(Vector3ReferenceTest, GridSnappingLandsOnTheGridCrossingSeenFromTheEye)
{
    Node* n = valueNode(L"N");
    edit([&] { position(n).setVector3({0.4f, 1.0f, -0.6f}); });
    Vector3Reference reference;
    ASSERT_TRUE(reference.connect(position(n)));
    reference.setSnapMode(Vector3Reference::kSnapGridY);
    viewport.lookAt({0, 10, 10}, {0, 0, 0});
    // Even a zero offset snaps. Point and eye are those of the first GridPoint case, so the
    // crossing is the same.
    offset(reference, {});
    EXPECT_TRUE(near3(position(n).asVector3(), {0, 0, -2}));

    // A child of a parent at (10, 0, 0), seen from straight above, lands on world (10, 0, 0).
    TransformNode *parentData = nullptr, *childData = nullptr;
    sgTransformNode* parent = transform(L"P", &parentData);
    sgTransformNode* child = transform(L"C", &childData, parent);
    edit([&] { parentData->setTranslation({10, 0, 0}); });
    Vector3Reference childReference;
    connectTransform(childReference, child, childData);
    childReference.setSnapMode(Vector3Reference::kSnapGridY);
    // A view straight down cannot use Y as its up direction, so -Z is passed. The eye is directly
    // above x = 10.3, where the offset puts the child, so the line drops to (10.3, 0, 0) and
    // rounds to 10. In the parent's space that is 0.
    viewport.lookAt({10.3f, 10, 0}, {10.3f, 0, 0}, {0, 0, -1});
    offset(childReference, {0.3f, 0, 0});
    EXPECT_TRUE(near3(child->getWorldMatrix().getTranslation(), {10, 0, 0}));
    EXPECT_TRUE(near3(childData->getTranslation(), {0, 0, 0}));
}

// A picked joint replaces the offset altogether: A goes to J's position (5, 1, 0) whatever the
// movement was.
TEST_F(Vector3ReferenceTest, JointSnappingJumpsOntoThePickedJointOrFollowsTheOffset)
{
    TransformNode *jointData = nullptr, *aData = nullptr;
    sgTransformNode* joint = transform(L"J", &jointData);
    sgTransformNode* a = transform(L"A", &aData);
    edit([&] { jointData->setTranslation({5, 1, 0}); });
    Vector3Reference reference;
    connectTransform(reference, a, aData);
    reference.setSnapMode(Vector3Reference::kSnapJoints);
    bool overJoint = true;
    unsigned flagsSeen = 0;
    viewport.selectHook = [&](SelectionList& list, int, int, const SelectionFilter& filter, float, unsigned flags,
                              Vector3ReferenceSnappedEntry*, const std::vector<ShapeNode*>*) {
        flagsSeen = flags;
        EXPECT_TRUE(filter.shouldSelectNodeType(2004)) << "joints only";
        if (overJoint)
            list.add(joint);
        // Success is returned with an empty list as well, so it is the list, not the status, that
        // says whether a joint was found.
        return Status(Status::kSuccess);
    };
    offset(reference, {1, 0, 0});
    EXPECT_TRUE(near3(aData->getTranslation(), {5, 1, 0}));
    EXPECT_EQ(flagsSeen, 64u);
    overJoint = false;
    // Starts again from A's cached origin, so leaving the joint gives (1, 0, 0) and not (6, 1, 0).
    offset(reference, {1, 0, 0});
    EXPECT_TRUE(near3(aData->getTranslation(), {1, 0, 0})) << "empty space: the free offset";
}

TEST_F(Vector3ReferenceTest, LocalAndObjectOffsetsInJointModeSnapToTheNearestTransformOnTheLineOfSight)
{
    TransformNode *jointData = nullptr, *aData = nullptr;
    transform(L"J", &jointData);
    transform(L"A", &aData);
    edit([&] { jointData->setTranslation({5, 0, 0}); });
    Node* n = valueNode(L"N");
    edit([&] { position(n).setVector3({0, 0, 0}); });
    Vector3Reference reference;
    ASSERT_TRUE(reference.connect(position(n)));
    // No selectHook is set in this test, yet J is found: local and object offsets look for a
    // transform near the moved point as seen from the eye, instead of picking under the pointer.
    reference.setSnapMode(Vector3Reference::kSnapJoints);
    edit([&] { reference.applyLocalOffset(viewport, {4.8f, 0.1f, 0}); });
    EXPECT_TRUE(near3(position(n).asVector3(), {5, 0, 0})) << "J is the nearest seen along the ray";
    // The result equals the offset, which also shows that it was added to the cached origin and
    // not to the (5, 0, 0) reached by the previous snap.
    edit([&] { reference.applyObjectOffset(viewport, {-30, 40, 0}); });
    EXPECT_TRUE(near3(position(n).asVector3(), {-30, 40, 0})) << "nothing within the ratio of 2: the point itself";
}

TEST_F(Vector3ReferenceTest, SurfaceSnappingCastsAlongTheMovementAndLandsWithinTheThreshold)
{
    TransformNode* aData = nullptr;
    sgTransformNode* a = transform(L"A", &aData);
    Vector3Reference reference;
    connectTransform(reference, a, aData);
    reference.setSnapMode(Vector3Reference::kSnapSurfaces);
    // A wall at x = 3 facing -X.
    Vector3 lastDirection;
    viewport.castHook = [&](const Ray& ray, const SelectionFilter&, float, Vector3ReferenceSnappedEntry& hit, float& distance,
                            const std::vector<ShapeNode*>*) {
        lastDirection = ray.direction;
        // Only movement toward +X can meet the wall. The test also keeps the division below away
        // from a zero direction.
        if (ray.direction.x <= 0.0f)
            return Status(Status::kFail);
        // Distance along the ray to x = 3. The hook leaves hitPoint unset, so the (3, 0, 0)
        // expected later has to be worked out by the reference itself.
        distance = (3.0f - ray.origin.x) / ray.direction.x;
        hit.surfaceNormal = {-1, 0, 0};
        return Status(Status::kSuccess);
    };
    // Each ray starts where the previous offset left A. The first starts at 0 with the wall 3
    // away, the next at 2.2 with 0.8 left, and the third at 2.7 with 0.3 left. Only the last is
    // near enough to land, so the order and size of these steps matter.
    offset(reference, {2.2f, 0, 0});
    EXPECT_TRUE(near3(aData->getTranslation(), {2.2f, 0, 0})) << "the wall is 3 ahead: free";
    EXPECT_FALSE(reference.getSnapped(0));
    offset(reference, {2.7f, 0, 0});
    EXPECT_TRUE(near3(aData->getTranslation(), {2.7f, 0, 0})) << "0.8 ahead: still free";
    offset(reference, {2.8f, 0, 0});
    EXPECT_TRUE(near3(aData->getTranslation(), {3, 0, 0})) << "0.3 ahead: lands on the wall";
    EXPECT_TRUE(reference.getSnapped(0));
    EXPECT_TRUE(near3(*reference.getSnapHitPoint(0), {3, 0, 0}));
    EXPECT_TRUE(near3(*reference.getSnapSurfaceNormal(0), {-1, 0, 0}));
    reference.clearSnapping();
    // A now moves from the wall back to 1, so the ray points to -X, the hook fails and the plain
    // offset applies.
    offset(reference, {1.0f, 0, 0});
    EXPECT_TRUE(near3(lastDirection, {-1, 0, 0})) << "heading back toward the press point looks behind";
    EXPECT_TRUE(near3(aData->getTranslation(), {1, 0, 0}));
}

TEST_F(Vector3ReferenceTest, ScreenSpaceSurfaceSnappingPutsEveryEntryOnThePointUnderThePointer)
{
    TransformNode *aData = nullptr, *bData = nullptr, *wallData = nullptr;
    sgTransformNode* a = transform(L"A", &aData);
    sgTransformNode* b = transform(L"B", &bData);
    sgTransformNode* wall = transform(L"Wall", &wallData);
    Vector3Reference reference;
    connectTransform(reference, a, aData);
    connectTransform(reference, b, bData);
    reference.setSnapMode(Vector3Reference::kSnapSurfaces);
    viewport.selectHook = [&](SelectionList& list, int, int, const SelectionFilter& filter, float, unsigned,
                              Vector3ReferenceSnappedEntry* result, const std::vector<ShapeNode*>*) {
        EXPECT_TRUE(filter.shouldSelectNodeType(2010)) << "shapes";
        list.add(wall);
        result->hitPoint = {1, 2, 3};
        result->surfaceNormal = {0, 1, 0};
        return Status(Status::kSuccess);
    };
    // The offset of (9, 9, 9) is ignored when the pick hits something. Both entries take the same
    // hit point instead of keeping their distance from each other.
    offset(reference, {9, 9, 9}, true);
    EXPECT_TRUE(near3(aData->getTranslation(), {1, 2, 3}));
    EXPECT_TRUE(near3(bData->getTranslation(), {1, 2, 3}));
}

TEST_F(Vector3ReferenceTest, OrientedSurfaceSnappingTurnsTheClosestAxisOntoTheNormal)
{
    TransformNode* aData = nullptr;
    sgTransformNode* a = transform(L"A", &aData);
    // A small tilt leaves Y only 0.3 radians off the floor's normal, so Y is clearly the axis to
    // be turned and not X or Z.
    edit([&] { aData->setRotationX(0.3f); });
    Vector3Reference reference;
    connectTransform(reference, a, aData);
    reference.setSnapMode(Vector3Reference::kSnapSurfaces);
    reference.setSnapOrientation(true);
    viewport.selectHook = [&](SelectionList& list, int, int, const SelectionFilter&, float, unsigned,
                              Vector3ReferenceSnappedEntry* result, const std::vector<ShapeNode*>*) {
        list.add(a);
        result->hitPoint = {0, 0, 0};
        result->surfaceNormal = {0, 1, 0};
        return Status(Status::kSuccess);
    };
    offset(reference, {0, 0, 0}, true);
    Quat q;
    aData->getRotation(q);
    EXPECT_TRUE(near3(q.rotateVector(Vector3::kOneY), {0, 1, 0})) << "Y, the axis nearest the floor's normal, is upright";

    // Off the surface: back to the rotation the node had at connect.
    viewport.selectHook = nullptr;
    // Without a hook nothing is hit. The rotation written by the snap has to be undone, not merely
    // left alone, for the 0.3 to come back.
    offset(reference, {0, 0, 0}, true);
    EXPECT_NEAR(aData->getRotationX(), 0.3f, 1e-5f);
}

// Uses three non-zero angles in ZYX order, so that a reference reading the angles in another order
// would produce a different rotation.
TEST_F(ManipTest, RotationReferenceOffsets)
{
    TransformNode* data = nullptr;
    sgTransformNode* node = transform(L"T", &data);
    const Vector3 angles{0.3f, -0.7f, 1.1f};
    edit([&] {
        data->setRotationX(angles.x);
        data->setRotationY(angles.y);
        data->setRotationZ(angles.z);
        data->setRotationOrder(kZYX);
    });
    RotationReference reference;
    const Attribute parent = node->getAttribute(sgTransformNode::kParentWorldMatrix);
    ASSERT_TRUE(reference.connectWithFrame(data->getAttribute(TransformNode::kRotationX), data->getAttribute(TransformNode::kRotationY),
                                           data->getAttribute(TransformNode::kRotationZ),
                                           data->getAttribute(TransformNode::kRotationOrder), parent,
                                           data->getAttribute(TransformNode::kTranslation)));
    ASSERT_EQ(reference.getAttributeType(0), RotationReference::kEuler);
    const Quat start = Quat::fromEuler(angles, kZYX);

    // An identity offset writes angles that read back, in ZYX, as the start rotation.
    edit([&] { reference.applyOffset(Quat::kIdentity); });
    EXPECT_TRUE(reference.getLastRotation().sameRotation(start, 1e-5f));

    // A gimbal step adds to one channel and leaves the other two exactly as cached.
    reference.finalise();
    // For an Euler entry the cached value holds the three angles in x, y and z, although its type
    // is a quaternion.
    const Quat cached = reference.getCachedRotation(0);
    // The Vector3 form adds angles channel by channel and never goes through a quaternion. That is
    // why X and Z can be compared exactly, while the Y sum is compared as a float.
    edit([&] { reference.applyOffset(Vector3(0, kPi / 6, 0)); });
    EXPECT_EQ(data->getRotationX(), cached.x);
    EXPECT_EQ(data->getRotationZ(), cached.z);
    EXPECT_FLOAT_EQ(data->getRotationY(), cached.y + kPi / 6);

    // A local offset turns about the object's own axes: C·q.
    reference.finalise();
    const Quat before = reference.getLastRotation();
    const Quat q = Quat::fromAxisAngle(Vector3::kOneX, 0.4f);
    edit([&] { reference.applyLocalOffset(q); });
    // The offset stands on the right of the product, which turns about the object's axes; on the
    // left it would turn about the outer ones.
    EXPECT_TRUE(reference.getLastRotation().sameRotation(before * q, 1e-5f));
}

// With F the frame and C the starting rotation, the world rotation is F·C. An offset q has to make
// it q·F·C, so the value written is the inverse of F times q·F·C. F, C and q turn about different
// axes, so a wrong order of factors shows up.
TEST_F(ManipTest, RotationReferenceWorldOffsetUnderATurnedParent)
{
    Node* n = valueNode(L"N");
    const Quat parent = Quat::fromAxisAngle(Vector3::kOneY, kPi / 2);
    const Quat c = Quat::fromAxisAngle(Vector3::kOneZ, 0.5f);
    edit([&] {
        n->getAttribute(TestNode::kTransform).setMatrix(Matrix::fromQuat(parent));
        n->getAttribute(TestNode::kRotation).setQuat(c);
    });
    RotationReference reference;
    ASSERT_TRUE(reference.connectWithFrame(n->getAttribute(TestNode::kRotation), n->getAttribute(TestNode::kTransform), Attribute()));
    const Quat q = Quat::fromAxisAngle(Vector3::kOneX, kPi / 2);
    edit([&] { reference.applyOffset(q); });
    // The world rotation F·R is the offset applied to the previous world rotation.
    EXPECT_TRUE((parent * n->getAttribute(TestNode::kRotation).asQuat()).sameRotation(q * parent * c, 1e-5f));
    // setValue takes a world rotation too: the frame is divided out before writing, and the
    // starting rotation no longer matters.
    edit([&] { reference.setValue(q); });
    EXPECT_TRUE((parent * n->getAttribute(TestNode::kRotation).asQuat()).sameRotation(q, 1e-5f));
}

TEST_F(ManipTest, RotationReferenceConnectionsAndRemoval)
{
    Node* n = valueNode(L"N");
    Node* frames = valueNode(L"Frames");
    Attribute x = n->findAttribute(L"X"), y = n->findAttribute(L"Y"), z = n->findAttribute(L"Z"), w = n->findAttribute(L"W");
    // A lone 2 in X is no unit quaternion, so the check on the raw components below would notice
    // any normalising.
    edit([&] { x.setFloat(2.0f); });
    RotationReference reference;
    ASSERT_TRUE(reference.connect(x, y, z));
    EXPECT_EQ(reference.getNumAttributes(), 1u);
    // Mixed types are refused as a whole: two good floats do not make up for a vector in third
    // place.
    EXPECT_FALSE(reference.connect(x, y, n->getAttribute(TestNode::kPosition)));
    EXPECT_FALSE(reference.connect(n->getAttribute(TestNode::kTransform))) << "a matrix is no rotation";
    ASSERT_TRUE(reference.connect(x, y, z, w));
    EXPECT_EQ(reference.getAttributeType(1), RotationReference::kComponents);
    EXPECT_TRUE(reference.getLastRotation() == Quat(2, 0, 0, 0)) << "the raw components, not normalised";

    const Attribute frame = frames->getAttribute(TestNode::kTransform);
    ASSERT_TRUE(reference.connectWithFrame(n->getAttribute(TestNode::kRotation), frame, Attribute()));
    ASSERT_TRUE(reference.connectWithFrame(x, y, z, frame, Attribute()));
    ASSERT_EQ(reference.getNumAttributes(), 4u);
    // Removing by node also matches the frame, not just the attributes that are written, and takes
    // both matching entries in one call. The two unframed entries stay.
    EXPECT_TRUE(reference.disconnect(frames)) << "both entries framed by the node go";
    EXPECT_EQ(reference.getNumAttributes(), 2u);
    EXPECT_FALSE(reference.disconnect(frames));
    // Two entries are left, so index 2 is one past the end and is refused. The cast selects the
    // overload by index, as a plain 0 could also mean a null node.
    EXPECT_FALSE(reference.disconnect(std::size_t(2)));
    EXPECT_TRUE(reference.disconnect(std::size_t(0)));
    // What remains is the four-float entry, which was connected without a frame and so reports an
    // empty attribute.
    EXPECT_TRUE(reference.getLastAttributeFrame() == Attribute());
}

// A tie and an empty list both read as false; true needs more members on than off.
TEST_F(ManipTest, BoolReferenceReadsAMajorityAndTogglesEachByItsOwnValue)
{
    Node* n = valueNode(L"N");
    std::vector<Attribute> flags;
    edit([&] {
        for (int i = 0; i < 5; ++i)
            flags.push_back(n->getAttribute(n->addBoolAttribute((L"F" + std::to_wstring(i)).c_str(), BoolOptions())));
    });
    struct Case
    {
        int on, off;
        bool majority;
    } cases[] = {{0, 0, false}, {2, 2, false}, {3, 2, true}, {1, 0, true}};
    for (const Case& c : cases) {
        // The trace shows both counts as digits: 32 stands for 3 on and 2 off.
        SCOPED_TRACE(c.on * 10 + c.off);
        BoolReference reference;
        edit([&] {
            for (int i = 0; i < c.on + c.off; ++i) {
                flags[std::size_t(i)].setBool(i < c.on);
                reference.connect(flags[std::size_t(i)]);
            }
        });
        EXPECT_EQ(reference.getValue(), c.majority);
    }

    BoolReference mixed;
    edit([&] {
        flags[0].setBool(true);
        flags[1].setBool(false);
    });
    mixed.connect(flags[0]);
    mixed.connect(flags[1]);
    // Starts from one on and one off. Toggling by the common reading, false for this tie, would
    // turn both on; flipping each by its own value swaps them.
    edit([&] { mixed.toggleValue(); });
    EXPECT_FALSE(flags[0].asBool());
    EXPECT_TRUE(flags[1].asBool()) << "still mixed, every member flipped";
    edit([&] { mixed.setValue(true); });
    EXPECT_TRUE(flags[0].asBool() && flags[1].asBool());
}

TEST_F(ManipTest, ReferenceListsConnectDisconnectAndCopy)
{
    Node* n = valueNode(L"N");
    Attribute a, b, c;
    edit([&] {
        a = n->getAttribute(n->addBoolAttribute(L"A", BoolOptions()));
        b = n->getAttribute(n->addBoolAttribute(L"B", BoolOptions()));
        c = n->getAttribute(n->addBoolAttribute(L"C", BoolOptions()));
    });
    BoolReference reference;
    EXPECT_TRUE(reference.disconnectAll());
    // connect returns true even for a count, a float or an empty attribute, so the return value
    // does not tell whether anything was added. Only the number of attributes does.
    EXPECT_TRUE(reference.connect(n->getAttribute(TestNode::kCount)));
    EXPECT_TRUE(reference.connect(n->findAttribute(L"X")));
    EXPECT_TRUE(reference.connect(Attribute()));
    EXPECT_EQ(reference.getNumAttributes(), 0u) << "the wrong types are ignored";
    // A is listed twice on purpose, as duplicates are kept and count as separate entries.
    for (const Attribute& h : {a, b, c, a})
        reference.connect(h);
    BoolReference copy(reference);
    EXPECT_FALSE(copy.disconnect(n->getAttribute(TestNode::kFlag)));
    EXPECT_TRUE(copy.disconnect(a));
    EXPECT_TRUE(copy.disconnect(a)) << "listed twice, disconnected twice";
    EXPECT_FALSE(copy.disconnect(a));
    EXPECT_EQ(reference.getNumAttributes(), 4u) << "the source keeps its list";
    // Removing by node takes one entry per call here, so the four entries need four calls and the
    // fifth finds nothing. After the first call B is at the front. The cast selects the overload
    // that takes a node.
    EXPECT_TRUE(reference.disconnect(static_cast<const Node*>(n)));
    EXPECT_TRUE(reference.getAttribute(0) == b) << "one handle per call, the first";
    EXPECT_TRUE(reference.disconnect(static_cast<const Node*>(n)));
    EXPECT_TRUE(reference.disconnect(static_cast<const Node*>(n)));
    EXPECT_TRUE(reference.disconnect(static_cast<const Node*>(n)));
    EXPECT_FALSE(reference.disconnect(static_cast<const Node*>(n)));

    FloatReference floats;
    EXPECT_TRUE(std::isnan(floats.getAverageValue())) << "zero divided by zero";
    floats.connect(n->findAttribute(L"X"));
    floats.connect(n->findAttribute(L"Y"));
    // setValue writes 1.5 to both floats. Y is then changed behind the reference's back, and the
    // average (1.5 + 2.5) / 2 = 2 shows that it reads the attributes afresh.
    edit([&] { floats.setValue(1.5f); });
    edit([&] { n->findAttribute(L"Y").setFloat(2.5f); });
    EXPECT_FLOAT_EQ(floats.getAverageValue(), 2.0f);
}
