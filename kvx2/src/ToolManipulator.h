#pragma once

// What a tool asks of each interactive handle it owns: drawing, hit testing, the press, drag
// and release of a gesture, highlighting and the scene references it keeps. A handle of the
// manipulator library takes part in a tool through an implementation of this interface.

#include "kvx2/src/Status.h"
#include "platform/kvx2foundation/Maths.h"

#include <cstddef>

namespace kvx {

class Node;
class Scene;
class ToolEvent;
class Viewport;

class KVX2_API ToolManipulator
{
public:
    /// The component value that stands for none.
    static constexpr int kNoComponent = 0x7FFFFFFF;

    ToolManipulator() = default;
    ToolManipulator(const ToolManipulator&) = delete;
    ToolManipulator& operator=(const ToolManipulator&) = delete;
    virtual ~ToolManipulator() = default;

    virtual void render(Viewport* viewport, unsigned passId) = 0;
    virtual Status onPress(Viewport* viewport, const ToolEvent& event) = 0;
    virtual Status onRelease(Viewport* viewport, const ToolEvent& event) = 0;
    virtual Status onDrag(Viewport* viewport, const ToolEvent& event) = 0;
    /// True on a hit, with the depth of the hit (smaller is nearer) and the component.
    virtual bool hitTest(Viewport* viewport, const Frustum& frustum, const ToolEvent& event, float& depth, int& component) = 0;
    virtual void selectManip(Viewport* viewport, int component, bool extend) = 0;
    /// Highlights a component (kNoComponent for none); kFail when it already was highlighted.
    virtual Status onHighlight(int component) = 0;
    virtual void update() = 0;
    virtual void onSceneChanged(Scene* scene, bool flag) = 0;
    virtual void clearReferences() = 0;
    virtual void removeReference(Node* node) = 0;
};

/// Hit-tests each of `count` manipulators in the +-2 pixel selection frustum around the
/// event's position, handing every test the one component variable that starts as `component`.
/// The nearest depth wins and of equal depths the earlier manipulator; on a hit, index, depth
/// and component describe the winner. False when nothing was hit (depth is then FLT_MAX).
KVX2_API bool pickNearestManip(ToolManipulator* const* manips, std::size_t count, Viewport* viewport, const ToolEvent& event,
                               std::size_t& index, float& depth, int& component);

} // namespace kvx
