#pragma once

// A running host with a scene and a viewport over it, and builders of small scenes of known
// shapes: axis-aligned box meshes placed by their own transforms.

#include "kvx2/src/Viewport.h"
#include "kvx2/src/nodes/GeometryNodes.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"
#include "tests/kvx2/src/SceneFixture.h"

#include <memory>

namespace kvxtest {

/// The streams of an axis-aligned box from lo to hi: 8 positions, 6 face normals and 12
/// counter-clockwise (outward-facing) triangles.
inline kvx::VertexBuffer boxPoints(const kvx::Vector3& lo, const kvx::Vector3& hi)
{
    using namespace kvx;
    Vector3Array positions;
    for (int i = 0; i < 8; ++i)
        positions.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    const Vector3Array normals{{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    IntArray p, n;
    for (int f = 0; f < 6; ++f)
        for (int corner : {0, 1, 2, 0, 2, 3}) {
            p.push_back(faces[f][corner]);
            n.push_back(f);
        }
    VertexBuffer buffer;
    auto stream = [](auto values) {
        VertexStream s;
        s.values = std::move(values);
        return s;
    };
    buffer.setStream(kPositions, stream(positions));
    buffer.setStream(kNormals, stream(normals));
    buffer.setStream(kPositionIndices, stream(p));
    buffer.setStream(kNormalIndices, stream(n));
    return buffer;
}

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

/// The camera at `eye` looking down -Z with +Y up.
inline kvx::Matrix cameraAt(const kvx::Vector3& eye) { return kvx::Matrix::fromTranslation(eye); }

} // namespace kvxtest
