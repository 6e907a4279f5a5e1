/*
 * Tests the rules that decide where a node may be moved and what happens when it is dropped on
 * another. Behaviours are registered with the fixture's module, and canReparent, reparent,
 * canDragDrop and dragDrop then consult them by node type. Registration order matters for drops,
 * since the first behaviour interested in the type gives the answer. Both tests keep one
 * ChangeBlock open throughout, because they create and move nodes.
 */
#include "kvx2/src/Behaviours.h"
#include "tests/kvx2/src/Kvx2Fixture.h"

using namespace kvx;
using kvxtest::TestNode;

namespace {

class BehavioursTest : public kvxtest::Kvx2Test
{
protected:
    Node* make(unsigned type, const wchar_t* name, Node* parent = nullptr)
    {
        // A null parent places the node below the root, which is why moving such a node to the
        // root is refused as already there.
        return database->createNode(type, name, parent);
    }
};

// Performs the drop and counts it, so a test can tell whether it was asked at all; the base class
// reports false from dragDrop.
class CountingDrop : public DragDropBehaviour
{
public:
    bool onDragDrop(Node*, Node*) override
    {
        ++drops;
        return true;
    }
    int drops = 0;
};

} // namespace

TEST_F(BehavioursTest, ReparentRulesOfTheRegisteredBehaviours)
{
    ChangeBlock block(database.get(), __FILE__, __LINE__, L"moves");
    // The host's own rule: under a scene node (2001) only scene nodes.
    Node* scene = make(2001, L"Scene");
    Node* transform = make(2003, L"Transform");
    Node* plain = make(TestNode::kClassTypeId, L"Plain");
    EXPECT_TRUE(transform->canReparent(scene, false));
    EXPECT_FALSE(plain->canReparent(scene, false));
    EXPECT_FALSE(transform->canReparent(database->getRoot(), false)) << "already there";

    auto* noChildren = new NoChildrenReparentBehaviour(TestNode::kClassTypeId);
    auto* oneToMany = new OneToManyReparentBehaviour(2010);
    EXPECT_TRUE(oneToMany->addSupportedChildType(2009));
    EXPECT_TRUE(oneToMany->addSupportedChildType(2002));
    // The second attempt reports false because the type is already in the list.
    EXPECT_FALSE(oneToMany->addSupportedChildType(2002));
    auto& instance = static_cast<ModuleInstance&>(*module);
    instance.registerReparentBehaviour(noChildren);
    instance.registerReparentBehaviour(oneToMany);
    Node* other = make(TestNode::kClassTypeId, L"Other");
    EXPECT_FALSE(other->canReparent(plain, true)) << "force skips only the Reparentable test";
    Node* shape = make(2010, L"Shape");
    EXPECT_TRUE(make(2002, L"T")->canReparent(shape, false));
    EXPECT_FALSE(make(2026, L"PQ")->canReparent(shape, false)) << "derived types are not listed";
    EXPECT_TRUE(oneToMany->removeSupportedChildType(2009));
    EXPECT_FALSE(oneToMany->removeSupportedChildType(2009));
    // The type handed to the constructor counts as added, so adding it again gives this status.
    EXPECT_EQ(noChildren->addType(TestNode::kClassTypeId), Status::kFail_reparentBehaviourTypeAlreadyAdded);
    EXPECT_EQ(noChildren->removeType(42), Status::kFail_reparentBehaviourTypeNotFound);
    instance.unregisterReparentBehaviour(noChildren);
    // The move refused above now succeeds, which shows that the unregistered behaviour was what
    // stood in its way.
    EXPECT_TRUE(other->reparent(plain));
}

TEST_F(BehavioursTest, TheFirstInterestedDragDropBehaviourDecides)
{
    ChangeBlock block(database.get(), __FILE__, __LINE__, L"drops");
    Node* target = make(TestNode::kClassTypeId, L"Target");
    Node* dragged = make(TestNode::kClassTypeId, L"Dragged");
    EXPECT_FALSE(dragged->canDragDrop(target)) << "no behaviour is interested";
    auto* base = new DragDropBehaviour;
    // The nodes here are of a type derived from 2000, and interest in a base type covers them. The
    // child list of OneToManyReparentBehaviour, by contrast, matches exact types.
    base->addType(2000);
    auto* counting = new CountingDrop;
    counting->addType(TestNode::kClassTypeId);
    auto& instance = static_cast<ModuleInstance&>(*module);
    // This order is the point of the test: base comes first and so hides counting until it is
    // unregistered.
    instance.registerDragDropBehaviour(base);
    instance.registerDragDropBehaviour(counting);
    EXPECT_TRUE(dragged->canDragDrop(target));
    EXPECT_FALSE(dragged->dragDrop(target)) << "the base behaviour performs nothing";
    EXPECT_EQ(counting->drops, 0) << "only the first interested one is asked";
    EXPECT_EQ(base->addType(2000), Status::kFail_reparentBehaviourTypeAlreadyAdded);
    // With base gone, counting is the first interested behaviour and finally performs the drop.
    instance.unregisterDragDropBehaviour(base);
    EXPECT_TRUE(dragged->dragDrop(target));
    EXPECT_EQ(counting->drops, 1);
}
