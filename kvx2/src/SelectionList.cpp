/*
 * Keeps a selection as ordered entries, each a node pointer with an optional component holder,
 * beside a membership set that answers isSelected. The two containers must agree, so single
 * entries enter through append and leave through removeAt, while clear empties both. A null holder
 * means the node is selected as a whole. The list owns the holders and deletes them, but never the
 * nodes. Editing calls check their arguments, look the entry up with find or componentsOf, and
 * drop a node once its last component set is gone.
 */
#include "kvx2/src/SelectionList.h"

#include "kvx2/src/Node.h"

#include <new>

namespace kvx {

// ---- SelectedComponents

SelectedComponents::SelectedComponents(const SelectedComponents& other)
{
    *this = other;
}

SelectedComponents& SelectedComponents::operator=(const SelectedComponents& other)
{
    // Without this test, self-assignment would delete the very sets it is about to copy.
    if (this == &other)
        return *this;
    for (Set* set : m_sets)
        delete set;
    m_sets.clear();
    // Each object deletes its own sets, so the copy needs new Set objects and not the other's
    // pointers.
    for (const Set* set : other.m_sets)
        m_sets.push_back(new Set{set->type, set->indices});
    return *this;
}

SelectedComponents::~SelectedComponents()
{
    for (Set* set : m_sets)
        delete set;
}

unsigned SelectedComponents::componentType(std::size_t index) const
{
    return index < m_sets.size() ? m_sets[index]->type : 0;
}

SelectedComponents::Set* SelectedComponents::find(unsigned type) const
{
    for (Set* set : m_sets)
        if (set->type == type)
            return set;
    return nullptr;
}

ComponentSet& SelectedComponents::getComponents(unsigned type)
{
    if (Set* set = find(type))
        return set->indices;
    // The Set lives on the heap and m_sets holds just its address, so a returned reference
    // survives growth of m_sets and ends when that set is removed.
    m_sets.push_back(new Set{type, ComponentSet(17)});
    return m_sets[m_sets.size() - 1]->indices;
}

void SelectedComponents::remove(unsigned type)
{
    for (std::size_t i = 0; i < m_sets.size(); ++i)
        if (m_sets[i]->type == type) {
            delete m_sets[i];
            m_sets.erase(m_sets.begin() + i);
            // One match is enough: getComponents searches before it adds, so a type has at most
            // one set.
            return;
        }
}

void SelectedComponents::dropEmpty()
{
    // Going backwards keeps the indices still to be visited valid: with three sets, erasing number
    // 1 moves number 2 into its place, and that one has already been checked.
    for (std::size_t i = m_sets.size(); i-- > 0;)
        if (m_sets[i]->indices.empty()) {
            delete m_sets[i];
            m_sets.erase(m_sets.begin() + i);
        }
}

void SelectedComponents::add(const SelectedComponents& other)
{
    for (const Set* set : other.m_sets) {
        ComponentSet& mine = getComponents(set->type);
        for (unsigned index : set->indices)
            mine.push_back(index);
    }
}

void SelectedComponents::remove(const SelectedComponents& other)
{
    for (const Set* set : other.m_sets)
        if (Set* mine = find(set->type))
            for (unsigned index : set->indices)
                mine->indices.erase(index);
    dropEmpty();
}

void SelectedComponents::toggle(const SelectedComponents& other)
{
    for (const Set* set : other.m_sets) {
        ComponentSet& mine = getComponents(set->type);
        // Relies on erase telling whether the index was present. Toggling {1, 2} with {2, 3}
        // removes 2 and adds 3, leaving 1 and 3.
        for (unsigned index : set->indices)
            if (!mine.erase(index))
                mine.push_back(index);
    }
    dropEmpty();
}

// ---- SelectionList

SelectionList::SelectionList(const SelectionList& other)
{
    *this = other;
}

SelectionList& SelectionList::operator=(const SelectionList& other)
{
    if (this == &other)
        return *this;
    clear();
    // Holders are copied, never shared, because both lists will delete their own. A null holder
    // stays null, so a whole-node entry remains one.
    for (const Entry& entry : other.m_entries)
        append(entry.node, entry.components != nullptr ? new SelectedComponents(*entry.components) : nullptr);
    return *this;
}

SelectionList::~SelectionList()
{
    clear();
}

void SelectionList::clear()
{
    for (Entry& entry : m_entries)
        delete entry.components;
    m_entries.clear();
    m_members.clear();
}

// The membership test spares unlisted and null nodes the scan. The result points into m_entries,
// so use it before anything is appended or removed.
SelectionList::Entry* SelectionList::find(const Node* node)
{
    if (!isSelected(node))
        return nullptr;
    for (Entry& entry : m_entries)
        if (entry.node == node)
            return &entry;
    return nullptr;
}

const SelectionList::Entry* SelectionList::find(const Node* node) const
{
    return const_cast<SelectionList*>(this)->find(node);
}

bool SelectionList::sameDatabase(const Node* node) const
{
    // Compares with the first entry alone, and an empty list accepts any node. The node is
    // dereferenced here, so callers test for null beforehand.
    return m_entries.empty() || m_entries[0].node->getDatabase() == node->getDatabase();
}

// Takes ownership of components, even on failure. The node must not be listed yet, since the
// rollback erases its membership; when a push fails, that rollback keeps both containers in step
// and frees the holder.
void SelectionList::append(const Node* node, SelectedComponents* components)
{
    if (!m_members.push_back(node) || !m_entries.push_back(Entry{node, components})) {
        m_members.erase(node);
        delete components;
    }
}

void SelectionList::removeAt(std::size_t index)
{
    // The entry supplies both the membership key and the holder, so it has to be erased last.
    m_members.erase(m_entries[index].node);
    delete m_entries[index].components;
    m_entries.erase(m_entries.begin() + index);
}

std::size_t SelectionList::countSelected(unsigned typeId) const
{
    std::size_t count = 0;
    for (const Entry& entry : m_entries)
        if (entry.node->is(typeId))
            ++count;
    return count;
}

Node* SelectionList::getLastSelectedNode(unsigned typeId) const
{
    for (std::size_t i = m_entries.size(); i-- > 0;)
        if (m_entries[i].node->is(typeId))
            return const_cast<Node*>(m_entries[i].node);
    return nullptr;
}

void SelectionList::add(Node* node)
{
    // A node already listed with components keeps them; adding it again does not turn it into a
    // whole-node entry.
    if (node == nullptr || isSelected(node) || !sameDatabase(node))
        return;
    append(node, nullptr);
}

namespace {

void fill(ComponentSet& set, const UIntArray& components)
{
    for (unsigned index : components)
        set.push_back(index);
}

} // namespace

// A null result tells the caller that the work is done. Without that signal, toggle would go on to
// erase the components just stored for a new node.
ComponentSet* SelectionList::componentsOf(Node* node, unsigned type, const UIntArray& components)
{
    Entry* entry = find(node);
    if (entry == nullptr) {
        auto* selected = new SelectedComponents;
        fill(selected->getComponents(type), components);
        append(node, selected);
        return nullptr;
    }
    // A node selected as a whole gets a holder here, so from now on its entry stands for
    // particular components.
    if (entry->components == nullptr)
        entry->components = new SelectedComponents;
    return &entry->components->getComponents(type);
}

void SelectionList::add(Node* node, unsigned type, const UIntArray& components)
{
    if (node == nullptr || !sameDatabase(node) || !node->supportsComponentType(type))
        return;
    if (ComponentSet* set = componentsOf(node, type, components))
        fill(*set, components);
}

void SelectionList::remove(Node* node)
{
    // A null or unlisted node ends the loop before the first comparison.
    for (std::size_t i = 0; isSelected(node) && i < m_entries.size(); ++i)
        if (m_entries[i].node == node) {
            removeAt(i);
            return;
        }
}

void SelectionList::remove(Node* node, unsigned type, const UIntArray& components)
{
    if (node == nullptr || !node->supportsComponentType(type))
        return;
    Entry* entry = find(node);
    // An entry without a holder is left alone: there are no single components to take out of a
    // whole-node selection.
    if (entry == nullptr || entry->components == nullptr)
        return;
    // The check comes first because getComponents would append an empty set for a missing type.
    if (entry->components->hasComponents(type)) {
        ComponentSet& set = entry->components->getComponents(type);
        for (unsigned index : components)
            set.erase(index);
        if (set.empty())
            entry->components->remove(type);
    }
    // Taking face 3 from a node that holds nothing else empties the set, then the holder, and so
    // the node leaves the list.
    if (entry->components->numComponentSets() == 0)
        remove(node);
}

void SelectionList::remove(const SelectionList& other)
{
    // Nodes go out entirely, whatever components either list holds for them.
    for (const Entry& entry : other.m_entries)
        remove(const_cast<Node*>(entry.node));
}

void SelectionList::toggle(Node* node)
{
    if (isSelected(node))
        remove(node);
    else
        add(node);
}

void SelectionList::toggle(Node* node, unsigned type, const UIntArray& components)
{
    if (node == nullptr || !node->supportsComponentType(type))
        return;
    ComponentSet* set = componentsOf(node, type, components);
    if (set == nullptr)
        return;
    for (unsigned index : components)
        if (!set->erase(index))
            set->push_back(index);
    // The lookup cannot fail, because a non-null set means the node is listed. The set pointer is
    // dead once selected->remove has run, so it is tested before that call.
    SelectedComponents* selected = find(node)->components;
    if (set->empty())
        selected->remove(type);
    if (selected->numComponentSets() == 0)
        remove(node);
}

void SelectionList::add(const SelectionList& other)
{
    for (const Entry& theirs : other.m_entries) {
        Entry* mine = find(theirs.node);
        if (mine == nullptr) {
            append(theirs.node, theirs.components != nullptr ? new SelectedComponents(*theirs.components) : nullptr);
            continue;
        }
        // A whole-node entry in the other list adds nothing to a node already here; one with
        // components either merges into the present holder or is copied into an empty one.
        if (theirs.components == nullptr)
            continue;
        if (mine->components == nullptr)
            mine->components = new SelectedComponents(*theirs.components);
        else
            mine->components->add(*theirs.components);
    }
}

void SelectionList::toggle(const SelectionList& other)
{
    for (const Entry& theirs : other.m_entries) {
        Entry* mine = find(theirs.node);
        if (mine == nullptr) {
            append(theirs.node, theirs.components != nullptr ? new SelectedComponents(*theirs.components) : nullptr);
            continue;
        }
        // Two holders are toggled index by index. Components here against a whole node there
        // remove the node, while a whole node here against components there stays as it is, since
        // no branch handles that pair.
        if (mine->components != nullptr && theirs.components != nullptr) {
            mine->components->toggle(*theirs.components);
            if (mine->components->numComponentSets() == 0)
                remove(const_cast<Node*>(theirs.node));
        } else if (mine->components != nullptr) {
            remove(const_cast<Node*>(theirs.node));
        } else if (theirs.components == nullptr) {
            // Both plain: toggling a listed node takes it out.
            remove(const_cast<Node*>(theirs.node));
        }
    }
}

// Appends to out without clearing it, unlike getComponents, so results from several entries can be
// gathered in one array.
void SelectionList::getComponentTypes(std::size_t index, UIntArray& out) const
{
    if (index >= m_entries.size() || m_entries[index].components == nullptr)
        return;
    const SelectedComponents& c = *m_entries[index].components;
    for (std::size_t i = 0; i < c.numComponentSets(); ++i)
        out.push_back(c.componentType(i));
}

void SelectionList::getComponentTypes(const Node* node, UIntArray& out) const
{
    for (std::size_t i = 0; isSelected(node) && i < m_entries.size(); ++i)
        if (m_entries[i].node == node) {
            getComponentTypes(i, out);
            return;
        }
}

void SelectionList::getComponents(std::size_t index, unsigned type, Node*& node, UIntArray& out) const
{
    node = nullptr;
    out.clear();
    if (index >= m_entries.size())
        return;
    node = const_cast<Node*>(m_entries[index].node);
    SelectedComponents* c = m_entries[index].components;
    // The hasComponents test keeps this query from changing the list, since getComponents on a
    // missing type would add an empty set.
    if (c == nullptr || !c->hasComponents(type))
        return;
    for (unsigned i : c->getComponents(type))
        out.push_back(i);
}

} // namespace kvx
