/*
 * Each helper changes one bit of a node's traversal mask by reading and rewriting it under the
 * node's write lock, so the other bits survive; a null node is ignored.
 */
#include "app/capture/SceneNodeFlags.h"

#include "app/capture/ObserverHub.h"

void setNodeOutlined(nvsg::NodeSharedPtr node, bool on)
{
    if (!node)
        return;
    nvutil::WriteLock<nvsg::Node> lock(*node);
    const unsigned mask = node->getTraversalMask();
    // Mask 0x00000001 becomes 0x40000001 when switched on and 0x00000001 again when switched off.
    node->setTraversalMask(on ? mask | kNodeOutlinedBit : mask & ~kNodeOutlinedBit);
    if (g_observerHub != nullptr)
        g_observerHub->notifySceneChanged(node.get());
}

void setNodeVisible(nvsg::NodeSharedPtr node, bool on)
{
    if (!node)
        return;
    nvutil::WriteLock<nvsg::Node> lock(*node);
    const unsigned mask = node->getTraversalMask();
    node->setTraversalMask(on ? mask | kNodeVisibleBit : mask & ~kNodeVisibleBit);
}
