#pragma once

// A running host whose scene-graph node types carry the scene-node flag, and helpers that
// give the built-in scene types the few attributes a test needs (as dynamic attributes when
// the type does not register them).

#include "kvx2/src/Application.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/Scene.h"
#include "kvx2/src/nodes/NodeHelpers.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"
#include "platform/kvdatabase2/Store.h"
#include "tests/kvx2/src/HostFixture.h"

#include <gtest/gtest.h>

namespace kvxtest {

constexpr unsigned kSgNode = 2001, kTransform = 2002, kSgTransform = 2003, kSgShape = 2005, kCamera = 2009,
                   kShape = 2010;

class SceneTest : public ::testing::Test
{
protected:
    SceneTest()
    {
        // The scene-graph types' own registrations mark them so; set it here for the tests.
        for (unsigned id : {kSgNode, kSgTransform, kSgShape}) {
            db2::NodeTemplate* t = kvx::InternalUtilities::getNodeRegistry()->lookup(id);
            t->setFlags(t->flags() | kvx::Scene::getSceneNodeFlag());
        }
    }
    ~SceneTest() override
    {
        for (kvx::Scene* scene : scenes)
            kvx::Application::destroyScene(scene);
    }

    kvx::Scene* makeScene(const wchar_t* name, unsigned flags = kvx::Database::kChangeTracking | kvx::Database::kUndo)
    {
        scenes.push_back(kvx::Application::createScene(name, L"", flags));
        return scenes.back();
    }

    HostFolders folders;
    HostLogger logger;
    RunningHost running{folders, logger};
    std::vector<kvx::Scene*> scenes;
};

/// The attribute of that name, added to the node when its type lacks it. Inside a change block.
inline kvx::Attribute ensureFloat(kvx::Node* node, const wchar_t* name, float value = 0.0f)
{
    kvx::Attribute a = node->findAttribute(name);
    if (!a.isValid())
        a = node->getAttribute(node->addFloatAttribute(name, kvx::FloatOptions().defaultValue(value)));
    return a;
}

inline kvx::Attribute ensureBool(kvx::Node* node, const wchar_t* name, bool value)
{
    kvx::Attribute a = node->findAttribute(name);
    if (!a.isValid())
        a = node->getAttribute(node->addBoolAttribute(name, kvx::BoolOptions().defaultValue(value)));
    return a;
}

inline kvx::Attribute ensureVector3(kvx::Node* node, const wchar_t* name)
{
    kvx::Attribute a = node->findAttribute(name);
    if (!a.isValid())
        a = node->getAttribute(node->addVector3Attribute(name, kvx::Vector3Options()));
    return a;
}

inline kvx::Attribute ensureInt(kvx::Node* node, const wchar_t* name)
{
    kvx::Attribute a = node->findAttribute(name);
    if (!a.isValid())
        a = node->getAttribute(node->addIntAttribute(name, kvx::IntOptions()));
    return a;
}

/// A scene-graph transform placed by a new TransformNode, linked under parent when that is a
/// scene-graph transform. Inside a change block.
inline kvx::sgTransformNode* placedTransform(kvx::Database* database, const wchar_t* name, kvx::Node* parent,
                                              const kvx::Vector3& translation, kvx::TransformNode** data = nullptr)
{
    auto* instance = static_cast<kvx::sgTransformNode*>(database->createNode(kSgTransform, name, parent));
    auto* channels = static_cast<kvx::TransformNode*>(
        database->createNode(kTransform, (std::wstring(name) + L"Data").c_str(), nullptr));
    EXPECT_TRUE(instance->setTransformNode(channels));
    channels->setTranslation(translation);
    if (auto* parentTransform = kvx::nodes::nodeAs<kvx::sgTransformNode>(parent))
        parentTransform->connectChildTransform(instance);
    if (data != nullptr)
        *data = channels;
    return instance;
}

// A node's full path, for comparing against expected tables.
inline std::wstring pathOf(const kvx::Node* node)
{
    kvx::String path;
    node->getPath(path, nullptr);
    return path;
}

} // namespace kvxtest
