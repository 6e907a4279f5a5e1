/*
 * Runs a host twice over the same folders to show that start-up nodes survive in the roaming
 * settings file. The first run registers the nodes and edits some attributes, and its file is read
 * once that host is gone. The second run registers them again, finds the saved values and saves
 * once more. The two texts must then match exactly.
 */
#include "kvx2/src/nodes/ConstraintNodes.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/ShapeNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "tests/kvx2/src/HostFixture.h"

#include <gtest/gtest.h>

using namespace kvx;
using namespace kvxtest;

namespace {

struct StartupNode
{
    unsigned type;
    const wchar_t* path;
};

// The scene's start-up node types, kept in a settings database the way scenes keep them.
const StartupNode kStartupNodes[] = {
    {TransformNode::kClassTypeId, L"|PerspectiveTransform"}, {sgTransformNode::kClassTypeId, L"|Perspective"},
    {CameraNode::kClassTypeId, L"|PerspectiveCamera"},        {PointConstraintNode::kClassTypeId, L"|PointChase"},
    {OrientConstraintNode::kClassTypeId, L"|OrientChase"},    {QuatToEulerNode::kClassTypeId, L"|ChaseEuler"},
};

// Needed in both runs before a node is looked up by path. A failed registration reports its type
// id and the loop carries on.
void registerStartupNodes(Settings* settings)
{
    for (const StartupNode& node : kStartupNodes)
        EXPECT_TRUE(settings->registerStartupNode(node.type, node.path, 0, nullptr, true)) << node.type;
}

} // namespace

TEST(StartupNodes, SettingsFileRoundTripKeepsBuiltInNodesByteIdentical)
{
    HostFolders folders;
    HostLogger logger;
    {
        RunningHost first(folders, logger);
        Settings* roaming = first.host->getRoamingUserSettings();
        registerStartupNodes(roaming);
        auto* camera = static_cast<CameraNode*>(roaming->getNodeFromPath(L"|PerspectiveCamera"));
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->getNearPlane(), 5.0f) << "the start-up node has its attributes";
        auto* channels = static_cast<TransformNode*>(roaming->getNodeFromPath(L"|PerspectiveTransform"));
        ASSERT_NE(channels, nullptr);
        // Declared last, the block is destroyed first, so the edits are complete before the host
        // shuts down.
        ChangeBlock block(roaming, __FILE__, __LINE__, L"change");
        // The value 250 differs from the default far plane of 100, so finding it later proves that
        // it was stored.
        camera->setFarPlane(250.0f);
        channels->setTranslation({1, 2, 3});
        channels->setRotationOrder(kZXY);
    }
    const std::string saved = readText(folders.roamingFile());
    for (const char* expected : {"PerspectiveCamera", "FarPlane", "250", "PerspectiveTransform", "Translation", "PointChase"})
        EXPECT_NE(saved.find(expected), std::string::npos) << expected << "\n" << saved;
    {
        RunningHost second(folders, logger);
        Settings* roaming = second.host->getRoamingUserSettings();
        // Registering again must not put the defaults back over the values loaded from the file.
        registerStartupNodes(roaming);
        auto* camera = static_cast<CameraNode*>(roaming->getNodeFromPath(L"|PerspectiveCamera"));
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->getFarPlane(), 250.0f);
        EXPECT_EQ(static_cast<TransformNode*>(roaming->getNodeFromPath(L"|PerspectiveTransform"))->getRotationOrder(), kZXY);
        EXPECT_TRUE(roaming->saveFile(0));
    }
    // Compared after the second host has gone, so anything written during its shutdown counts too.
    EXPECT_EQ(readText(folders.roamingFile()), saved);
}
