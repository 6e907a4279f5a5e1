/*
 * Checks the two helpers that show or outline a scene node by changing bits in its traversal mask.
 * A recorder registered with an observer hub stands in for the viewport and notes what it sees
 * during a notification. The first tests look at the mask, the notification and the lock; the last
 * runs a search over a small scene to show which nodes the changed masks let through. A node is
 * entered only if its mask shares a bit with the view's mask, and a node shut out hides its
 * children too.
 */
#include "app/capture/SceneNodeFlags.h"

#include "app/capture/ObserverHub.h"

#include "platform/scenix/Scene.h"
#include "platform/scenix/Traversers.h"
#include "platform/scenix/ViewState.h"

#include <gtest/gtest.h>

namespace {

// A scene-graph observer that reads the node again on the notifying thread, as the viewport
// does.
struct SceneChangeRecorder final : qScopeScenegraphObserver
{
    int notified = 0;
    unsigned maskSeen = 0;
    bool lockHeld = false;

    void onSelection(const nvsg::Path*, bool, bool, bool) override {}
    void onTrackingTarget(const nvsg::Path*) override {}
    void onSceneChanged(nvsg::Node* changed) override
    {
        ++notified;
        // Records whether the helper still holds the exclusive lock at the time of the call.
        lockHeld = changed->isLockedExclusiveByCurrentThread();
        // The same thread already holds the lock exclusively here, so the shared lock must be
        // granted on top of it; otherwise the notification would never return.
        changed->lockShared();
        maskSeen = changed->getTraversalMask();
        changed->unlockShared();
    }
};

// Registers the recorder for the lifetime of a test. The destructor body runs before the members
// are destroyed, so the hub never keeps a pointer to a dead recorder.
struct HubWithRecorder
{
    ObserverHub hub;
    SceneChangeRecorder recorder;
    HubWithRecorder() { hub.addScenegraphObserver(&recorder); }
    ~HubWithRecorder() { hub.removeScenegraphObserver(&recorder); }
};

} // namespace

TEST(SceneNodeFlags, VisibleAndOutlinedBitsAreIndependent)
{
    HubWithRecorder observed;
    auto node = nvsg::GeoNode::create();
    node->setTraversalMask(0x00000001);
    setNodeOutlined(node, true);
    // Outlining adds 0x40000000 and leaves the visible bit, 0x00000001, as it was.
    EXPECT_EQ(node->getTraversalMask(), 0x40000001u);
    setNodeVisible(node, false);
    EXPECT_EQ(node->getTraversalMask(), 0x40000000u) << "hidden but still outlined";
    setNodeVisible(node, true);
    setNodeOutlined(node, false);
    EXPECT_EQ(node->getTraversalMask(), 0x00000001u);
    EXPECT_EQ(node->getRefCount(), 1) << "the helpers release the reference they were given";
    EXPECT_FALSE(node->isLockedExclusiveByCurrentThread());
}

TEST(SceneNodeFlags, OutliningNotifiesEveryTimeUnderTheLock)
{
    HubWithRecorder observed;
    const SceneChangeRecorder& r = observed.recorder;
    auto node = nvsg::Group::create();
    setNodeOutlined(node, true);
    EXPECT_EQ(r.notified, 1);
    EXPECT_TRUE(r.lockHeld);
    // The recorder reads the mask as it is after the change. A new node has every bit set, so
    // outlining it alters nothing, yet the call still notifies.
    EXPECT_EQ(r.maskSeen, 0xFFFFFFFFu);
    setNodeOutlined(node, true);
    EXPECT_EQ(r.notified, 2) << "also when the bit was already set";
    setNodeOutlined(node, false);
    EXPECT_EQ(r.notified, 3);
    // Only 0x40000000 is gone from 0xFFFFFFFF.
    EXPECT_EQ(r.maskSeen, 0xBFFFFFFFu);
    setNodeVisible(node, false);
    EXPECT_EQ(r.notified, 3) << "visibility tells nobody";
}

TEST(SceneNodeFlags, OutliningAGroupReachesChildrenWithDefaultMasks)
{
    auto scene = nvsg::Scene::create();
    auto root = nvsg::Group::create();
    auto group = nvsg::Group::create();
    auto child = nvsg::GeoNode::create();
    auto other = nvsg::GeoNode::create();
    group->addChild(child);
    root->addChild(group);
    root->addChild(other);
    scene->setRootNode(root);
    auto viewState = nvsg::ViewState::create();
    viewState->setScene(scene);
    viewState->setTraversalMask(kNodeOutlinedBit);

    nvtraverser::SearchTraverser search;
    search.setClassName("class nvsg::GeoNode");
    search.setBaseClassSearch(true);

    // Not outlined: a plain group with the default mask still passes the outline mask, but
    // so does everything else; clearing the root's outline bit shuts the pass out.
    root->setTraversalMask(kNodeVisibleBit | kNodeOutlinedBit);
    // The root shares the outline bit with the view, so the search enters it. The group's 0x1 does
    // not, so the child is never reached although its own default mask would pass.
    group->setTraversalMask(kNodeVisibleBit);
    other->setTraversalMask(kNodeVisibleBit);
    search.apply(viewState);
    EXPECT_TRUE(search.getPaths().empty());

    // No hub exists in this test: outlining also works with nobody to notify.
    setNodeOutlined(group, true);
    search.apply(viewState);
    ASSERT_EQ(search.getPaths().size(), 1u);
    EXPECT_EQ(search.getPaths()[0]->getTail().get(), child.get());

    // Hidden from normal views, it stays in the outline pass.
    setNodeVisible(group, false);
    search.apply(viewState);
    EXPECT_EQ(search.getPaths().size(), 1u);
    viewState->setTraversalMask(0xFFFFFF);
    search.apply(viewState);
    // 0xFFFFFF contains the visible bit but not 0x40000000, the only bit the group has left. The
    // group and its child drop out, and the other node, with 0x1, is found.
    ASSERT_EQ(search.getPaths().size(), 1u);
    EXPECT_EQ(search.getPaths()[0]->getTail().get(), other.get());
}
