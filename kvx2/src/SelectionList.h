#pragma once

// An ordered list of selected nodes of one database, free of repeats.

#include "kvx2/src/Collections.h"
#include "kvx2/src/KVX2Export.h"

namespace kvx {

class KVX2_API SelectionList
{
public:
    /// Appends the node; null, a repeat, or a node of another database than the first is ignored.
    void add(Node* node);
    void clear() { m_nodes.clear(); }
    bool empty() const { return m_nodes.empty(); }
    std::size_t size() const { return m_nodes.size(); }
    /// Null out of range.
    Node* getNode(std::size_t index) const { return index < m_nodes.size() ? m_nodes[index] : nullptr; }
    bool isSelected(const Node* node) const;
    /// Listed nodes of the type or a derived type.
    std::size_t countSelected(unsigned typeId) const;
    void reserve(std::size_t count) { m_nodes.reserve(count); }

private:
    Nodes m_nodes;
};

} // namespace kvx
