// Record layouts, the packed transform, the record containers and the registry, without GL.

#include "kvx2/src/widgets/DeferredWidget.h"
#include "kvx2/src/widgets/JointLink.h"
#include "kvx2/src/widgets/Line.h"
#include "kvx2/src/widgets/Locator.h"
#include "kvx2/src/widgets/Point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace kvxtest {
namespace {

using namespace kvx::widgets;

// Checks the byte layout of the widget records, the packing of a matrix into twelve floats, and
// how containers and the factory hand out storage. TestWidget and TestManager stand for one type,
// id 300, and Registered keeps it in a factory for the length of a test. The containers are given
// only the manager, so a test declares them after Registered and they go away before it. What a
// container does with a record can depend on the prototype's colour at that moment, which makes
// the order of setColour and getNextWidget matter.
struct Field
{
    const char* name;
    std::size_t offset;
    std::size_t expected;
};

TEST(WidgetRecords, SizesAndFieldOffsets)
{
    struct Layout
    {
        const char* type;
        std::size_t size, align, expectedSize;
    };
    const Layout layouts[] = {
        {"PointData", sizeof(PointData), alignof(PointData), 32},
        {"LineData", sizeof(LineData), alignof(LineData), 64},
        {"LocatorData", sizeof(LocatorData), alignof(LocatorData), 64},
        {"JointLinkData", sizeof(JointLinkData), alignof(JointLinkData), 80},
    };
    for (const Layout& layout : layouts) {
        EXPECT_EQ(layout.size, layout.expectedSize) << layout.type;
        // Records lie back to back, so a size that is a multiple of 16 keeps each one aligned:
        // record 3 of an 80-byte type starts at byte 240, which is 15 * 16.
        EXPECT_EQ(layout.size % 16, 0u) << layout.type;
        EXPECT_EQ(layout.align, 16u) << layout.type;
    }
    // A field inside a nested vertex adds two offsets, so the end colour of a line is 32 + 16 =
    // 48. Scalars fill the fourth float of a slot: the point size sits at 28, right behind the
    // three position floats that start at 16.
    const Field fields[] = {
        {"PointData.colour", offsetof(PointData, colour), 0},
        {"PointData.position", offsetof(PointData, position), 16},
        {"PointData.size", offsetof(PointData, size), 28},
        {"LineData.start", offsetof(LineData, start) + offsetof(LineVertex, position), 0},
        {"LineData.start colour", offsetof(LineData, start) + offsetof(LineVertex, colour), 16},
        {"LineData.end", offsetof(LineData, end) + offsetof(LineVertex, position), 32},
        {"LineData.end colour", offsetof(LineData, end) + offsetof(LineVertex, colour), 48},
        {"LocatorData.transform", offsetof(LocatorData, transform), 0},
        {"LocatorData.colour", offsetof(LocatorData, colour), 48},
        {"JointLinkData.transform", offsetof(JointLinkData, transform), 0},
        {"JointLinkData.child", offsetof(JointLinkData, child), 48},
        {"JointLinkData.colour", offsetof(JointLinkData, colour), 64},
        {"JointLinkData.size", offsetof(JointLinkData, size), 76},
    };
    for (const Field& field : fields)
        EXPECT_EQ(field.offset, field.expected) << field.name;
}

TEST(WidgetRecords, PackedTransformNegatesXOnlyForMirroredMatrices)
{
    kvx::Matrix m;
    // The 9s in the fourth column are markers that must not turn up in a packed result. The Z row
    // ends in 10 because 7, 8, 9 would make the three axes linearly dependent and leave no
    // handedness to test.
    const float rows[16] = {1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 10, 9, 11, 12, 13, 9};
    std::memcpy(m.m, rows, sizeof rows);
    kvx::Matrix mirrored = m;
    // (Y x Z) . X of these rows is -3; swapping the sign of Z makes it +3.
    kvx::Matrix plain = m;
    // Indices 8 to 10 are the Z row without its fourth float. Y x Z is (2, 2, -3) before the
    // change, and its dot product with (1, 2, 3) is 2 + 4 - 9 = -3.
    for (int i = 8; i < 11; ++i)
        plain.m[i] = -plain.m[i];

    PackedTransform copied, packedMirror, packedPlain;
    copyTransform(mirrored, copied);
    packTransform(mirrored, packedMirror);
    packTransform(plain, packedPlain);
    const float expectedCopy[12] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(copied.m[i], expectedCopy[i]) << i;
        // Only the first three floats, the X row, change sign, which is enough to turn the triple
        // product from -3 to +3.
        EXPECT_EQ(packedMirror.m[i], i < 3 ? -expectedCopy[i] : expectedCopy[i]) << i;
        // Packed index i maps to row i / 3 and column i % 3 of the 4 x 4 matrix: i = 7 reads m[9],
        // which is -8 here.
        EXPECT_EQ(packedPlain.m[i], plain.m[(i / 3) * 4 + i % 3]) << i;
    }
    const kvx::Matrix rebuilt = unpackTransform(copied);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(rebuilt.m[row * 4 + column], m.m[row * 4 + column]);
        // Unpacking writes 0 down the whole fourth column, also in the translation row, where an
        // affine matrix would usually have 1.
        EXPECT_EQ(rebuilt.m[row * 4 + 3], 0.0f);
    }
}

// ---- Containers and the registry, with a type defined here.

class TestWidget : public DeferredWidget
{
public:
    unsigned type() const override { return 300; }
    static DeferredWidget* creator() { return new TestWidget; }
};

class TestManager : public DeferredWidgetManager
{
public:
    TestManager() : DeferredWidgetManager(16) {}
    unsigned type() const override { return 300; }
    static DeferredWidgetManager* create() { return new TestManager; }
};

// Registers type 300 on construction and unregisters it on destruction. A test may unregister the
// type itself; the destructor then gets a failure status and ignores it.
struct Registered
{
    WidgetFactory factory;
    DeferredWidgetManager* manager = nullptr;
    Registered(bool transparent)
    {
        const DeferredWidgetDesc desc{300, transparent, &TestWidget::creator, &TestManager::create};
        // A fatal ASSERT cannot be used in a constructor, so a failed registration is reported and
        // the test goes on.
        EXPECT_EQ(factory.registerWidget(&desc), kvx::Status::kSuccess);
        // Index 0 is the type just added, because the factory was empty before.
        manager = factory.getManager(0);
    }
    ~Registered() { factory.unregisterWidget(300); }
};

TEST(WidgetContainers, GrowByHalfKeepingRecordsAndClearReusesTheBuffer)
{
    Registered type(false);
    DeferredWidgetContainer container(16, type.manager);
    EXPECT_EQ(container.maxNumWidgets(), 32u);
    // Each record is filled with its own number as soon as it is handed out, since a later growth
    // may move the buffer and leave older pointers dangling.
    for (int i = 0; i < 31; ++i)
        std::memset(container.getNextWidget(), i + 1, 16);
    EXPECT_EQ(container.maxNumWidgets(), 32u);
    void* last = container.getNextWidget(); // the 32nd grows the buffer before it is handed out
    EXPECT_EQ(container.maxNumWidgets(), 48u);
    EXPECT_EQ(last, container.getWidgetData(31));
    // Byte 15 is the last of a record, so a copy that stopped short during growth would show.
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(static_cast<const unsigned char*>(container.getWidgetData(std::size_t(i)))[15], i + 1) << i;
    for (int i = 32; i < 48; ++i)
        container.getNextWidget();
    // Growth comes when the count reaches the capacity: record 32 takes 32 to 48, and record 48
    // takes 48 to 72.
    EXPECT_EQ(container.maxNumWidgets(), 72u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(container.getWidgetData(0)) % 16, 0u);

    container.clear();
    EXPECT_EQ(container.numWidgets(), 0u);
    EXPECT_FALSE(container.shouldDraw());
    EXPECT_EQ(container.maxNumWidgets(), 72u);
    // After clear the next record is slot 0 of the same buffer, so records from before the clear
    // get overwritten.
    EXPECT_EQ(container.getNextWidget(), container.getWidgetData(0));

    // With a record size of zero there is no storage, and the container answers null instead of a
    // pointer.
    DeferredWidgetContainer composite(0, type.manager);
    EXPECT_EQ(composite.getNextWidget(), nullptr);
    EXPECT_EQ(composite.getWidgetData(0), nullptr);
}

TEST(WidgetContainers, PrototypeAlphaAtDrawTimeChoosesTheBuffer)
{
    Registered type(true);
    DeferredWidget* prototype = type.factory.getWidget(300);
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->getColour(), kvx::Colour(1, 0, 1, 1));
    DeferredTransparentWidgetContainer both(16, type.manager);
    DeferredWidgetContainer opaqueOnly(16, type.manager);
    // 0.99999 still counts as opaque, so the limit lies slightly below 1, and NaN lands on the
    // opaque side. The five cases end at three opaque and two transparent records.
    const struct
    {
        float alpha;
        bool transparent;
    } cases[] = {{1.0f, false}, {0.99999f, false}, {0.5f, true}, {std::numeric_limits<float>::quiet_NaN(), false},
                 {0.0f, true}};
    std::size_t opaque = 0, transparent = 0;
    for (const auto& c : cases) {
        // The alpha must be set before getNextWidget, which picks the buffer during that call.
        prototype->setColour(kvx::Colour(1, 1, 1, c.alpha));
        EXPECT_EQ(prototype->isTransparent(), c.transparent) << c.alpha;
        both.getNextWidget();
        // The plain container has one buffer and takes each record whatever the alpha.
        opaqueOnly.getNextWidget();
        (c.transparent ? transparent : opaque) += 1;
        EXPECT_EQ(both.numWidgets(), opaque) << c.alpha;
        EXPECT_EQ(both.numTransparentWidgets(), transparent) << c.alpha;
    }
    EXPECT_EQ(opaqueOnly.numWidgets(), std::size(cases));
    both.clear();
    EXPECT_EQ(both.numWidgets() + both.numTransparentWidgets(), 0u);
    EXPECT_FALSE(both.shouldDraw());
}

TEST(WidgetFactoryRegistry, LookupsUnregisteringAndRetainedTypes)
{
    Registered type(false);
    EXPECT_NE(type.factory.getWidget(300), nullptr);
    EXPECT_EQ(type.factory.getWidget(301), nullptr);
    EXPECT_EQ(type.factory.getWidget(300)->getManager(), type.manager);
    EXPECT_EQ(type.manager->getFactory(), &type.factory);
    // Without a device no technique is chosen, and such a type takes no records.
    EXPECT_EQ(type.manager->getTechnique(), nullptr);
    EXPECT_EQ(type.manager->getNextRecord(0x1000), nullptr);
    EXPECT_EQ(type.factory.createWidget(300), nullptr); // deferred only

    EXPECT_EQ(type.factory.unregisterWidget(300), kvx::Status::kSuccess);
    EXPECT_EQ(type.factory.unregisterWidget(300), kvx::Status::kFail);
    EXPECT_EQ(type.factory.getWidget(300), nullptr);
    EXPECT_EQ(type.factory.numDeferredTypes(), 0u);
}

// A technique that does nothing but report success; level tells a test which creator made it.
struct CountingTechnique : kvx::gl::Technique
{
    explicit CountingTechnique(int api) : level(api) {}
    bool create(kvx::gl::Device*, void*) override { return true; }
    bool destroy(kvx::gl::Device*) override { return true; }
    bool update(kvx::gl::Device*, void*, void*, void*) override { return true; }
    bool render(kvx::Viewport*, void*, bool) override { return true; }
    bool renderTransparent(kvx::Viewport*, void*, std::uint32_t) override { return true; }
    int level;
};

TEST(WidgetFactoryRegistry, InitTechniqueTakesTheNearestLowerLevel)
{
    WidgetDesc desc(5, nullptr);
    EXPECT_EQ(desc.initTechnique(kvx::gl::Technique::kGL3), nullptr);
    desc.addTechnique([]() -> kvx::gl::Technique* { return new CountingTechnique(0); }, kvx::gl::Technique::kGL1);
    // Only GL1 has a creator, so requests for GL2 and GL3 step down to it.
    for (auto api : {kvx::gl::Technique::kGL1, kvx::gl::Technique::kGL2, kvx::gl::Technique::kGL3}) {
        kvx::gl::Technique* technique = desc.initTechnique(api);
        ASSERT_NE(technique, nullptr);
        EXPECT_EQ(static_cast<CountingTechnique*>(technique)->level, 0);
        // Each call gives a new technique that the caller owns.
        delete technique;
    }
}

} // namespace
} // namespace kvxtest
