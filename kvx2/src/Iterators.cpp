/*
 * Steps cursors through attributes, node trees, databases, node types, connections and startup
 * entries. A first step has to land on the walk's first item instead of moving past it, which a
 * flag or a starting position of -1 keeps track of. NodeIterator, NodeTypeIterator and
 * ConstReverseOutputIterator read live data as they go, while DatabaseIterator and
 * ReverseOutputIterator walk a copy of their list. findFirstTag is a NodeIterator walk that ends
 * at its first match.
 */
#include "kvx2/src/Iterators.h"

#include "kvx2/src/HostApplication.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/NodeTemplate.h"
#include "kvx2/src/Scene.h"

namespace kvx {

void AttributeIterator::begin(Node* node)
{
    m_node = InternalUtilities::getNode(static_cast<const Node*>(node));
    m_position = 0;
    m_started = false;
}

bool AttributeIterator::next()
{
    if (m_node == nullptr)
        return false;
    if (m_started)
        ++m_position;
    m_started = true;
    return m_position < m_node->elementCount();
}

Attribute AttributeIterator::getAttr() const
{
    return Attribute(m_node != nullptr ? m_node->element(m_position) : nullptr);
}

// Leaves m_includeRoot as it was, so a walk set to include the root still does so after a reset.
void NodeIterator::reset(Node* start, unsigned typeId)
{
    m_start = start;
    m_current = nullptr;
    m_typeId = typeId;
    m_started = false;
    m_skipChildren = false;
}

// Moves one node in depth-first order, whatever its type. For a start node S with children A and
// B, where A has a child A1, successive calls give A, A1 and B: from A1 the climb reaches A, whose
// sibling is B, and from B it stops at S.
bool NodeIterator::step()
{
    if (!m_started) {
        m_started = true;
        if (m_includeRoot) {
            m_current = m_start;
            return m_current != nullptr;
        }
        m_current = m_start != nullptr ? m_start->getFirstChild() : nullptr;
        return m_current != nullptr;
    }
    if (m_current == nullptr)
        return false;
    if (!m_skipChildren)
        if (Node* child = m_current->getFirstChild()) {
            m_current = child;
            return true;
        }
    // The skip request covers a single descent, so it is dropped before moving on sideways or
    // upwards.
    m_skipChildren = false;
    // Up until a sibling follows, never past the start node.
    for (Node* n = m_current; n != nullptr && n != m_start; n = n->getParent())
        if (Node* sibling = n->getNextSibling()) {
            m_current = sibling;
            return true;
        }
    m_current = nullptr;
    return false;
}

// Nodes of other types are passed over but still descended into, so a match can lie below a
// non-match.
bool NodeIterator::next()
{
    while (step())
        if (m_current->is(m_typeId))
            return true;
    return false;
}

Node* findFirstTag(const String& tag, Node* start, unsigned typeId, std::size_t* tagIndex)
{
    for (NodeIterator it(start, typeId); it.next();)
        if (it.node()->findTag(tag, tagIndex))
            return it.node();
    return nullptr;
}

void DatabaseIterator::reset(unsigned mask)
{
    m_snapshot.clear();
    m_position = -1;
    if (g_application == nullptr)
        return;
    if ((mask & 1u) != 0)
        for (Settings* settings : g_application->getSettingsDatabases())
            m_snapshot.push_back(settings);
    if ((mask & 2u) != 0)
        for (Database* database : g_application->getDatabases())
            m_snapshot.push_back(database);
    if ((mask & 4u) != 0)
        for (Scene* scene : g_application->getScenes())
            m_snapshot.push_back(scene);
}

bool DatabaseIterator::next()
{
    // Holds the position at the snapshot's size once the walk has ended. With two entries it goes
    // 0, 1, 2, and further calls leave it at 2, where getDatabase gives null.
    if (std::size_t(m_position + 1) > m_snapshot.size())
        return false;
    ++m_position;
    return std::size_t(m_position) < m_snapshot.size();
}

void NodeTypeIterator::reset(const wchar_t* moduleId)
{
    m_module = moduleId != nullptr ? moduleId : L"";
    m_position = 0;
    m_started = false;
}

bool NodeTypeIterator::next()
{
    db2::NodeRegistry* registry = InternalUtilities::getNodeRegistry();
    if (registry == nullptr)
        return false;
    const auto& templates = registry->templates();
    std::size_t i = m_started ? m_position + 1 : 0;
    m_started = true;
    for (; i < templates.size(); ++i) {
        const db2::Module* module = templates[i]->module();
        if (m_module.empty() || (module != nullptr && module->id() == m_module)) {
            m_position = i;
            return true;
        }
    }
    // Puts the position past the last template, so nodeTemplate gives null and nodeTypeId gives
    // kNoTypeId after the walk.
    m_position = templates.size();
    return false;
}

unsigned NodeTypeIterator::nodeTypeId() const
{
    const NodeTemplate* t = nodeTemplate();
    return t != nullptr ? t->typeId() : kNoTypeId;
}

const NodeTemplate* NodeTypeIterator::nodeTemplate() const
{
    db2::NodeRegistry* registry = InternalUtilities::getNodeRegistry();
    if (registry == nullptr || m_position >= registry->templates().size())
        return nullptr;
    return static_cast<const NodeTemplate*>(registry->templates()[m_position]->userData());
}

bool ReverseOutputIterator::next()
{
    if (!m_source.isValid())
        return false;
    if (!m_started) {
        m_started = true;
        const auto& outputs = m_source.element()->outputs();
        // Copied on the first step, so connections made later in the walk are not visited.
        m_remaining.assign(outputs.begin(), outputs.end());
    }
    if (m_remaining.empty()) {
        m_current = Attribute();
        return false;
    }
    m_current = Attribute(m_remaining.back());
    m_remaining.pop_back();
    return true;
}

bool ConstReverseOutputIterator::next()
{
    if (!m_source.isValid())
        return false;
    const auto& outputs = m_source.element()->outputs();
    if (!m_started) {
        m_started = true;
        m_index = outputs.size();
    }
    // The index counts down into the live list: three outputs give 2, 1, 0. An index beyond the
    // list means that it shrank during the walk, which ends it.
    if (m_index == 0 || m_index > outputs.size()) {
        m_current = ConstAttribute();
        return false;
    }
    m_current = ConstAttribute(outputs[--m_index]);
    return true;
}

bool StartupNodeIterator::next()
{
    if (m_entry == nullptr)
        return false;
    if (m_firstStep) {
        m_firstStep = false;
        return true;
    }
    // Overwrites the entry the walk began with, so another walk needs reset with that entry again.
    m_entry = m_entry->next;
    return m_entry != nullptr;
}

} // namespace kvx
