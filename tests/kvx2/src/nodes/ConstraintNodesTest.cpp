/*
 * Checks how constraint nodes blend weighted target matrices into one translation or rotation,
 * expressed in the space of a connected parent, and which scene instances they react to. Targets
 * are matrix attributes, either the world matrix of an sgTransformNode or the local matrix of a
 * PosQuatTransformNode. Edits happen inside a ChangeBlock scope, and the blended output is read
 * after that scope has closed. The longer tests keep one node through several stages, so each
 * stage starts from the weights and connections the previous one left.
 */
#include "tests/kvx2/src/nodes/NodesFixture.h"

using namespace kvx;
using namespace kvxtest;

namespace {


class ConstraintsTest : public NodesTest
{
protected:
    /// A world-matrix source: an sgTransformNode's WorldMatrix fed by a TransformNode.
    sgTransformNode* target(const wchar_t* name, const Vector3& at, const Quat& rotation = Quat::kIdentity)
    {
        // transform() returns the instance and fills data with the TransformNode behind it. The
        // placement is written to data, and the instance's WorldMatrix follows from it.
        TransformNode* data = nullptr;
        sgTransformNode* instance = transform(name, &data);
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"place");
        data->setTranslation(at);
        data->setRotation(rotation);
        return instance;
    }
    // Appends one target. Matrix and weight land at the same index in their two arrays, in call
    // order, so a test can later address the first connected target as element 0.
    void connect(ConstraintNode* constraint, sgTransformNode* source, float weight)
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"connect");
        Attribute world = source->getAttribute(sgTransformNode::kWorldMatrix);
        EXPECT_TRUE(constraint->connectConstraint(world, weight));
    }
};

} // namespace

// One node passes through five states: free, under a parent, with larger weights, with unequal
// arrays, and cleared. The expected values depend on that order, because the parent connection
// stays in place to the end.
TEST_F(ConstraintsTest, PointConstraintBlendsTargetsInTheParentsSpace)
{
    auto* point = make<PointConstraintNode>(L"Point");
    // The result is a plain weighted sum: 0.5 * (0, 0, 0) + 0.5 * (2, 0, 0) = (1, 0, 0). No parent
    // is connected yet, so this is also the world position.
    connect(point, target(L"A", {0, 0, 0}), 0.5f);
    connect(point, target(L"B", {2, 0, 0}), 0.5f);
    EXPECT_EQ(point->getAttributeArray(ConstraintNode::kTargetWeights).size(), 2u);
    EXPECT_EQ(point->getAttributeArray(ConstraintNode::kTargetWeights)[1].asFloat(), 0.5f);
    EXPECT_TRUE(vectorNear(point->getTranslation(), {1, 0, 0}));

    sgTransformNode* parent = target(L"Parent", {1, 0, 0});
    TransformNode* constrainedData = nullptr;
    transform(L"Constrained", &constrainedData);
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"constrain");
        // Makes both connections at once: the parent's matrix goes into the constraint, and the
        // constraint's output drives the constrained translation. That is why the two reads after
        // the block must agree.
        EXPECT_TRUE(point->setConstrained(parent->getAttribute(sgTransformNode::kWorldMatrix),
                                          constrainedData->getAttribute(TransformNode::kTranslation)));
    }
    EXPECT_TRUE(vectorNear(point->getTranslation(), {0, 0, 0})) << "seen from a parent at (1, 0, 0)";
    EXPECT_TRUE(vectorNear(constrainedData->getTranslation(), {0, 0, 0}));

    // Weights are not normalised.
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"weights");
        // The sum is now 1 * (0, 0, 0) + 1 * (2, 0, 0) = (2, 0, 0), which the parent at (1, 0, 0)
        // sees as (1, 0, 0). Dividing by the total weight would give (0, 0, 0) again, so the two
        // rules can be told apart.
        point->getAttributeArray(ConstraintNode::kTargetWeights)[0].setFloat(1.0f);
        point->getAttributeArray(ConstraintNode::kTargetWeights)[1].setFloat(1.0f);
    }
    EXPECT_TRUE(vectorNear(point->getTranslation(), {1, 0, 0}));

    // Arrays of different lengths keep the previous output.
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"break");
        // Leaves one weight for two matrices. Blending just the first pair would give (0, 0, 0),
        // seen from the parent as (-1, 0, 0), so reading (1, 0, 0) shows that the old value was
        // kept.
        point->getAttributeArray(ConstraintNode::kTargetWeights).resize(1);
    }
    EXPECT_TRUE(vectorNear(point->getTranslation(), {1, 0, 0}));
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"clear");
        // Empties the targets but not the parent connection. Empty arrays are of equal length, so
        // the node does evaluate: the sum of nothing is the origin, and the parent's offset is
        // taken off it.
        point->clearConstraints();
    }
    EXPECT_EQ(point->getAttributeArray(ConstraintNode::kTargetWorldMatrices).size(), 0u);
    EXPECT_TRUE(vectorNear(point->getTranslation(), {-1, 0, 0})) << "the origin seen from the parent";
}

TEST_F(ConstraintsTest, OrientConstraintKeepsTargetsOnOneHemisphere)
{
    auto* orient = make<OrientConstraintNode>(L"Orient");
    EXPECT_TRUE(orient->getRotation().sameRotation(Quat::kIdentity, 1e-6f)) << "no targets";

    const Quat q = Quat::fromAxisAngle(Vector3::kOneY, 1.0f);
    auto* a = make<PosQuatTransformNode>(L"A");
    auto* b = make<PosQuatTransformNode>(L"B");
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"targets");
        a->setRotation(q);
        // Both targets describe the same rotation with opposite signs. Added component by
        // component, 0.5 * q and 0.5 * -q cancel to zero, which has no direction to normalise.
        b->setRotation(q.negated());
        Attribute la = a->getAttribute(TransformBaseNode::kLocalMatrix), lb = b->getAttribute(TransformBaseNode::kLocalMatrix);
        orient->connectConstraint(la, 0.5f);
        orient->connectConstraint(lb, 0.5f);
    }
    EXPECT_TRUE(orient->getRotation().sameRotation(q, 1e-5f)) << "q and -q are one rotation, not zero";

    // Expressed in a parent turned the same way, the result is the identity.
    auto* parent = make<PosQuatTransformNode>(L"Parent");
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"parent");
        parent->setRotation(q);
        // Connected by hand instead of through setConstrained(), because the test needs the
        // parent's space and has no rotation to drive.
        orient->getAttribute(ConstraintNode::kConstrainedParentWorldMatrix).connect(parent->getAttribute(TransformBaseNode::kLocalMatrix), false, false);
    }
    EXPECT_TRUE(orient->getRotation().sameRotation(Quat::kIdentity, 1e-5f));

    // A parent turned another way: the local rotation followed by the parent's gives the target's.
    const Quat turned = Quat::fromAxisAngle(Vector3::kOneZ, 1.2f);
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"parent turned");
        // The connection is still there, so turning the parent alone must bring the constraint's
        // output up to date.
        parent->setRotation(turned);
    }
    // The local rotation stands on the left and the parent's on the right. Y and Z rotations do
    // not commute, so a swapped order fails here, while the previous stage gave the identity
    // either way.
    EXPECT_TRUE(matrixNear(Matrix::fromQuat(orient->getRotation()) * Matrix::fromQuat(turned), Matrix::fromQuat(q), 1e-5f));

    // Zero weights normalise to the identity instead of NaN.
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"zero");
        // Both arrays still have two elements, so this is evaluated and not skipped as a length
        // mismatch. The weighted sum has length zero, and dividing by that length would give NaN.
        orient->getAttributeArray(ConstraintNode::kTargetWeights)[0].setFloat(0.0f);
        orient->getAttributeArray(ConstraintNode::kTargetWeights)[1].setFloat(0.0f);
    }
    EXPECT_FALSE(orient->getRotation().hasNaN());
}

TEST_F(ConstraintsTest, SetConstrainedRefusesExistingConnectionsWithoutForce)
{
    auto* point = make<PointConstraintNode>(L"Point");
    sgTransformNode* parent = target(L"Parent", {});
    TransformNode* data = nullptr;
    transform(L"Constrained", &data);
    auto* other = make<TransformNode>(L"Other");
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"occupied");
        // Occupies the destination first. Without this connection the refusal below would have no
        // cause, hence the ASSERT.
        ASSERT_TRUE(data->getAttribute(TransformNode::kTranslation).connect(other->getAttribute(TransformNode::kTranslation), false, false));
        EXPECT_EQ(point->setConstrained(parent->getAttribute(sgTransformNode::kWorldMatrix), data->getAttribute(TransformNode::kTranslation)),
                  Status::kFail);
    }
    // The parent input itself was free, yet it must stay unconnected: a refused call may not leave
    // one of its two connections behind.
    EXPECT_FALSE(point->getAttribute(ConstraintNode::kConstrainedParentWorldMatrix).hasInputConnection()) << "nothing changed";
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"force");
        EXPECT_TRUE(point->setConstrained(parent->getAttribute(sgTransformNode::kWorldMatrix),
                                          data->getAttribute(TransformNode::kTranslation), true, true));
    }
    // The forced call replaced the input: the translation was fed by the other node and now reads
    // the constraint's output.
    EXPECT_EQ(data->getAttribute(TransformNode::kTranslation).getInput(), point->getAttribute(PointConstraintNode::kTranslation));
}

// isAffectedBy(root) needs a single target that is connected, lies under root and has a weight
// that counts. The stages fail one of these conditions after another until the last one meets them
// all.
TEST_F(ConstraintsTest, AffectedOnlyByWeightedTargetsBelowTheInstance)
{
    auto* point = make<PointConstraintNode>(L"Point");
    sgTransformNode* root = transform(L"Root", nullptr);
    sgTransformNode* below = transform(L"Below", nullptr, root);
    sgTransformNode* apart = transform(L"Apart", nullptr);
    connect(point, below, 0.000005f);
    EXPECT_FALSE(point->isAffectedBy(root)) << "weight inside the dead band";
    // This target has full weight but lies outside root's subtree, and the one below root still
    // has a negligible weight. The conditions must hold for the same target.
    connect(point, apart, 1.0f);
    EXPECT_FALSE(point->isAffectedBy(root));
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"grow");
        // Both arrays grow to three, so their lengths still match. The new matrix element has no
        // source to trace back to the scene, and its weight of 1 changes nothing.
        point->getAttributeArray(ConstraintNode::kTargetWorldMatrices).resize(3);
        point->getAttributeArray(ConstraintNode::kTargetWeights).resize(3);
        point->getAttributeArray(ConstraintNode::kTargetWeights)[2].setFloat(1.0f);
    }
    EXPECT_FALSE(point->isAffectedBy(root)) << "an unconnected element is skipped";
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"weigh");
        // Element 0 is the target below root. A negative weight counts too: the dead band is about
        // magnitude, and 0.5 is far outside it.
        point->getAttributeArray(ConstraintNode::kTargetWeights)[0].setFloat(-0.5f);
    }
    EXPECT_TRUE(point->isAffectedBy(root));
}
