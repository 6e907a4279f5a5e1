#include "kvx2/src/SelectionList.h"

#include "kvx2/src/Node.h"

namespace kvx {

void SelectionList::add(Node* node)
{
    if (node == nullptr || isSelected(node))
        return;
    if (!m_nodes.empty() && m_nodes[0]->getDatabase() != node->getDatabase())
        return;
    m_nodes.push_back(node);
}

bool SelectionList::isSelected(const Node* node) const
{
    for (Node* listed : m_nodes)
        if (listed == node)
            return true;
    return false;
}

std::size_t SelectionList::countSelected(unsigned typeId) const
{
    std::size_t count = 0;
    for (Node* listed : m_nodes)
        if (listed->is(typeId))
            ++count;
    return count;
}

} // namespace kvx
