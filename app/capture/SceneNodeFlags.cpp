#include "app/capture/SceneNodeFlags.h"

namespace {
SceneChangedNotifier g_sceneChanged = nullptr;
}

void setSceneChangedNotifier(SceneChangedNotifier notifier)
{
    g_sceneChanged = notifier;
}

void setNodeOutlined(nvsg::NodeSharedPtr node, bool on)
{
    if (!node)
        return;
    nvutil::WriteLock<nvsg::Node> lock(*node);
    const unsigned mask = node->getTraversalMask();
    node->setTraversalMask(on ? mask | kNodeOutlinedBit : mask & ~kNodeOutlinedBit);
    if (g_sceneChanged)
        g_sceneChanged(node);
}

void setNodeVisible(nvsg::NodeSharedPtr node, bool on)
{
    if (!node)
        return;
    nvutil::WriteLock<nvsg::Node> lock(*node);
    const unsigned mask = node->getTraversalMask();
    node->setTraversalMask(on ? mask | kNodeVisibleBit : mask & ~kNodeVisibleBit);
}
