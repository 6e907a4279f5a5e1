/*
 * Checks rotation orders, how a local matrix is composed, world matrices through a hierarchy,
 * child bounds, and the splitting of a matrix back into channels. Vectors are rows, so in a
 * product the left matrix applies first and a world matrix is the local one times the parent's.
 * The TransformMaths tests call static functions without a host. The others wire nodes in a change
 * block, let it close and then compare what the graph computes.
 */
#include "kvx2/src/Utilities.h"
#include "tests/kvx2/src/nodes/NodesFixture.h"

#include <cmath>

using namespace kvx;
using namespace kvxtest;

namespace {


// A positive angle turns +X towards +Y.
Matrix rotationZ(float radians)
{
    return Matrix::fromQuat(Quat::fromAxisAngle(Vector3::kOneZ, radians));
}

} // namespace

TEST(TransformMaths, EulerAnglesRoundTripInEveryOrderAndApplyTheFirstLetterFirst)
{
    // All three angles are smaller than a quarter turn, so whichever one lands in the middle of an
    // order stays clear of gimbal lock and the same triple comes back.
    const Vector3 angles{0.3f, -0.7f, 1.1f};
    for (int order = 0; order < 6; ++order) {
        SCOPED_TRACE(order);
        const Quat q = Quat::fromEuler(angles, RotationOrder(order));
        Vector3 back;
        Quat::toEuler(q, back, RotationOrder(order));
        EXPECT_TRUE(vectorNear(back, angles, 1e-4f));
    }
    // XYZ: 90 degrees about X, then 90 about Z, takes +Y to +Z (X first) and then stays.
    const Quat xyz = Quat::fromEuler({kPi / 2, 0, kPi / 2}, kXYZ);
    EXPECT_TRUE(vectorNear(Matrix::fromQuat(xyz).rotateVector(Vector3::kOneY), Vector3::kOneZ));
    // With the same angles and Z first, +Y goes to -X, which the turn about X leaves alone.
    const Quat zyx = Quat::fromEuler({kPi / 2, 0, kPi / 2}, kZYX);
    EXPECT_TRUE(vectorNear(Matrix::fromQuat(zyx).rotateVector(Vector3::kOneY), -Vector3::kOneX));
    // Gimbal lock and degenerate input stay finite.
    Vector3 locked;
    // A middle angle of 90 degrees lines up the X and Z axes, so the original pair cannot be
    // recovered and the test asks only for finite values.
    Quat::toEuler(Quat::fromEuler({0.2f, kPi / 2, 0.4f}, kXYZ), locked, kXYZ);
    EXPECT_TRUE(locked.isValid());
    // A zero quaternion holds no rotation, and the conversion must answer with zero angles.
    Quat::toEuler(Quat{0, 0, 0, 0}, locked, kXYZ);
    EXPECT_TRUE(vectorNear(locked, Vector3::kZero));
}

TEST(TransformMaths, LocalMatrixComposesPivotScaleRotationAndTranslationInOrder)
{
    Matrix m;
    TransformNode::computeLocalTransform({}, {1, 1, 1}, {}, {1, 2, 3}, Quat::kIdentity, Quat::kIdentity, Quat::kIdentity, m);
    EXPECT_TRUE(matrixNear(m, Matrix::fromTranslation({1, 2, 3})));

    // Scaling about the pivot gives (x - 1) * 2 + 1, so x = 1 stays at 1 and x = 2 moves to 3.
    TransformNode::computeLocalTransform({1, 0, 0}, {2, 2, 2}, {}, {}, Quat::kIdentity, Quat::kIdentity, Quat::kIdentity, m);
    EXPECT_TRUE(vectorNear(m.transformVector({1, 0, 0}), {1, 0, 0})) << "the pivot stays";
    EXPECT_TRUE(vectorNear(m.transformVector({2, 0, 0}), {3, 0, 0}));

    // Scale, then rotate, then translate; pre-rotation first, post-rotation last.
    const Quat quarter = Quat::fromAxisAngle(Vector3::kOneZ, kPi / 2);
    const Quat aboutX = Quat::fromAxisAngle(Vector3::kOneX, kPi / 2);
    // The first quaternion is the pre-rotation and the third the post-rotation. Swapping them
    // would send (0, 1, 0) to -X instead of +Z, so the checks below fix the order.
    TransformNode::computeLocalTransform({}, {2, 1, 1}, {}, {10, 0, 0}, aboutX, Quat::kIdentity, quarter, m);
    // (0, 1, 0): pre (X) takes it to (0, 0, 1), Z leaves it; scale does nothing to y.
    EXPECT_TRUE(vectorNear(m.transformVector({0, 1, 0}), {10, 0, 1}));
    // (1, 0, 0): scaled to (2, 0, 0), X leaves it, Z turns it to (0, 2, 0).
    EXPECT_TRUE(vectorNear(m.transformVector({1, 0, 0}), {10, 2, 0}));
    // Zero scale gives a flat but finite matrix.
    TransformNode::computeLocalTransform({}, {0, 0, 0}, {}, {}, Quat::kIdentity, Quat::kIdentity, quarter, m);
    EXPECT_TRUE(m.isValidFloats());
}

TEST(TransformMaths, OrientToClosestAxis)
{
    // The output starts with a recognisable translation, which shows whether a call leaves the
    // fourth row alone.
    Matrix out = Matrix::fromTranslation({7, 8, 9});
    const Matrix before = out;
    TransformNode::orientToClosestAxis(Matrix(), {1, 1, 0}, out);
    EXPECT_EQ(out, before) << "X and Y tie: nothing qualifies";
    // The length of the direction does not matter. Flipped to +Z it already matches the Z axis, so
    // no turn is needed.
    TransformNode::orientToClosestAxis(Matrix(), {0, 0, -5}, out);
    EXPECT_TRUE(matrixNear(out, before)) << "Z qualifies, the direction flips to +Z, the rows stay";
    // X is the largest component. The direction has length sqrt(1.04), so the expected row is
    // about (0.981, 0.196, 0).
    TransformNode::orientToClosestAxis(Matrix(), {1, 0.2f, 0}, out);
    Vector3 d{1, 0.2f, 0};
    d.normalise();
    EXPECT_TRUE(vectorNear(out.row(0), d)) << "X turned onto the direction";
    EXPECT_TRUE(vectorNear(out.getTranslation(), {7, 8, 9})) << "the fourth row keeps its value";
    TransformNode::orientToClosestAxis(Matrix(), Vector3::kZero, out);
    EXPECT_TRUE(out.isValidFloats()) << "a zero direction counts as +X";
}

TEST_F(NodesTest, NestedTransformsGiveRowVectorWorldMatrices)
{
    TransformNode *rootData = nullptr, *childData = nullptr, *leafData = nullptr;
    sgTransformNode* root = transform(L"Root", &rootData);
    sgTransformNode* child = transform(L"Child", &childData, root);
    sgTransformNode* leaf = transform(L"Leaf", &leafData, child);
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"pose");
        rootData->setTranslation({10, 0, 0});
        rootData->setRotationZ(kPi / 2);
        childData->setTranslation({1, 0, 0});
        leafData->setTranslation({0, 2, 0});
    }
    // The rotation stands on the left, so it applies before the translation and the root's own
    // offset is not turned.
    EXPECT_TRUE(matrixNear(root->getWorldMatrix(), rotationZ(kPi / 2) * Matrix::fromTranslation({10, 0, 0})));
    // Local first, then the parent: the child's offset is turned by the root.
    EXPECT_TRUE(vectorNear(child->getWorldMatrix().getTranslation(), {10, 1, 0}));
    // The leaf's origin is (0, 2, 0) in the child, (1, 2, 0) in the root, (-2, 1, 0) after the
    // quarter turn and (8, 1, 0) after adding 10.
    EXPECT_TRUE(vectorNear(leaf->getWorldMatrix().getTranslation(), {8, 1, 0}));
    EXPECT_TRUE(matrixNear(leaf->getWorldMatrix(), leaf->getLocalMatrix() * child->getWorldMatrix()));
    EXPECT_EQ(leaf->getTransformNode(), leafData);
    EXPECT_TRUE(leaf->transformNodeIs(TransformBaseNode::kClassTypeId));

    // Bounds: the leaf has no children, so its bounds are its local matrix applied to the origin.
    EXPECT_TRUE(vectorNear(leaf->getLocalMinBound(), {0, 2, 0}));
    EXPECT_TRUE(vectorNear(leaf->getLocalMaxBound(), {0, 2, 0}));

    // A change upstream reaches the leaf.
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"move");
        rootData->setRotationZ(0.0f);
    }
    // Without the root's turn the offsets simply add up: 10 + 1 in x and 2 in y. Only the root's
    // data node was edited, so the change had to pass through two levels.
    EXPECT_TRUE(vectorNear(leaf->getWorldMatrix().getTranslation(), {11, 2, 0}));
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"detach");
        // Without inheritance the parent's matrix drops out and world equals local.
        child->setInheritsTransform(false);
    }
    EXPECT_TRUE(matrixNear(child->getWorldMatrix(), child->getLocalMatrix()));
}

TEST_F(NodesTest, SegmentScaleCompensationRemovesTheParentsScale)
{
    TransformNode *parentData = nullptr, *childData = nullptr;
    sgTransformNode* parent = transform(L"Parent", &parentData);
    sgTransformNode* child = transform(L"Child", &childData, parent);
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"scale");
        parentData->setScale({2, 2, 2});
    }
    // Compensation is on by default: the child cancels the parent's scale of 2 with a factor of
    // one half, leaving the identity.
    EXPECT_TRUE(matrixNear(child->getWorldMatrix(), Matrix()));
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"no compensation");
        child->setSegmentScaleCompensate(false);
    }
    EXPECT_TRUE(matrixNear(child->getWorldMatrix(), Matrix::fromScale({2, 2, 2})));
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"flat");
        child->setSegmentScaleCompensate(true);
        // Cancelling a scale of 0 would need 1 / 0, so this case must be handled apart.
        parentData->setScale({0, 1, 1});
    }
    EXPECT_TRUE(child->getWorldMatrix().isValidFloats()) << "a zero parent scale is not divided by";
}

TEST_F(NodesTest, ChildBoundsConnectAndDisconnect)
{
    sgTransformNode* parent = transform(L"Parent", nullptr);
    // make places a node under its parent without wiring it, so the bounds stay unconnected until
    // the call below.
    auto* a = make<sgNode>(L"A", parent);
    auto* b = make<sgNode>(L"B", parent);
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"wire");
        parent->connectAllChildTransforms();
        // The second call must find the existing connections and add no duplicates.
        parent->connectAllChildTransforms();
    }
    EXPECT_EQ(parent->getAttributeArray(sgTransformNode::kChildMinBounds).size(), 2u) << "one element per sg child";
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"unwire");
        parent->disconnectChildBounds(a);
    }
    ASSERT_EQ(parent->getAttributeArray(sgTransformNode::kChildMinBounds).size(), 1u);
    // Removing a from the pair a, b leaves b at index 0, so array positions do not identify a
    // child after a disconnect.
    EXPECT_EQ(parent->getAttributeArray(sgTransformNode::kChildMinBounds)[0].getInput(), b->getAttribute(sgNode::kMinBound))
        << "the last element moved into the hole";
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"unwire");
        parent->disconnectChildBounds(b);
    }
    // The minimum array was checked above. Looking at the maximum array here shows that both are
    // emptied together.
    EXPECT_EQ(parent->getAttributeArray(sgTransformNode::kChildMaxBounds).size(), 0u);
}

TEST_F(NodesTest, SetLocalMatrixKeepsPreAndPostRotations)
{
    TransformNode* data = nullptr;
    sgTransformNode* instance = transform(L"T", &data);
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"pre and post");
        // Non-zero pre- and post-rotations and an order other than XYZ make sure that the matrix
        // cannot simply be copied into the rotation channels.
        data->setPreRotationX(0.4f);
        data->setPostRotationY(-0.3f);
        data->setRotationOrder(kYZX);
    }
    const Matrix target = Matrix::fromScale({1, 2, 3}) * Matrix::fromQuat(Quat::fromEuler({0.1f, 0.2f, 0.3f}, kXYZ)) *
                          Matrix::fromTranslation({4, 5, 6});
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"set");
        // The full rotation is pre * rotation * post, so the channels must receive inverse(pre) *
        // target rotation * inverse(post).
        EXPECT_TRUE(instance->setLocalMatrix(target));
    }
    EXPECT_TRUE(matrixNear(data->getLocalMatrix(), target, 1e-4f));
    // Exact equality is meant here: the setter works around these values and must not rewrite
    // them.
    EXPECT_EQ(data->getPreRotationX(), 0.4f);
    EXPECT_EQ(data->getPostRotationY(), -0.3f);

    auto* posQuat = make<PosQuatTransformNode>(L"PQ");
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"set");
        posQuat->setPreRotation(Quat::fromAxisAngle(Vector3::kOneY, 0.5f));
        // The target's rows have lengths 1, 2 and 3, which must be divided out before a quaternion
        // can be taken from them.
        posQuat->setLocalMatrix(target);
    }
    EXPECT_TRUE(matrixNear(posQuat->getLocalMatrix(), target, 1e-4f)) << "the rotation is read without the scale";
}

TEST_F(NodesTest, PreRotationAppliesBeforeTheRotationAndPostRotationAfter)
{
    TransformNode* data = nullptr;
    transform(L"T", &data);
    // One pose of the three channels and where it must send +Y. Quarter turns about different axes
    // give another image when swapped, so a wrong order shows.
    struct Case { float preX, rotationZ, postY; Vector3 imageOfY; };
    const float quarter = 1.5707963f;
    for (const Case& c : {Case{quarter, quarter, 0, {0, 0, 1}},     // Y to Z, which Z keeps
                          Case{0, quarter, quarter, {0, 0, 1}},     // Y to -X, then about Y to +Z
                          Case{quarter, 0, quarter, {1, 0, 0}}}) {  // Y to Z, then about Y to +X
        {
            // All three channels are set in each pass, so nothing carries over from the case
            // before.
            ChangeBlock block(scene.get(), __FILE__, __LINE__, L"rotations");
            data->setPreRotationX(c.preX);
            data->setRotationZ(c.rotationZ);
            data->setPostRotationY(c.postY);
        }
        EXPECT_TRUE(vectorNear(data->getLocalMatrix().rotateVector(Vector3::kOneY), c.imageOfY, 1e-5f))
            << c.preX << " " << c.rotationZ << " " << c.postY;
    }
}

TEST_F(NodesTest, SetLocalMatrixStopsAtTheFirstChannelThatCannotBeSet)
{
    TransformNode* data = nullptr;
    transform(L"T", &data);
    auto* driver = make<TransformNode>(L"Driver");
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"wire");
        // A channel fed by a connection cannot be set directly, which makes rotationY the one that
        // refuses.
        ASSERT_TRUE(data->getAttribute(TransformNode::kRotationY).connect(driver->getAttribute(TransformNode::kRotationX), false, false));
    }
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"set");
        // The matrix asks for scale 3 and translation (1, 1, 1), both different from the defaults,
        // so writing either after the refusal would show below.
        data->setLocalMatrix(rotationZ(0.5f) * Matrix::fromScale({3, 3, 3}) * Matrix::fromTranslation({1, 1, 1}));
    }
    EXPECT_TRUE(logger.has(L"rotationY for node '|TData' is not settable."));
    // The target turns about Z alone, so its X angle is zero whether or not the channel was
    // written.
    EXPECT_NEAR(data->getRotationX(), 0.0f, 1e-6f);
    EXPECT_EQ(data->getScale(), Vector3(1, 1, 1)) << "nothing after the refused channel";
    EXPECT_EQ(data->getTranslation(), Vector3::kZero);
}

TEST_F(NodesTest, QuatToEulerConvertsInItsOrderAndRefusesWrongHandles)
{
    auto* source = make<PosQuatTransformNode>(L"Source");
    auto* target = make<TransformNode>(L"Target");
    const Quat q = Quat::fromEuler({0.2f, 0.5f, -0.4f}, kXZY);
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"wire");
        source->setRotation(q);
        // The converter reads its order from this attribute. It must match the order used to build
        // q, or the angles would come out different.
        target->setRotationOrder(kXZY);
        ASSERT_TRUE(QuatToEulerNode::create(source->getAttribute(PosQuatTransformNode::kRotation),
                                            target->getAttribute(TransformNode::kRotationOrder),
                                            target->getAttribute(TransformNode::kRotationX), target->getAttribute(TransformNode::kRotationY),
                                            target->getAttribute(TransformNode::kRotationZ), nullptr));
    }
    // The converter is created as a child of the node that owns the quaternion.
    Node* converter = source->getFirstChild();
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->getName(), L"QuatToEuler");
    EXPECT_NEAR(target->getRotationX(), 0.2f, 1e-4f);
    EXPECT_NEAR(target->getRotationY(), 0.5f, 1e-4f);
    EXPECT_NEAR(target->getRotationZ(), -0.4f, 1e-4f);

    TestNode* ints = makeNode(L"Ints");
    ChangeBlock block(scene.get(), __FILE__, __LINE__, L"wrong");
    // The kCount attribute stands where the X rotation output belongs. One unsuitable handle must
    // refuse the whole call, although the others are valid.
    EXPECT_FALSE(QuatToEulerNode::create(source->getAttribute(PosQuatTransformNode::kRotation),
                                         target->getAttribute(TransformNode::kRotationOrder), ints->getAttribute(TestNode::kCount),
                                         target->getAttribute(TransformNode::kRotationY), target->getAttribute(TransformNode::kRotationZ),
                                         nullptr));
    // The converter from the first call is still the only child.
    EXPECT_EQ(source->getFirstChild()->getNextSibling(), nullptr) << "nothing was created";
    EXPECT_TRUE(logger.has(L"EulerToQuatNode::create() - Invalid inputs"));
}

TEST_F(NodesTest, TraceBackFindsTheTransformFeedingAWorldMatrix)
{
    TransformNode* data = nullptr;
    sgTransformNode* parent = transform(L"Parent", &data);
    sgTransformNode* child = transform(L"Child", nullptr, parent);
    EXPECT_EQ(kvxu::traceBackToNodeType(parent->getAttribute(sgTransformNode::kWorldMatrix), TransformNode::kClassTypeId), data);
    // The child's world matrix depends on its own data node and on the parent's, so the test
    // accepts whichever is found first.
    EXPECT_NE(kvxu::traceBackToNodeType(child->getAttribute(sgTransformNode::kWorldMatrix), TransformNode::kClassTypeId), nullptr);
    // The search goes upstream and does not count the node it starts on. Nothing feeds this
    // translation, so the result is null even though its owner has the wanted type.
    EXPECT_EQ(kvxu::traceBackToNodeType(data->getAttribute(TransformNode::kTranslation), TransformNode::kClassTypeId), nullptr);
}
