// The device's factory registers the built-in types in drawing order, each with its
// container kind, record size and technique levels.

#include "kvx2/src/gl/RenderPass.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include <set>

namespace kvxtest {
namespace {

using namespace kvx::widgets;

// Checks what a real device's widget factory has registered against a hand-written table keyed by
// type id. The test walks the factory's managers by index, finds each one's row through rowOf, and
// compares the manager, its widget and the container at the same index of pass 0x1000. That walk
// sees just what is registered, so a second loop over the table looks for rows that no manager
// matched. The fixture hands the host its shader path before the device is made.
struct TypeRow {
    unsigned id;
    const char* name;
    // Compared only with the order of the manager before it, so the rows can stay sorted by id:
    // Grid (id 0) has order 1 and JointLink (id 76) has order 2.
    int order; // position in the registration order, 1 to 77
    // True where the pass must hold a DeferredTransparentWidgetContainer; for a false row the
    // container must not be one.
    bool transparent;
    // Expected of the manager and of its container alike. It is 0 in exactly the rows whose levels
    // is 0.
    std::size_t recordBytes;
    int levels; // the technique level chosen on a device without geometry shaders: 0 none, 1 gl1, 2 gl2
};

// Every built-in type, by id.
const TypeRow kTypes[] = {
    {0, "Grid", 1, false, 80, 2},
    {1, "WireArrow", 7, false, 0, 0},
    {2, "WireBezier", 8, false, 64, 2},
    {3, "WireBox", 9, false, 64, 2},
    {4, "WireCapsule", 14, false, 96, 2},
    {5, "WireCircle", 15, false, 64, 1},
    {6, "WireCone", 16, false, 80, 2},
    {7, "WireCylinder", 17, false, 64, 2},
    {8, "WireDisc", 10, false, 80, 2},
    {9, "WireFoot", 11, false, 96, 2},
    {10, "WireHand", 12, false, 96, 2},
    {11, "WireHead", 13, false, 80, 2},
    {12, "WireHemiSphere", 18, false, 64, 2},
    {14, "WirePelvis", 19, false, 80, 2},
    {15, "WireQuad", 20, false, 64, 2},
    {16, "WireRectangle", 21, false, 64, 2},
    {17, "WireSlopedCylinder", 22, false, 80, 2},
    {18, "WireSphere", 23, false, 64, 2},
    {19, "WireSpineOrient", 24, false, 80, 2},
    {20, "WireSphereSegment", 28, false, 96, 2},
    {21, "WireTriangle", 25, false, 64, 2},
    {22, "WireSixDofJoint", 26, false, 96, 2},
    {23, "WireWedge", 27, false, 80, 2},
    {24, "SolidArrow", 33, false, 0, 0},
    {25, "SolidBox", 34, true, 64, 2},
    {26, "SolidCappedCone", 35, false, 0, 0},
    {27, "SolidCappedCylinder", 36, false, 0, 0},
    {28, "SolidCapsule", 37, true, 80, 2},
    {29, "SolidCircle", 38, true, 64, 2},
    {30, "SolidCone", 39, true, 80, 2},
    {31, "SolidCylinder", 40, true, 64, 2},
    {32, "SolidDisc", 41, true, 80, 2},
    {33, "SolidHemiSphere", 42, true, 64, 2},
    {34, "SolidQuad", 43, true, 112, 2},
    {35, "SolidRectangle", 44, true, 64, 2},
    {36, "SolidSlopedCylinder", 45, true, 80, 2},
    {37, "SolidSphere", 46, false, 0, 0},
    {38, "SolidTriangle", 47, true, 96, 2},
    {39, "SolidSixDofJoint", 32, true, 96, 2},
    {40, "SolidWedge", 48, false, 80, 2},
    {41, "WireOnSolidArrow", 50, false, 0, 0},
    {42, "WireOnSolidBox", 51, false, 0, 0},
    {43, "WireOnSolidCapsule", 55, false, 0, 0},
    {44, "WireOnSolidCappedCone", 52, false, 0, 0},
    {45, "WireOnSolidCappedCylinder", 53, false, 0, 0},
    {47, "WireOnSolidCone", 56, false, 0, 0},
    {48, "WireOnSolidCylinder", 57, false, 0, 0},
    {49, "WireOnSolidDisc", 54, false, 0, 0},
    {50, "WireOnSolidHemiSphere", 58, false, 0, 0},
    {51, "WireOnSolidQuad", 59, false, 0, 0},
    {52, "WireOnSolidRectangle", 60, false, 0, 0},
    {53, "WireOnSolidSlopedCylinder", 61, false, 0, 0},
    {54, "WireOnSolidSphere", 62, false, 0, 0},
    {55, "WireOnSolidTriangle", 63, false, 0, 0},
    {56, "WireOnSolidSixDofJoint", 64, false, 0, 0},
    {57, "WireOnSolidWedge", 65, false, 0, 0},
    {58, "SolidTexturedBox", 68, true, 80, 2},
    {59, "SolidTexturedSphere", 71, false, 0, 0},
    {60, "SolidTexturedHemiSphere", 70, true, 80, 2},
    {61, "SolidTexturedCapsule", 73, true, 80, 2},
    {62, "WireOnSolidTexturedBox", 69, false, 0, 0},
    {63, "WireOnSolidTexturedSphere", 72, false, 0, 0},
    {64, "WireOnSolidTexturedCapsule", 74, false, 0, 0},
    {65, "Point", 5, false, 32, 2},
    {66, "Line", 3, false, 64, 2},
    {67, "Locator", 4, false, 64, 2},
    {68, "PointToPoint", 6, false, 0, 0},
    {70, "ScaleManip", 30, false, 0, 0},
    {71, "RotateManip", 29, false, 0, 0},
    {72, "TranslateManip", 31, false, 0, 0},
    {73, "HingeJoint", 49, false, 0, 0},
    {74, "GimbalManip", 66, false, 0, 0},
    {75, "GradientCircle", 67, false, 64, 2},
    {76, "JointLink", 2, false, 80, 2},
    {77, "Axis", 77, false, 64, 1},
    {78, "RagdollJoint", 75, false, 0, 0},
    {79, "WireRagdollJoint", 76, false, 0, 0},
};

// Searches by id because the ids have gaps and can't serve as an index: id 14 sits at index 13.
// Returns null for an id that has no row, so the caller must test the result before using it.
const TypeRow* rowOf(unsigned id)
{
    for (const TypeRow& row : kTypes)
        if (row.id == id)
            return &row;
    return nullptr;
}

class RegistrationTest : public GLDeviceTest {
protected:
    void beforeDevice() override { host->setWidgetShadersPath(KVutils::utf8ToWide(KVX2_WIDGET_SHADERS)); }
};

TEST_F(RegistrationTest, BuiltInTypesInDrawingOrderWithTheirContainersAndLevels)
{
    // Ids run from 0 to 79 without 13, 46 and 69, which gives 80 - 3 = 77 rows.
    ASSERT_EQ(std::size(kTypes), 77u);
    const WidgetFactory& factory = *device->getWidgetFactory();
    const WidgetContainer& pass = *device->getRenderPass(0x1000)->getWidgetContainer();
    // The loop below uses one index for managers and containers, so a difference in the counts
    // must end the test before a container is fetched.
    ASSERT_EQ(pass.numContainers(), factory.numDeferredTypes());

    std::set<unsigned> registered;
    int lastOrder = 0;
    for (std::size_t i = 0; i < factory.numDeferredTypes(); ++i) {
        const DeferredWidgetManager* manager = factory.getManager(i);
        const TypeRow* row = rowOf(manager->type());
        // Ends the test on an unknown type, since the checks that follow dereference row.
        ASSERT_NE(row, nullptr) << "unknown type " << manager->type();
        SCOPED_TRACE(row->name);
        EXPECT_TRUE(registered.insert(row->id).second) << "registered twice";
        // Starts from 0, so order 1 passes. The orders in the table are distinct, so strictly
        // rising values with no row missing leave one possible sequence.
        EXPECT_GT(row->order, lastOrder) << "out of drawing order";
        lastOrder = row->order;
        EXPECT_EQ(manager->getWidget()->type(), row->id);
        EXPECT_EQ(manager->recordSize(), row->recordBytes);
        // Lookup by id and lookup by index must lead to the same widget object, not to two equal
        // ones.
        EXPECT_EQ(factory.getWidget(row->id), manager->getWidget());
        const DeferredWidgetContainer* container = pass.getContainer(i);
        // The cast gives null for a container of another kind, so comparing with the flag catches
        // a mistake in either direction.
        EXPECT_EQ(dynamic_cast<const DeferredTransparentWidgetContainer*>(container) != nullptr, row->transparent);
        EXPECT_EQ(container->recordSize(), row->recordBytes);
        if (row->levels == 0) {
            EXPECT_EQ(manager->getTechnique(), nullptr);
        } else {
            ASSERT_NE(manager->getTechnique(), nullptr);
            // Only WireCircle and Axis have level 1 and so expect kGL1; the other rows that reach
            // this line expect kGL2.
            EXPECT_EQ(
                manager->getTechniqueApi(), row->levels == 2 ? kvx::gl::Technique::kGL2 : kvx::gl::Technique::kGL1);
        }
    }
    std::set<unsigned> missing;
    for (const TypeRow& row : kTypes)
        if (registered.count(row.id) == 0)
            missing.insert(row.id);
    // The message is built only when the check fails, so begin() is not dereferenced on an empty
    // set.
    EXPECT_TRUE(missing.empty()) << missing.size() << " types missing, the first " << *missing.begin();
    // The ids that the table skips must give null and not some other type's widget.
    for (unsigned unused : {13u, 46u, 69u})
        EXPECT_EQ(factory.getWidget(unused), nullptr);
}

} // namespace
} // namespace kvxtest
