#pragma once

// An ordered list of selected nodes of one database, free of repeats; each node may carry
// selected components (vertices, edges, faces) grouped by component type.

#include "kvx2/src/Collections.h"
#include "kvx2/src/KVX2Export.h"
#include "kvtl/unique_vector.h"

namespace kvx {

using ComponentSet = kvtl::unique_vector<unsigned>;

/// Component index sets by type, in the order the types were first added; a set left empty
/// by an operation is removed.
class KVX2_API SelectedComponents
{
public:
    SelectedComponents() = default;
    SelectedComponents(const SelectedComponents& other);
    SelectedComponents& operator=(const SelectedComponents& other);
    ~SelectedComponents();

    /// 0 past the end.
    unsigned componentType(std::size_t index) const;
    std::size_t numComponentSets() const { return m_sets.size(); }
    bool hasComponents(unsigned type) const { return find(type) != nullptr; }
    /// The set of that type, appended empty when there is none.
    ComponentSet& getComponents(unsigned type);
    void remove(unsigned type);
    void add(const SelectedComponents& other);
    void remove(const SelectedComponents& other);
    void toggle(const SelectedComponents& other);

private:
    struct Set
    {
        unsigned type;
        ComponentSet indices;
    };
    Set* find(unsigned type) const;
    void dropEmpty();

    pod_vector<Set*> m_sets;
};

class KVX2_API SelectionList
{
public:
    SelectionList() = default;
    SelectionList(const SelectionList& other);
    SelectionList& operator=(const SelectionList& other);
    ~SelectionList();

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    /// Null out of range.
    Node* getNode(std::size_t index) const { return index < m_entries.size() ? const_cast<Node*>(m_entries[index].node) : nullptr; }
    bool isSelected(const Node* node) const { return node != nullptr && m_members.contains(node); }
    /// Listed nodes of the type or a derived type.
    std::size_t countSelected(unsigned typeId) const;
    /// Searching from the last entry back, the first node of the type; null when none.
    Node* getLastSelectedNode(unsigned typeId) const;
    void reserve(std::size_t count) { m_entries.reserve(count); }
    void clear();

    /// Appends the node; null, a repeat, or a node of another database than the first is ignored.
    void add(Node* node);
    /// Adds the components of the type to the node (appending it when unlisted); refused
    /// for another database's node or a component type the node does not support.
    void add(Node* node, unsigned type, const UIntArray& components);
    void remove(Node* node);
    /// Removes the components; a node left with none is removed.
    void remove(Node* node, unsigned type, const UIntArray& components);
    void remove(const SelectionList& other);
    void toggle(Node* node);
    void toggle(Node* node, unsigned type, const UIntArray& components);
    void add(const SelectionList& other);
    void toggle(const SelectionList& other);

    void getComponentTypes(std::size_t index, UIntArray& out) const;
    void getComponentTypes(const Node* node, UIntArray& out) const;
    /// node and out are emptied first; for a valid index they receive the entry's node and
    /// its indices of the type.
    void getComponents(std::size_t index, unsigned type, Node*& node, UIntArray& out) const;

private:
    struct Entry
    {
        const Node* node;
        SelectedComponents* components;
    };
    Entry* find(const Node* node);
    const Entry* find(const Node* node) const;
    bool sameDatabase(const Node* node) const;
    void append(const Node* node, SelectedComponents* components);
    void removeAt(std::size_t index);
    /// The node's set of the type, made when missing; null when the node was unlisted and
    /// has just been appended holding the components.
    ComponentSet* componentsOf(Node* node, unsigned type, const UIntArray& components);

    pod_vector<Entry> m_entries;
    kvtl::unique_vector<const Node*> m_members{64};
};

} // namespace kvx
