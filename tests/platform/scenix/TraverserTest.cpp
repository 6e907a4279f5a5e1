/*
 * Checks ray picking and node search over small scenes, through the paths that lead from the root
 * to each result. A traverser is set up first, then applied to a view state or directly to a
 * scene, and then asked for its results. Several tests apply the same traverser again after
 * changing the graph, the mask or the ray, and rely on each run replacing the earlier results.
 */
#include "SceneTestHelpers.h"

#include "platform/scenix/Camera.h"
#include "platform/scenix/Scene.h"
#include "platform/scenix/Traversers.h"
#include "platform/scenix/ViewState.h"

#include <gtest/gtest.h>

using namespace nvsg;
using nvmath::Vec3f;
using scenixtest::makeBoxNode;
using scenixtest::translated;

namespace {

// Two boxes of half extent 1, centred at z = -5 and z = -10. Members are initialised in the order
// they are declared, so each box has to stand before the transform that wraps it.
struct TwoBoxes
{
    SceneSharedPtr scene = Scene::create();
    GroupSharedPtr root = Group::create();
    GeoNodeSharedPtr nearBox = makeBoxNode({0, 0, 0}, 1);
    GeoNodeSharedPtr farBox = makeBoxNode({0, 0, 0}, 1);
    TransformSharedPtr nearTransform = translated(nearBox, {0, 0, -5});
    TransformSharedPtr farTransform = translated(farBox, {0, 0, -10});
    ViewStateSharedPtr viewState = ViewState::create();

    TwoBoxes()
    {
        // The far box comes first so that traversal order cannot pass for distance order.
        root->addChild(farTransform);
        root->addChild(nearTransform);
        scene->setRootNode(root);
        viewState->setScene(scene);
        viewState->setCamera(PerspectiveCamera::create());
    }
};

} // namespace

TEST(ScenixRayIntersect, FindsTheNearerBoxAndItsParentPath)
{
    TwoBoxes f;
    nvtraverser::RayIntersectTraverser ray;
    ray.setRay({0, 0, 0}, {0, 0, -1});
    ray.setViewportSize(100, 100);
    ray.apply(f.viewState);
    // One result for each box, although the ray also leaves each of them through its back face.
    ASSERT_EQ(ray.getNumberOfIntersections(), 2u);
    const nvtraverser::Intersection& hit = ray.getNearest();
    // The near box spans z from -6 to -4, so the ray from the origin enters it after 4 units.
    EXPECT_NEAR(hit.distance, 4.0f, 1e-5f);
    EXPECT_NEAR(hit.point.z, -4.0f, 1e-5f);
    EXPECT_EQ(hit.path->getTail().get(), f.nearBox.get());
    // Counting from the tail starts at 0 with the hit node, so 1 is its parent.
    EXPECT_EQ(hit.path->getFromTail(1).get(), f.nearTransform.get());
    EXPECT_EQ(hit.path->getHead().get(), f.root.get());
    EXPECT_NEAR(hit.path->getModelToWorldMatrix().getTranslation().z, -5.0f, 1e-6f);

    // A node whose mask misses the view state's is neither drawn nor picked.
    f.nearTransform->setTraversalMask(0x40000000);
    // The node's mask is bit 30 alone and this one covers bits 0 to 23, so they share none. The
    // far box keeps its default mask and is still found.
    f.viewState->setTraversalMask(0xFFFFFF);
    ray.apply(f.viewState);
    ASSERT_EQ(ray.getNumberOfIntersections(), 1u);
    EXPECT_EQ(ray.getNearest().path->getTail().get(), f.farBox.get());

    // A ray that passes beside both boxes hits nothing.
    ray.setRay({5, 0, 0}, {0, 0, -1});
    ray.apply(f.viewState);
    EXPECT_EQ(ray.getNumberOfIntersections(), 0u);
}

TEST(ScenixRayIntersect, LinesCountWithinAPixelTolerance)
{
    auto scene = Scene::create();
    auto root = Group::create();
    auto set = VertexAttributeSet::create();
    const Vec3f ends[] = {{-1, 0.01f, -10}, {1, 0.01f, -10}};
    set->setVertices(ends, 2);
    auto lines = Primitive::create();
    lines->setPrimitiveType(PRIMITIVE_LINES);
    lines->setVertexAttributeSet(set);
    auto geo = GeoNode::create();
    geo->addDrawable(StateSet::create(), lines);
    root->addChild(geo);
    scene->setRootNode(root);
    auto camera = PerspectiveCamera::create();
    camera->setPosition({0, 0, 0});
    auto viewState = ViewState::create();
    viewState->setScene(scene);
    viewState->setCamera(camera);

    // At distance 10 a 100-pixel-high view of 45 degrees makes one pixel about 0.083 wide:
    // the line 0.01 off the ray is hit, one 1.0 off is not.
    nvtraverser::RayIntersectTraverser ray;
    ray.setRay({0, 0, 0}, {0, 0, -1});
    ray.setViewportSize(100, 100);
    ray.apply(viewState);
    ASSERT_EQ(ray.getNumberOfIntersections(), 1u);
    EXPECT_NEAR(ray.getNearest().distance, 10.0f, 1e-4f);

    // The ray now passes 0.99 below or above the line's height of 0.01, about twelve pixels at
    // that distance; the viewport size set earlier still applies.
    ray.setRay({0, 1, 0}, {0, 0, -1});
    ray.apply(viewState);
    EXPECT_EQ(ray.getNumberOfIntersections(), 0u);
}

TEST(ScenixSearch, ByObjectAndByClassNameWithBaseClasses)
{
    TwoBoxes f;
    auto sw = Switch::create();
    auto hidden = makeBoxNode({0, 0, 0}, 1);
    sw->addChild(hidden);
    f.root->addChild(sw);

    nvtraverser::SearchTraverser byClass;
    byClass.setClassName("class nvsg::Group");
    byClass.apply(f.scene);
    // Without the base class search, transforms and switches do not match, though both derive from
    // Group.
    ASSERT_EQ(byClass.getPaths().size(), 1u) << "only the root is exactly a Group";
    byClass.setBaseClassSearch(true);
    byClass.apply(f.scene);
    // The inactive switch is itself visited and counted; only its children are passed over.
    EXPECT_EQ(byClass.getPaths().size(), 4u) << "root, two transforms and the switch";

    nvtraverser::SearchTraverser geos;
    geos.setClassName("class nvsg::GeoNode");
    geos.setBaseClassSearch(true);
    geos.apply(f.scene);
    EXPECT_EQ(geos.getPaths().size(), 2u) << "the box under the inactive switch is not visited";
    sw->setActive(0);
    geos.apply(f.scene);
    EXPECT_EQ(geos.getPaths().size(), 3u);

    nvtraverser::SearchTraverser byObject;
    byObject.setObject(f.farBox);
    byObject.apply(f.scene);
    ASSERT_EQ(byObject.getPaths().size(), 1u);
    const PathSharedPtr& path = byObject.getPaths()[0];
    // The three nodes are the root, the far transform and the box.
    EXPECT_EQ(path->getLength(), 3u);
    EXPECT_NEAR(path->getModelToWorldMatrix().getTranslation().z, -10.0f, 1e-6f);
    // Positions from the tail run from 0 to 2 here, so 3 lies past the head and gives an empty
    // handle.
    EXPECT_FALSE(path->getFromTail(3));
}
