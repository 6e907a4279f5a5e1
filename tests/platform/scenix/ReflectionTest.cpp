/*
 * Tests the property descriptions and the observer mechanism on a small class of its own. Device
 * hands out one shared description whose properties point at members, so a property found through
 * one object reads or writes another. Recorder notes what a subject tells it and can detach itself
 * in the middle of a notification.
 */
#include "platform/scenix/Reflection.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nvutil;

namespace {

// A small input device: its class describes three properties bound to its members.
class Device : public Reflection
{
public:
    bool button = false;
    nvmath::Vec2i position;
    int wheel = 0;

    const ReflectionInfo& getReflectionInfo() const override
    {
        // Built on the first call and then shared by all Device objects, which is why property
        // pointers from different devices compare equal.
        static const std::unique_ptr<ReflectionInfo> info = createReflectionInfo([](ReflectionInfo& i) {
            i.setClassName("Device");
            // The handle from create() ends with this statement, so the description has to take
            // its own reference; the count of 1 checked below is that reference.
            i.addProperty("Button", MemberProperty<Device, bool>::create(&Device::button).get());
            i.addProperty("Position", MemberProperty<Device, nvmath::Vec2i>::create(&Device::position).get());
            i.addProperty("Wheel", MemberProperty<Device, int>::create(&Device::wheel).get());
        });
        return *info;
    }
};

struct Recorder : Observer
{
    std::vector<Property*> seen;
    // When set, the observer detaches itself from this subject inside its next onNotify.
    Subject* detachFrom = nullptr;
    unsigned flags = 0;
    void onNotifyFlags(const Subject&, unsigned f) override { flags = f; }
    void onNotify(const Subject&, Property* property) override
    {
        seen.push_back(property);
        if (detachFrom)
            detachFrom->detach(this);
    }
};

} // namespace

TEST(ScenixReflection, PropertiesAreFoundByNameAndReadPerObject)
{
    Device a, b;
    const ReflectionInfo& info = a.getReflectionInfo();
    EXPECT_EQ(info.getClassName(), "Device");
    ASSERT_EQ(info.getPropertyCount(), 3u);
    EXPECT_EQ(info.getPropertyName(1), "Position");

    Property* button = a.getProperty("Button");
    Property* position = a.getProperty("Position");
    ASSERT_TRUE(button && position && a.getProperty("Wheel"));
    EXPECT_EQ(a.getProperty("Key_Tab"), nullptr);
    EXPECT_EQ(button, b.getProperty("Button")) << "one description serves every object";
    EXPECT_EQ(button->getType(), 18u);
    EXPECT_EQ(position->getType(), 5u);
    EXPECT_EQ(a.getProperty("Wheel")->getType(), 4u);
    EXPECT_EQ(button->getSemantic(), 0u);
    EXPECT_EQ(button->getAnnotation(), "");
    EXPECT_EQ(button->getRefCount(), 1) << "held by the description only";
    EXPECT_TRUE(a.hasProperty(button));
    EXPECT_FALSE(Reflection().hasProperty(button));

    a.button = true;
    a.position = {3, 4};
    bool pressed = false;
    nvmath::Vec2i at;
    ASSERT_TRUE(a.getValue(button, pressed));
    EXPECT_TRUE(pressed);
    // The same property gives false for b, and pressed was true before, so the value really was
    // read from b.
    ASSERT_TRUE(b.getValue(button, pressed));
    EXPECT_FALSE(pressed);
    ASSERT_TRUE(a.getValue(position, at));
    EXPECT_EQ(at, nvmath::Vec2i(3, 4));
    EXPECT_FALSE(a.getValue(position, pressed)) << "wrong type";
    EXPECT_FALSE(a.getValue<int>(nullptr, a.wheel));
    EXPECT_TRUE(b.setValue(a.getProperty("Wheel"), 7));
    EXPECT_EQ(b.wheel, 7);
}

TEST(ScenixReflection, SubjectsTellTheirObserversInOrder)
{
    Device device;
    Recorder first, second;
    EXPECT_TRUE(device.attach(&first));
    EXPECT_FALSE(device.attach(&first));
    EXPECT_TRUE(device.attach(&second));
    Property* wheel = device.getProperty("Wheel");
    device.notify(wheel);
    device.notify(nullptr); // a change without a property of its own
    EXPECT_EQ(first.seen, (std::vector<Property*>{wheel, nullptr}));
    EXPECT_EQ(second.seen, first.seen);
    // This overload reaches onNotifyFlags and adds nothing to seen.
    device.notify(device, 6u);
    EXPECT_EQ(second.flags, 6u);

    // An observer may leave while it is told.
    first.detachFrom = &device;
    device.notify(wheel);
    device.notify(wheel);
    // Two earlier calls plus the one during which it left make 3. The second observer has 4, so
    // the departure did not make the loop skip it.
    EXPECT_EQ(first.seen.size(), 3u);
    EXPECT_EQ(second.seen.size(), 4u);
    EXPECT_FALSE(device.detach(&first));
    EXPECT_TRUE(device.detach(&second));
}
