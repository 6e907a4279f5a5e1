/*
 * Builds node paths from root to tail and multiplies the matrices of the transforms along them.
 */
#include "platform/scenix/Path.h"

namespace nvsg {

nvutil::SmartPtr<Path> Path::create()
{
    return nvutil::SmartPtr<Path>(new Path);
}

nvutil::SmartPtr<Path> Path::create(const std::vector<NodeSharedPtr>& nodes)
{
    nvutil::SmartPtr<Path> p(new Path);
    p->m_nodes = nodes;
    return p;
}

NodeSharedPtr Path::getHead() const
{
    return m_nodes.empty() ? NodeSharedPtr() : m_nodes.front();
}

NodeSharedPtr Path::getTail() const
{
    return m_nodes.empty() ? NodeSharedPtr() : m_nodes.back();
}

NodeSharedPtr Path::getFromTail(unsigned k) const
{
    // With three nodes, k = 0 reads index 2 and k = 2 reads index 0; k = 3 fails the test before
    // the subtraction could wrap.
    return k < m_nodes.size() ? m_nodes[m_nodes.size() - 1 - k] : NodeSharedPtr();
}

NodeSharedPtr Path::getFromHead(unsigned k) const
{
    return k < m_nodes.size() ? m_nodes[k] : NodeSharedPtr();
}

nvmath::Mat44f Path::getModelToWorldMatrix() const
{
    // The loop stops before the tail, whose bounds already include its own matrix; writing i + 1
    // keeps an empty path from wrapping.
    nvmath::Mat44f m;
    // Row vectors: the innermost transform applies first, so it stands leftmost.
    for (std::size_t i = 0; i + 1 < m_nodes.size(); ++i) {
        const Node& n = *m_nodes[i];
        if (!n.isKindOf(Transform::classInfo()))
            continue;
        nvutil::ReadLock<Node> lock(n);
        m = static_cast<const Transform&>(n).getMatrix() * m;
    }
    return m;
}

} // namespace nvsg
