/*
 * Declares a manipulator that acts on the press alone and keeps no drag state. Value calls are
 * forwarded to an owned BoolReference, while the location, offset and display scale held here
 * decide where and how large the dial is.
 */
#pragma once

// A click-only manipulator drawn as a small camera-facing dial: each press flips a group of
// bool attributes inside a change block of its own; the dial shows the group's majority.

#include "kvx2/src/manips/Manipulator.h"
#include "kvx2/src/manips/ValueReferences.h"

namespace kvx::manips {

class KVX2_API ToggleManipulator : public Manipulator
{
public:
    ToggleManipulator();
    ToggleManipulator(const ToggleManipulator& other);
    ToggleManipulator& operator=(const ToggleManipulator& other);
    ~ToggleManipulator() override;

    ManipulatorType getType() const override { return kToggleManipulatorType; }

    // Forwards straight to the group; m_switch is set by the constructors and never tested for
    // null.
    Status connect(Attribute attribute) { return m_switch->connect(attribute); }
    Status disconnect(const ConstAttribute& attribute) { return m_switch->disconnect(attribute); }
    bool getValue() const { return m_switch->getValue(); }
    /// Writes need a change block opened by the caller.
    void setValue(bool value) { m_switch->setValue(value); }
    // Opens no change block itself; onPress opens the blocks around its own toggle.
    void toggleValue() { m_switch->toggleValue(); }
    std::uint64_t getNumAttributes() const { return m_switch->getNumAttributes(); }
    Attribute getAttribute(std::uint64_t index) { return m_switch->getAttribute(index); }
    // In a const method m_switch is still a pointer to a non-const object, so the cast is needed
    // to pick the const getAttribute.
    ConstAttribute getAttribute(std::uint64_t index) const { return static_cast<const BoolReference*>(m_switch)->getAttribute(index); }
    Status setLocation(Attribute attribute);
    // Leaves a bound location attribute in place; while that is valid, the next update() replaces
    // this matrix with its value.
    Status setLocation(const Matrix& location);
    const Matrix& getLocation() const { return m_location; }
    Attribute getLocationAttribute() const { return m_locationAttribute; }
    Status setOffset(const Vector3& offset);
    const Vector3& getOffset() const { return m_offset; }
    // Scales the drawn dial and its hit radius together, so 2 doubles both.
    void setDisplayScale(float scale) { m_displayScale = scale; }
    float getDisplayScale() const { return m_displayScale; }
    Vector3 getDialCentre() const;

    Status render(const ManipViewport& viewport, unsigned pass) override;
    Status onPress(const ManipViewport& viewport, const ManipEvent& event) override;
    bool hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                 unsigned& component) override;
    void update() override;
    void clearReferences() override;
    void removeReference(Node* node) override;

private:
    Matrix m_location;
    // Measured along the location's axes, since getDialCentre rotates it before adding it.
    Vector3 m_offset;
    Attribute m_locationAttribute;
    // Owned: created by the constructors and freed by the destructor.
    BoolReference* m_switch;
    float m_displayScale = 1.0f;
    // Holds all bits set until a press stores the id of a change block.
    unsigned m_changeBlockId = 0xFFFFFFFFu;
};

} // namespace kvx::manips
