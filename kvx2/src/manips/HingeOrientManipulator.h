/*
 * Keeps one entry per joint, pairing attribute handles with cached values of the same data.
 * Setters take either a handle or a plain value together with an entry index, while the getters
 * for frames, offsets and vectors read the last entry, which leads the display. The viewport
 * overrides share the drag state at the end of the class: hit testing and selection prepare it,
 * and pressing, dragging and releasing work from it.
 */
#pragma once

// Orients hinge joints by aiming them: a translate handle at the target turns every entry so
// that its X axis points at the target with its Y axis toward the up vector, written as the
// rotation offset between the joint frame and the world frame together with a distance
// offset; a sphere at the up point rotates every entry's offset about the aim direction.

#include "kvx2/src/manips/AimManipulator.h"

#include "platform/kvx2foundation/Units.h"

namespace kvx::manips {

class KVX2_API HingeOrientManipulator : public Manipulator
{
public:
    // The values index m_states, and onDrag treats everything up to kCentre as an aim handle, so
    // the order matters.
    enum HingeOrientComponent : unsigned { kAxisX = 0, kAxisY = 1, kAxisZ = 2, kCentre = 3, kUpSphere = 4 };
    using RenderMode = int;
    using SnapMode = int;

    ManipulatorType getType() const override { return kAimManipulatorType; }

    Status connect(const Attribute& jointFrame, const Attribute& localFrame, const Attribute& parentFrame, const Attribute& worldFrame,
                   const Attribute& fifthFrame, const Attribute& limitedLocalFrame, const Attribute& rotationOffset,
                   const Attribute& distanceOffset, const Attribute& endPosition, const Attribute& upVector);
    Status disconnect(const ConstAttribute& attribute);
    Status setJointFrame(const Attribute& a, std::size_t index) { return setHandle(index, a, kAttributeMatrix, &Entry::jointFrameAttribute); }
    Status setLocalFrame(const Attribute& a, std::size_t index) { return setHandle(index, a, kAttributeMatrix, &Entry::localFrameAttribute); }
    Status setParentFrame(const Attribute& a, std::size_t index) { return setHandle(index, a, kAttributeMatrix, &Entry::parentFrameAttribute); }
    Status setWorldFrame(const Attribute& a, std::size_t index) { return setHandle(index, a, kAttributeMatrix, &Entry::worldFrameAttribute); }
    Status setLimitedLocalFrame(const Attribute& a, std::size_t index)
    {
        // Takes a matrix attribute only, though update() also reads a quaternion handle given
        // through connect().
        return setHandle(index, a, kAttributeMatrix, &Entry::limitedLocalFrameAttribute);
    }
    Status setRotationOffset(const Attribute& a, std::size_t index) { return setHandle(index, a, kAttributeQuat, &Entry::rotationOffsetAttribute); }
    Status setDistanceOffset(const Attribute& a, std::size_t index) { return setHandle(index, a, kAttributeFloat, &Entry::distanceOffsetAttribute); }
    Status setEndPosition(const Attribute& a, std::size_t index) { return setHandle(index, a, kAttributeVector3, &Entry::endPositionAttribute); }
    Status setUpVector(const Attribute& a, std::size_t index) { return setHandle(index, a, kAttributeVector3, &Entry::upVectorAttribute); }
    // Plain values change just the cache: where the entry has a valid handle for the same field,
    // the next update() overwrites them.
    Status setJointFrame(const Matrix& m, std::size_t index) { return setValue(index, &Entry::jointFrame, m); }
    Status setLocalFrame(const Matrix& m, std::size_t index) { return setValue(index, &Entry::localFrame, m); }
    Status setParentFrame(const Matrix& m, std::size_t index) { return setValue(index, &Entry::parentFrame, m); }
    Status setWorldFrame(const Matrix& m, std::size_t index) { return setValue(index, &Entry::worldFrame, m); }
    Status setLimitedLocalFrame(const Matrix& m, std::size_t index) { return setValue(index, &Entry::limitedLocalFrame, m); }
    Status setRotationOffset(const Quat& q, std::size_t index) { return setValue(index, &Entry::rotationOffset, q); }
    // Stored in metres, the unit in which getLastDistanceOffset wraps it again.
    Status setDistanceOffset(const Distance& d, std::size_t index) { return setValue(index, &Entry::distanceOffset, d.as(Distance::kMetres)); }
    Status setEndPosition(const Vector3& v, std::size_t index) { return setValue(index, &Entry::endPosition, v); }
    Status setUpVector(const Vector3& v, std::size_t index) { return setValue(index, &Entry::upVector, v); }
    Status setJointDisplayScale(float scale, std::size_t index) { return setValue(index, &Entry::jointDisplayScale, scale); }
    // With no entries these getters fall back to the identity or to zero, so a result does not
    // prove that an entry exists.
    Matrix getLastJointFrame() const { return last(&Entry::jointFrame, Matrix::kIdentity); }
    Matrix getLastLocalFrame() const { return last(&Entry::localFrame, Matrix::kIdentity); }
    Matrix getLastParentFrame() const { return last(&Entry::parentFrame, Matrix::kIdentity); }
    Matrix getLastLimitedLocalFrame() const { return last(&Entry::limitedLocalFrame, Matrix::kIdentity); }
    Matrix getLastWorldFrame() const { return last(&Entry::worldFrame, Matrix::kIdentity); }
    Quat getLastRotationOffset() const { return last(&Entry::rotationOffset, Quat::kIdentity); }
    Distance getLastDistanceOffset() const { return Distance(last(&Entry::distanceOffset, 0.0f), Distance::kMetres); }
    Vector3 getLastEndPosition() const { return last(&Entry::endPosition, Vector3::kZero); }
    Vector3 getLastUpVector() const { return last(&Entry::upVector, Vector3::kZero); }
    std::size_t getNumEntries() const { return m_entries.size(); }
    void setRenderMode(RenderMode mode) { m_renderMode = mode; }
    RenderMode getRenderMode() const { return m_renderMode; }
    void setSnapMode(SnapMode mode) { m_snapMode = mode; }
    SnapMode getSnapMode() const { return m_snapMode; }
    int getComponentState(unsigned component) const { return component < 5 ? m_states[component] : 0; }
    /// The target of the last entry as picked: the limited world frame applied to the end
    /// direction at the distance offset (at least 0.001).
    Vector3 getTargetPoint() const;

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
    // One joint's data. Where an attribute is invalid, update() leaves the matching value as last
    // set, so an entry can be driven by attributes, by plain values or by a mixture.
    struct Entry
    {
        Attribute jointFrameAttribute, localFrameAttribute, parentFrameAttribute, limitedLocalFrameAttribute, rotationOffsetAttribute,
            distanceOffsetAttribute, endPositionAttribute, upVectorAttribute, worldFrameAttribute, fifthFrameAttribute;
        Matrix jointFrame, localFrame, parentFrame, limitedLocalFrame, worldFrame, fifthFrame;
        Quat rotationOffset;
        // Copy of rotationOffset taken at the press. Up drags start from it, so update() must
        // leave it alone.
        Quat startRotationOffset;
        Vector3 endPosition{1, 0, 0};
        Vector3 upVector{0, 1, 0};
        // In metres; a float attribute is read as metres too, without conversion.
        float distanceOffset = 1.0f;
        float jointDisplayScale = 1.0f;
    };

    Status setHandle(std::size_t index, const Attribute& a, AttributeTypeId type, Attribute Entry::*member);
    // Writes a cached value through a member pointer; an index out of range changes nothing.
    template <typename T>
    Status setValue(std::size_t index, T Entry::*member, const T& value)
    {
        if (index >= m_entries.size())
            return Status::kFail;
        m_entries[index].*member = value;
        return Status::kSuccess;
    }
    // The result is a copy, so passing a temporary such as 0.0f as the fallback leaves no dangling
    // reference.
    template <typename T>
    T last(T Entry::*member, const T& fallback) const
    {
        return m_entries.empty() ? fallback : m_entries.back().*member;
    }
    // In row-vector order the limited local frame applies first, then the world frame.
    Matrix limitedWorldFrame() const { return getLastLimitedLocalFrame() * getLastWorldFrame(); }
    Matrix swingFrame() const;
    Ray pointerRay(const ManipViewport& viewport, const ManipEvent& event) const;
    /// The pointer against the drag plane and rays: a point in planar drags, else the
    /// projection on the axis ray from its origin; false when the pointer misses the plane.
    bool resolvePointer(const ManipViewport& viewport, const ManipEvent& event, Vector3& resolved) const;
    void unselectManip();

    // Plane, axis and mode of the current drag. selectManip has it filled for the aim handles; for
    // the up sphere hitTest sets only the plane.
    AimDragSetup m_setup;
    // Set by hitTest in two forms: a unit direction in the drag plane for the up sphere, the
    // joint-to-target vector otherwise. onDrag chooses the reading by m_selected.
    Vector3 m_pointerReference;
    // Meaningful only while m_pressResolved is true.
    Vector3 m_pressPoint;
    // Stored by hitTest; render takes the sphere's orientation from it and, in render mode 0, the
    // handle's.
    Matrix m_limitedWorld;
    vector<Entry> m_entries;
    unsigned m_selected = kNoComponent;
    int m_states[5] = {0, 0, 0, 0, 0};
    bool m_pressResolved = false;
    // 0 aligns the handle with the limited world frame; other values use the world axes.
    RenderMode m_renderMode = 1;
    // 2 makes aim drags snap to a joint under the pointer.
    SnapMode m_snapMode = 2;
    int m_widgetState = 1;
};

} // namespace kvx::manips
