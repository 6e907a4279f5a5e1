/*
 * Represents the scene's selection as ordinary database nodes and links. Storing a selection
 * creates an entry under the selection node, links it to SelectionEntries and then feeds it from
 * the chosen node's anchor. Reading follows the same links backwards, from SelectionEntries to the
 * entries and from each entry to its input. Emptiness and clearing go by the children instead, so
 * an entry has to be both a child and linked for the two views to agree.
 */
#include "kvx2/src/nodes/SelectionNode.h"

#include "kvx2/src/Database.h"
#include "kvx2/src/DataInterfaceDispatcher.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Module.h"
#include "kvx2/src/nodes/NodeAllocation.h"

#include <new>

namespace kvx {

namespace {

} // namespace

Node* SelectionEntryNode::create()
{
    return allocateNode<SelectionEntryNode>();
}

Status SelectionEntryNode::Register(Module& module)
{
    return module.registerNode(TypeName(), kClassTypeId, Node::kClassTypeId, registerAttributes, nullptr, create,
                               L"Information about a single selected item within the scene", false);
}

Status SelectionEntryNode::Unregister(Module& module)
{
    return module.unregisterNode(kClassTypeId);
}

Status SelectionEntryNode::registerAttributes(NodeTemplate& t)
{
    t.addNullAttribute(kSelectedNode, L"SelectedNode",
                       NullOptions().flags(Database::getDontAffectSelectionFlag()).docString(L"A reference to the selected node"));
    t.addNullAttribute(kParentSelectionNode, L"ParentSelectionNode",
                       NullOptions().docString(L"A reference to the parent selection node this owns this selection entry"));
    return Status::kSuccess;
}

Status SelectionEntryNode::select(Node* node)
{
    if (node == nullptr)
        return Status::kFail;
    DataInterfaceDispatcher* dispatcher = InternalUtilities::getDataInterfaceDispatcher(getDatabase());
    // The anchor is the source and SelectedNode the destination; getSelection depends on that
    // direction, as it looks at the input of SelectedNode.
    return dispatcher->createReference(node->getAttribute(Node::kAnchor).element(),
                                       getAttribute(kSelectedNode).element(), false);
}

Node* SelectionEntryNode::getSelection() const
{
    const db2::Element* selected = getAttribute(kSelectedNode).element();
    if (selected == nullptr || selected->input() == nullptr)
        return nullptr;
    return InternalUtilities::getNode(selected->input()->node());
}

Node* SelectionNode::create()
{
    return allocateNode<SelectionNode>();
}

Status SelectionNode::Register(Module& module)
{
    return module.registerNode(TypeName(), kClassTypeId, Node::kClassTypeId, registerAttributes, nullptr, create,
                               L"Selection in the current scene, each Selection Entry child represents a selected node in the database",
                               false);
}

Status SelectionNode::Unregister(Module& module)
{
    return module.unregisterNode(kClassTypeId);
}

Status SelectionNode::registerAttributes(NodeTemplate& t)
{
    t.addNullAttribute(kSelectionEntries, L"SelectionEntries",
                       NullOptions().docString(L"A null attribute connection, to all of the children of this node"));
    return Status::kSuccess;
}

// An empty list with append off acts as a clear: with three stored entries the first test fails,
// the three are deleted and the loop adds none. With append on, repeated nodes are not filtered
// out, so each gets a further entry.
void SelectionNode::setSelection(const SelectionList& list, bool append)
{
    if (list.empty() && empty())
        return;
    Database* database = getDatabase();
    if (!append)
        database->deleteNodeChildren(this, true);
    DataInterfaceDispatcher* dispatcher = InternalUtilities::getDataInterfaceDispatcher(database);
    for (std::size_t i = 0; i < list.size(); ++i) {
        Node* node = list.getNode(i);
        // Skips null and parentless nodes and nodes of another database. Selection nodes and
        // entries are refused too, since selecting them would make the selection refer to its own
        // bookkeeping, which the next replacing call deletes.
        if (node == nullptr || node->getParent() == nullptr || node->getDatabase() != database ||
            node->is(kClassTypeId) || node->is(SelectionEntryNode::kClassTypeId))
            continue;
        auto* entry = static_cast<SelectionEntryNode*>(database->createNode(SelectionEntryNode::kClassTypeId, L"SelectionNode", this));
        if (entry == nullptr)
            continue;
        // This link is what getSelection enumerates; an entry without it would still count as a
        // child for empty() but would not be listed.
        dispatcher->createReference(getAttribute(kSelectionEntries).element(),
                                    entry->getAttribute(SelectionEntryNode::kParentSelectionNode).element(), false);
        entry->select(node);
    }
}

void SelectionNode::getSelection(SelectionList& list, bool append) const
{
    if (!append)
        list.clear();
    const db2::Element* entries = getAttribute(kSelectionEntries).element();
    if (entries == nullptr)
        return;
    for (const db2::Element* output : entries->outputs()) {
        // The cast rests on setSelection, which links SelectionEntries only to entries it has just
        // created.
        const auto* entry = static_cast<const SelectionEntryNode*>(InternalUtilities::getNode(output->node()));
        if (entry != nullptr)
            list.add(entry->getSelection());
    }
}

void SelectionNode::clearSelection()
{
    getDatabase()->deleteNodeChildren(this, true);
}

} // namespace kvx
