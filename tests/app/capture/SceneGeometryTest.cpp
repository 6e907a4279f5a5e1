/*
 * Checks the shape, material, transform and light builders of the capture scene, then a whole
 * scene put together from them. Shapes are copied out of their primitives into plain arrays, so
 * that counts, extents, normals and winding can be compared without holding a lock. The final test
 * sends a pick ray from a camera through transforms and a switch down to a box. Several tests take
 * the live object count before an inner scope and compare it after, so a handle that outlives the
 * scope, or a reference cycle, shows up as a failure.
 */
#include "app/capture/SceneGeometry.h"

#include "app/capture/DebugLineList.h"
#include "platform/scenix/Camera.h"
#include "platform/scenix/Scene.h"
#include "platform/scenix/Traversers.h"
#include "platform/scenix/ViewState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using nvmath::Vec3f;

namespace {

// A plain copy of a primitive's data. The elements are vertex numbers, three per triangle, whether
// or not the primitive has an index set.
struct Triangles
{
    std::vector<Vec3f> positions;
    std::vector<Vec3f> normals;
    std::vector<std::uint32_t> elements;
    bool indexed = false;
};

Triangles read(const nvsg::PrimitiveSharedPtr& p)
{
    Triangles t;
    // The lock covers the whole copy and is released on return. Since the result owns its arrays,
    // callers may pass a temporary primitive.
    nvutil::ReadLock<nvsg::Primitive> lock(*p);
    const auto& set = p->getVertexAttributeSet();
    t.positions.assign(set->getVertices(), set->getVertices() + set->getNumberOfVertices());
    t.normals.assign(set->getNormals(), set->getNormals() + set->getAttribute(nvsg::NVSG_NORMAL).count);
    t.indexed = bool(p->getIndexSet());
    // Walking the elements through the primitive gives one form for indexed and unindexed shapes,
    // so the checks need not know how a shape is stored.
    p->forEachElement([&](std::uint32_t i) {
        t.elements.push_back(i);
        return true;
    });
    return t;
}

} // namespace

TEST(SceneGeometry, CountsExtentsAndOutwardFacesOfEveryShape)
{
    struct Case
    {
        std::string name;
        std::function<nvsg::PrimitiveSharedPtr()> make;
        unsigned vertices;
        bool indexed;
        unsigned triangles;
        // A sphere of 8 by 8 shows the difference: 7 bands of 8 quads make 112 triangles, but in
        // the two pole bands one triangle of each quad collapses, which leaves 112 - 16 = 96.
        int solidTriangles; // non-degenerate ones; -1: not checked
        Vec3f lower, upper;
    };
    // The expected extents follow from the arguments. A cylinder of height 3 reaches y = 1.5 on
    // both sides, and a capsule of radius 0.25 and height 1 reaches 0.5 + 0.25 = 0.75. The last
    // bone argument picks the axis the length runs along, 2 for z and 1 for y, starting at 0
    // instead of being centred. An icosahedron's largest vertex coordinate is 0.8506508 times its
    // radius.
    const Case cases[] = {
        {"box 1 2 3", [] { return createBoxGeometry(1, 2, 3); }, 36, true, 12, 12, {-0.5f, -1, -1.5f}, {0.5f, 1, 1.5f}},
        {"box 4 4 4", [] { return createBoxGeometry(4, 4, 4); }, 36, true, 12, 12, {-2, -2, -2}, {2, 2, 2}},
        {"bone along z", [] { return createBoneGeometry(0.1f, 2, 0.15f, 0, 1, 2); }, 48, false, 16, 16,
         {-0.1f, -0.1f, 0}, {0.1f, 0.1f, 2}},
        {"bone along y", [] { return createBoneGeometry(0.035f, 0.2f, 0.45f, 2, 0, 1); }, 48, false, 16, 16,
         {-0.035f, 0, -0.035f}, {0.035f, 0.2f, 0.035f}},
        {"icosahedron", [] { return createIcosahedronGeometry(0.75f); }, 60, true, 20, 20,
         {-0.75f * 0.8506508f, -0.75f * 0.8506508f, -0.75f * 0.8506508f},
         {0.75f * 0.8506508f, 0.75f * 0.8506508f, 0.75f * 0.8506508f}},
        {"sphere 8 8", [] { return createSphereGeometry(8, 8, 2); }, 72, true, 112, 96, {-2, -2, -2}, {2, 2, 2}},
        {"sphere 14 14", [] { return createSphereGeometry(14, 14, 0.021f); }, 210, true, 364, 14 * 12 * 2,
         {-0.021f, -0.021f, -0.021f}, {0.021f, 0.021f, 0.021f}},
        {"cylinder", [] { return createCylinderGeometry(0.5f, 3, 0, 6.2831855f); }, 86, true, 112, 112,
         {-0.5f, -1.5f, -0.5f}, {0.5f, 1.5f, 0.5f}},
        {"capsule", [] { return createCapsuleGeometry(0.25f, 1); }, 399, true, 760, -1, {-0.25f, -0.75f, -0.25f},
         {0.25f, 0.75f, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the inner scope, so that the comparison after it sees the count once the
        // primitive's handle is gone.
        const long before = nvutil::RCObject::liveObjectCount();
        {
            nvsg::PrimitiveSharedPtr p = c.make();
            ASSERT_TRUE(p);
            EXPECT_EQ(p->getRefCount(), 1) << "the caller owns the only reference";
            EXPECT_EQ(p->getPrimitiveType(), 6u);
            const Triangles t = read(p);
            EXPECT_EQ(t.positions.size(), c.vertices);
            EXPECT_EQ(t.normals.size(), c.vertices);
            EXPECT_EQ(t.indexed, c.indexed);
            ASSERT_EQ(t.elements.size(), c.triangles * 3);

            // Extents within a small tolerance (the tessellated round shapes reach their
            // poles and rings exactly, the sphere's equator only approximately).
            const nvmath::Box3f box = p->getBoundingBox();
            for (int k = 0; k < 3; ++k) {
                // The tolerance is 5 percent of the expected value. The 8-row sphere needs it: its
                // rows nearest the equator lie about 12.9 degrees off, where the radius is 2 *
                // 0.975 = 1.95, within 0.1 of 2. An expected 0 leaves only the 1e-6.
                EXPECT_NEAR(box.lower[k], c.lower[k], 0.05f * std::fabs(c.lower[k]) + 1e-6f) << k;
                EXPECT_NEAR(box.upper[k], c.upper[k], 0.05f * std::fabs(c.upper[k]) + 1e-6f) << k;
            }

            // Every real triangle faces away from a point inside the (convex) solid.
            const Vec3f inside = box.getCenter();
            // Triangles meant to collapse (poles, the repeated seam) keep a sliver of area
            // from float sines and cosines; they count as degenerate.
            const float size = nvmath::length(box.getSize());
            // A cross product grows with the square of the size, so the limit does too, and one
            // factor serves a sphere of radius 0.021 as well as a box of 4. For the 1 by 2 by 3
            // box it is 1e-5 * 14 = 1.4e-4.
            const float degenerate = 1e-5f * size * size;
            int solid = 0;
            for (std::size_t k = 0; k < t.elements.size(); k += 3) {
                const Vec3f p0 = t.positions[t.elements[k]], p1 = t.positions[t.elements[k + 1]],
                            p2 = t.positions[t.elements[k + 2]];
                const Vec3f n = nvmath::cross(p1 - p0, p2 - p0);
                if (nvmath::length(n) <= degenerate)
                    continue;
                ++solid;
                // The winding normal must point the same way as the line from the centre to the
                // triangle's middle. On the +x side of the 4 by 4 by 4 box both point along +x;
                // reversed winding would make the product negative.
                EXPECT_GT(nvmath::dot(n, (p0 + p1 + p2) / 3.0f - inside), 0.0f) << "triangle " << k / 3;
            }
            if (c.solidTriangles >= 0) {
                EXPECT_EQ(solid, c.solidTriangles);
            }
        }
        EXPECT_EQ(nvutil::RCObject::liveObjectCount(), before);
    }
}

TEST(SceneGeometry, FlatShapesCarryUnitFaceNormals)
{
    const Triangles box = read(createBoxGeometry(1, 2, 3));
    for (std::size_t k = 0; k < box.positions.size(); k += 3) {
        const Vec3f n = box.normals[k];
        // For a unit vector this sum is 1 only along an axis; a diagonal one such as (0.707,
        // 0.707, 0) gives about 1.41.
        EXPECT_FLOAT_EQ(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f) << "an axis direction";
        // Box triangles share no vertices, which is why three consecutive ones can carry the same
        // face normal and the loop can step by three.
        EXPECT_EQ(box.normals[k + 1], n);
        EXPECT_EQ(box.normals[k + 2], n);
    }
    const Triangles ico = read(createIcosahedronGeometry(0.75f));
    for (const Vec3f& p : ico.positions)
        EXPECT_NEAR(nvmath::length(p), 0.75f, 1e-5f);
    for (const Vec3f& n : ico.normals)
        EXPECT_NEAR(nvmath::length(n), 1.0f, 1e-5f);
}

TEST(SceneGeometry, SphereAndCylinderAttributes)
{
    nvsg::PrimitiveSharedPtr sphere = createSphereGeometry(8, 8, 2);
    // The set is held by reference, so the sphere handle must stay in scope for as long as it is
    // read.
    const auto& set = *sphere->getVertexAttributeSet();
    EXPECT_EQ(set.getVertices()[0], Vec3f(0, -2, 0)) << "row 0 is the pole at -r";
    // Each pair is an attribute slot and its number of components. The count of 72 matches the
    // sphere's vertices, so no vertex goes without these values.
    for (auto [attribute, components] : {std::pair{8u, 2u}, {14u, 3u}, {15u, 3u}}) {
        EXPECT_TRUE(set.isEnabled(attribute)) << attribute;
        EXPECT_EQ(set.getAttribute(attribute).components, components);
        EXPECT_EQ(set.getAttribute(attribute).count, 72u);
    }
    EXPECT_EQ(sphere->getIndexSet()->getPrimitiveRestartIndex(), 0xFFFFFFFFu);
    // Unusable subdivision counts give an empty handle instead of a primitive, so callers have to
    // test the result.
    EXPECT_FALSE(createSphereGeometry(0, 8, 1));
    EXPECT_FALSE(createSphereGeometry(8, 1, 1));

    nvsg::PrimitiveSharedPtr cylinder = createCylinderGeometry(0.5f, 3, 0, 6.2831855f);
    const auto& uv = cylinder->getVertexAttributeSet()->getAttribute(8).data;
    float vMin = 1e9f, vMax = -1e9f;
    // Only vertices 15 to 70 take part, 56 of the cylinder's 86. There are two floats per vertex,
    // so the second coordinate of vertex 15 is uv[31].
    for (unsigned i = 15; i <= 70; ++i) {
        vMin = std::min(vMin, uv[i * 2 + 1]);
        vMax = std::max(vMax, uv[i * 2 + 1]);
    }
    EXPECT_FLOAT_EQ(vMin, -0.5f);
    EXPECT_FLOAT_EQ(vMax, 0.5f);
    EXPECT_FALSE(createBoneGeometry(1, 1, 0.1f, 0, 0, 2)) << "not a permutation";
}

TEST(SceneGeometry, MaterialsStateSetsTransformsAndLights)
{
    const long before = nvutil::RCObject::liveObjectCount();
    {
        nvsg::StateSetSharedPtr simple = createSimpleMaterialStateSet({0, 0.05f, 0}, {0.9f, 0.95f, 0.9f}, {0.1f, 0.15f, 0.1f});
        nvsg::MaterialSharedPtr material = simple->getMaterial();
        ASSERT_TRUE(material);
        // The builder has to fill both faces alike, so that a surface looks the same from either
        // side.
        for (unsigned face : {nvsg::NVSG_FRONT_FACE, nvsg::NVSG_BACK_FACE}) {
            const nvsg::Material::Face& f = material->getFace(face);
            EXPECT_EQ(f.diffuse, Vec3f(0.9f, 0.95f, 0.9f));
            EXPECT_EQ(f.specularExponent, 20.0f);
            EXPECT_EQ(f.opacity, 1.0f);
            EXPECT_EQ(f.reflectivity, 0.0f);
            EXPECT_EQ(f.indexOfRefraction, 1.0f);
            EXPECT_EQ(f.emissive, Vec3f(0, 0, 0));
        }
        nvsg::StateSetSharedPtr diffuse = createDiffuseStateSet({0.1f, 0.65f, 0.9f});
        EXPECT_EQ(diffuse->getMaterial()->getFace(nvsg::NVSG_BACK_FACE).diffuse, Vec3f(0.1f, 0.65f, 0.9f));

        nvsg::GeoNodeSharedPtr geo = createGeoNode(createBoxGeometry(1, 1, 1), diffuse);
        EXPECT_EQ(geo->getNumberOfDrawables(), 1u);
        // The state set is shared with the node, not copied: the same object comes back.
        EXPECT_EQ(geo->getStateSet(0), diffuse);

        const nvmath::Quatf quarterAboutY({0, 1, 0}, 1.5707964f);
        nvsg::TransformSharedPtr t = createTransformWithChild(geo, {1, 2, 3}, quarterAboutY, {2, 2, 2});
        EXPECT_EQ(t->getNumberOfChildren(), 1u);
        // One reference is the local handle, the other belongs to the transform that took the node
        // as its child.
        EXPECT_EQ(geo->getRefCount(), 2);
        // The translation is applied last; were it scaled too, z would come out as 2 * 3 - 2 = 4
        // instead of 1.
        const Vec3f mapped = t->getMatrix().transformPoint({1, 0, 0});
        EXPECT_NEAR(mapped.x, 1.0f, 1e-5f);
        EXPECT_NEAR(mapped.z, 1.0f, 1e-5f); // x turned onto -z, doubled: (0, 0, -2) + (1, 2, 3)
        EXPECT_EQ(createTransform({0, 0, 0}, nvmath::Quatf())->getNumberOfChildren(), 0u);

        nvsg::DirectedLightSharedPtr light = createDirectedLight({-0.75f, 0.1f, 0.25f}, {0.5f, 0.5f, 0.52f});
        // The direction passed in has a length of about 0.8, so the builder must normalize it.
        EXPECT_NEAR(nvmath::length(light->getDirection()), 1.0f, 1e-6f);
        // Ambient and specular stay white whatever colour is given; the second argument reaches
        // the diffuse colour alone.
        EXPECT_EQ(light->getAmbientColor(), Vec3f(1, 1, 1));
        EXPECT_EQ(light->getSpecularColor(), Vec3f(1, 1, 1));
        EXPECT_EQ(light->getDiffuseColor(), Vec3f(0.5f, 0.5f, 0.52f));
    }
    EXPECT_EQ(nvutil::RCObject::liveObjectCount(), before);
}

// A scene shaped like the session's (lights, a Z-up world turned upright, groups, a switch, a
// line list), picked through a camera and then dropped: nothing stays alive.
TEST(SceneGeometry, SessionShapedSceneIsPickedAndTornDown)
{
    const long before = nvutil::RCObject::liveObjectCount();
    {
        nvsg::SceneSharedPtr scene = nvsg::Scene::create();
        nvsg::GroupSharedPtr root = nvsg::Group::create();
        root->setName("SceneRoot");
        root->addLightSource(createDirectedLight({-0.75f, 0.1f, 0.25f}, {0.5f, 0.5f, 0.52f}));
        root->addLightSource(createDirectedLight({0.75f, -0.45f, -0.65f}, {0.92f, 0.9f, 0.9f}));
        // This quaternion is a turn of -90 degrees about x, which takes z to y and y to -z.
        nvsg::TransformSharedPtr world = createTransform({0, 0, 0}, {-0.7071068f, 0, 0, 0.7071068f});
        root->addChild(world);
        scene->setRootNode(root);

        nvsg::GroupSharedPtr agents = nvsg::Group::create();
        nvsg::SwitchSharedPtr dynamicObjects = nvsg::Switch::create();
        world->addChild(agents);
        world->addChild(dynamicObjects);
        DebugLineList lines;
        lines.addLine({3, 0, 0}, {3, 0, 5}, {1, 1, 1}); // off the pick ray
        // The flush comes before the transform is hung into the scene, so the line is part of what
        // the ray walks past.
        lines.flush(true);
        world->addChild(lines.getTransform());

        // Runtime z is up; after the world turn it points along viewer y. Boxes at runtime
        // (0, 5, 0) and (0, 10, 0) end up at viewer z = -5 and -10.
        nvsg::StateSetSharedPtr material = createDiffuseStateSet({0.1f, 0.65f, 0.9f});
        // Both nodes share one primitive and one material, so a hit can be told apart only by its
        // path, not by its geometry.
        nvsg::PrimitiveSharedPtr box = createBoxGeometry(1, 1, 1);
        nvsg::GeoNodeSharedPtr nearGeo = createGeoNode(box, material);
        nvsg::GeoNodeSharedPtr farGeo = createGeoNode(box, material);
        nvsg::TransformSharedPtr nearBox = createTransformWithChild(nearGeo, {0, 5, 0}, {}, {1, 1, 1});
        nvsg::TransformSharedPtr farBox = createTransformWithChild(farGeo, {0, 10, 0}, {}, {1, 1, 1});
        // The far box goes in first and gets index 0. The near one must therefore win by distance,
        // not by child order.
        dynamicObjects->addChild(farBox);
        dynamicObjects->addChild(nearBox);
        dynamicObjects->setActive(0);
        // Activating child 1 leaves child 0 active; the pick below needs both to reach two
        // intersections.
        dynamicObjects->setActive(1);

        nvsg::PerspectiveCameraSharedPtr camera = nvsg::PerspectiveCamera::create();
        camera->setPosition({0, 0, 0});
        nvsg::ViewStateSharedPtr view = nvsg::ViewState::create();
        view->setScene(scene);
        view->setCamera(camera);
        view->setTraversalMask(0xFFFFFF);

        Vec3f origin, direction;
        // The middle of a 100 by 100 viewport gives a ray straight along the view direction, -z,
        // on which both boxes are centred.
        ASSERT_TRUE(camera->getPickRay(50, 50, 100, 100, origin, direction));
        nvtraverser::RayIntersectTraverser ray;
        ray.setRay(origin, direction);
        ray.setViewportSize(100, 100);
        ray.apply(view);
        ASSERT_GE(ray.getNumberOfIntersections(), 2u);
        const nvtraverser::Intersection& hit = ray.getNearest();
        // The near box is centred 5 units away and is 1 unit deep, so its front face lies at 5 -
        // 0.5 = 4.5.
        EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
        EXPECT_EQ(hit.path->getTail().get(), nearGeo.get());
        // A path ends at the geometry node, and one step up is the transform that placed it.
        EXPECT_EQ(hit.path->getFromTail(1).get(), nearBox.get());

        // Only the active switch children count in its bounds.
        dynamicObjects->setInactive();
        dynamicObjects->setActive(1);
        // Child 1 is the near box at y = 5. With the far box at y = 10 still counted, the centre
        // would move to about 7.5. The bounds are in the switch's own space, before the world
        // turn, hence y and not z.
        EXPECT_NEAR(dynamicObjects->getBoundingSphere().center.y, 5.0f, 1e-5f);

        world->clearChildren();
    }
    EXPECT_EQ(nvutil::RCObject::liveObjectCount(), before);
}
