#pragma once

// Points one or more joints at a target: a translate handle at the target turns every entry
// so that its Y axis points at it (writing its rotation and distance), and a sphere at the up
// point twists every entry about its Y axis. The last entry gives the frames drawn and picked.

#include "kvx2/src/manips/Manipulator.h"

#include "platform/kvx2foundation/Units.h"

namespace kvx::manips {

/// The drag set-up of the aim kinds' target handle: the plane and rays for a component picked
/// at the location, with the modifier or not. axisOffset moves a plain axis ray's origin out
/// along its axis.
struct AimDragSetup
{
    bool planar = false;
    Ray axisRay, secondRay;
    Plane plane;
    int centreMode = 0;
};
KVX2_API void setupAimDrag(const Matrix& camera, const Matrix& location, unsigned component, bool modifier, float axisOffset,
                           AimDragSetup& setup);
/// The pointer ray of the aim kinds: along the view for an orthographic camera.
KVX2_API Ray aimPointerRay(const ManipViewport& viewport, const ManipEvent& event);
/// The world position of the joint under the pointer; false when none is.
KVX2_API bool jointUnderPointer(const ManipViewport& viewport, const ManipEvent& event, Vector3& position);
/// The look of the aim kinds' target handle for the selection, states and hover.
KVX2_API TriadHandleLook aimHandleLook(const ManipSettings& settings, unsigned selected, const int states[5], unsigned highlighted,
                                       int centreMode, int& widgetState);

class KVX2_API AimManipulator : public Manipulator
{
public:
    enum AimComponent : unsigned { kAxisX = 0, kAxisY = 1, kAxisZ = 2, kCentre = 3, kUpSphere = 4 };
    /// 0 picks the target handle oriented by the joint frame; other values world-aligned.
    using RenderMode = int;
    /// 2 snaps planar target drags onto joints under the pointer; other values do not snap.
    using SnapMode = int;

    ManipulatorType getType() const override { return kAimManipulatorType; }

    Status connect(const Attribute& rotation, const Attribute& parentFrame, const Attribute& distance);
    Status disconnect(const ConstAttribute& attribute);
    Status setParentFrame(const Attribute& attribute, std::size_t index);
    Status setRotation(const Attribute& attribute, std::size_t index);
    Status setDistance(const Attribute& attribute, std::size_t index);
    Status setUpVector(const Attribute& attribute, std::size_t index);
    Status setEndPosition(const Attribute& attribute, std::size_t index);
    Status setParentFrame(const Matrix& frame, std::size_t index);
    Status setRotation(const Quat& rotation, std::size_t index);
    Status setDistance(const Distance& distance, std::size_t index);
    Status setUpVector(const Vector3& up, std::size_t index);
    /// Sets both the end position and the end start position.
    Status setEndPosition(const Vector3& end, std::size_t index);
    Status setJointDisplayScale(float scale, std::size_t index);
    Matrix getLastParentFrame() const;
    Quat getLastRotation() const;
    Distance getLastDistance() const;
    Vector3 getLastEndPosition() const;
    Vector3 getLastEndStartPosition() const;
    Vector3 getLastUpVector() const;
    std::size_t getNumEntries() const { return m_entries.size(); }
    void setRenderMode(RenderMode mode) { m_renderMode = mode; }
    RenderMode getRenderMode() const { return m_renderMode; }
    void setSnapMode(SnapMode mode) { m_snapMode = mode; }
    SnapMode getSnapMode() const { return m_snapMode; }
    unsigned getSelectedComponent() const { return m_selected; }
    int getComponentState(unsigned component) const { return component < 5 ? m_states[component] : 0; }
    /// The target and up point of the last entry, in world space.
    Vector3 getTargetPoint() const;
    Vector3 getUpPoint() const;

    Status render(const ManipViewport& viewport, unsigned pass) override;
    Status onPress(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onRelease(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onDrag(const ManipViewport& viewport, const ManipEvent& event) override;
    bool hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                 unsigned& component) override;
    void selectManip(const ManipViewport& viewport, unsigned component, bool modifier) override;
    void update() override;
    void clearReferences() override;
    void removeReference(Node* node) override;

private:
    struct Entry
    {
        Attribute parentFrameAttribute, rotationAttribute, distanceAttribute, upVectorAttribute, endPositionAttribute;
        Matrix parentFrame;
        Quat rotation;
        Quat startRotation;
        Vector3 endPosition{1, 0, 0};
        Vector3 endStartPosition;
        Vector3 upVector{0, 1, 0};
        float distance = 1.0f;
        float jointDisplayScale = 1.0f;
    };

    Matrix jointFrame() const;
    /// Distance of the plane point along a ray, the offset measured in the parent's units.
    float distanceAlong(const Ray& ray, const Vector3& point) const;
    bool resolve(const Ray& pointer, float& first, float& second) const;
    void aimStep(Entry& entry);
    void unselectManip();

    AimDragSetup m_setup;
    Vector3 m_pointerReference;
    vector<Entry> m_entries;
    unsigned m_selected = kNoComponent;
    int m_states[5] = {0, 0, 0, 0, 0};
    float m_startDistances[2] = {0, 0};
    RenderMode m_renderMode = 1;
    SnapMode m_snapMode = 2;
    float m_upDrag[2] = {0, 0};
    float m_upDragStart[2] = {0, 0};
    bool m_modifier = false;
    Vector3 m_pressTarget;
    int m_widgetState = 1;
};

} // namespace kvx::manips
