/*
 * Exercises node attributes through Attribute and ConstAttribute: clamped and refused writes, unit
 * conversion, empty handles, locks, edit flags, attributes added at run time, arrays and legacy
 * data. The tests take the database, the logger and their nodes from the fixture. Value writes
 * need an open ChangeBlock, which ends with its scope, while reads work without one. Log messages
 * pile up, so a test that inspects them clears the list just before the call it is interested in.
 */
#include "kvx2/src/DataInterfaceDispatcher.h"
#include "kvx2/src/InternalUtilities.h"
#include "tests/kvx2/src/Kvx2Fixture.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace kvx;
using kvxtest::TestNode;

namespace {

// NaN fails every ordering comparison, so clamping cannot bring it into a range; the table expects
// such writes to be refused instead.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class AttributeTest : public kvxtest::Kvx2Test
{
};

} // namespace

// One table for the writes: each case writes once, inside or outside a block, and reads back.
TEST_F(AttributeTest, TypedWritesAndReadsTable)
{
    // One write and its expected outcome. For a refused write, check confirms that the attribute
    // still holds the value it had on a fresh node.
    struct Case
    {
        // Printed with a failure, because the cases share the same assertion lines and could not
        // be told apart otherwise.
        const char* what;
        std::size_t id;
        bool inBlock;
        std::function<bool(Attribute&)> write;
        // What the setter returns. A clamped write counts as accepted, so this alone does not say
        // which value was stored; check does.
        bool accepted;
        std::function<bool(const ConstAttribute&)> check;
    };
    // Clamping changes the value but not the success: kCount turns 12 into 10 and -3 into 0. When
    // the limits contradict each other, the minimum is applied last, so kInverted stores 5 for 3.
    // For kDoubled, 9 is first clamped to 5, the setter then stores 10, and reading gives 5 again.
    // Units are converted on the way in: 180 degrees become pi, 250 centimetres become 2.5 and 2
    // seconds become 48.
    const Case cases[] = {
        {"int in range", TestNode::kCount, true, [](Attribute& a) { return a.setInt(7); }, true,
         [](const ConstAttribute& a) { return a.asInt() == 7; }},
        {"int above max stores max", TestNode::kCount, true, [](Attribute& a) { return a.setInt(12); }, true,
         [](const ConstAttribute& a) { return a.asInt() == 10; }},
        {"int below min stores min", TestNode::kCount, true, [](Attribute& a) { return a.setInt(-3); }, true,
         [](const ConstAttribute& a) { return a.asInt() == 0; }},
        {"min above max: min wins", TestNode::kInverted, true, [](Attribute& a) { return a.setInt(3); }, true,
         [](const ConstAttribute& a) { return a.asInt() == 5; }},
        {"enum past the end stores the last", TestNode::kMode, true, [](Attribute& a) { return a.setInt(7); }, true,
         [](const ConstAttribute& a) { return a.asInt() == 2 && a.asString() == L"C"; }},
        {"enum below 0 stores 0", TestNode::kMode, true, [](Attribute& a) { return a.setInt(-4); }, true,
         [](const ConstAttribute& a) { return a.asInt() == 0 && a.asString() == L"A"; }},
        {"enum without choices", TestNode::kEmptyEnum, true, [](Attribute& a) { return a.setInt(3); }, true,
         [](const ConstAttribute& a) { return a.asInt() == -1 && a.asString().empty(); }},
        {"float clamped", TestNode::kRatio, true, [](Attribute& a) { return a.setFloat(3.5f); }, true,
         [](const ConstAttribute& a) { return a.asFloat() == 1.0f; }},
        {"float NaN refused", TestNode::kRatio, true, [](Attribute& a) { return a.setFloat(kNaN); }, false,
         [](const ConstAttribute& a) { return a.asFloat() == 0.0f; }},
        {"double clamped to min", TestNode::kPrecise, true, [](Attribute& a) { return a.setDouble(-2.0); }, true,
         [](const ConstAttribute& a) { return a.asDouble() == 0.0; }},
        {"setter sees the clamped value", TestNode::kDoubled, true, [](Attribute& a) { return a.setFloat(9.0f); }, true,
         [](const ConstAttribute& a) { return *a.element()->value().get<float>() == 10.0f && a.asFloat() == 5.0f; }},
        {"string", TestNode::kLabel, true, [](Attribute& a) { return a.setString(L"hello"); }, true,
         [](const ConstAttribute& a) { return a.asString() == L"hello"; }},
        {"bool on a string refused", TestNode::kLabel, true, [](Attribute& a) { return a.setBool(true); }, false,
         [](const ConstAttribute& a) { return a.asString() == L"x"; }},
        {"int on a float refused", TestNode::kRatio, true, [](Attribute& a) { return a.setInt(1); }, false,
         [](const ConstAttribute& a) { return a.asFloat() == 0.0f; }},
        {"colour with a NaN refused", TestNode::kTint, true,
         [](Attribute& a) { return a.setColour(Colour(0, kNaN, 0)); }, false,
         [](const ConstAttribute& a) { return a.asColour() == Colour::kMagenta; }},
        {"vector", TestNode::kPosition, true, [](Attribute& a) { return a.setVector3(Vector3(4, 5, 6)); }, true,
         [](const ConstAttribute& a) { return a.asVector3() == Vector3(4, 5, 6); }},
        {"invalid vector refused", TestNode::kPosition, true,
         [](Attribute& a) { return a.setVector3(Vector3(kNaN, 0, 0)); }, false,
         [](const ConstAttribute& a) { return a.asVector3() == Vector3(1, 2, 3); }},
        {"matrix with infinity refused", TestNode::kTransform, true,
         [](Attribute& a) {
             Matrix m;
             // One entry that is not finite is enough to refuse the whole matrix, and the identity
             // stays in place.
             m.m[3] = std::numeric_limits<float>::infinity();
             return a.setMatrix(m);
         },
         false, [](const ConstAttribute& a) { return a.asMatrix() == Matrix::kIdentity; }},
        {"quat with NaN refused", TestNode::kRotation, true, [](Attribute& a) { return a.setQuat(Quat(kNaN, 0, 0, 1)); },
         false, [](const ConstAttribute& a) { return a.asQuat() == Quat::kIdentity; }},
        {"array", TestNode::kValues, true, [](Attribute& a) { return a.setFloatArray({1.0f, 2.0f}); }, true,
         [](const ConstAttribute& a) { return a.asFloatArray().size() == 2 && a.getSize() == 2; }},
        {"angle in degrees", TestNode::kAngle, true, [](Attribute& a) { return a.setFloatAngle(180.0f, Angle::kDegrees); },
         true, [](const ConstAttribute& a) { return std::fabs(a.asFloat() - 3.14159265f) < 1e-6f; }},
        {"angle write on a plain float refused", TestNode::kRatio, true,
         [](Attribute& a) { return a.setFloatAngle(1.0f, Angle::kDegrees); }, false,
         [](const ConstAttribute& a) { return a.asFloat() == 0.0f; }},
        {"distance in centimetres", TestNode::kLength, true,
         [](Attribute& a) { return a.setDoubleDistance(250.0, Distance::kCentimetres); }, true,
         [](const ConstAttribute& a) { return std::fabs(a.asDouble() - 2.5) < 1e-6; }},
        {"time in seconds", TestNode::kTime, true, [](Attribute& a) { return a.setFloatTime(2.0f, Time::kSeconds); }, true,
         [](const ConstAttribute& a) { return a.asFloat() == 48.0f; }},
        {"outside a block refused", TestNode::kCount, false, [](Attribute& a) { return a.setInt(8); }, false,
         [](const ConstAttribute& a) { return a.asInt() == 4; }},
        {"string outside a block refused", TestNode::kLabel, false, [](Attribute& a) { return a.setString(L"y"); }, false,
         [](const ConstAttribute& a) { return a.asString() == L"x"; }},
    };
    for (const Case& c : cases) {
        // A new node for each case brings back the starting values the refused cases compare with,
        // such as 4 for kCount and x for kLabel.
        TestNode* node = makeNode(L"Node");
        ASSERT_NE(node, nullptr);
        // The handle is fetched before the block opens and used after it closes; it is the write,
        // not the handle, that depends on the block.
        Attribute attribute = node->getAttribute(c.id);
        bool result = false;
        if (c.inBlock) {
            // This block ends with the braces, so the checks below read the value after the change
            // is complete.
            ChangeBlock block(database.get(), __FILE__, __LINE__, L"write");
            result = c.write(attribute);
        } else {
            result = c.write(attribute);
        }
        EXPECT_EQ(result, c.accepted) << c.what;
        EXPECT_TRUE(c.check(attribute)) << c.what;
        // Deleting the node gets a block of its own, since the case may have written without one.
        ChangeBlock block(database.get(), __FILE__, __LINE__, L"tidy");
        EXPECT_TRUE(database->deleteNode(node, true));
    }
}

TEST_F(AttributeTest, WriteOutsideABlockLogsTheGuardThenTheLock)
{
    TestNode* node = makeNode(L"Node");
    // Creating the node may have logged something, and the exact count below must cover setInt
    // alone.
    logger.messages.clear();
    EXPECT_FALSE(node->getAttribute(TestNode::kCount).setInt(3));
    ASSERT_EQ(logger.messages.size(), 2u);
    // The guard in the dispatcher reports first, and the lock that failed because of it then adds
    // the attribute's name. A change in the order of these checks would swap the two messages.
    EXPECT_EQ(logger.messages[0], std::make_pair(2, std::wstring(L"DataInterface call failed: Call was not in a change block!")));
    EXPECT_EQ(logger.messages[1], std::make_pair(2, std::wstring(L"lockAttribute() failed: attr='Count'")));
}

TEST_F(AttributeTest, ReadsClampStoredValuesAndConvertUnits)
{
    TestNode* node = makeNode(L"Node");
    {
        // Values written past the limits by assignFrom are still clamped when read.
        ChangeBlock block(database.get(), __FILE__, __LINE__, L"raw");
        Attribute mode = node->getAttribute(TestNode::kMode);
        db2::Value* stored = nullptr;
        // Locking through the dispatcher yields the stored value itself, so the assignments below
        // skip the clamping that setInt would apply.
        ASSERT_TRUE(InternalUtilities::getDataInterfaceDispatcher(database.get())->lockAttribute(mode.element(), stored));
        *stored->get<int>() = 5;
        InternalUtilities::getDataInterfaceDispatcher(database.get())->unlockAttribute(mode.element());
        // Three choices make 2 the last valid index, so a stored 5 reads as 2. The text is looked
        // up with the clamped index too, which keeps number and name in step.
        EXPECT_EQ(mode.asInt(), 2);
        EXPECT_EQ(mode.asString(), L"C");
        *stored->get<int>() = -1;
        // A stored -1 is pulled up to the first choice, although the raw value stays as it is.
        EXPECT_EQ(mode.asInt(), 0);
        EXPECT_EQ(mode.getChoices(), (StringArray{L"A", L"B", L"C"}));
        // These two writes prepare the unit checks after the block and have to happen while it is
        // still open.
        EXPECT_TRUE(node->getAttribute(TestNode::kLength).setDouble(2.0));
        EXPECT_TRUE(node->getAttribute(TestNode::kAngle).setFloat(3.14159265f));
    }
    const ConstAttribute length = node->getAttribute(TestNode::kLength);
    // The expected figure uses the same Distance conversion as the read, so an exact comparison
    // holds even if the float factor is slightly off 100.
    EXPECT_EQ(length.asDoubleDistance(Distance::kCentimetres),
              2.0 * double(Distance(1.0f, Distance::kMetres).as(Distance::kCentimetres)));
    EXPECT_NEAR(node->getAttribute(TestNode::kAngle).asFloatAngle(Angle::kDegrees), 180.0f, 1e-4f);

    logger.messages.clear();
    // Asking for a unit the attribute does not have is no failure: the raw number comes back, here
    // 0, and a message tells the caller that nothing was converted.
    EXPECT_EQ(node->getAttribute(TestNode::kRatio).asFloatAngle(Angle::kDegrees), 0.0f);
    EXPECT_TRUE(logger.has(L"Attribute 'Ratio' is not an angle, returning the raw attribute value."));
    EXPECT_EQ(node->getAttribute(TestNode::kRatio).asDoubleTime(Time::kSeconds), 0.0);
    EXPECT_TRUE(logger.has(L"Attribute 'Ratio' is not a time, returning the raw attribute value."));
    EXPECT_EQ(node->getAttribute(TestNode::kRotation).getUnitType(), kUnitAngle) << "quaternions are angles";
}

TEST_F(AttributeTest, EmptyHandleDefaults)
{
    // A handle made without a node or an attribute. Its getters have nothing to consult, so each
    // one below must answer with a neutral default.
    const ConstAttribute none;
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.getTypeId(), kAttributeInvalid);
    EXPECT_EQ(none.getName(), L"invalid");
    EXPECT_EQ(none.getDisplayName(), L"invalid");
    // The largest size_t serves as the id of no attribute, which is why the comparison with id 0
    // below is false.
    EXPECT_EQ(none.getId(), ~std::size_t(0));
    EXPECT_FALSE(none == std::size_t(0));
    EXPECT_EQ(none.getNode(), nullptr);
    EXPECT_EQ(none.getDatabase(), nullptr);
    EXPECT_FALSE(none.asBool());
    EXPECT_EQ(none.asInt(), 0);
    EXPECT_EQ(none.asFloat(), 0.0f);
    EXPECT_EQ(none.asDouble(), 0.0);
    EXPECT_TRUE(none.asString().empty());
    EXPECT_EQ(none.asVector3(), Vector3());
    EXPECT_EQ(none.asMatrix(), Matrix::kIdentity);
    EXPECT_EQ(none.asQuat(), Quat::kIdentity);
    EXPECT_EQ(none.asColour(), Colour::kBlack);
    EXPECT_TRUE(none.asStringArray().empty());
    EXPECT_TRUE(none.getChoices().empty());
    EXPECT_EQ(none.getSize(), 0u);
    EXPECT_EQ(none.getUnitType(), kUnitNone);
    // The anchor is returned by reference, so an empty handle needs a shared static object to
    // refer to; the test compares addresses, not contents.
    EXPECT_EQ(&none.getAnchor(), &ConstAttribute::EmptyAttributeAnchor);
    EXPECT_FALSE(none.isEditable());
    EXPECT_FALSE(none.isArray());
    // The variables start with the opposite of what is expected, so the checks also prove that all
    // four outputs are written.
    bool hasMin = true, hasMax = true;
    float min = 1, max = 1;
    none.getMinMaxData(hasMin, hasMax, min, max);
    EXPECT_FALSE(hasMin || hasMax);
    EXPECT_EQ(min + max, 0.0f);
    String path;
    EXPECT_FALSE(none.buildPath(path, nullptr));
    // The writable kind behaves alike: setters report false, and a lock hands out null, which
    // callers have to test before using the list.
    Attribute writable;
    EXPECT_FALSE(writable.setInt(1));
    EXPECT_EQ(writable.lockFloatArray(), nullptr);
}

TEST_F(AttributeTest, MetadataLocksAndEditability)
{
    TestNode* node = makeNode(L"Node");
    Attribute ratio = node->getAttribute(TestNode::kRatio);
    bool hasMin = false, hasMax = false;
    float min = 0, max = 0;
    // Both limits start as absent here, so true and -1 to 1 can only come from the attribute's own
    // description.
    ratio.getMinMaxData(hasMin, hasMax, min, max);
    EXPECT_TRUE(hasMin && hasMax);
    EXPECT_EQ(min, -1.0f);
    EXPECT_EQ(max, 1.0f);
    EXPECT_EQ(ratio.getDocString(), L"A ratio");
    EXPECT_EQ(node->getAttribute(TestNode::kLength).getDisplayName(), L"Span");
    EXPECT_FALSE(ratio.isDynamic());
    String path;
    // The path joins the node's path and the attribute name with a dot, and the leading bar stands
    // for the root.
    ASSERT_TRUE(ratio.buildPath(path, nullptr));
    EXPECT_EQ(path, L"|Node.Ratio");

    ChangeBlock block(database.get(), __FILE__, __LINE__, L"locks");
    logger.messages.clear();
    // The lock gives direct access to the list, so changes made through it would bypass the
    // setter; an attribute with a setter therefore refuses it.
    EXPECT_EQ(node->getAttribute(TestNode::kGuarded).lockFloatArray(), nullptr);
    EXPECT_TRUE(logger.has(L"Failed to lock attribute.  Can't lock an attribute that has a setter function."));
    Attribute values = node->getAttribute(TestNode::kValues);
    FloatArray* list = values.lockFloatArray();
    ASSERT_NE(list, nullptr);
    // The push goes straight into the stored list, with no setter call in between. The attribute
    // cannot be set until unlock is called.
    list->push_back(1.5f);
    EXPECT_FALSE(values.isSettable()) << "locked";
    values.unlock();
    EXPECT_TRUE(values.isSettable());
    EXPECT_EQ(values.asFloatArray().size(), 1u);
    // For an attribute whose value is an array, resize changes the length of that value, here from
    // the one element pushed above to four.
    values.resize(4);
    EXPECT_EQ(values.getSize(), 4u);

    // The attribute flag refuses writes; the node flag shows in isEditable only.
    Attribute count = node->getAttribute(TestNode::kCount);
    count.setEditable(false);
    // The block is open and 1 is in range, so the editable flag is the only thing that can refuse
    // this write.
    EXPECT_FALSE(count.setInt(1));
    EXPECT_FALSE(count.isEditable());
    count.setEditable(true);
    node->setFlag(Database::getNonEditableNodeFlag());
    // This write also leaves 1 in kCount, which the assignFrom check below relies on.
    EXPECT_TRUE(count.setInt(1));
    EXPECT_FALSE(count.isEditable());
    node->clearFlag(Database::getNonEditableNodeFlag());

    EXPECT_TRUE(node->getAttribute(TestNode::kLocked).assignFrom(count));
    EXPECT_EQ(node->getAttribute(TestNode::kLocked).asInt(), 1);
    EXPECT_FALSE(node->getAttribute(TestNode::kLocked).assignFrom(ratio)) << "kinds differ";
    // The refused assignment from a float has left the 1 in kLocked, so both attributes still
    // compare equal.
    EXPECT_TRUE(count.compare(node->getAttribute(TestNode::kLocked)));
}

// The main program's preference path on a fresh node.
TEST_F(AttributeTest, PreferenceIsCreatedOnFirstUse)
{
    Node* settings = makeNode(L"GlobalSettings");
    ChangeBlock block(database.get(), __FILE__, __LINE__, L"prefs");
    // Looking for a name that does not exist gives an invalid handle, which is how a caller finds
    // out that it has to create the attribute.
    EXPECT_FALSE(settings->findAttribute(L"qScope-Tracing").isValid());
    const std::size_t id = settings->addBoolAttribute(L"qScope-Tracing", BoolOptions().defaultValue(false));
    // Attributes added at run time are numbered after the ones the type declares, so the first one
    // gets the count of declared attributes as its id.
    EXPECT_EQ(id, std::size_t(TestNode::kNumAttributes));
    Attribute tracing = settings->getAttribute(id);
    EXPECT_TRUE(tracing.isValid());
    EXPECT_FALSE(tracing.asBool());
    EXPECT_TRUE(tracing.isDynamic());
    EXPECT_EQ(settings->findAttribute(L"qScope-Tracing"), tracing);
}

TEST_F(AttributeTest, ArraysByNodeAndIdAndLegacyDataByName)
{
    TestNode* node = makeNode(L"Node");
    std::size_t items = 0;
    {
        ChangeBlock block(database.get(), __FILE__, __LINE__, L"array");
        // The array option makes an array of float attributes, each an attribute of its own. That
        // differs from kValues, a single attribute whose value is a list of floats.
        items = node->addFloatAttribute(L"Items", FloatOptions().array(true));
        ASSERT_NE(items, 0u);
        // The new array is resized to two elements so that index 1 can be used below.
        ASSERT_TRUE(node->getAttributeArray(items).resize(2));
    }
    const ConstAttributeArray byId(static_cast<const Node*>(node), items);
    ASSERT_TRUE(byId.isValid());
    EXPECT_EQ(byId.getName(), L"Items");
    EXPECT_EQ(byId, node->getAttributeArray(items));
    EXPECT_EQ(AttributeArray(node, items).size(), 2u);
    EXPECT_EQ(byId[1].getAttributeArray(), byId) << "an element knows its array";
    // Handles that must come out invalid without a crash. An attribute holding a list is among
    // them because it has a size too, yet its elements are not attributes.
    const struct
    {
        const char* what;
        ConstAttributeArray array;
    } invalid[] = {
        {"a plain attribute", AttributeArray(node, TestNode::kCount)},
        {"a value that is an array", AttributeArray(node, TestNode::kValues)},
        {"an id past the end", AttributeArray(node, 999)},
        {"no node", ConstAttributeArray(nullptr, 0)},
    };
    for (const auto& entry : invalid) {
        EXPECT_FALSE(entry.array.isValid()) << entry.what;
        EXPECT_EQ(entry.array.getName(), L"") << entry.what;
    }

    // Data an older file left that no attribute claims.
    db2::Node* raw = InternalUtilities::getNode(static_cast<const Node*>(node));
    db2::Value old(db2::kString);
    *old.get<String>() = L"3";
    // The value is filed under a name that no attribute of the type claims, which makes it visible
    // to the legacy lookup.
    InternalUtilities::getCoreManager(database.get())->addLegacyElement(raw, L"Retired", old);
    const LegacyAttribute retired = node->findLegacyAttribute(L"Retired");
    ASSERT_TRUE(retired.isValid());
    // The handle leads back to the public node, although the data was attached to the library's
    // node.
    EXPECT_EQ(retired.getNode(), node);
    EXPECT_FALSE(retired.getAttributeArray().isValid()) << "not an element of an array";
    EXPECT_FALSE(node->findLegacyAttributeArray(L"Retired").isValid()) << "a plain value is no array";
    EXPECT_FALSE(node->findLegacyAttributeArray(L"Items").isValid()) << "a current array is no legacy data";
    EXPECT_FALSE(node->findLegacyAttributeArray(L"Missing").isValid());
}
