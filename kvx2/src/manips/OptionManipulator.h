#pragma once

// A click-only manipulator drawn as a small camera-facing dial: each click steps an int
// attribute to the next option, wrapping from the maximum back to the minimum.

#include "kvx2/src/Attribute.h"
#include "kvx2/src/manips/Manipulator.h"

namespace kvx::manips {

class KVX2_API OptionManipulator : public Manipulator
{
public:
    ManipulatorType getType() const override { return kOptionManipulatorType; }

    /// A valid int attribute becomes the stepped value.
    Status connect(Attribute attribute);
    Status disconnect();
    Status setValue(int value);
    /// Advances the value as a click does, without notifying.
    Status nextValue();
    Status setMinMax(int a, int b);
    int getValue() const { return m_value; }
    int getMinValue() const { return m_minimum; }
    int getMaxValue() const { return m_maximum; }
    Status setLocation(Attribute attribute);
    Status setLocation(const Matrix& location);
    const Matrix& getLocation() const { return m_location; }
    Status setOffset(const Vector3& offset);
    const Vector3& getOffset() const { return m_offset; }
    Vector3 getDialCentre() const;

    Status render(const ManipViewport& viewport, unsigned pass) override;
    Status onPress(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onRelease(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onDrag(const ManipViewport& viewport, const ManipEvent& event) override;
    bool hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                 unsigned& component) override;
    void update() override;
    void clearReferences() override;
    void removeReference(Node* node) override;

private:
    Attribute m_valueAttribute;
    Attribute m_locationAttribute;
    Matrix m_location;
    Vector3 m_offset;
    int m_value = 0;
    int m_minimum = 0;
    int m_maximum = 1;
    bool m_pressed = false;
};

} // namespace kvx::manips
