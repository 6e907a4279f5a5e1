/*
 * Exercises attribute connections, lazy compute sets, attribute arrays and the affected selection
 * list through one small test node. The fixture registers that node class, then opens a database
 * with change tracking, compute and undo. Tests edit inside ChangeBlock scopes and mostly read
 * results after the scope has closed. A read of an output may trigger the compute callback, so the
 * order of reads and edits is part of what is tested. The callback counts its runs in a global,
 * which tells a fresh computation from a cached value.
 */
#include "kvx2/src/Iterators.h"
#include "kvx2/src/NodeTemplate.h"
#include "kvx2/src/SelectionList.h"
#include "tests/kvx2/src/Kvx2Fixture.h"

#include <gtest/gtest.h>

using namespace kvx;
using namespace kvxtest;

namespace {

// Shared by every Amplifier in the process and not reset by the fixture, so a test that checks it
// must zero it first.
int g_computes = 0;

// Out = In x Gain, through a compute set; Items is an attribute array.
class Amplifier : public Node
{
public:
    static constexpr unsigned kClassTypeId = 3300;
    // Numbering starts at 6 because lower ids are already taken by inherited attributes; the first
    // test writes attribute 2, which this class does not add. Plain belongs to no compute set, so
    // it serves as the control that must not cause computing.
    enum : std::size_t { kIn = 6, kGain, kOut, kItems, kPlain };

    static Node* create()
    {
        // The node is built in place in memory from the library's allocator, and a failed
        // allocation gives null instead of a constructed node.
        void* block = kvtl::KVTLAlloc(sizeof(Amplifier));
        return block != nullptr ? new (block) Amplifier : nullptr;
    }
    static Status registerAttributes(NodeTemplate& t)
    {
        t.addFloatAttribute(kIn, L"In", FloatOptions());
        // The default gain of 2 is what the expected values below rest on: an untouched node
        // doubles its input.
        t.addFloatAttribute(kGain, L"Gain", FloatOptions().defaultValue(2.0f));
        t.addFloatAttribute(kOut, L"Out", FloatOptions());
        t.addFloatAttribute(kItems, L"Items", FloatOptions().array(true));
        t.addFloatAttribute(kPlain, L"Plain", FloatOptions());
        return Status::kSuccess;
    }
    static bool amplify(const Node&, void** elements)
    {
        // Counted before any work, so a run counts even when the result equals the old value.
        ++g_computes;
        // Elements arrive in the order of the registered lists, inputs first and then outputs: 0
        // is In, 1 is Gain, 2 is Out. Reordering those lists means changing these indices too.
        const float in = ConstAttribute(static_cast<db2::Element*>(elements[0])).asFloat();
        const float gain = ConstAttribute(static_cast<db2::Element*>(elements[1])).asFloat();
        return ComputeAttribute(static_cast<db2::Element*>(elements[2])).setFloat(in * gain);
    }
    static Status registerComputeSets(NodeTemplate& t)
    {
        // The lists are passed without a length, so the all-ones value marks the end of each. It
        // takes no slot in the callback's elements, which is why Out sits at index 2.
        const std::size_t inputs[] = {kIn, kGain, ~std::size_t(0)};
        const std::size_t outputs[] = {kOut, ~std::size_t(0)};
        return t.addComputeSet(inputs, outputs, amplify);
    }
};

class ConnectionsTest : public Kvx2Test
{
protected:
    ConnectionsTest()
    {
        // Registration has to come before any createNode call with this type id.
        EXPECT_TRUE(module->registerNode(L"Amplifier", Amplifier::kClassTypeId, Node::kClassTypeId,
                                         Amplifier::registerAttributes, Amplifier::registerComputeSets, Amplifier::create,
                                         L"Amplifies", false));
        graph = std::make_unique<TestDatabase>(Database::kChangeTracking | Database::kCompute | Database::kUndo);
    }
    // Releases the database while the base fixture is still alive, since base destructors run only
    // after this body.
    ~ConnectionsTest() override { graph.reset(); }

    Node* amplifier(const wchar_t* name)
    {
        // Creation needs its own change block, which closes on return, so callers can read the
        // node at once or open a block of their own.
        ChangeBlock block(graph.get(), __FILE__, __LINE__, L"make");
        return graph->createNode(Amplifier::kClassTypeId, name, nullptr);
    }

    std::unique_ptr<TestDatabase> graph;
};

} // namespace

TEST_F(ConnectionsTest, AComputeSetRunsOnlyWhenAnInputChanged)
{
    Node* a = amplifier(L"A");
    g_computes = 0;
    // In is 0, so the result is 0 x 2 = 0. The value alone could not show that a computation took
    // place; the counter does.
    EXPECT_EQ(a->getAttribute(Amplifier::kOut).asFloat(), 0.0f);
    EXPECT_EQ(g_computes, 1) << "never computed before";
    EXPECT_EQ(a->getAttribute(Amplifier::kOut).asFloat(), 0.0f);
    EXPECT_EQ(g_computes, 1) << "up to date";
    {
        ChangeBlock block(graph.get(), __FILE__, __LINE__, L"input");
        a->getAttribute(Amplifier::kIn).setFloat(3.0f);
        a->getAttribute(Amplifier::kPlain).setFloat(9.0f);
    }
    EXPECT_EQ(g_computes, 1) << "nothing is computed until asked";
    // The read finds In changed and computes 3 x 2 = 6.
    EXPECT_EQ(a->getAttribute(Amplifier::kOut).asFloat(), 6.0f);
    EXPECT_EQ(g_computes, 2);
    {
        ChangeBlock block(graph.get(), __FILE__, __LINE__, L"not an input");
        a->getAttribute(Amplifier::kPlain).setFloat(1.0f);
    }
    EXPECT_EQ(a->getAttribute(Amplifier::kOut).asFloat(), 6.0f);
    EXPECT_EQ(g_computes, 2) << "an attribute outside the set changes nothing";

    // Raised nodes are brought up to date by an update.
    {
        ChangeBlock block(graph.get(), __FILE__, __LINE__, L"raise");
        // Attribute 2 is the one that raises the node, so the update computes it without a read.
        // That is run three, 3 x 10 = 30, and the later read of Out adds no run.
        a->getAttribute(2).setInt(1);
        a->getAttribute(Amplifier::kGain).setFloat(10.0f);
    }
    EXPECT_TRUE(graph->update(true));
    EXPECT_EQ(g_computes, 3);
    EXPECT_EQ(a->getAttribute(Amplifier::kOut).asFloat(), 30.0f);
    EXPECT_EQ(g_computes, 3);
}

TEST_F(ConnectionsTest, ConnectionsDriveValuesThroughAChainAndComputeSets)
{
    Node* a = amplifier(L"A");
    Node* b = amplifier(L"B");
    Node* c = amplifier(L"C");
    {
        ChangeBlock block(graph.get(), __FILE__, __LINE__, L"wire");
        a->getAttribute(Amplifier::kIn).setFloat(1.0f);
        // The last argument makes the connection exclusive for its source: A's Out then reports a
        // single output connection and refuses a second destination below. The link to Plain
        // passes false, so it does not count as a single input chain.
        ASSERT_TRUE(b->getAttribute(Amplifier::kIn).connect(a->getAttribute(Amplifier::kOut), false, true));
        ASSERT_TRUE(c->getAttribute(Amplifier::kIn).connect(b->getAttribute(Amplifier::kOut), false, true));
        ASSERT_TRUE(c->getAttribute(Amplifier::kPlain).connect(a->getAttribute(Amplifier::kIn), false, false));
    }
    EXPECT_EQ(c->getAttribute(Amplifier::kOut).asFloat(), 8.0f) << "1 x 2 x 2 x 2";
    {
        ChangeBlock block(graph.get(), __FILE__, __LINE__, L"drive");
        a->getAttribute(Amplifier::kIn).setFloat(0.5f);
    }
    // One read at the end of the chain pulls the change through all three nodes: 0.5 x 2 x 2 x 2 =
    // 4.
    EXPECT_EQ(c->getAttribute(Amplifier::kOut).asFloat(), 4.0f);
    EXPECT_EQ(c->getAttribute(Amplifier::kPlain).asFloat(), 0.5f);

    Attribute source;
    // The search stops at B's Out and does not go on through B's compute set to A.
    EXPECT_TRUE(c->getAttribute(Amplifier::kIn).findSingleInputChainSource(source));
    EXPECT_EQ(source, b->getAttribute(Amplifier::kOut)) << "an output starts the chain";
    EXPECT_TRUE(c->getAttribute(Amplifier::kIn).hasSingleInputChainSource());
    EXPECT_FALSE(c->getAttribute(Amplifier::kPlain).hasSingleInputChainSource());
    EXPECT_TRUE(a->getAttribute(Amplifier::kOut).hasSingleOutputConnection());
    EXPECT_EQ(a->getAttribute(Amplifier::kIn).getLastOutput(), c->getAttribute(Amplifier::kPlain));

    // Refusals, in the order they are checked.
    TestDatabase elsewhere(Database::kChangeTracking);
    Node* stranger = nullptr;
    {
        ChangeBlock block(&elsewhere, __FILE__, __LINE__, L"make");
        stranger = elsewhere.createNode(Amplifier::kClassTypeId, L"S", nullptr);
    }
    // This block stays open to the end of the test, so the refusals below come from the connection
    // rules and not from a missing change block.
    ChangeBlock block(graph.get(), __FILE__, __LINE__, L"refusals");
    struct Case
    {
        Attribute destination;
        Attribute source;
        const wchar_t* message;
    } cases[] = {
        {Attribute(), a->getAttribute(Amplifier::kIn), L"Failed to connect. Attribute is invalid."},
        {b->getAttribute(Amplifier::kPlain), Attribute(), L"Failed to connect to invalid source attribute."},
        {b->getAttribute(Amplifier::kOut), a->getAttribute(Amplifier::kIn), L"Attempt to connect to an output attribute failed."},
        {b->getAttribute(Amplifier::kPlain), a->getAttribute(Amplifier::kOut), L"Source attribute already has a single output connection."},
        {b->getAttribute(Amplifier::kPlain), stranger->getAttribute(Amplifier::kIn), L"Attributes must be in the same database to connect them."},
    };
    for (Case& item : cases) {
        EXPECT_EQ(item.destination.connect(item.source, true, false), Status::kFail) << item.message;
        EXPECT_TRUE(logger.has(item.message)) << item.message;
    }
    // Plain is still driven by A's In from the wiring above, so a second source is refused unless
    // replace is set.
    EXPECT_EQ(c->getAttribute(Amplifier::kPlain).connect(b->getAttribute(Amplifier::kIn), false, false), Status::kFail)
        << "without replace the database keeps the input";
    EXPECT_TRUE(logger.hasStart(L"createReference() failed"));
    // B's Gain was never set, so the new source delivers the default 2 in place of A's 0.5.
    EXPECT_TRUE(c->getAttribute(Amplifier::kPlain).connect(b->getAttribute(Amplifier::kGain), true, false));
    EXPECT_EQ(c->getAttribute(Amplifier::kPlain).asFloat(), 2.0f) << "the replaced input no longer drives it";

    EXPECT_TRUE(c->getAttribute(Amplifier::kPlain).disconnect(true));
    EXPECT_EQ(c->getAttribute(Amplifier::kPlain).asFloat(), 2.0f) << "kept the value it had";
    EXPECT_EQ(c->getAttribute(Amplifier::kPlain).disconnect(false), Status::kFail);
    EXPECT_TRUE(logger.has(L"Attempt to disconnect an attribute without an input."));
    EXPECT_EQ(b->getAttribute(Amplifier::kOut).disconnect(false), Status::kFail);
    EXPECT_TRUE(logger.has(L"Attempt to disconnect an output attribute failed."));
}

TEST_F(ConnectionsTest, ArraysInsertAndDeleteMovingValuesAndOutputsWithUndo)
{
    Node* a = amplifier(L"A");
    Node* b = amplifier(L"B");
    // The array handle is kept through all the resizing, undo and redo below, whereas elements are
    // fetched again by index each time.
    AttributeArray items = a->getAttributeArray(Amplifier::kItems);
    ASSERT_TRUE(items.isValid());
    {
        ChangeBlock block(graph.get(), __FILE__, __LINE__, L"fill");
        ASSERT_TRUE(items.resize(3));
        for (std::size_t i = 0; i < 3; ++i)
            items[i].setFloat(float(i + 1));
        // Element 1 holds the value 2; this connection is the marker for how outputs travel when
        // elements shift.
        ASSERT_TRUE(b->getAttribute(Amplifier::kPlain).connect(items[1], false, false));
    }
    // Reads the size on each call, so the same helper serves before and after every change.
    const auto values = [&] {
        std::vector<float> v;
        for (std::size_t i = 0; i < items.size(); ++i)
            v.push_back(items[i].asFloat());
        return v;
    };
    {
        ChangeBlock block(graph.get(), __FILE__, __LINE__, L"insert");
        // With three elements, index 4 lies beyond even the position just after the last one.
        EXPECT_EQ(items.insertIndex(4, true), Status::kFail_invalidArgument);
        ASSERT_TRUE(items.insertIndex(0, true));
    }
    EXPECT_EQ(values(), (std::vector<float>{1, 1, 2, 3})) << "values moved up; the new one kept its old value";
    EXPECT_EQ(b->getAttribute(Amplifier::kPlain).getInput(), items[2]) << "the output followed its value";
    EXPECT_FALSE(items[0].hasOutputConnections()) << "the new element drives nothing";
    {
        ChangeBlock block(graph.get(), __FILE__, __LINE__, L"delete");
        // Two deletions at the front take {1, 1, 2, 3} to {1, 2, 3} and then {2, 3}, while the
        // connected source moves from index 2 to 1 to 0. Both share one block, so a single undo
        // restores both elements.
        ASSERT_TRUE(items.deleteIndex(0, true));
        ASSERT_TRUE(items.deleteIndex(0, true));
    }
    EXPECT_EQ(values(), (std::vector<float>{2, 3}));
    EXPECT_EQ(b->getAttribute(Amplifier::kPlain).getInput(), items[0]);
    EXPECT_EQ(b->getAttribute(Amplifier::kPlain).asFloat(), 2.0f);

    ASSERT_TRUE(graph->undo());
    EXPECT_EQ(values(), (std::vector<float>{1, 1, 2, 3}));
    ASSERT_TRUE(graph->redo());
    EXPECT_EQ(values(), (std::vector<float>{2, 3}));

    {
        ChangeBlock block(graph.get(), __FILE__, __LINE__, L"assign");
        AttributeArray other = b->getAttributeArray(Amplifier::kItems);
        // Assignment also resizes the target, which held no elements set by this test, to the two
        // of the source.
        EXPECT_TRUE(other.assignFrom(items));
        EXPECT_EQ(other.size(), 2u);
        EXPECT_EQ(other[1].asFloat(), 3.0f);
        EXPECT_EQ(items.deleteIndex(2, false), Status::kFail_invalidArgument);
        EXPECT_FALSE(items[2].isValid()) << "an index equal to the size is no element";
        AttributeArray invalid;
        EXPECT_TRUE(invalid.assignFrom(items));
        EXPECT_TRUE(logger.has(L"Request to resize array attribute ignored. The attribute is invalid"));
        EXPECT_EQ(invalid.deleteIndex(0, false), Status::kFail_invalidArgument);
        // On an invalid array setting a flag has no effect, so the flag reads back as unset.
        invalid.setFlag(1);
        EXPECT_FALSE(invalid.hasFlag(1));
        items.setFlag(1u << 30);
        EXPECT_TRUE(items.hasFlag(1u << 30));
    }
    EXPECT_EQ(items.resize(5), Status::kFail) << "outside a change block";
}

TEST_F(ConnectionsTest, TheAffectedListFollowsComputeSetsDownstreamAndStopsAtQuietInputs)
{
    Node* a = amplifier(L"A");
    Node* b = amplifier(L"B");
    Node* c = amplifier(L"C");
    Node* quiet = amplifier(L"Quiet");
    Node* loud = amplifier(L"Loud");
    Node* apart = amplifier(L"Apart");
    {
        ChangeBlock block(graph.get(), __FILE__, __LINE__, L"wire");
        graph->refreshStartupNodes(); // the selection node
        // A's Out feeds three destinations in this test, so its connections must not be exclusive.
        ASSERT_TRUE(b->getAttribute(Amplifier::kIn).connect(a->getAttribute(Amplifier::kOut), false, false));
        ASSERT_TRUE(c->getAttribute(Amplifier::kGain).connect(b->getAttribute(Amplifier::kOut), false, false));
        // Two inputs alike but for the flag that keeps a connection out of the selection's reach.
        const std::size_t muted =
            quiet->addFloatAttribute(L"Muted", FloatOptions().flags(Database::getDontAffectSelectionFlag()));
        // Neither added attribute is a compute set input, so Loud is affected merely by being
        // connected, and Quiet differs only by the flag.
        const std::size_t heard = loud->addFloatAttribute(L"Heard", FloatOptions());
        ASSERT_TRUE(quiet->getAttribute(muted).connect(a->getAttribute(Amplifier::kOut), false, false));
        ASSERT_TRUE(loud->getAttribute(heard).connect(a->getAttribute(Amplifier::kOut), false, false));
    }
    // Were the flag zero, Muted and Heard would be identical and the comparison between them would
    // prove nothing.
    ASSERT_NE(Database::getDontAffectSelectionFlag(), 0u);
    const struct
    {
        Node* selected;
        std::vector<Node*> affected;
    } cases[] = {
        {a, {a, b, c, loud}}, // through B's compute set on to C; the muted input stops there
        {b, {b, c}},          // nothing upstream
        {c, {c}},             // C's output drives nothing
    };
    for (const auto& test : cases) {
        SelectionList chosen;
        chosen.add(test.selected);
        graph->setSelectionList(chosen);
        // List 2 is the affected list, which includes the selected node itself as well as what it
        // reaches.
        const SelectionList* affected = graph->getSelectionList(2);
        ASSERT_NE(affected, nullptr);
        // The size check together with the membership checks pins the exact set, so an unexpected
        // extra node fails too.
        EXPECT_EQ(affected->size(), test.affected.size()) << test.selected->getName();
        for (Node* node : test.affected)
            EXPECT_TRUE(affected->isSelected(node)) << test.selected->getName() << " affects " << node->getName();
        EXPECT_FALSE(affected->isSelected(quiet));
        EXPECT_FALSE(affected->isSelected(apart));
    }
}
