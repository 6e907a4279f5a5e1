#pragma once

// A running host with a scene and a viewport over it, and builders of small scenes of known
// shapes: axis-aligned box meshes placed by their own transforms.

#include "kvx2/src/Viewport.h"
#include "kvx2/src/nodes/GeometryNodes.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"
#include "tests/kvx2/src/SceneFixture.h"
#include "tests/kvx2/src/nodes/MeshFixtures.h"

#include <memory>

namespace kvxtest {

/// One placed shape: its transform, data transform, instance and mesh.
struct PlacedMesh
{
    kvx::sgTransformNode* transform = nullptr;
    kvx::TransformNode* data = nullptr;
    kvx::sgShapeNode* shape = nullptr;
    kvx::MeshNode* mesh = nullptr;
};

class InteractionTest : public SceneTest
{
protected:
    InteractionTest() : InteractionTest(false) {}
    explicit InteractionTest(bool withDevice) : device(withDevice) {}

    void SetUp() override
    {
        if (device) {
            running.stop();
            deviceHost = std::make_unique<RunningHost>(folders, logger, false, true);
            ASSERT_NE(deviceHost->host->getDevice(), nullptr) << std::string(deviceHost->deviceError.begin(), deviceHost->deviceError.end());
            // The new host's registry needs the scene-node marks the fixture gave the first one.
            for (unsigned id : {kSgNode, kSgTransform, kSgShape}) {
                db2::NodeTemplate* t = kvx::InternalUtilities::getNodeRegistry()->lookup(id);
                t->setFlags(t->flags() | kvx::Scene::getSceneNodeFlag());
            }
        }
        scene = makeScene(L"Interaction");
        ASSERT_NE(scene, nullptr);
        viewport = std::make_unique<kvx::Viewport>(scene, 0);
    }

    void TearDown() override
    {
        viewport.reset();
        for (kvx::Scene* s : scenes)
            kvx::Application::destroyScene(s);
        scenes.clear();
        deviceHost.reset();
    }

    /// Places the active camera (rows right, up, backward, eye) with a lens; an orthographic
    /// pixel is a hundredth of a unit.
    void placeCamera(const kvx::Matrix& world, bool orthographic = false, float nearPlane = 1.0f, float farPlane = 101.0f)
    {
        kvx::CameraSettingsNode* settings = viewport->getCameraSettings();
        kvx::ChangeBlock block(scene, __FILE__, __LINE__, L"place camera");
        settings->getCameraTransformDataNode()->setLocalMatrix(world);
        kvx::CameraNode* camera = viewport->getCamera();
        camera->setIsOrthographic(orthographic);
        camera->setNearPlane(nearPlane);
        camera->setFarPlane(farPlane);
        camera->setOrthographicSize(0.01f);
    }

    /// A box mesh from lo to hi, placed at `at` under `parent` (the scene root when null).
    PlacedMesh box(const wchar_t* name, const kvx::Vector3& at, const kvx::Vector3& lo, const kvx::Vector3& hi,
                   kvx::sgTransformNode* parent = nullptr)
    {
        using namespace kvx;
        PlacedMesh placed;
        ChangeBlock block(scene, __FILE__, __LINE__, L"box");
        auto* under = parent != nullptr ? parent : static_cast<sgTransformNode*>(scene->getSceneRoot());
        placed.transform = static_cast<sgTransformNode*>(scene->createNode(sgTransformNode::kClassTypeId, name, under));
        placed.data = static_cast<TransformNode*>(
            scene->createNode(TransformNode::kClassTypeId, (std::wstring(name) + L"Data").c_str(), nullptr));
        placed.transform->setTransformNode(placed.data);
        under->connectChildTransform(placed.transform);
        placed.data->setTranslation(at);
        placed.shape = static_cast<sgShapeNode*>(
            scene->createNode(sgShapeNode::kClassTypeId, (std::wstring(name) + L"Shape").c_str(), placed.transform));
        placed.mesh = static_cast<MeshNode*>(scene->createNode(MeshNode::kClassTypeId, (std::wstring(name) + L"Mesh").c_str(), nullptr));
        placed.mesh->setPoints(boxPoints(lo, hi));
        placed.mesh->connectToInstance(placed.shape, true);
        placed.transform->connectChildBounds(placed.shape);
        return placed;
    }

    void setVisible(kvx::sgNode* node, bool on)
    {
        kvx::ChangeBlock block(scene, __FILE__, __LINE__, L"visibility");
        node->setVisible(on);
    }

    bool device;
    std::unique_ptr<RunningHost> deviceHost;
    kvx::Scene* scene = nullptr;
    std::unique_ptr<kvx::Viewport> viewport;
};

// A point mapped by the camera the way GL draws it: into the view (the inverse of the camera's
// world matrix), through the projection, to pixels with y down from the top.
struct Projected
{
    float x, y, depth;
};

inline Projected project(const kvx::Viewport& viewport, const kvx::Vector3& p)
{
    const kvx::Matrix view = viewport.getCameraWorldMatrix().quickInvert();
    const kvx::Matrix projection = viewport.getCamera()->getProjectionMatrix(&viewport);
    const kvx::Vector3 v = view.transformVector(p);
    float clip[4];
    for (int c = 0; c < 4; ++c)
        clip[c] = v.x * projection.at(0, c) + v.y * projection.at(1, c) + v.z * projection.at(2, c) + projection.at(3, c);
    const float w = float(viewport.width()), h = float(viewport.height());
    return {(clip[0] / clip[3] + 1.0f) * 0.5f * w, (1.0f - clip[1] / clip[3]) * 0.5f * h, clip[2] / clip[3]};
}

/// The camera at `eye` looking down -Z with +Y up.
inline kvx::Matrix cameraAt(const kvx::Vector3& eye) { return kvx::Matrix::fromTranslation(eye); }

} // namespace kvxtest
