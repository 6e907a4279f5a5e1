/*
 * Exercises the node layer from type registration down to the dispatcher that carries out edits.
 * Tests share the fixture's pattern: make a node, open a change block, edit, then check both the
 * result and the exact text logged for a refusal. Edits outside a block are refused, and several
 * tests depend on that, so where a block opens is part of what is tested. Handles, templates and
 * managers are also followed between the public classes and the raw database objects beneath them.
 */
#include "kvx2/src/DataInterfaceDispatcher.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/NodeTemplate.h"
#include "platform/kvdatabase2/ChangeManager.h"
#include "kvx2/src/nodes/LegacyNode.h"
#include "kvx2/src/nodes/UnknownNode.h"
#include "tests/kvx2/src/Kvx2Fixture.h"

using namespace kvx;
using kvxtest::TestNode;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class NodeTest : public kvxtest::Kvx2Test
{
};

} // namespace

TEST_F(NodeTest, RegisteredTypesAndTheirTemplates)
{
    const NodeTemplate* node = nullptr;
    const NodeTemplate* test = nullptr;
    // A template can be looked up by type id or by type name; both forms return success and fill
    // in the pointer.
    ASSERT_TRUE(Application::lookupNodeTemplate(2000, node));
    ASSERT_TRUE(Application::lookupNodeTemplate(L"TestNode", test));
    EXPECT_EQ(node->typeName(), L"Node");
    EXPECT_EQ(node->docString(), L"Basic Node Type");
    EXPECT_EQ(node->getNumAttributes(), 6u);
    EXPECT_EQ(test->getNumAttributes(), std::size_t(TestNode::kNumAttributes));
    EXPECT_EQ(test->findAttribute(L"Count"), std::size_t(TestNode::kCount));
    // Valid ids end at 24, so this asks for one past the end. It must answer 22 instead of reading
    // beyond the list.
    EXPECT_EQ(test->getAttributeTypeId(test->getNumAttributes()), 22u);
    EXPECT_EQ(test->getAttributeTypeId(TestNode::kMode), 6u);
    EXPECT_TRUE(test->isArray(TestNode::kValues));
    unsigned steps = 0;
    EXPECT_TRUE(test->isDerivedFrom(2000, steps));
    EXPECT_EQ(steps, 1u);
    EXPECT_FALSE(test->isDerivedFrom(2016, steps));
    // The step count is written even when the answer is false, so it means a distance only after a
    // true result.
    EXPECT_EQ(steps, 2u);
    EXPECT_EQ(Application::lookupTypeId(L"TestNode"), 3000u);
    // An unknown type name gives an id with all bits set, not zero.
    EXPECT_EQ(Application::lookupTypeId(L"Nothing"), 0xFFFFFFFFu);
    EXPECT_EQ(Application::lookupTypename(4242), L"");
    // Both types derive from the base node. A type counts as its own base, so 3000 with 2000 also
    // gives 2000. An unregistered id has no common base with another type, but two equal ids are
    // returned as they are, even when unregistered.
    EXPECT_EQ(NodeTemplate::findCommonBase(3000, 2016), 2000u);
    EXPECT_EQ(NodeTemplate::findCommonBase(3000, 2000), 2000u);
    EXPECT_EQ(NodeTemplate::findCommonBase(3000, 4242), kNoTypeId);
    EXPECT_EQ(NodeTemplate::findCommonBase(4242, 4242), 4242u);

    // Setter queries match the exact kind, except that the int query accepts enums.
    NodeTemplate* writable = const_cast<NodeTemplate*>(test);
    EXPECT_NE(test->getFloatAttributeSetter(TestNode::kDoubled), nullptr);
    EXPECT_EQ(test->getDoubleAttributeSetter(TestNode::kDoubled), nullptr);
    EXPECT_EQ(test->getFloatArrayAttributeSetter(TestNode::kDoubled), nullptr);
    auto enumSetter = [](Node*, int v, int& stored) { stored = v; };
    // The plus sign turns the lambda into a plain function pointer, which it can do because
    // nothing is captured.
    EXPECT_TRUE(writable->overrideAttributeSetter(TestNode::kMode, +enumSetter));
    EXPECT_NE(test->getIntAttributeSetter(TestNode::kMode), nullptr);
    EXPECT_EQ(test->getEnumAttributeSetter(TestNode::kCount), nullptr);
    // The type must match exactly: a float is not rounded to fit an int attribute, and the default
    // stays as it was.
    EXPECT_FALSE(writable->overrideAttributeDefaultValue(TestNode::kCount, 1.5f));
    EXPECT_TRUE(writable->overrideAttributeDefaultValue(TestNode::kCount, 9));
    // The new default reaches nodes created afterwards; this one starts at 9 instead of the
    // registered 4.
    EXPECT_EQ(makeNode(L"Fresh")->getAttribute(TestNode::kCount).asInt(), 9);
}

TEST_F(NodeTest, RegistrationRefusalsAreLogged)
{
    logger.messages.clear();
    // Each of the three refusals has one fault: a type id in use, then a name in use, then a base
    // id that nobody registered.
    EXPECT_FALSE(module->registerNode(L"Other", TestNode::kClassTypeId, 2000, TestNode::registerAttributes, nullptr,
                                      TestNode::create, L"", false));
    EXPECT_TRUE(logger.has(L"Unable to register node type 'Other' (typeId=3000) in module/plugin 'test'. TypeId already in use!"));
    EXPECT_FALSE(module->registerNode(L"TestNode", 3001, 2000, TestNode::registerAttributes, nullptr, TestNode::create,
                                      L"", false));
    EXPECT_TRUE(logger.has(L"Unable to register node type 'TestNode' (typeId=3001) in module/plugin 'test'. Type name already in use!"));
    EXPECT_FALSE(module->registerNode(L"Orphan", 3002, 9999, TestNode::registerAttributes, nullptr, TestNode::create,
                                      L"", false));
    EXPECT_TRUE(logger.has(L"Unable to register node type 'Orphan' (typeId=3002) from module/plugin 'test'. Base class Id '9999' is invalid!"));
    // Type 2000 exists, but another module registered it, so this module reports it as unknown.
    // Asked through the core module, it is found and still refused, because other types derive
    // from it.
    EXPECT_FALSE(module->unregisterNode(2000));
    EXPECT_TRUE(logger.has(L"Unable to unregister node type '2000' from plug-in 'test'. Unknown node typeId!"));
    EXPECT_FALSE(host->getCoreModule()->unregisterNode(2000));
    EXPECT_TRUE(logger.has(L"Unable to unregister node type '2000' from module/plugin 'kvx'. 'TransformBaseNode' is still using the node as a base class!"));
    EXPECT_EQ(host->createModule(L"", 1), nullptr);
    EXPECT_TRUE(logger.has(L"Failed to initialise module. A module id must be specified."));
    EXPECT_EQ(host->createModule(L"m", 0), nullptr);
    EXPECT_TRUE(logger.has(L"Failed to initialise module. Data version must be non-zero."));
}

TEST_F(NodeTest, BuiltInAttributesAndDynamicAttributes)
{
    TestNode* node = makeNode(L"Node");
    const wchar_t* names[] = {L"Anchor", L"Tags", L"ExplicitWatch", L"Renameable", L"Deletable", L"Reparentable"};
    for (std::size_t id = 0; id < 6; ++id) {
        // The anchor carries no value but is an attribute all the same.
        EXPECT_EQ(node->getAttribute(id).getName(), names[id]);
    }
    EXPECT_TRUE(node->isRenamable() && node->isDeletable() && node->isReparentable() && node->canCut());
    EXPECT_FALSE(node->dependsOnInput(0));
    EXPECT_FALSE(node->dependsOnInput(1));
    // True although nothing is connected to Count, so this tells whether an attribute can depend
    // on an input, not whether it does at present.
    EXPECT_TRUE(node->dependsOnInput(6));
    EXPECT_TRUE(node->is(2000u));
    EXPECT_TRUE(node->is(String(L"Node")));
    EXPECT_EQ(node->getModuleString(), L"test");

    // Kept because dynamic attributes are numbered from here: the first one added gets the old
    // element count as its id.
    const std::size_t count = node->getNumElements();
    logger.messages.clear();
    // Zero means failure. It cannot be mistaken for a new attribute, since id 0 is always the
    // anchor.
    EXPECT_EQ(node->addBoolAttribute(L"Extra", BoolOptions()), 0u) << "outside a block";
    EXPECT_TRUE(logger.has(L"DataInterface call failed: Call was not in a change block!"));
    EXPECT_TRUE(logger.has(L"createDynamicElement() failed: name='Extra', node='Node'"));
    // Stays open to the end of the test, so the refusals below have causes other than a missing
    // block.
    ChangeBlock block(database.get(), __FILE__, __LINE__, L"dynamic");
    EXPECT_EQ(node->addBoolAttribute(L"", BoolOptions()), 0u);
    EXPECT_TRUE(logger.has(L"createDynamicElement() failed: name='\"\"', node='Node'"));
    const std::size_t extra = node->addBoolAttribute(L"Extra", BoolOptions().defaultValue(true));
    EXPECT_EQ(extra, count);
    EXPECT_TRUE(node->getAttribute(extra).asBool());
    const std::size_t list = node->addIntArrayAttribute(L"List", IntArrayOptions().array(true));
    EXPECT_TRUE(node->isAttributeArray(list));
    // An array attribute gives an invalid handle when read as a single value; it must be reached
    // through getAttributeArray.
    EXPECT_FALSE(node->getAttribute(list).isValid());
    EXPECT_TRUE(node->getAttributeArray(list).resize(2));
    EXPECT_EQ(node->findAttributeArray(L"List").size(), 2u);

    // Id 3 is one of the six built-in attributes, and only attributes added to this one node can
    // be deleted.
    EXPECT_FALSE(node->deleteAttribute(3));
    EXPECT_TRUE(logger.has(L"Attempt to delete a non-dynamic attribute: name='Renameable'"));
    EXPECT_FALSE(node->deleteAttribute(999));
    EXPECT_TRUE(logger.has(L"Attempt to delete invalid attribute"));
    TestNode* other = static_cast<TestNode*>(database->createNode(TestNode::kClassTypeId, L"Other", nullptr));
    // The same id exists on both nodes, so the check must compare the owner and not just the
    // number.
    Attribute foreign = other->getAttribute(TestNode::kCount);
    EXPECT_FALSE(node->deleteAttribute(foreign));
    EXPECT_TRUE(logger.has(L"Attempt to delete attribute owned by another node: name='Count'"));
    EXPECT_FALSE(node->renameAttribute(TestNode::kCount, L"Total"));
    EXPECT_TRUE(logger.has(L"Attempt to rename a non-dynamic attribute: id='6'"));
    EXPECT_FALSE(node->renameAttribute(999, L"Total"));
    EXPECT_TRUE(logger.has(L"Attempt to rename invalid attribute: id='999'"));
    EXPECT_TRUE(node->renameAttribute(extra, L"Renamed"));
    Attribute renamed = node->findAttribute(L"Renamed");
    ASSERT_TRUE(renamed.isValid());
    EXPECT_TRUE(node->deleteAttribute(renamed));
    // Deleting through a handle leaves that handle invalid, so a caller can still test it instead
    // of touching a removed element.
    EXPECT_FALSE(renamed.isValid());
    EXPECT_FALSE(node->findAttribute(L"Renamed").isValid());
}

TEST_F(NodeTest, HierarchyRenameReparentAndDelete)
{
    TestNode* parent = makeNode(L"Parent");
    ChangeBlock block(database.get(), __FILE__, __LINE__, L"tree");
    Node* camera = database->createNode(TestNode::kClassTypeId, L"Camera", parent);
    Node* light = database->createNode(TestNode::kClassTypeId, L"Light", parent);
    Node* twin = database->createNode(TestNode::kClassTypeId, L"Light", parent);
    ASSERT_TRUE(camera && light && twin);
    EXPECT_EQ(twin->getName(), L"Light1") << "sibling names stay unique";
    // The flag asks for matching case, so "camera" finds "Camera" only when it is false.
    EXPECT_EQ(parent->findChild(L"camera", true), nullptr);
    EXPECT_EQ(parent->findChild(L"camera", false), camera);
    EXPECT_EQ(parent->getFirstChild(), camera);
    EXPECT_EQ(parent->getLastChild(), twin);
    // The root counts as 0, Parent as 1 and Camera as 2.
    EXPECT_EQ(camera->calcHierarchyDepth(database->getRoot()), 2u);
    EXPECT_TRUE(camera->isDescendantOf(parent));
    EXPECT_FALSE(camera->isDescendantOf(nullptr));
    // The first child cannot move up and the last cannot move down; both calls fail instead of
    // wrapping around.
    EXPECT_FALSE(camera->moveUp());
    EXPECT_FALSE(twin->moveDown());
    // The order goes from Camera, Light, Light1 to Camera, Light1, Light, and after Camera moves
    // down to Light1, Camera, Light.
    EXPECT_TRUE(twin->moveUp());
    EXPECT_EQ(camera->getNextSibling(), twin);
    EXPECT_TRUE(camera->moveDown());
    EXPECT_EQ(parent->getFirstChild(), twin);

    String path;
    ASSERT_TRUE(camera->getPath(path, nullptr));
    EXPECT_EQ(path, L"|Parent|Camera");
    EXPECT_EQ(database->getNodeFromPath(L"|Parent|Camera"), camera);
    // A dot separates the attribute name from the node path.
    EXPECT_EQ(database->getAttributeFromPath(L"|Parent|Camera.Count").getNode(), camera);

    // Renaming refuses a clash, whereas creating a node with a taken name adds a number.
    EXPECT_FALSE(camera->setName(L"Light")) << "a sibling has that name";
    EXPECT_TRUE(logger.has(L"renameNode() failed: node='Camera', name='Light'"));
    EXPECT_FALSE(camera->canRename(L"Light", false));
    // A node's own name does not count as a clash.
    EXPECT_TRUE(camera->canRename(L"Camera", false));
    EXPECT_TRUE(camera->setRenamable(false));
    logger.messages.clear();
    // The lock has its own status, so callers can tell it from a name clash. The second argument
    // of setName overrides it, as the forced rename below shows.
    EXPECT_EQ(camera->setName(L"Cam"), Status::kFail_cannotRenameNonRenamableNode);
    EXPECT_TRUE(logger.has(L"Attempt to rename non-renamable node 'Camera' to 'Cam'."));
    EXPECT_EQ(camera->canRename(L"Cam", false), Status::kFail_cannotRenameNonRenamableNode);
    EXPECT_TRUE(camera->setName(L"Cam", true));
    EXPECT_EQ(camera->getName(), L"Cam");

    EXPECT_TRUE(light->reparent(camera));
    EXPECT_EQ(light->getParent(), camera);
    EXPECT_FALSE(camera->reparent(light)) << "not under its own child";
    EXPECT_FALSE(light->reparent(camera)) << "already there";
    EXPECT_TRUE(light->setReparentable(false));
    EXPECT_FALSE(light->reparent(parent));
    // The last argument overrides the lock. Light is back under Parent from here on, which the
    // counts at the end rely on.
    EXPECT_TRUE(light->reparent(parent, true));

    EXPECT_TRUE(twin->setDeletable(false));
    EXPECT_FALSE(database->deleteNode(twin, true));
    // Forcing applies to deletion as well: the same call failed a line earlier without the third
    // argument.
    EXPECT_TRUE(database->deleteNode(twin, true, true));
    // Counted after Light1 is gone and before Grandchild exists.
    const std::size_t before = database->numNodes();
    Node* grandchild = database->createNode(TestNode::kClassTypeId, L"Grandchild", camera);
    ASSERT_NE(grandchild, nullptr);
    EXPECT_TRUE(database->deleteNode(camera, false));
    EXPECT_EQ(grandchild->getParent(), parent) << "children move up when not recursive";
    EXPECT_TRUE(database->deleteNode(parent, true));
    // Parent, Camera and Light were in the earlier count and are gone now, hence 3. Grandchild was
    // added and removed since, so it cancels out.
    EXPECT_EQ(database->numNodes(), before - 3);
}

TEST_F(NodeTest, TagsRaiseAndLegacyTypes)
{
    TestNode* node = makeNode(L"Node");
    EXPECT_FALSE(node->addTag(L"a")) << "the tag list is locked only inside a block";
    ChangeBlock block(database.get(), __FILE__, __LINE__, L"tags");
    EXPECT_TRUE(node->addTag(L"a"));
    EXPECT_TRUE(node->addTag(L"b"));
    EXPECT_TRUE(node->addTag(L"c"));
    // The cast picks the overload that takes an index. The last tag fills the gap, so a, b, c
    // becomes c, b, and an index found before a removal may no longer fit.
    EXPECT_TRUE(node->removeTag(std::size_t(0)));
    EXPECT_EQ(node->getAttribute(Node::kTags).asStringArray(), (StringArray{L"c", L"b"}));
    std::size_t index = 9;
    EXPECT_TRUE(node->findTag(L"b", &index));
    EXPECT_EQ(index, 1u);
    // Two tags are left, so index 2 is one past the end and is refused.
    EXPECT_FALSE(node->removeTag(std::size_t(2)));
    EXPECT_TRUE(node->removeTag(String(L"c")));
    EXPECT_FALSE(node->removeTag(String(L"c")));

    // Raises are counted: two up and one down leave 1, and the node stays raised until the count
    // is back at zero.
    EXPECT_TRUE(node->recursiveRaise());
    EXPECT_TRUE(node->recursiveRaise());
    EXPECT_TRUE(node->recursiveLower());
    EXPECT_EQ(node->getAttribute(Node::kExplicitWatch).asInt(), 1);
    EXPECT_TRUE(node->isRaised());

    logger.messages.clear();
    // Both special types are refused even inside an open block, and the caller gets null.
    EXPECT_EQ(database->createNode(UnknownNode::kClassTypeId, L"U", nullptr), nullptr);
    EXPECT_TRUE(logger.has(L"It is not possible to create an UnknownNode through the kvx API."));
    EXPECT_EQ(database->createNode(LegacyNode::kClassTypeId, L"L", nullptr), nullptr);
    EXPECT_TRUE(logger.has(L"It is not possible to create a LegacyNode through the kvx API."));
}

// The dispatcher's refusals, word for word.
TEST_F(NodeTest, DispatcherRefusalMessages)
{
    // No block is open in this test, because makeNode closes its own before returning. That is
    // what makes the calls below fail.
    DataInterfaceDispatcher* dispatcher = InternalUtilities::getDataInterfaceDispatcher(database.get());
    TestNode* node = makeNode(L"Node");
    struct Case { std::function<Status()> call; const wchar_t* message; };
    Node* out = nullptr;
    db2::Element* element = nullptr;
    db2::Value* value = nullptr;
    // In the messages a null name or node is printed as 0. The calls go straight to the
    // dispatcher, so checks made by the node class do not come first.
    const Case cases[] = {
        {[&] { return dispatcher->createNode(4242, nullptr, nullptr, nullptr, out); },
         L"createNode() failed: typeId='4242', name='0', parent='0', next='0'"},
        {[&] { return dispatcher->createNode(4242, L"", node, nullptr, out); },
         L"createNode() failed: typeId='4242', name='\"\"', parent='Node', next='0'"},
        {[&] { return dispatcher->renameNode(node, L"New"); }, L"renameNode() failed: node='Node', name='New'"},
        {[&] { return dispatcher->reparentNode(node, database->getRoot(), nullptr, L"N"); },
         L"reparentNode() failed: node='Node', newParent='\"\"', next='0', name='N'"},
        {[&] { return dispatcher->reorderNode(node, nullptr); }, L"reorderNode() failed: node='Node', next='0'"},
        {[&] { return dispatcher->createDynamicElement(BoolOptions().definition(), L"B", node, element); },
         L"createDynamicElement() failed: name='B', node='Node'"},
        {[&] { return dispatcher->lockAttribute(node->getAttribute(TestNode::kCount).element(), value); },
         L"lockAttribute() failed: attr='Count'"},
        {[&] { return dispatcher->unlockAttribute(node->getAttribute(TestNode::kCount).element()); },
         L"unlockAttribute() failed: attr='Count'"},
        {[&] { return dispatcher->destroyDynamicAttribute(node->getAttribute(TestNode::kCount).element()); },
         L"destroyDynamicAttribute() failed"},
        {[&] { return dispatcher->renameDynamicAttribute(node->getAttribute(TestNode::kCount).element(), L"X"); },
         L"renameDynamicAttribute() failed: newName='X'"},
        {[&] { return dispatcher->destroyReference(node->getAttribute(TestNode::kCount).element()); },
         L"destroyReference() failed: attr='Count'"},
        {[&] { return dispatcher->copyNode(node, database->getRoot(), nullptr, L"Copy", out); },
         L"copyNode() failed: node='Node', parent='\"\"', next='0', name='Copy'"},
        {[&] { return dispatcher->copyNodeWithNoReferences(node, database->getRoot(), nullptr, nullptr, out); },
         L"copyNodeWithNoReferences() failed: node='Node', parent='\"\"', next='0', name='0'"},
    };
    for (const Case& c : cases) {
        logger.messages.clear();
        // The wide message is narrowed one character at a time to label a failure, which works
        // because these texts are plain ASCII.
        EXPECT_FALSE(c.call()) << std::string(c.message, c.message + wcslen(c.message));
        ASSERT_FALSE(logger.messages.empty());
        // A refusal logs the general reason first and the failed call with its arguments last, so
        // the test looks at both ends of the list.
        EXPECT_EQ(logger.messages.back().second, c.message);
        EXPECT_EQ(logger.messages.front().second, L"DataInterface call failed: Call was not in a change block!");
    }
    // A refused recursive delete is reported as the failure it is.
    EXPECT_FALSE(dispatcher->destroyNodeRecursively(node));
    // The refused delete must leave the node in place, still found by its path.
    EXPECT_EQ(database->getNodeFromPath(L"|Node"), node);
}

TEST_F(NodeTest, ChangeBlockDepthAndMismatch)
{
    EXPECT_EQ(database->getChangeBlockDepth(), 0u);
    {
        // The description is formatted like printf, so the 1 takes the place of %d.
        ChangeBlock outer(database.get(), __FILE__, __LINE__, L"outer %d", 1);
        EXPECT_STREQ(outer.description(), L"outer 1");
        ChangeBlock inner(database.get(), __FILE__, __LINE__, L"inner");
        EXPECT_EQ(database->getChangeBlockDepth(), 2u);
    }
    // Both blocks end at the brace, inner before outer, which brings the depth from 2 back to 0.
    EXPECT_EQ(database->getChangeBlockDepth(), 0u);
    logger.messages.clear();
    // Ending a block that was never begun still returns success; the mismatch shows only in the
    // log.
    EXPECT_TRUE(database->endChangeBlock(0xFFFFFFFFu, L"f", 1, L"stray"));
    EXPECT_TRUE(logger.has(L"Change block mismatch detected!"));
    const std::wstring longText(600, L'x');
    ChangeBlock cut(database.get(), __FILE__, __LINE__, L"%s", longText.c_str());
    // Longer descriptions are cut, not refused: of the 600 characters, 511 remain.
    EXPECT_EQ(std::wstring(cut.description()).size(), 511u);
}

TEST_F(NodeTest, WatchAndDebugMode)
{
    TestNode* node = makeNode(L"Node");
    ASSERT_TRUE(database->watchNodeForChanges(node));
    EXPECT_TRUE(database->isNodeWatched(node));
    // Watching starts from the present state, so the edits that made the node do not count as a
    // change.
    EXPECT_FALSE(database->hasWatchedNodeChanged(node));
    {
        ChangeBlock block(database.get(), __FILE__, __LINE__, L"watch");
        node->getAttribute(TestNode::kCount).setInt(2);
        node->recursiveRaise(); // excluded from watching
    }
    EXPECT_TRUE(database->hasWatchedNodeChanged(node));
    // Resetting forgets the change but keeps the node watched.
    EXPECT_TRUE(database->resetWatch(node));
    EXPECT_FALSE(database->hasWatchedNodeChanged(node));
    {
        ChangeBlock block(database.get(), __FILE__, __LINE__, L"raise");
        // Raising gets a block of its own here, because in the block above the changed Count would
        // hide it.
        node->recursiveRaise();
    }
    EXPECT_FALSE(database->hasWatchedNodeChanged(node));

    EXPECT_FALSE(database->isDebugModeEnabled());
    database->toggleDebugMode();
    EXPECT_TRUE(database->isDebugModeEnabled());
    logger.messages.clear();
    {
        ChangeBlock block(database.get(), __FILE__, __LINE__, L"debug");
        node->getAttribute(TestNode::kCount).setInt(3);
    }
    EXPECT_TRUE(logger.has(L"db_lockAttribute(Count)"));
    // The switch is a toggle, so a second call is needed to turn debug mode off again.
    database->toggleDebugMode();

    // Made without flags, so it has no watch manager. Both calls then return false and log why.
    kvxtest::TestDatabase plain;
    logger.messages.clear();
    EXPECT_FALSE(plain.watchNodeForChanges(node));
    EXPECT_TRUE(logger.has(L"watchNodeForChanges() failed. Database does not have watch manager service"));
    EXPECT_FALSE(plain.isNodeWatched(node));
    EXPECT_TRUE(logger.has(L"isNodeWatched() failed. Database does not have watch manager service"));
}

TEST_F(NodeTest, DatabaseCopiesGoThroughTheDispatcher)
{
    TestNode* node = makeNode(L"Node");
    TestNode* child = makeNode(L"Child", node);
    ChangeBlock block(database.get(), __FILE__, __LINE__, L"copy");
    // Both ends lie inside the subtree about to be copied, so a deep copy has to link its own two
    // nodes and not refer back to the original.
    ASSERT_TRUE(child->getAttribute(TestNode::kRatio).connect(node->getAttribute(TestNode::kRatio), false, false));
    Node* deep = database->copyNode(node, L"Deep", nullptr, true, false);
    ASSERT_NE(deep, nullptr);
    Node* deepChild = deep->getFirstChild();
    ASSERT_NE(deepChild, nullptr);
    EXPECT_EQ(deepChild->getAttribute(TestNode::kRatio).getInput(), deep->getAttribute(TestNode::kRatio)) << "the inner connection is made again between the copies";
    // With the fourth argument false, the node is copied without its children.
    Node* alone = database->copyNode(node, L"Alone", nullptr, false, false);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->getFirstChild(), nullptr);

    logger.messages.clear();
    // The target parent lies inside the subtree being copied, so the copy is refused even though a
    // block is open.
    EXPECT_EQ(database->copyNode(node, L"Inside", child, true, false), nullptr);
    EXPECT_TRUE(logger.has(L"copyNode() failed: node='Node', parent='Child', next='0', name='Inside'"));
}

TEST_F(NodeTest, InternalUtilitiesBridgeRawElementsTemplatesAndNodes)
{
    TestNode* node = makeNode(L"Node");
    // The casts to const in this test select one overload of the helper; the typed null pointers
    // further down do the same.
    db2::Node* raw = InternalUtilities::getNode(static_cast<const Node*>(node));
    ASSERT_NE(raw, nullptr);
    db2::Element* count = node->getAttribute(TestNode::kCount).element();

    EXPECT_EQ(InternalUtilities::getAttribute(count), node->getAttribute(TestNode::kCount));
    EXPECT_EQ(InternalUtilities::getAttribute(static_cast<const db2::Element*>(count)).getName(), L"Count");
    // A null element gives an invalid handle instead of a failure, so callers can convert first
    // and check afterwards.
    EXPECT_FALSE(InternalUtilities::getAttribute(static_cast<db2::Element*>(nullptr)).isValid());
    EXPECT_FALSE(InternalUtilities::getAttributeArray(count).isValid()) << "a plain attribute is no array";
    EXPECT_FALSE(InternalUtilities::getAttributeArray(static_cast<db2::Element*>(nullptr)).isValid());
    EXPECT_EQ(InternalUtilities::getElement(node->getAttribute(TestNode::kCount)), count);
    EXPECT_EQ(InternalUtilities::getElement(ConstAttributeArray()), nullptr);
    EXPECT_EQ(InternalUtilities::getLegacyAttribute(count).getName(), L"Count");
    EXPECT_FALSE(InternalUtilities::getLegacyAttributeArray(nullptr).isHandled());

    const NodeTemplate* own = node->getNodeTemplate();
    ASSERT_NE(own, nullptr);
    // A type has two template objects, a raw one and a public one. The helpers lead from either to
    // the other, and the next lines follow that path both ways.
    EXPECT_EQ(InternalUtilities::getNodeTemplate(static_cast<const Node*>(node)), raw->nodeTemplate());
    EXPECT_EQ(InternalUtilities::getNodeTemplate(raw->nodeTemplate()), own);
    EXPECT_EQ(InternalUtilities::getNodeTemplate(static_cast<const db2::Node*>(raw)), own);
    EXPECT_EQ(InternalUtilities::getNodeTemplate(static_cast<const Node*>(nullptr)), nullptr);
    EXPECT_EQ(InternalUtilities::getLegacyNode(raw), nullptr) << "not a legacy node";
    EXPECT_EQ(InternalUtilities::getLegacyNode(nullptr), nullptr);

    // A database's core manager leads back to the same database, so code that holds only the
    // manager can find its owner.
    EXPECT_EQ(InternalUtilities::getDatabase(InternalUtilities::getCoreManager(database.get())), database.get());
    EXPECT_EQ(InternalUtilities::getDatabase(static_cast<const db2::ChangeManager*>(nullptr)), nullptr);
    // The caller owns the new database, so a unique pointer frees it.
    std::unique_ptr<Database> tracked(InternalUtilities::createDatabase(L"Tracked", Database::kChangeTracking));
    EXPECT_EQ(tracked->getName(), L"Tracked");
    EXPECT_FALSE(tracked->isSettings());
    EXPECT_EQ(InternalUtilities::getDatabase(InternalUtilities::getChangeManager(tracked.get())), tracked.get());
    // This database was made with change tracking alone, yet it still has an undo manager.
    EXPECT_NE(InternalUtilities::getUndoManager(tracked.get()), nullptr) << "undo is always built";
    std::unique_ptr<Settings> settings(InternalUtilities::createSettingsDatabase(L"Prefs"));
    EXPECT_TRUE(settings->isSettings());
    EXPECT_NE(InternalUtilities::getChangeManager(settings.get()), nullptr);

    for (Node* (*make)() : {&InternalUtilities::newNode, &InternalUtilities::newUnknownNode, &InternalUtilities::newLegacyNode}) {
        Node* made = make();
        ASSERT_NE(made, nullptr);
        // These nodes were not made through a database, so they have no raw node behind them.
        EXPECT_EQ(InternalUtilities::getNode(static_cast<const Node*>(made)), nullptr) << "not bound yet";
        // No database owns these nodes, so the test must release them itself through the matching
        // helper.
        InternalUtilities::deleteNode(made);
    }
}
