/*
 * Checks the scene graph's objects through their public calls: reference counts, defaults and
 * class names, switches, bounding volumes, attribute storage, and starting and stopping the
 * library. The graph tests build small graphs of their own, several of them from the shared box
 * and translation helpers, and let the handles drop them at the end of the scope. Two kinds of
 * state outlive a graph: the process-wide count of live objects, and the started state of the
 * library and of the ray tracing kit. The first is therefore compared with a value taken at the
 * start, and the second is stopped again by the test that started it.
 */
#include "SceneTestHelpers.h"

#include "kvtl/pod_vector.h"
#include "platform/scenix/Camera.h"
#include "platform/scenix/Library.h"
#include "platform/scenix/SceneRenderer.h"
#include "platform/scenix/Scene.h"
#include "platform/scenix/Traversers.h"
#include "platform/scenix/ViewState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace nvsg;
using nvmath::Vec3f;
using scenixtest::expectNear;
using scenixtest::makeBoxNode;
using scenixtest::translated;

TEST(ScenixObjects, ReferenceCountsBalanceOverABuiltAndDroppedScene)
{
    // The count covers the whole process, so the test compares it with this starting value and not
    // with zero.
    const long before = nvutil::RCObject::liveObjectCount();
    {
        // The inner block ends each local handle before the last count is taken. A handle declared
        // outside it would keep its objects alive and fail that check.
        auto scene = Scene::create();
        auto root = Group::create();
        auto sw = Switch::create();
        auto shared = makeBoxNode({0, 0, 0}, 1);
        // The handles inside the helper are gone by now, so the one reference left is this
        // variable.
        EXPECT_EQ(shared->getRefCount(), 1);
        sw->addChild(translated(shared, {1, 0, 0}));
        sw->addChild(translated(shared, {-1, 0, 0}));
        // The same node now hangs under two transforms, each holding one reference: 1 + 2 = 3.
        EXPECT_EQ(shared->getRefCount(), 3);
        root->addChild(sw);
        root->addLightSource(DirectedLight::create());
        scene->setRootNode(root);

        auto viewState = ViewState::create();
        viewState->setScene(scene);
        viewState->setCamera(PerspectiveCamera::create());

        nvtraverser::SearchTraverser search;
        search.setObject(shared);
        // Children start inactive and the search enters active ones only, so both are switched on.
        // The second call adds to the first, which is why the shared node is found by two paths.
        sw->setActive(0);
        sw->setActive(1);
        search.apply(viewState);
        EXPECT_EQ(search.getPaths().size(), 2u);

        // The session model keeps node handles in kvtl's handle arrays.
        const int held = shared->getRefCount(); // the switch's two transforms, the search, its paths
        // The leading 1 is the local variable itself, so the sum is 6.
        EXPECT_EQ(held, 1 + 2 + 1 + 2);
        {
            kvtl::handle_vector<NodeSharedPtr> handles;
            for (int i = 0; i < 20; ++i) // forces several moves to bigger storage
                ASSERT_TRUE(handles.push_back(shared));
            EXPECT_EQ(shared->getRefCount(), held + 20);
            // Shrinking has to destroy the 15 handles past the new end, not just lower the size,
            // or their references would stay counted.
            handles.resize(5);
            EXPECT_EQ(shared->getRefCount(), held + 5);
        }
        EXPECT_EQ(shared->getRefCount(), held);
        EXPECT_GT(nvutil::RCObject::liveObjectCount(), before);
    }
    // Objects that held each other in a cycle of counted references would survive the block and
    // keep this above the starting value.
    EXPECT_EQ(nvutil::RCObject::liveObjectCount(), before);
}

TEST(ScenixObjects, DefaultsAndClassNames)
{
    auto transform = Transform::create();
    auto geo = GeoNode::create();
    // With all 32 bits set, a new node shares a bit with any view mask except zero.
    EXPECT_EQ(transform->getTraversalMask(), 0xFFFFFFFFu);
    EXPECT_EQ(geo->getTraversalMask(), 0xFFFFFFFFu);
    EXPECT_EQ(transform->getHints(), 0u);
    // Hints are bits: removing one of the two clears that bit and leaves the other set.
    transform->addHints(HINT_DYNAMIC | HINT_OVERLAY);
    transform->removeHints(HINT_OVERLAY);
    EXPECT_EQ(transform->getHints(), HINT_DYNAMIC);
    EXPECT_EQ(transform->getMatrix(), nvmath::Mat44f());

    // The second argument says whether base classes count. A transform is not exactly a group, but
    // matches one once its bases are searched.
    EXPECT_TRUE(transform->isOfClassName("class nvsg::Transform", false));
    EXPECT_FALSE(transform->isOfClassName("class nvsg::Group", false));
    EXPECT_TRUE(transform->isOfClassName("class nvsg::Group", true));
    EXPECT_TRUE(geo->isKindOf(Node::classInfo()));
    EXPECT_FALSE(geo->isKindOf(Group::classInfo()));
    EXPECT_TRUE(PerspectiveCamera::create()->isKindOf(FrustumCamera::classInfo()));

    // Handles convert up the class tree only; down goes through a checked cast.
    static_assert(std::is_convertible_v<GeoNodeSharedPtr, NodeSharedPtr>);
    // Testing for constructible, not convertible, rules out an explicit downward conversion as
    // well as an implicit one.
    static_assert(!std::is_constructible_v<GeoNodeSharedPtr, NodeSharedPtr>);
    NodeSharedPtr asNode = geo;
    EXPECT_EQ(nvutil::dynamic_pointer_cast<GeoNode>(asNode).get(), geo.get());
    // A cast to an unrelated class gives an empty handle.
    EXPECT_FALSE(nvutil::dynamic_pointer_cast<Group>(asNode));
}

TEST(ScenixObjects, SwitchChildrenStartInactiveAndSeveralMayBeActive)
{
    auto sw = Switch::create();
    for (int i = 0; i < 3; ++i)
        sw->addChild(Group::create());
    EXPECT_FALSE(sw->isActive(0));
    EXPECT_TRUE(sw->setActive(0));
    EXPECT_TRUE(sw->setActive(2));
    // The three children have indices 0 to 2, so 3 is refused.
    EXPECT_FALSE(sw->setActive(3));
    EXPECT_TRUE(sw->isActive(0));
    EXPECT_FALSE(sw->isActive(1));
    EXPECT_TRUE(sw->isActive(2));
    sw->setInactive();
    EXPECT_FALSE(sw->isActive(0));
    EXPECT_FALSE(sw->isActive(2));
    sw->setActive(1);
    // Clearing has to drop the active flags along with the children. Child 1 was active, and the
    // new child at that index would otherwise inherit its state.
    sw->clearChildren();
    sw->addChild(Group::create());
    sw->addChild(Group::create());
    EXPECT_FALSE(sw->isActive(1)) << "a new child starts inactive";
}

// A primitive keeps its sphere between calls, and a change of its vertices, of its indices or
// of either set shows at the next call.
TEST(ScenixBounds, APrimitivesSphereFollowsEveryChangeOfItsData)
{
    auto set = VertexAttributeSet::create();
    const Vec3f near[] = {{-1, 0, 0}, {1, 0, 0}, {0, 5, 0}};
    set->setVertices(near, 3);
    auto primitive = Primitive::create();
    primitive->setPrimitiveType(PRIMITIVE_LINES);
    primitive->setVertexAttributeSet(set);
    // With no index set, the sphere covers all three vertices.
    const float all = primitive->getBoundingSphere().radius;

    const Vec3f far[] = {{-10, 0, 0}, {10, 0, 0}, {0, 5, 0}};
    // The set is changed in place and the primitive is not told, so its next call has to notice
    // the change by itself.
    set->setVertices(far, 3);
    EXPECT_GT(primitive->getBoundingSphere().radius, all);

    auto indices = IndexSet::create();
    const std::uint32_t firstTwo[] = {0, 1};
    indices->setData(firstTwo, 2);
    primitive->setIndexSet(indices);
    // Indices 0 and 1 pick (-10, 0, 0) and (10, 0, 0), leaving out the third vertex: the sphere
    // spans 20, so its radius is 10.
    EXPECT_FLOAT_EQ(primitive->getBoundingSphere().radius, 10.0f);
    const std::uint32_t lastTwo[] = {1, 2};
    indices->setData(lastTwo, 2);
    // Vertices 1 and 2 are now (10, 0, 0) and (0, 5, 0), about 11.18 apart, for a radius near
    // 5.59.
    EXPECT_LT(primitive->getBoundingSphere().radius, 10.0f);

    auto other = VertexAttributeSet::create();
    other->setVertices(near, 3);
    primitive->setVertexAttributeSet(other);
    // The indices 1 and 2 stay in force with the new set: the middle of (1, 0, 0) and (0, 5, 0) is
    // (0.5, 2.5, 0).
    expectNear(primitive->getBoundingSphere().center, {0.5f, 2.5f, 0.0f});
}

TEST(ScenixBounds, ComposedTransformsAndSwitches)
{
    // Box of half extent 1 at the origin, scaled by 2 and moved to x = 10 inside a group
    // that is itself moved up by 5.
    auto box = makeBoxNode({0, 0, 0}, 1);
    const nvmath::Sphere3f own = box->getBoundingSphere();
    // The sphere reaches the box's corners, at sqrt(1 + 1 + 1) from the centre.
    EXPECT_NEAR(own.radius, std::sqrt(3.0f), 1e-5f);
    const nvmath::Box3f ownBox = box->getBoundingBox();
    EXPECT_EQ(ownBox.lower, Vec3f(-1, -1, -1));
    EXPECT_EQ(ownBox.upper, Vec3f(1, 1, 1));

    auto inner = Transform::create();
    nvmath::Trafo trafo;
    trafo.setTranslation({10, 0, 0});
    // Scaling acts before the translation, whatever the order of the setters; the other way round
    // the centre would land at x = 20.
    trafo.setScaling({2, 2, 2});
    inner->setTrafo(trafo);
    inner->addChild(box);
    auto outer = translated(inner, {0, 5, 0});
    const nvmath::Sphere3f s = outer->getBoundingSphere();
    EXPECT_NEAR(s.center.x, 10, 1e-5f);
    EXPECT_NEAR(s.center.y, 5, 1e-5f);
    EXPECT_NEAR(s.radius, 2 * std::sqrt(3.0f), 1e-5f);
    const nvmath::Box3f b = outer->getBoundingBox();
    // The scaled half extent is 2, so the box spans 10 - 2 = 8 upwards in x and ends at 5 + 2 = 7
    // in y.
    EXPECT_NEAR(b.lower.x, 8, 1e-5f);
    EXPECT_NEAR(b.upper.y, 7, 1e-5f);

    // A switch counts its active children only; with none it is empty.
    auto sw = Switch::create();
    sw->addChild(translated(makeBoxNode({0, 0, 0}, 1), {-20, 0, 0}));
    sw->addChild(translated(makeBoxNode({0, 0, 0}, 1), {20, 0, 0}));
    // A radius of zero or less marks an empty sphere, so the check does not depend on which of
    // these is used.
    EXPECT_LE(sw->getBoundingSphere().radius, 0.0f);
    sw->setActive(1);
    EXPECT_NEAR(sw->getBoundingSphere().center.x, 20, 1e-5f);
    EXPECT_NEAR(sw->getBoundingSphere().radius, std::sqrt(3.0f), 1e-5f);
    // Child 1 stays active, so the sphere now encloses both boxes: centres at -20 and 20 give a
    // centre of 0 and a radius of 20 + sqrt(3).
    sw->setActive(0);
    EXPECT_NEAR(sw->getBoundingSphere().center.x, 0, 1e-4f);
    EXPECT_NEAR(sw->getBoundingSphere().radius, 20 + std::sqrt(3.0f), 1e-4f);

    EXPECT_LE(Group::create()->getBoundingSphere().radius, 0.0f);
    EXPECT_LE(GeoNode::create()->getBoundingSphere().radius, 0.0f);
}

TEST(ScenixDrawables, ShownAttributeDataStaysWithItsOwnerUntilTheAttributeIsSetAgain)
{
    auto set = VertexAttributeSet::create();
    auto owner = std::make_shared<std::vector<float>>(std::vector<float>{1, 2, 3, 4, 5, 6});
    const unsigned revision = set->getRevision();
    EXPECT_TRUE(set->setVertexData(NVSG_POSITION, 3, owner, owner->data(), 2));
    EXPECT_GT(set->getRevision(), revision);
    // The set holds a second reference to the vector, which keeps the shown floats alive.
    EXPECT_EQ(owner.use_count(), 2);
    EXPECT_TRUE(set->isEnabled(NVSG_POSITION));
    ASSERT_EQ(set->getNumberOfVertices(), 2u);
    EXPECT_EQ(set->getVertices()[1], Vec3f(4, 5, 6));
    EXPECT_EQ(set->getBoundingBox().upper, Vec3f(4, 5, 6));

    // Refusals keep what is shown.
    EXPECT_FALSE(set->setVertexData(16, 3, owner, owner->data(), 2));
    EXPECT_FALSE(set->setVertexData(NVSG_POSITION, 0, owner, owner->data(), 2));
    EXPECT_FALSE(set->setVertexData(NVSG_POSITION, 3, owner, nullptr, 2));
    // A refused call must not keep a reference either: the two are still the test's own and the
    // set's.
    EXPECT_EQ(owner.use_count(), 2);
    EXPECT_EQ(set->getVertices()[0], Vec3f(1, 2, 3));

    // Copying the shown values themselves in lets the owner go only once they are copied.
    EXPECT_TRUE(set->setVertexData(NVSG_POSITION, 3, NVSG_FLOAT, set->getVertices(), 0, 2));
    EXPECT_EQ(owner.use_count(), 1);
    // Overwriting the old buffer shows that the set now reads its own copy.
    owner->assign(6, 0.0f);
    EXPECT_EQ(set->getVertices()[1], Vec3f(4, 5, 6));
    EXPECT_EQ(set->getAttribute(NVSG_POSITION).data.size(), 6u);
}

TEST(ScenixDrawables, AttributeDataIsStoredPackedAndRefusedWhenMalformed)
{
    auto set = VertexAttributeSet::create();
    const float strided[] = {1, 2, 99, 3, 4, 99}; // two 2-float elements, 12 bytes apart
    const unsigned revision = set->getRevision();
    // The stride is in bytes: 12 covers three floats, so the 99 after each pair is skipped and 1,
    // 2, 3, 4 are stored without gaps.
    EXPECT_TRUE(set->setVertexData(NVSG_TEXCOORD0, 2, NVSG_FLOAT, strided, 12, 2));
    EXPECT_GT(set->getRevision(), revision);
    const auto& a = set->getAttribute(NVSG_TEXCOORD0);
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.data, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_FALSE(set->setVertexData(16, 2, NVSG_FLOAT, strided, 0, 2));
    EXPECT_FALSE(set->setVertexData(NVSG_TEXCOORD0, 2, NVSG_INT, strided, 0, 2));
    // A two-float element takes 8 bytes, so a stride of 4 would make elements overlap.
    EXPECT_FALSE(set->setVertexData(NVSG_TEXCOORD0, 2, NVSG_FLOAT, strided, 4, 2));
    EXPECT_EQ(set->getAttribute(NVSG_TEXCOORD0).data.size(), 4u);
    // Exactly one more than before: the accepted call raised the revision once, and the three
    // refused ones did not.
    EXPECT_EQ(set->getRevision(), revision + 1) << "refusals change nothing";
    EXPECT_TRUE(set->setEnabled(NVSG_TEXCOORD0, false));
    EXPECT_FALSE(set->isEnabled(NVSG_TEXCOORD0));

    auto geo = GeoNode::create();
    auto p = Primitive::create();
    auto stateSet = StateSet::create();
    EXPECT_FALSE(geo->addDrawable(stateSet, nullptr));
    EXPECT_TRUE(geo->addDrawable(stateSet, p));
    EXPECT_EQ(geo->getStateSet(0), stateSet);
    EXPECT_TRUE(geo->removeDrawable(p));
    // The first removal took the only entry, so a second finds nothing and says so.
    EXPECT_FALSE(geo->removeDrawable(p));
    EXPECT_EQ(geo->getNumberOfDrawables(), 0u);
}

TEST(ScenixLibrary, StartsOnceForTheOneModelItHasAndTheRayTracingKitFindsNoDevice)
{
    EXPECT_FALSE(nvsgInitialize(1, NVSG_3DAPI_GL, 1)); // no multi-threaded model
    EXPECT_FALSE(nvsgInitialize(NVSG_SINGLE_THREADED, 2, 1));
    // A refused start leaves the library stopped, so the valid start that follows is not taken for
    // a second one.
    EXPECT_FALSE(nvsgIsInitialized());
    ASSERT_TRUE(nvsgInitialize(NVSG_SINGLE_THREADED, NVSG_3DAPI_GL, 1));
    EXPECT_FALSE(nvsgInitialize(NVSG_SINGLE_THREADED, NVSG_3DAPI_GL, 1)); // already running
    EXPECT_NE(std::string(nvsgGetVersionString()), "");
    EXPECT_NE(std::string(nvsgGetCopyrightString()), "");
    nvsgTerminate();
    EXPECT_FALSE(nvsgIsInitialized());
    EXPECT_TRUE(nvsgInitialize(NVSG_SINGLE_THREADED, NVSG_3DAPI_GL, 1)); // a stopped library starts again
    nvsgTerminate();

    const int result = nvrt::RTInit();
    EXPECT_GE(result, 1);
    EXPECT_LE(result, 5);
    EXPECT_TRUE(nvrt::RTIsInitialized());
    // Being initialised and being supported are separate answers: the kit starts even where it
    // finds no device.
    EXPECT_FALSE(nvrt::RTIsSupported());
    nvrt::RTShutdown();
    EXPECT_FALSE(nvrt::RTIsInitialized());
}
