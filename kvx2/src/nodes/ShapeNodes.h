#pragma once

// Shape data nodes that sgShapeNode instances show: the ShapeNode base (bounds, picking
// interface, instancing), cameras and joints.

#include "kvx2/src/Collections.h"
#include "kvx2/src/Containers.h"
#include "kvx2/src/Node.h"

#include <cstdint>

namespace kvx {

namespace gl {
class Device;
}

class ToolEvent;
class ToolManipulator;

class KVX2_API ShapeNode : public Node
{
public:
    ~ShapeNode() override;
    ShapeNode(const ShapeNode&) = delete;
    ShapeNode& operator=(const ShapeNode&) = delete;

    static constexpr unsigned kClassTypeId = 2010;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"ShapeNode"; }
    enum : std::size_t { kInstances = 6 };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

    bool supportsComponentType(unsigned) const override { return false; }
    virtual Status initBuffers(gl::Device*) { return Status::kSuccess; }
    virtual Status destroyBuffers(gl::Device*) { return Status::kSuccess; }
    virtual Status updateBuffers(gl::Device*) { return Status::kSuccess; }
    /// In style 3 the instance's world box as a wire box in pass 0x1000 (not for status 5),
    /// then the manipulators in pass 0x7000. Drawing needs a device; without one no box.
    virtual Status render(sgTransformNode* parent, sgShapeNode* instance, Viewport* viewport, int status, int style);
    /// Both corners zero in the base.
    virtual Status calculateLocalBoundingBox(sgTransformNode* transform, sgShapeNode* instance, BoundingBox& box);
    /// Feeds the instance's DataNode from Instances; without force, false when it has one.
    virtual bool connectToInstance(sgShapeNode* instance, bool force);
    /// A list holding only 0: no mirrored parameters.
    virtual const std::int64_t* getMirroredParams() const;
    virtual bool hasManips() const { return false; }
    virtual bool manipsVisible() const { return !m_manips.empty(); }
    virtual bool forwardIntersects(const Ray& ray, float& distance, Vector3& normal, sgShapeNode* instance, unsigned mode,
                                   float tolerance);
    virtual bool intersects(const Frustum& frustum, sgShapeNode* instance, unsigned mode);
    virtual bool intersects(const Ray& ray, float& distance, Vector3& normal, sgShapeNode* instance, unsigned mode, float tolerance);
    virtual void findAssociatedManips(sgTransformNode*, sgShapeNodes&) {}
    virtual void showManips(sgTransformNode*) {}

    sgShapeNode* getFirstInstance() const;
    Status getInstances(Nodes& out) const;
    /// A compute function that writes nothing.
    static bool emptyCompute(const Node& node, void** elements);

    /// The manipulators, in the order they were added.
    void getManips(pod_vector<ToolManipulator*>& out) const { out = m_manips; }

protected:
    ShapeNode() = default;

    /// The shape owns the manipulator from now on; it is updated first. Null is ignored.
    void addManip(ToolManipulator* manip);
    /// Takes the first occurrence out of the list without deleting it.
    void removeManip(ToolManipulator* manip);
    /// Deletes every manipulator.
    void hideManips();
    void renderManips(Viewport* viewport);
    void updateManips();
    /// The nearest manipulator under the event's position (button 0 only): its depth, or
    /// FLT_MAX when nothing was hit, and its component.
    bool manipHitTest(Viewport* viewport, const ToolEvent& event, float& depth, int& component);
    /// The nearest manipulator under a button-0 press becomes the active one and takes the press.
    Status onPress(Viewport* viewport, const ToolEvent& event);
    Status onDrag(Viewport* viewport, const ToolEvent& event);
    Status onRelease(Viewport* viewport, const ToolEvent& event);

    bool intersectsBoundingBox(const Ray& ray, float& distance, Vector3& normal, sgShapeNode* instance, unsigned mode, float tolerance);
    bool forwardIntersectsBoundingBox(const Ray& ray, float& distance, Vector3& normal, sgShapeNode* instance, unsigned mode,
                                      float tolerance);
    bool rayForwardIntersectsBoundsOrIsInside(const Ray& ray, sgShapeNode* instance, float tolerance);
    bool intersectsBoundingBox(const Frustum& frustum, sgShapeNode* instance, unsigned mode);

private:
    /// Updates every manipulator but the active one.
    void updateOthers();

    pod_vector<ToolManipulator*> m_manips;
    /// The manipulator that took the last press; owned through m_manips.
    ToolManipulator* m_active = nullptr;
};

class KVX2_API CameraNode : public ShapeNode
{
public:
    static constexpr unsigned kClassTypeId = 2009;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"CameraNode"; }
    static constexpr float kDefaultMinimumZoomDistance = 0.015f;
    enum : std::size_t {
        kDistance = 7, kNearPlane, kFarPlane, kFOV, kIsOrthographic, kOrthographicSize, kActiveConnection, kMinimumZoomDistance
    };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);
    static Status registerComputeSets(NodeTemplate& nodeTemplate);

    float getDistance() const { return getAttribute(kDistance).asFloat(); }
    bool setDistance(float v) { return getAttribute(kDistance).setFloat(v); }
    float getNearPlane() const { return getAttribute(kNearPlane).asFloat(); }
    bool setNearPlane(float v) { return getAttribute(kNearPlane).setFloat(v); }
    float getFarPlane() const { return getAttribute(kFarPlane).asFloat(); }
    bool setFarPlane(float v) { return getAttribute(kFarPlane).setFloat(v); }
    float getFOV() const { return getAttribute(kFOV).asFloat(); }
    bool setFOV(float v) { return getAttribute(kFOV).setFloat(v); }
    bool getIsOrthographic() const { return getAttribute(kIsOrthographic).asBool(); }
    bool setIsOrthographic(bool on) { return getAttribute(kIsOrthographic).setBool(on); }
    float getOrthographicSize() const { return getAttribute(kOrthographicSize).asFloat(); }
    /// Values of 0 or less store 0.0001.
    bool setOrthographicSize(float v) { return getAttribute(kOrthographicSize).setFloat(v <= 0.0f ? 0.0001f : v); }
    float getMinimumZoomDistance() const { return getAttribute(kMinimumZoomDistance).asFloat(); }
    bool setMinimumZoomDistance(float v) { return getAttribute(kMinimumZoomDistance).setFloat(v); }

    /// The projection for a view of width by height pixels (row-vector layout, translation in
    /// row 3). Perspective uses the standard perspective of the vertical field of view.
    Matrix getProjectionMatrix(int width, int height) const;
    /// The projection for the viewport's size.
    Matrix getProjectionMatrix(const Viewport* viewport) const;
    /// The projection times the world matrix of the viewport's camera transform.
    Matrix getModelviewProjectionMatrix(const Viewport* viewport) const;

protected:
    CameraNode() = default;
};

class KVX2_API JointNode : public ShapeNode
{
public:
    static constexpr unsigned kClassTypeId = 2004;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"JointNode"; }
    static constexpr float DefaultSize = 0.02f;
    enum : std::size_t { kJointRadius = 7, kChildJoints, kLimit, kSoftLimit };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);
    static Status registerComputeSets(NodeTemplate& nodeTemplate);

    float getJointRadius() const { return getAttribute(kJointRadius).asFloat(); }
    bool setJointRadius(float v) { return getAttribute(kJointRadius).setFloat(v); }
    /// The glyph size: JointDisplayScale of the roaming settings x radius x 0.5.
    float displaySize() const;

    /// A wire sphere of the display size with the joint's red, green and blue axes and a link
    /// to every child joint, in the material's or the joint colour shaded by the status; the
    /// bounding-box style draws the box instead.
    Status render(sgTransformNode* transform, sgShapeNode* instance, Viewport* viewport, int status, int style) override;
    Status calculateLocalBoundingBox(sgTransformNode* transform, sgShapeNode* instance, BoundingBox& box) override;
    bool connectToInstance(sgShapeNode* instance, bool force) override;
    /// The ray (in the joint's space) against the glyph's three circles and, unless mode has
    /// bit 0x40, the links to the child joints.
    bool forwardIntersects(const Ray& ray, float& distance, Vector3& normal, sgShapeNode* instance, unsigned mode,
                           float tolerance) override;
    bool intersects(const Ray& ray, float& distance, Vector3& normal, sgShapeNode* instance, unsigned mode, float tolerance) override
    {
        return forwardIntersects(ray, distance, normal, instance, mode, tolerance);
    }
    /// The glyph's sphere or any link edge not outside the frustum (in the joint's space).
    bool intersects(const Frustum& frustum, sgShapeNode* instance, unsigned mode) override;

    sgTransformNode* getFirstSgTransformParent() const;
    static JointNode* getJointNode(const sgTransformNode* transform);
    /// Adds one ChildJoints element fed by the child instance's transform's WorldMinBound.
    bool connectChildInstance(sgShapeNode* child);

protected:
    JointNode() = default;
};

} // namespace kvx
