/*
 * Lets manipulators read input through reflection with no window or events involved. A manipulator
 * looks up a property by name and reads the member behind it, so a test's plain assignment shows
 * at the next read. No notification is sent and nothing resets a member: a button stays held until
 * the test clears it.
 */
#pragma once

// A stand-in for the canvas's input device: the property names the manipulators and the
// panel look up, bound to plain members a test sets before calling updateFrame.

#include "platform/scenix/Reflection.h"

#include <map>
#include <memory>
#include <string>

namespace viewporttest {

class InputDevice : public nvutil::Reflection
{
public:
    bool left = false, middle = false, right = false;
    nvmath::Vec2i position;
    // A running total like the canvas's, not a step: two notches are 120 and then 240.
    int wheel = 0;
    bool shift = false, control = false, alt = false;
    bool keyH = false, keyW = false, keyS = false, keyA = false, keyD = false, keyQ = false, keyE = false;

    const nvutil::ReflectionInfo& getReflectionInfo() const override
    {
        using nvutil::MemberProperty;
        // Built at the first call and shared by every InputDevice. That works because the
        // properties are made from pointers to members, not from the address of one object.
        static const std::unique_ptr<nvutil::ReflectionInfo> info =
            nvutil::createReflectionInfo([](nvutil::ReflectionInfo& i) {
                i.addProperty("Mouse_Left", MemberProperty<InputDevice, bool>::create(&InputDevice::left).get());
                i.addProperty("Mouse_Middle", MemberProperty<InputDevice, bool>::create(&InputDevice::middle).get());
                i.addProperty("Mouse_Right", MemberProperty<InputDevice, bool>::create(&InputDevice::right).get());
                i.addProperty("Mouse_Position",
                              MemberProperty<InputDevice, nvmath::Vec2i>::create(&InputDevice::position).get());
                i.addProperty("Mouse_Wheel", MemberProperty<InputDevice, int>::create(&InputDevice::wheel).get());
                i.addProperty("Key_Shift", MemberProperty<InputDevice, bool>::create(&InputDevice::shift).get());
                i.addProperty("Key_Control", MemberProperty<InputDevice, bool>::create(&InputDevice::control).get());
                i.addProperty("Key_Alt", MemberProperty<InputDevice, bool>::create(&InputDevice::alt).get());
                // The strings must match the names readers look up; a new key needs a member above
                // and a row here.
                const std::pair<const char*, bool InputDevice::*> keys[] = {
                    {"Key_H", &InputDevice::keyH}, {"Key_W", &InputDevice::keyW}, {"Key_S", &InputDevice::keyS},
                    {"Key_A", &InputDevice::keyA}, {"Key_D", &InputDevice::keyD}, {"Key_Q", &InputDevice::keyQ},
                    {"Key_E", &InputDevice::keyE}};
                for (const auto& [name, member] : keys)
                    i.addProperty(name, MemberProperty<InputDevice, bool>::create(member).get());
            });
        return *info;
    }
};

} // namespace viewporttest
