#pragma once

// Small known scenes for renderer and viewport tests: a lit box, a sphere, coloured lines,
// and the projection of a world point to a pixel so tests know where to look.

#include "platform/scenix/ViewState.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace scenefixtures {

using nvmath::Vec3f;

/// A state set holding one material of that diffuse (and emissive) colour.
inline nvsg::StateSetSharedPtr materialOf(const Vec3f& diffuse, const Vec3f& emissive = {0.0f, 0.0f, 0.0f})
{
    auto material = nvsg::Material::create();
    material->setAmbientColor({0.0f, 0.0f, 0.0f});
    material->setDiffuseColor(diffuse);
    material->setEmissiveColor(emissive);
    auto stateSet = nvsg::StateSet::create();
    stateSet->addAttribute(material);
    return stateSet;
}

/// A box of half extent h around the origin, four vertices and a normal per face.
inline nvsg::PrimitiveSharedPtr makeBox(float h)
{
    std::vector<Vec3f> positions;
    std::vector<Vec3f> normals;
    std::vector<std::uint32_t> indices;
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-1.0f, 1.0f}) {
            Vec3f n{0.0f, 0.0f, 0.0f};
            (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = side;
            const Vec3f u = axis == 0 ? Vec3f{0, 1, 0} : axis == 1 ? Vec3f{0, 0, 1} : Vec3f{1, 0, 0};
            const Vec3f v = axis == 0 ? Vec3f{0, 0, 1} : axis == 1 ? Vec3f{1, 0, 0} : Vec3f{0, 1, 0};
            const auto base = std::uint32_t(positions.size());
            for (int k = 0; k < 4; ++k) {
                const float a = (k & 1) ? h : -h;
                const float b = (k & 2) ? h : -h;
                positions.push_back(n * h + u * a + v * b);
                normals.push_back(n);
            }
            for (std::uint32_t i : {0u, 1u, 3u, 0u, 3u, 2u})
                indices.push_back(base + i);
        }
    }
    auto set = nvsg::VertexAttributeSet::create();
    set->setVertices(positions.data(), unsigned(positions.size()));
    set->setNormals(normals.data(), unsigned(normals.size()));
    auto indexSet = nvsg::IndexSet::create();
    indexSet->setData(indices.data(), unsigned(indices.size()));
    auto primitive = nvsg::Primitive::create();
    primitive->setPrimitiveType(nvsg::PRIMITIVE_TRIANGLES);
    primitive->setVertexAttributeSet(set);
    primitive->setIndexSet(indexSet);
    return primitive;
}

/// A sphere of radius r around the origin (slices around y, stacks pole to pole).
inline nvsg::PrimitiveSharedPtr makeSphere(float r, unsigned slices = 24, unsigned stacks = 12)
{
    std::vector<Vec3f> positions;
    std::vector<Vec3f> normals;
    std::vector<std::uint32_t> indices;
    const float pi = 3.14159265f;
    for (unsigned i = 0; i <= stacks; ++i) {
        const float phi = pi * float(i) / float(stacks);
        for (unsigned j = 0; j <= slices; ++j) {
            const float theta = 2.0f * pi * float(j) / float(slices);
            const Vec3f n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            positions.push_back(n * r);
            normals.push_back(n);
        }
    }
    for (unsigned i = 0; i < stacks; ++i)
        for (unsigned j = 0; j < slices; ++j) {
            const std::uint32_t a = i * (slices + 1) + j;
            const std::uint32_t b = a + slices + 1;
            for (std::uint32_t k : {a, b, a + 1, a + 1, b, b + 1})
                indices.push_back(k);
        }
    auto set = nvsg::VertexAttributeSet::create();
    set->setVertices(positions.data(), unsigned(positions.size()));
    set->setNormals(normals.data(), unsigned(normals.size()));
    auto indexSet = nvsg::IndexSet::create();
    indexSet->setData(indices.data(), unsigned(indices.size()));
    auto primitive = nvsg::Primitive::create();
    primitive->setPrimitiveType(nvsg::PRIMITIVE_TRIANGLES);
    primitive->setVertexAttributeSet(set);
    primitive->setIndexSet(indexSet);
    return primitive;
}

/// Unlit lines between the point pairs, every vertex of colour.
inline nvsg::PrimitiveSharedPtr makeLines(const std::vector<Vec3f>& points, const Vec3f& colour)
{
    const std::vector<Vec3f> colours(points.size(), colour);
    auto set = nvsg::VertexAttributeSet::create();
    set->setVertices(points.data(), unsigned(points.size()));
    set->setColors(colours.data(), unsigned(colours.size()));
    auto primitive = nvsg::Primitive::create();
    primitive->setPrimitiveType(nvsg::PRIMITIVE_LINES);
    primitive->setVertexAttributeSet(set);
    return primitive;
}

inline nvsg::GeoNodeSharedPtr geoNode(const nvsg::StateSetSharedPtr& stateSet, const nvsg::PrimitiveSharedPtr& p,
                                      unsigned mask = 1)
{
    auto geo = nvsg::GeoNode::create();
    geo->addDrawable(stateSet, p);
    geo->setTraversalMask(mask);
    return geo;
}

inline nvsg::TransformSharedPtr placed(const nvsg::NodeSharedPtr& child, const Vec3f& at)
{
    auto transform = nvsg::Transform::create();
    transform->setMatrix(nvmath::Mat44f::translation(at));
    transform->addChild(child);
    return transform;
}

/// The known scene: a red lit box left (x = -2.5), an emissive green sphere right
/// (x = 2.5), a blue line across below (y = -2.5), and a switch above (y = 2.5) whose
/// active child is a small white box at x = -1.5 and whose inactive child is a yellow box
/// at x = 1.5. Lit by one directed light along -z; the camera sits at z = 10 looking at
/// the origin.
struct KnownScene
{
    nvsg::SceneSharedPtr scene;
    nvsg::ViewStateSharedPtr viewState;
    nvsg::PerspectiveCameraSharedPtr camera;
    nvsg::GroupSharedPtr root;
    nvsg::GeoNodeSharedPtr box;
    nvsg::GeoNodeSharedPtr sphere;
    nvsg::GeoNodeSharedPtr lines;
    nvsg::SwitchSharedPtr switchNode;

    static constexpr float kBoxX = -2.5f;
    static constexpr float kSphereX = 2.5f;
    static constexpr float kLineY = -2.5f;
    static constexpr float kSwitchY = 2.5f;

    KnownScene()
    {
        root = nvsg::Group::create();
        auto light = nvsg::DirectedLight::create();
        light->setDirection({0.0f, 0.0f, -1.0f});
        light->setAmbientColor({0.0f, 0.0f, 0.0f});
        light->setDiffuseColor({1.0f, 1.0f, 1.0f});
        light->setSpecularColor({0.0f, 0.0f, 0.0f});
        root->addLightSource(light);

        box = geoNode(materialOf({1.0f, 0.0f, 0.0f}), makeBox(1.0f));
        sphere = geoNode(materialOf({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}), makeSphere(1.0f));
        lines = geoNode(materialOf({1.0f, 1.0f, 1.0f}), makeLines({{-4.0f, kLineY, 0.0f}, {4.0f, kLineY, 0.0f}},
                                                                  {0.0f, 0.0f, 1.0f}));
        switchNode = nvsg::Switch::create();
        switchNode->addChild(placed(geoNode(materialOf({0, 0, 0}, {1, 1, 1}), makeBox(0.5f)), {-1.5f, kSwitchY, 0}));
        switchNode->addChild(placed(geoNode(materialOf({0, 0, 0}, {1, 1, 0}), makeBox(0.5f)), {1.5f, kSwitchY, 0}));
        switchNode->setActive(0);
        root->addChild(placed(box, {kBoxX, 0.0f, 0.0f}));
        root->addChild(placed(sphere, {kSphereX, 0.0f, 0.0f}));
        root->addChild(lines);
        root->addChild(switchNode);

        scene = nvsg::Scene::create();
        scene->setRootNode(root);
        scene->setBackColor({0.1f, 0.2f, 0.3f, 1.0f});
        camera = nvsg::PerspectiveCamera::create();
        camera->setPosition({0.0f, 0.0f, 10.0f});
        camera->setFieldOfView(0.7853982f);
        camera->setNearDistance(1.0f);
        camera->setFarDistance(100.0f);
        viewState = nvsg::ViewState::create();
        viewState->setScene(scene);
        viewState->setCamera(camera);
        viewState->setTraversalMask(0xFFFFFFu);
    }

    /// The pixel (from the bottom left) where world point p shows in a width x height view.
    void project(const Vec3f& p, int width, int height, int& x, int& y) const
    {
        const Vec3f v = camera->getWorldToViewMatrix().transformPoint(p);
        const float f = 1.0f / std::tan(camera->getFieldOfView() * 0.5f);
        const float aspect = float(width) / float(height);
        const float ndcX = v.x / -v.z * f / aspect;
        const float ndcY = v.y / -v.z * f;
        x = int((ndcX + 1.0f) * 0.5f * float(width));
        y = int((ndcY + 1.0f) * 0.5f * float(height));
    }
};

/// RGBA8 image (bottom row first) with access by pixel.
struct Image
{
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;

    const std::uint8_t* at(int x, int y) const { return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
    /// Whether the pixel is the colour (0..1 per channel) within one step of 8 bits.
    bool is(int x, int y, float r, float g, float b) const
    {
        const std::uint8_t* p = at(x, y);
        const float want[3] = {r * 255.0f, g * 255.0f, b * 255.0f};
        for (int c = 0; c < 3; ++c)
            if (std::fabs(float(p[c]) - want[c]) > 1.0f)
                return false;
        return true;
    }
    std::string describe(int x, int y) const
    {
        const std::uint8_t* p = at(x, y);
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p[0]) + " " +
               std::to_string(p[1]) + " " + std::to_string(p[2]);
    }
};

} // namespace scenefixtures
