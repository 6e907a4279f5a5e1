/*
 * Checks the order and the end conditions of the iterators over nodes, attributes, node types,
 * output connections and startup nodes. Node walks run over a small tree whose one-letter names
 * are joined into a string, so a single comparison covers both which nodes were visited and in
 * what order. The other tests compare collected ids, counts or names in the same way. An iterator
 * starts before its first item, so next() has to return true before the current item is read.
 */
#include "kvx2/src/DataInterfaceDispatcher.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/NodeTemplate.h"
#include "kvx2/src/nodes/SelectionNode.h"
#include "tests/kvx2/src/Kvx2Fixture.h"

using namespace kvx;
using kvxtest::TestNode;

namespace {

class IteratorsTest : public kvxtest::Kvx2Test
{
};

// Takes the iterator by value, so the walk advances a copy and the caller's iterator stays where
// it was.
std::wstring names(NodeIterator it)
{
    std::wstring seen;
    while (it.next())
        seen += it.node()->getName();
    return seen;
}

} // namespace

TEST_F(IteratorsTest, NodeWalksAreDepthFirstAndFiltered)
{
    Node *a = nullptr, *b = nullptr;
    {
        // Builds A with children B and D, C under B, and E beside A. The inner scope closes the
        // change block before any walk starts.
        ChangeBlock block(database.get(), __FILE__, __LINE__, L"tree");
        a = database->createNode(TestNode::kClassTypeId, L"A", nullptr);
        b = database->createNode(TestNode::kClassTypeId, L"B", a);
        // C is the one node of another type, so the walk filtered by TestNode gives ABDE while the
        // unfiltered one gives ABCDE.
        database->createNode(SelectionEntryNode::kClassTypeId, L"C", b);
        database->createNode(TestNode::kClassTypeId, L"D", a);
        database->createNode(TestNode::kClassTypeId, L"E", nullptr);
        ASSERT_TRUE(static_cast<TestNode*>(b)->addTag(L"mark"));
    }
    EXPECT_EQ(names(NodeIterator(database->getRoot())), L"ABCDE");
    EXPECT_EQ(names(NodeIterator(database->getRoot(), TestNode::kClassTypeId)), L"ABDE");
    EXPECT_EQ(names(NodeIterator(a)), L"BCD") << "only below the start node";
    NodeIterator withRoot(a);
    withRoot.includeRoot(true);
    EXPECT_EQ(names(withRoot), L"ABCD");
    NodeIterator skipping(a);
    ASSERT_TRUE(skipping.next());
    // The iterator stands on B here, so skipping its children passes over C and the next step
    // lands on D.
    skipping.skipChildren(true);
    ASSERT_TRUE(skipping.next());
    EXPECT_EQ(skipping.node()->getName(), L"D");

    // Starts at a value the search can't return for a node with one tag, so the 0 checked below
    // must have been written by the call.
    std::size_t index = 9;
    EXPECT_EQ(findFirstTag(L"mark", database->getRoot(), TestNode::kClassTypeId, &index), b);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(findFirstTag(L"none", database->getRoot(), 2000, nullptr), nullptr);

    AttributeIterator attributes;
    attributes.begin(a);
    std::size_t count = 0;
    while (attributes.next())
        ++count;
    EXPECT_EQ(count, std::size_t(TestNode::kNumAttributes));
}

TEST_F(IteratorsTest, NodeTypesByModule)
{
    std::vector<unsigned> core, test;
    for (NodeTypeIterator it(L"kvx"); it.next();)
        core.push_back(it.nodeTypeId());
    for (NodeTypeIterator it(L"test"); it.next();)
        test.push_back(it.nodeTypeId());
    // Every built-in type, bases before the types derived from them.
    EXPECT_EQ(core, (std::vector<unsigned>{2000, 2028, 2016, 2017, 2010, 2006, 2002, 2013, 2004, 2009,
                                            2007, 2008, 2001, 2005, 2003, 2011, 2012, 2014, 2015, 2018,
                                            2019, 2020, 2021, 2022, 2023, 2024, 2025, 2026, 2027}));
    EXPECT_EQ(core.size(), 29u);
    EXPECT_EQ(test, (std::vector<unsigned>{3000}));
    std::size_t all = 0;
    // Without a module name the walk covers both modules: 29 + 1 = 30 types.
    for (NodeTypeIterator it; it.next();)
        ++all;
    EXPECT_EQ(all, core.size() + test.size());
}

TEST_F(IteratorsTest, OutputsWalkBackwardsAndSurviveDisconnects)
{
    Node* source = makeNode(L"Source");
    std::vector<Node*> targets;
    ChangeBlock block(database.get(), __FILE__, __LINE__, L"connect");
    DataInterfaceDispatcher* dispatcher = InternalUtilities::getDataInterfaceDispatcher(database.get());
    for (const wchar_t* name : {L"T1", L"T2", L"T3"}) {
        targets.push_back(database->createNode(TestNode::kClassTypeId, name, nullptr));
        ASSERT_TRUE(dispatcher->createReference(source->getAttribute(TestNode::kCount).element(),
                                                targets.back()->getAttribute(TestNode::kCount).element(), false));
    }
    EXPECT_FALSE(ReverseOutputIterator(targets[0]->getAttribute(TestNode::kCount)).next()) << "drives nothing";
    std::wstring order;
    // Each pass destroys the connection the iterator stands on. Going from the last output to the
    // first, removing T3 leaves T2 and T1 still to be visited.
    for (ReverseOutputIterator it(source->getAttribute(TestNode::kCount)); it.next();) {
        order += it.getAttribute().getNode()->getName();
        dispatcher->destroyReference(it.getAttribute().element());
    }
    EXPECT_EQ(order, L"T3T2T1");
    // The loop above removed all three connections, so the source has no outputs left.
    EXPECT_FALSE(ConstReverseOutputIterator(source->getAttribute(TestNode::kCount)).next());

    StartupNodeIterator none(nullptr);
    EXPECT_FALSE(none.next());
    EXPECT_EQ(none.getTypeId(), 0xFFFFFFFFu);
    const StartupNodeEntry* first = nullptr;
    ASSERT_TRUE(database->getStartupNodes(first));
    StartupNodeIterator entries(first);
    ASSERT_TRUE(entries.next());
    EXPECT_STREQ(entries.getPath(), L"|Selection");
    EXPECT_STREQ(entries.getName(), L"Selection");
    EXPECT_FALSE(entries.next());
}
