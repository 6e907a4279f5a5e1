#pragma once

namespace nvsg {
class Path;
class Node;
} // namespace nvsg

/// Told when the viewport picks a node or a tracking target, and when scene nodes are
/// added or their outlines or visibility change.
class qScopeScenegraphObserver
{
public:
    virtual void onSelection(const nvsg::Path* picked, bool shiftDown, bool controlDown, bool altDown) = 0;
    virtual void onTrackingTarget(const nvsg::Path* target) = 0;
    virtual void onSceneChanged(nvsg::Node* changed) = 0;

protected:
    ~qScopeScenegraphObserver() = default;
};
