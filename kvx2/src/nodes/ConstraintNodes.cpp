/*
 * Blends the world matrices of weighted targets and feeds the result into another node's channel.
 * connectConstraint grows the target and weight arrays in step, and the compute functions refuse
 * to run when their lengths differ. The base type only declares the three shared inputs; each
 * derived type adds one output, attribute 9, and a compute set for it. Compute functions see their
 * attributes by position in that set, not by id: targets 0, weights 1, parent matrix 2, output 3.
 * setConstrainedImpl then links the parent matrix in and the output onwards.
 */
#include "kvx2/src/nodes/ConstraintNodes.h"

#include "kvx2/src/Iterators.h"
#include "kvx2/src/nodes/NodeAllocation.h"
#include "kvx2/src/nodes/NodeHelpers.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"

#include <cmath>
#include <vector>

namespace kvx {

using nodes::addComputeSet;
using nodes::in;
using nodes::out;

// ---- ConstraintNode

Node* ConstraintNode::create() { return allocateNode<ConstraintNode>(); }
Status ConstraintNode::Register(Module& m)
{
    // The null in the compute-set slot means this type computes nothing by itself; the derived
    // types register their own compute sets over the inputs declared here.
    return m.registerNode(TypeName(), kClassTypeId, Node::kClassTypeId, registerAttributes, nullptr, create,
                          L"A constraint applies a transform to another object", false);
}
Status ConstraintNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }

Status ConstraintNode::registerAttributes(NodeTemplate& t)
{
    t.addMatrixAttribute(kTargetWorldMatrices, L"Target World Matrices",
                         MatrixOptions().array(true).docString(L"The target objects world matrices."));
    t.addFloatAttribute(kTargetWeights, L"Target weights", FloatOptions().array(true).docString(L"The weights applied to the target objects."));
    t.addMatrixAttribute(kConstrainedParentWorldMatrix, L"Constrained Parent World matrix",
                         MatrixOptions().docString(L"The constrained objects parents world matrix."));
    return Status::kSuccess;
}

// The new target takes index n, the old length, and its weight the same index in the other array.
// With two targets present, both arrays grow to 3 and slot 2 is filled.
Status ConstraintNode::connectConstraint(Attribute& source, float weight)
{
    AttributeArray targets = getAttributeArray(kTargetWorldMatrices);
    AttributeArray weights = getAttributeArray(kTargetWeights);
    const std::size_t n = targets.size();
    if (const Status resized = targets.resize(n + 1); !resized)
        return resized;
    if (const Status resized = weights.resize(n + 1); !resized)
        return resized;
    // The status is kept until the weight is written, so the slot holds its weight whatever the
    // connection returned.
    const Status connected = targets[n].connect(source, false, false);
    weights[n].setFloat(weight);
    return connected;
}

Status ConstraintNode::clearConstraints()
{
    // Both arrays are emptied before either status is looked at, so a failure on the targets does
    // not leave the weights behind. The targets' failure is the one reported when both fail.
    const Status targets = getAttributeArray(kTargetWorldMatrices).resize(0);
    const Status weights = getAttributeArray(kTargetWeights).resize(0);
    return !targets ? targets : weights;
}

bool ConstraintNode::isAffectedBy(const sgTransformNode* instance) const
{
    const ConstAttributeArray targets = getAttributeArray(kTargetWorldMatrices);
    const ConstAttributeArray weights = getAttributeArray(kTargetWeights);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // The test is on the node that feeds the target, since the array element itself belongs to
        // this constraint. A target without such an owner is skipped.
        const Node* owner = nodes::inputOwner(targets[i]);
        if (owner == nullptr || !owner->isDescendantOf(instance))
            continue;
        // The target's index is reused for its weight, which relies on the two arrays having equal
        // length. Negative weights count too: -0.5 affects the result, 0.000005 is taken as zero.
        const float w = weights[i].asFloat();
        if (w <= -0.00001f || w >= 0.00001f)
            return true;
    }
    return false;
}

namespace {

// The targets' matrices and weights; false when the two arrays differ in length.
bool readTargets(void** e, std::vector<Matrix>& matrices, std::vector<float>& weights)
{
    const db2::Element* targets = static_cast<const db2::Element*>(e[0]);
    const db2::Element* weightArray = static_cast<const db2::Element*>(e[1]);
    // Checked before anything is appended, so on failure the caller's vectors are still as they
    // were passed in.
    if (targets->arraySize() != weightArray->arraySize())
        return false;
    for (std::size_t i = 0; i < targets->arraySize(); ++i) {
        matrices.push_back(ConstAttribute(targets->arrayElement(i)).asMatrix());
        weights.push_back(ConstAttribute(weightArray->arrayElement(i)).asFloat());
    }
    return true;
}

// A plain weighted sum that is not divided by the total weight, so the weights should add up to 1
// for an average. Targets at x = 2 and x = 6 give 4 with weights 0.5 and 0.5, but 8 with 1 and 1.
bool computePoint(const Node&, void** e)
{
    std::vector<Matrix> matrices;
    std::vector<float> weights;
    if (!readTargets(e, matrices, weights))
        return false;
    Vector3 sum;
    for (std::size_t i = 0; i < matrices.size(); ++i)
        sum = sum + matrices[i].getTranslation() * weights[i];
    // The sum is in world space; the inverse of the parent's world matrix turns it into the local
    // value that the constrained channel holds.
    return out(e, 3).setVector3(in(e, 2).asMatrix().inverseTransformVector(sum));
}

// Sums the weighted quaternions and normalises the result, so only the ratio of the weights
// matters here, unlike in computePoint: 1 and 1 blend like 0.5 and 0.5.
bool computeOrient(const Node&, void** e)
{
    std::vector<Matrix> matrices;
    std::vector<float> weights;
    if (!readTargets(e, matrices, weights))
        return false;
    // Without targets there is no matrices[0] to serve as the reference below, so the output is
    // the identity whatever the parent's rotation is.
    if (matrices.empty())
        return out(e, 3).setQuat(Quat::kIdentity);
    const Quat first = matrices[0].toQuat();
    // Starts from all zeros rather than the identity, which would enter the blend as an extra,
    // unweighted rotation.
    Quat sum{0, 0, 0, 0};
    sum.multiplyAdd(first, weights[0]);
    for (std::size_t i = 1; i < matrices.size(); ++i) {
        // With first = (0, 0, 0, 1) and q = (0, 0, 0, -1), the same rotation, equal weights would
        // cancel to zero. The dot product is -1, so q is negated and the two add up instead.
        Quat q = matrices[i].toQuat();
        // Every target on the first one's hemisphere, so q and -q blend as one rotation.
        if (q.dot(first) < 0.0f)
            q = q.negated();
        sum.multiplyAdd(q, weights[i]);
    }
    sum.normalise();
    // Works on a copy, so the input keeps its scale. The scale has to go before toQuat, which
    // needs pure rotation axes.
    Matrix parent = in(e, 2).asMatrix();
    parent.orthonormalise();
    // The blended world rotation expressed in the parent's space.
    return out(e, 3).setQuat(Quat::multiply(parent.toQuat().conjugate(), sum));
}

// Without force, a refusal leaves all connections as they were. Existing connections from the
// output count only when single is set; otherwise one constraint output may feed several channels.
Status setConstrainedImpl(Node& node, std::size_t outputId, Attribute parentWorldMatrix, Attribute constrained, bool single, bool force)
{
    Attribute output = node.getAttribute(outputId);
    Attribute parentInput = node.getAttribute(ConstraintNode::kConstrainedParentWorldMatrix);
    // Every test comes before the first change.
    if (!force && ((single && output.hasOutputConnections()) || parentInput.hasInputConnection() || constrained.hasInputConnection()))
        return Status::kFail;
    // Only a forced call gets here with connections to drop. They are removed while being walked,
    // hence the walk from the end.
    if (single && output.hasOutputConnections()) {
        ReverseOutputIterator it(output);
        while (it.next())
            it.getAttribute().disconnect(false);
    }
    if (parentInput.hasInputConnection())
        parentInput.disconnect(false);
    if (constrained.hasInputConnection())
        constrained.disconnect(false);
    // connect is called on the receiving attribute with its source as the argument: the parent
    // matrix flows into this node, and the output flows into the constrained channel. Both
    // receivers were freed of their old source above.
    parentInput.connect(parentWorldMatrix, false, false);
    constrained.connect(output, false, single);
    return Status::kSuccess;
}

} // namespace

// ---- PointConstraintNode

Node* PointConstraintNode::create() { return allocateNode<PointConstraintNode>(); }
Status PointConstraintNode::Register(Module& m)
{
    return m.registerNode(TypeName(), kClassTypeId, ConstraintNode::kClassTypeId, registerAttributes, registerComputeSets, create,
                          L"A point constraint keeps an input object at the same point in space as another object", false);
}
Status PointConstraintNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }
Status PointConstraintNode::registerAttributes(NodeTemplate& t)
{
    t.addVector3Attribute(kTranslation, L"Translation",
                          Vector3Options().unitType(kUnitDistance).docString(L"The output local translation of the constraint"));
    return Status::kSuccess;
}
Status PointConstraintNode::registerComputeSets(NodeTemplate& t)
{
    // The order of these lists is what computePoint and readTargets index by. Moving or inserting
    // an entry shifts the positions they read and write.
    return addComputeSet(t, {kTargetWorldMatrices, kTargetWeights, kConstrainedParentWorldMatrix}, {kTranslation}, computePoint);
}

Status PointConstraintNode::setConstrained(Attribute parentWorldMatrix, Attribute constrained, bool single, bool force)
{
    return setConstrainedImpl(*this, kTranslation, parentWorldMatrix, constrained, single, force);
}

// ---- OrientConstraintNode

Node* OrientConstraintNode::create() { return allocateNode<OrientConstraintNode>(); }
Status OrientConstraintNode::Register(Module& m)
{
    return m.registerNode(TypeName(), kClassTypeId, ConstraintNode::kClassTypeId, registerAttributes, registerComputeSets, create,
                          L"An orient constraint keeps an input object at the same orientation as another object", false);
}
Status OrientConstraintNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }
Status OrientConstraintNode::registerAttributes(NodeTemplate& t)
{
    t.addQuatAttribute(kRotation, L"Rotation", QuatOptions().docString(L"The output local rotation of the constraint"));
    return Status::kSuccess;
}
Status OrientConstraintNode::registerComputeSets(NodeTemplate& t)
{
    // Targets and weights must stay the first two entries, because readTargets takes them from
    // positions 0 and 1 for both kinds of constraint.
    return addComputeSet(t, {kTargetWorldMatrices, kTargetWeights, kConstrainedParentWorldMatrix}, {kRotation}, computeOrient);
}

} // namespace kvx
