/*
 * Drives the node store through its public calls and checks sibling names, tree structure, paths,
 * dynamic attributes, change watching and flag bits. The fixture starts the library, registers its
 * templates and puts a core manager over them; the tests then build trees with add() or from XML
 * text, change them and read the nodes back. The db_ and dbu_ calls return 0 on success and
 * another value when they refuse. One counting factory serves the templates and the manager, so
 * its count shows when the objects behind nodes are really freed. The library must run for as long
 * as the manager exists.
 */
#include "platform/kvdatabase2/Library.h"
#include "platform/kvdatabase2/Utilities.h"
#include "platform/kvdatabase2/Xml.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace db2;

namespace {

struct Object : kvx::APIBase
{
};

// The count rises in create() and falls in destroy(), so a test can tell a node that is merely
// marked destroyed from one whose object is gone. Objects must come back to this factory, because
// destroy() deletes what create() made with new.
class CountingFactory : public APIBaseFactory
{
public:
    kvx::APIBase* create(Node*) override
    {
        ++live;
        return new Object;
    }
    void destroy(kvx::APIBase* object) override
    {
        --live;
        delete object;
    }
    int live = 0;
};

// A registry with a root type 1 and a type 2 with one int attribute, over a core manager.
class StoreTest : public ::testing::Test
{
protected:
    StoreTest()
    {
        initLibrary(nullptr, L"1.0");
        root = std::make_unique<NodeTemplate>(L"Root", 1, nullptr, &factory, L"");
        item = std::make_unique<NodeTemplate>(L"Item", 2, nullptr, &factory, L"");
        AttributeDefinition size(kInt);
        *size.defaultValue.get<int>() = 3;
        // Root brings no attributes of its own, so Size comes first on an Item and the first
        // dynamic element added to a node gets id 1.
        item->mergeTemplate(root.get());
        item->addAttribute(size, L"Size");
        unknown = std::make_unique<NodeTemplate>(L"Unknown", 2016, nullptr, &factory, L"");
        registry.registerTemplate(root.get());
        registry.registerTemplate(item.get());
        registry.registerTemplate(unknown.get());
        core = std::make_unique<CoreManager>(&registry, 1, &factory, nullptr, nullptr);
    }
    ~StoreTest() override
    {
        // The manager goes while the library still runs and while the registry, templates and
        // factory it was given are alive; those members are destroyed after this body.
        core.reset();
        termLibrary();
    }

    // Makes an Item, under the root when no parent is given. The node's name can differ from the
    // one asked for, since a clash with a sibling takes a suffix.
    Node* add(const wchar_t* name, Node* parent = nullptr)
    {
        Node* out = nullptr;
        EXPECT_EQ(core->db_createNode(2, name, parent, nullptr, out), 0);
        return out;
    }

    // Members are destroyed in reverse order, so the factory outlives the templates and the
    // templates outlive the registry that was given their pointers.
    CountingFactory factory;
    std::unique_ptr<NodeTemplate> root, item, unknown;
    NodeRegistry registry;
    std::unique_ptr<CoreManager> core;
};

} // namespace

TEST_F(StoreTest, SiblingNamesStayUnique)
{
    Node* a = add(L"Box");
    Node* b = add(L"Box");
    Node* c = add(L"Box");
    EXPECT_EQ(a->name(), L"Box");
    EXPECT_EQ(b->name(), L"Box1");
    EXPECT_EQ(c->name(), L"Box2");
    // A rename onto a sibling's name is refused; onto its own name it is fine.
    EXPECT_NE(core->db_renameNode(b, L"Box"), 0);
    EXPECT_EQ(core->db_renameNode(b, L"Box1"), 0);
    EXPECT_NE(core->db_renameNode(b, L""), 0);
    EXPECT_NE(core->db_renameNode(b, L"a\nb"), 0);
    // A child of another parent may share the name; a reparent under a clash takes a suffix.
    Node* child = add(L"Box", a);
    EXPECT_EQ(child->name(), L"Box");
    // The refused renames left Box1 in place, so the root holds Box, Box1 and Box2 and the lowest
    // free suffix is 3.
    EXPECT_EQ(core->db_reparentNode(child, core->root(), nullptr, nullptr), 0);
    EXPECT_EQ(child->name(), L"Box3");
    // The moved node was not written to, so it still reads the default of 3 set on the template.
    EXPECT_EQ(*child->findElement(L"Size")->value().get<int>(), 3);
}

// A settings file of many nodes of one name, or of very many unknown ones, loads in linear time
// (the time is the store benchmark's); here the names it gives are checked.
TEST_F(StoreTest, ManySiblingsLoadWithUniqueNames)
{
    // The text holds 4000 equal names under the root, then one holder with 200000 distinct names
    // whose type, PluginThing, has no registered template.
    std::string text = "<kvx format=\"1\" type=\"kvx\">";
    for (int i = 0; i < 4000; ++i)
        text += "<node name=\"Item\" type=\"Item\"/>";
    text += "<node name=\"Holder\" type=\"Item\">";
    for (int i = 0; i < 200000; ++i)
        text += "<node name=\"n" + std::to_string(i) + "\" type=\"PluginThing\" module=\"plug\"/>";
    text += "</node></kvx>";
    ASSERT_EQ(LoadStrategyXML(text, core.get(), core.get(), 0).load(nullptr), LoadStrategyXML::kLoaded);

    const auto& items = core->root()->children();
    // That is the 4000 items plus the holder, which comes last at index 4000. The first item keeps
    // the bare name, so the suffixes run from 1 to 3999.
    ASSERT_EQ(items.size(), 4001u);
    EXPECT_EQ(items[0]->name(), L"Item");
    for (std::size_t i = 1; i < 4000; ++i)
        ASSERT_EQ(items[i]->name(), L"Item" + std::to_wstring(i));
    const auto& things = items[4000]->children();
    ASSERT_EQ(things.size(), 200000u);
    EXPECT_EQ(things[199999]->name(), L"n199999");
    // A node of an unregistered type is kept rather than dropped, and the type name from the text
    // stays readable on it.
    EXPECT_EQ(things[0]->unknownTypeName(), L"PluginThing");

    // A name freed by a rename or a destroy is the lowest free suffix again.
    ASSERT_EQ(core->db_renameNode(items[17], L"Other"), 0);
    EXPECT_EQ(add(L"Item")->name(), L"Item17");
    EXPECT_EQ(core->db_destroyLeafNode(items[5]), 0);
    EXPECT_EQ(add(L"Item")->name(), L"Item5");
    // Item17 and Item5 are taken again by now, so 1 to 3999 are all in use and the next suffix is
    // 4000.
    EXPECT_EQ(add(L"Item")->name(), L"Item4000");
    EXPECT_NE(core->db_renameNode(items[0], L"Item4000"), 0) << "the index knows the new name";
    EXPECT_EQ(core->db_clear(), 0);
    EXPECT_EQ(core->nodeCount(), 1u);
}

TEST_F(StoreTest, StructureRules)
{
    Node* a = add(L"A");
    Node* b = add(L"B", a);
    EXPECT_NE(core->db_reparentNode(a, b, nullptr, nullptr), 0) << "a node cannot move under its own child";
    EXPECT_NE(core->db_destroyLeafNode(a), 0) << "only leaves are destroyed one by one";
    EXPECT_NE(core->db_destroyLeafNode(core->root()), 0);
    Node* c = add(L"C");
    // The order A, C becomes C, A: the first node is placed before the sibling given second.
    EXPECT_EQ(core->db_reorderNode(c, a), 0);
    EXPECT_EQ(core->root()->firstChild(), c);
    EXPECT_EQ(c->nextSibling(), a);
    EXPECT_EQ(a->previousSibling(), c);
    // The root, A, B and C have one object each.
    EXPECT_EQ(factory.live, 4);
    EXPECT_EQ(dbu_destroyNodeRecursively(core.get(), a), 0);
    // B went with its parent A, which leaves the root and C.
    EXPECT_EQ(core->nodeCount(), 2u);
    EXPECT_TRUE(b->isDestroyed());
    // Destroyed nodes stay readable through the commit that reports them, then go.
    core->db_commit(L"first", "", 0);
    EXPECT_EQ(factory.live, 4);
    core->db_commit(L"second", "", 0);
    EXPECT_EQ(factory.live, 2);
    Node* d = add(L"D", c);
    add(L"E", d);
    // E moves up to D's parent C instead of being destroyed with D.
    EXPECT_EQ(dbu_destroyNodeButNotChildren(core.get(), d), 0);
    EXPECT_EQ(c->firstChild()->name(), L"E");
    EXPECT_EQ(core->db_clear(), 0);
    EXPECT_EQ(factory.live, 1) << "clear keeps the root";
    EXPECT_EQ(core->nodeCount(), 1u);
}

TEST_F(StoreTest, PathsEscapeAndResolve)
{
    Node* a = add(L"Cams");
    // This name holds both separators: '|' divides nodes and '.' starts the attribute part, so
    // each gets a backslash when the path is written.
    Node* b = add(L"a.b|c", a);
    String path;
    ASSERT_EQ(dbu_nodeToPath(b, nullptr, path), 0);
    EXPECT_EQ(path, L"|Cams|a\\.b\\|c");
    Node* found = nullptr;
    ASSERT_EQ(dbu_pathToNode(path, core->root(), found), 0);
    EXPECT_EQ(found, b);
    // With a base node the path starts below that node and has no leading '|'.
    ASSERT_EQ(dbu_nodeToPath(b, a, path), 0);
    EXPECT_EQ(path, L"a\\.b\\|c");
    EXPECT_EQ(dbu_nodeToPath(core->root(), nullptr, path), 0);
    EXPECT_EQ(path, L"|");

    Element* size = nullptr;
    ASSERT_EQ(dbu_pathToAttribute(L"|Cams.Size", core->root(), size), 0);
    EXPECT_EQ(size, a->findElement(L"Size"));
    ASSERT_EQ(dbu_attributeToPath(size, nullptr, path), 0);
    EXPECT_EQ(path, L"|Cams.Size");
    ASSERT_EQ(dbu_pathToAttribute(L"Size", a, size), 0);

    // These are an empty path, an empty name between two separators, a trailing separator, an
    // attribute part where a node path is wanted, and an escape with nothing after it.
    const wchar_t* bad[] = {L"", L"||A", L"|A|", L"A.B", L"\\"};
    for (const wchar_t* p : bad)
        EXPECT_NE(dbu_validatePath(p), 0) << p;
    EXPECT_EQ(dbu_validatePath(L"|"), 0);
    EXPECT_NE(dbu_pathToNode(L"|Nothing", core->root(), found), 0);
}

TEST_F(StoreTest, DynamicElementsAndArrays)
{
    Node* a = add(L"A");
    AttributeDefinition text(kString);
    Element* e = nullptr;
    ASSERT_EQ(core->db_createDynamicElement(text, L"Label", a, e), 0);
    EXPECT_EQ(e->id(), 1u) << "after the template's Size";
    EXPECT_NE(core->db_createDynamicElement(text, L"Label", a, e), 0) << "names are unique on a node";
    AttributeDefinition list(kFloat);
    list.isArray = true;
    ASSERT_EQ(core->db_createDynamicElement(list, L"Weights", a, e), 0);
    EXPECT_TRUE(e->isAttributeArray());
    ASSERT_EQ(dbu_resizeAttributeArray(core.get(), e, 3), 0);
    EXPECT_EQ(e->arraySize(), 3u);
    // Indexes in paths start at 0, so [1] names the second of the three elements.
    Element* second = nullptr;
    ASSERT_EQ(dbu_pathToAttribute(L"|A.Weights[1]", core->root(), second), 0);
    EXPECT_EQ(second, e->arrayElement(1));
    EXPECT_NE(core->db_destroyDynamicElement(a->findElement(L"Size")), 0) << "template attributes stay";
    EXPECT_EQ(core->db_destroyDynamicElement(a->findElement(L"Label")), 0);
    // Weights had id 2, behind Size and Label, and moves down to 1 once Label is gone.
    EXPECT_EQ(a->findElement(L"Weights")->id(), 1u) << "later ids close up";
}

TEST_F(StoreTest, WatchAndLoggerLinksForward)
{
    // The links form a chain: a call on the logger goes through the watch to the core, which is
    // how the watch learns of changes. Both are locals, so they are gone before the fixture resets
    // the core.
    WatchManager watch(core.get());
    DataInterfaceLogger logger(&watch);
    Node* a = nullptr;
    ASSERT_EQ(logger.db_createNode(2, L"A", nullptr, nullptr, a), 0);
    watch.watch(a);
    EXPECT_FALSE(watch.hasChanged(a));
    Value* value = nullptr;
    Element* size = a->findElement(L"Size");
    // The lock hands out a pointer for writing the value in place; by the time of the unlock the
    // watch counts the node as changed.
    ASSERT_EQ(logger.db_lockAttribute(size, value), 0);
    *value->get<int>() = 9;
    ASSERT_EQ(logger.db_unlockAttribute(size), 0);
    EXPECT_TRUE(watch.hasChanged(a));
    watch.reset(a);
    EXPECT_FALSE(watch.hasChanged(a));
    logger.enable(0x7ffff);
    EXPECT_TRUE(logger.isEnabled(0x7ffff));
    // isEnabled() wants all bits of the mask: with bit 0 off, 0x7fffe remains and the question for
    // 0x7ffff is answered no.
    logger.disable(1);
    EXPECT_FALSE(logger.isEnabled(0x7ffff));
    EXPECT_EQ(logger.db_destroyLeafNode(a), 0);
    EXPECT_FALSE(watch.isWatched(a));
}

// Needs no fixture, because it starts and ends the library twice itself.
TEST(Library, FlagSpacesHandOutDistinctBitsUntilFull)
{
    initLibrary(nullptr, L"1");
    const unsigned builtIn[] = {dontSaveFlag(), alwaysSaveFlag(), nonUndoableFlag(), excludeFromWatchFlag(), raiseFlag()};
    unsigned seen = 0;
    for (unsigned f : builtIn) {
        EXPECT_NE(f, 0u);
        EXPECT_EQ(seen & f, 0u);
        seen |= f;
    }
    // The space holds 32 bits, so 32 registrations use it up and the next one gets 0, the sign for
    // full.
    unsigned element = 0;
    for (int i = 0; i < 32; ++i) {
        const unsigned bit = registerElementFlagType();
        ASSERT_NE(bit, 0u);
        EXPECT_EQ(element & bit, 0u);
        element |= bit;
    }
    EXPECT_EQ(registerElementFlagType(), 0u);
    EXPECT_NE(registerNodeFlagType(), 0u) << "spaces are independent";
    termLibrary();
    initLibrary(nullptr, L"1");
    EXPECT_NE(registerElementFlagType(), 0u) << "terminating frees the bits";
    termLibrary();
}
