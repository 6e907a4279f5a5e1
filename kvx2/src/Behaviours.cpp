/*
 * Answers whether a node may move under another or be dropped on it. A behaviour is matched to a
 * node through interestedIn, which also accepts base types; canReparent then judges the child
 * alone, since the rules here ignore the new parent they are given. The interest list is unordered
 * and scanned, while the supported children are kept sorted for binary search.
 */
#include "kvx2/src/Behaviours.h"

#include "kvx2/src/Node.h"

#include <algorithm>

namespace kvx {

Status BehaviourTypes::addType(unsigned typeId)
{
    for (unsigned listed : m_types)
        if (listed == typeId)
            return Status::kFail_reparentBehaviourTypeAlreadyAdded;
    // Reached only for an unlisted id, so the list has no duplicates and removeType can stop at
    // its first match.
    m_types.push_back(typeId);
    return Status::kSuccess;
}

Status BehaviourTypes::removeType(unsigned typeId)
{
    for (auto it = m_types.begin(); it != m_types.end(); ++it)
        if (*it == typeId) {
            m_types.erase(it);
            return Status::kSuccess;
        }
    return Status::kFail_reparentBehaviourTypeNotFound;
}

bool BehaviourTypes::interestedIn(const Node* node) const
{
    if (node == nullptr)
        return false;
    for (unsigned listed : m_types)
        if (node->is(listed))
            return true;
    return false;
}

ReparentBehaviour::~ReparentBehaviour() = default;
// Refuses by default; a rule must override this to allow a move.
bool ReparentBehaviour::canReparent(const Node*, const Node*) const { return false; }

DragDropBehaviour::~DragDropBehaviour() = default;
bool DragDropBehaviour::onDragDrop(Node*, Node*) { return false; }
bool DragDropBehaviour::canDragDrop(const Node*, const Node*) const { return true; }

bool OneToOneReparentBehaviour::canReparent(const Node* child, const Node*) const
{
    return child != nullptr && child->is(m_childType);
}

bool OneToManyReparentBehaviour::addSupportedChildType(unsigned typeId)
{
    const auto at = std::lower_bound(m_children.begin(), m_children.end(), typeId);
    if (at != m_children.end() && *at == typeId)
        return false;
    // Inserting at the lower bound keeps the ids ascending: 5 goes into {3, 8} before 8.
    m_children.insert(at, typeId);
    return true;
}

bool OneToManyReparentBehaviour::removeSupportedChildType(unsigned typeId)
{
    const auto at = std::lower_bound(m_children.begin(), m_children.end(), typeId);
    if (at == m_children.end() || *at != typeId)
        return false;
    m_children.erase(at);
    return true;
}

bool OneToManyReparentBehaviour::canReparent(const Node* child, const Node*) const
{
    return child != nullptr && std::binary_search(m_children.begin(), m_children.end(), child->getTypeId());
}

} // namespace kvx
