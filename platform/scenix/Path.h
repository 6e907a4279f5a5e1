#pragma once

#include "platform/scenix/Nodes.h"

#include <vector>

namespace nvsg {

/// The nodes from a scene's root down to one node (the tail).
class SCENIX_API Path : public nvutil::RCObject
{
public:
    static nvutil::SmartPtr<Path> create();
    static nvutil::SmartPtr<Path> create(const std::vector<NodeSharedPtr>& nodes);

    void push(const NodeSharedPtr& node) { m_nodes.push_back(node); }
    void pop() { m_nodes.pop_back(); }
    unsigned getLength() const { return unsigned(m_nodes.size()); }
    bool isEmpty() const { return m_nodes.empty(); }
    NodeSharedPtr getHead() const;
    NodeSharedPtr getTail() const;
    /// The node k steps above the tail (0 is the tail); null past the head.
    NodeSharedPtr getFromTail(unsigned k) const;
    NodeSharedPtr getFromHead(unsigned k) const;

    /// The product of the matrices of the transforms above the tail (row vectors): it takes
    /// the tail's bounds and geometry into the world.
    nvmath::Mat44f getModelToWorldMatrix() const;

private:
    Path() = default;

    std::vector<NodeSharedPtr> m_nodes;
};

using PathSharedPtr = nvutil::SmartPtr<Path>;

} // namespace nvsg
