#pragma once

// Constraints: a weighted list of target world matrices and the constrained object's parent
// world matrix, blended into a local translation (point) or rotation (orient) that is
// connected into the constrained transform's channel.

#include "kvx2/src/Node.h"

namespace kvx {

class sgTransformNode;

class KVX2_API ConstraintNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2021;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"ConstraintNode"; }
    enum : std::size_t { kTargetWorldMatrices = 6, kTargetWeights, kConstrainedParentWorldMatrix };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

    /// Appends one target fed by source with the weight.
    Status connectConstraint(Attribute& source, float weight);
    Status clearConstraints();
    /// A target below the instance with a weight outside (-0.00001, 0.00001).
    bool isAffectedBy(const sgTransformNode* instance) const;
    Matrix getConstrainedParentMatrix() const { return getAttribute(kConstrainedParentWorldMatrix).asMatrix(); }

protected:
    ConstraintNode() = default;
};

class KVX2_API PointConstraintNode : public ConstraintNode
{
public:
    static constexpr unsigned kClassTypeId = 2022;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"PointConstraintNode"; }
    enum : std::size_t { kTranslation = 9 };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);
    static Status registerComputeSets(NodeTemplate& nodeTemplate);

    Vector3 getTranslation() const { return getAttribute(kTranslation).asVector3(); }
    /// Wires the parent world matrix in and Translation out to the constrained channel;
    /// without force, any existing connection is a failure and nothing changes.
    Status setConstrained(Attribute parentWorldMatrix, Attribute constrained, bool single, bool force);
    Status setConstrained(Attribute parentWorldMatrix, Attribute constrained, bool single)
    {
        return setConstrained(parentWorldMatrix, constrained, single, false);
    }
    Status setConstrained(Attribute parentWorldMatrix, Attribute constrained)
    {
        return setConstrained(parentWorldMatrix, constrained, false, false);
    }

protected:
    PointConstraintNode() = default;
};

class KVX2_API OrientConstraintNode : public ConstraintNode
{
public:
    static constexpr unsigned kClassTypeId = 2023;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"OrientConstraintNode"; }
    enum : std::size_t { kRotation = 9 };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);
    static Status registerComputeSets(NodeTemplate& nodeTemplate);

    Quat getRotation() const { return getAttribute(kRotation).asQuat(); }

protected:
    OrientConstraintNode() = default;
};

} // namespace kvx
