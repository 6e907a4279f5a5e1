#pragma once

// Transform data nodes: channels (translation, rotation, scale, pivots) turned into one local
// matrix that scene-graph transforms read through a connection, and the quaternion to Euler
// converter. Matrices are row-vector: in A * B the transform A applies first.

#include "kvx2/src/Collections.h"
#include "kvx2/src/Node.h"

namespace kvx {

namespace manips {
class TranslateManipulator;
class RotateManipulator;
} // namespace manips

class KVX2_API TransformBaseNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2028;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"TransformBaseNode"; }
    enum : std::size_t { kLocalMatrix = 6 };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);
    static Status registerComputeSets(NodeTemplate& nodeTemplate);

    /// The manipulator hooks; the base drives nothing.
    virtual Status connectTranslation(manips::TranslateManipulator& manip, sgTransformNode& instance);
    virtual Status connectRotation(manips::RotateManipulator& manip, sgTransformNode& instance);

    Matrix getLocalMatrix() const { return getAttribute(kLocalMatrix).asMatrix(); }
    /// False when the instance's LocalMatrix already has an input.
    bool connectToInstance(sgTransformNode* instance);
    Node* getFirstInstance() const;
    /// Appends the owners of everything LocalMatrix feeds; kFail when out stays empty.
    Status getInstances(Nodes& out) const;

protected:
    TransformBaseNode() = default;
};

class KVX2_API TransformNode : public TransformBaseNode
{
public:
    static constexpr unsigned kClassTypeId = 2002;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"TransformNode"; }
    enum : std::size_t {
        kPostRotationX = 7, kPostRotationY, kPostRotationZ, kPreRotationX, kPreRotationY, kPreRotationZ, kRotationX,
        kRotationY, kRotationZ, kRotationOrder, kScale, kScalePivot, kScalePivotTranslation, kShowAxis, kTranslation
    };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);
    static Status registerComputeSets(NodeTemplate& nodeTemplate);

    float getRotationX() const { return getAttribute(kRotationX).asFloat(); }
    float getRotationY() const { return getAttribute(kRotationY).asFloat(); }
    float getRotationZ() const { return getAttribute(kRotationZ).asFloat(); }
    float getPreRotationX() const { return getAttribute(kPreRotationX).asFloat(); }
    float getPreRotationY() const { return getAttribute(kPreRotationY).asFloat(); }
    float getPreRotationZ() const { return getAttribute(kPreRotationZ).asFloat(); }
    float getPostRotationX() const { return getAttribute(kPostRotationX).asFloat(); }
    float getPostRotationY() const { return getAttribute(kPostRotationY).asFloat(); }
    float getPostRotationZ() const { return getAttribute(kPostRotationZ).asFloat(); }
    bool setRotationX(float v) { return getAttribute(kRotationX).setFloat(v); }
    bool setRotationY(float v) { return getAttribute(kRotationY).setFloat(v); }
    bool setRotationZ(float v) { return getAttribute(kRotationZ).setFloat(v); }
    bool setPreRotationX(float v) { return getAttribute(kPreRotationX).setFloat(v); }
    bool setPreRotationY(float v) { return getAttribute(kPreRotationY).setFloat(v); }
    bool setPreRotationZ(float v) { return getAttribute(kPreRotationZ).setFloat(v); }
    bool setPostRotationX(float v) { return getAttribute(kPostRotationX).setFloat(v); }
    bool setPostRotationY(float v) { return getAttribute(kPostRotationY).setFloat(v); }
    bool setPostRotationZ(float v) { return getAttribute(kPostRotationZ).setFloat(v); }
    RotationOrder getRotationOrder() const { return RotationOrder(getAttribute(kRotationOrder).asInt()); }
    bool setRotationOrder(RotationOrder order) { return getAttribute(kRotationOrder).setInt(int(order)); }
    Vector3 getScale() const { return getAttribute(kScale).asVector3(); }
    bool setScale(const Vector3& v) { return getAttribute(kScale).setVector3(v); }
    Vector3 getScalePivot() const { return getAttribute(kScalePivot).asVector3(); }
    bool setScalePivot(const Vector3& v) { return getAttribute(kScalePivot).setVector3(v); }
    Vector3 getScalePivotTranslation() const { return getAttribute(kScalePivotTranslation).asVector3(); }
    bool setScalePivotTranslation(const Vector3& v) { return getAttribute(kScalePivotTranslation).setVector3(v); }
    Vector3 getTranslation() const { return getAttribute(kTranslation).asVector3(); }
    bool setTranslation(const Vector3& v) { return getAttribute(kTranslation).setVector3(v); }
    bool getShowAxis() const { return getAttribute(kShowAxis).asBool(); }
    bool setShowAxis(bool on) { return getAttribute(kShowAxis).setBool(on); }

    void getRotation(Quat& out) const;
    void getPreRotation(Quat& out) const;
    void getPostRotation(Quat& out) const;
    void setRotation(const Quat& q);
    void setPreRotation(const Quat& q);
    void setPostRotation(const Quat& q);
    /// Editable flag of RotationX, RotationY, RotationZ and RotationOrder.
    void setRotationEditable(bool editable);
    /// Connects Translation with the instance's matrices, pre-rotations and rotations.
    Status connectTranslation(manips::TranslateManipulator& manip, sgTransformNode& instance) override;
    /// Connects the Euler rotations and their order with the instance's parent frame and Translation.
    Status connectRotation(manips::RotateManipulator& manip, sgTransformNode& instance) override;
    /// Writes the channels that reproduce m, keeping the pre- and post-rotations; stops (and
    /// logs) at the first channel that cannot be set.
    void setLocalMatrix(const Matrix& m);

    /// inverse(T_pivot) * S * T_pivot * T_pivotTranslation * R(pre, rotation, post) * T.
    static bool computeLocalTransform(const Vector3& scalePivot, const Vector3& scale, const Vector3& scalePivotTranslation,
                                      const Vector3& translation, const Quat& preRotation, const Quat& postRotation,
                                      const Quat& rotation, Matrix& out);
    /// Turns the axis of m nearest to direction onto it; ties leave out unchanged.
    static void orientToClosestAxis(const Matrix& m, const Vector3& direction, Matrix& out);

protected:
    TransformNode() = default;
};

class KVX2_API PosQuatTransformNode : public TransformBaseNode
{
public:
    static constexpr unsigned kClassTypeId = 2026;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"PosQuatTransformNode"; }
    enum : std::size_t { kPostRotation = 7, kPreRotation, kRotation, kScale, kScalePivot, kScalePivotTranslation, kShowAxis, kTranslation };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);
    static Status registerComputeSets(NodeTemplate& nodeTemplate);

    Quat getPreRotation() const { return getAttribute(kPreRotation).asQuat(); }
    bool setPreRotation(const Quat& q) { return getAttribute(kPreRotation).setQuat(q); }
    Quat getRotation() const { return getAttribute(kRotation).asQuat(); }
    bool setRotation(const Quat& q) { return getAttribute(kRotation).setQuat(q); }
    Quat getPostRotation() const { return getAttribute(kPostRotation).asQuat(); }
    bool setPostRotation(const Quat& q) { return getAttribute(kPostRotation).setQuat(q); }
    Vector3 getScale() const { return getAttribute(kScale).asVector3(); }
    bool setScale(const Vector3& v) { return getAttribute(kScale).setVector3(v); }
    Vector3 getScalePivot() const { return getAttribute(kScalePivot).asVector3(); }
    bool setScalePivot(const Vector3& v) { return getAttribute(kScalePivot).setVector3(v); }
    Vector3 getScalePivotTranslation() const { return getAttribute(kScalePivotTranslation).asVector3(); }
    bool setScalePivotTranslation(const Vector3& v) { return getAttribute(kScalePivotTranslation).setVector3(v); }
    Vector3 getTranslation() const { return getAttribute(kTranslation).asVector3(); }
    bool setTranslation(const Vector3& v) { return getAttribute(kTranslation).setVector3(v); }
    bool getShowAxis() const { return getAttribute(kShowAxis).asBool(); }
    bool setShowAxis(bool on) { return getAttribute(kShowAxis).setBool(on); }

    /// As the TransformNode's, with the quaternion rotations. Driven Rotation and Translation
    /// attributes hand the manipulator the sources of their chains of single connections;
    /// refused when either chain holds a connection that is not single.
    Status connectTranslation(manips::TranslateManipulator& manip, sgTransformNode& instance) override;
    Status connectRotation(manips::RotateManipulator& manip, sgTransformNode& instance) override;

    void setLocalMatrix(const Matrix& m);

protected:
    PosQuatTransformNode() = default;

private:
    bool findDrivenSources(Attribute& translationSource, Attribute& rotationSource);
};

class KVX2_API QuatToEulerNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2024;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"QuatToEulerNode"; }
    enum : std::size_t { kInputQuaternion = 6, kRotationOrder, kRotationX, kRotationY, kRotationZ };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);
    static Status registerComputeSets(NodeTemplate& nodeTemplate);

    /// A converter under parent (by default the quaternion's node) wired from the quaternion
    /// and order into x, y and z; false (logged) for invalid or mistyped handles.
    static bool create(Attribute quaternion, Attribute rotationOrder, Attribute x, Attribute y, Attribute z, Node* parent);

protected:
    QuatToEulerNode() = default;
};

} // namespace kvx
