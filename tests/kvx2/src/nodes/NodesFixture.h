/*
 * Supplies the tolerant comparisons and the fixture that the node tests build on. The fixture
 * keeps one database, scene, for the length of a test, and its helpers create nodes there in a
 * change block of their own that closes before the caller gets the pointer. A test then opens
 * further blocks for its edits and reads computed attributes after they close.
 */
#pragma once

// A host with the built-in node types and a database that computes, with helpers that build
// small scenes inside change blocks.

#include "kvx2/src/nodes/ConstraintNodes.h"
#include "kvx2/src/nodes/DataNodes.h"
#include "kvx2/src/nodes/GeometryNodes.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/ShapeNodes.h"
#include "kvx2/src/nodes/NodeHelpers.h"
#include "kvx2/src/nodes/TransformNodes.h"
#include "tests/kvx2/src/Kvx2Fixture.h"

#include <gtest/gtest.h>

namespace kvxtest {

constexpr float kPi = 3.14159265358979f;

inline ::testing::AssertionResult matrixNear(const kvx::Matrix& actual, const kvx::Matrix& expected, float tolerance = 1e-5f)
{
    if (actual.equals(expected, tolerance))
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    // The sixteen values print row by row, with a bar after indices 3, 7, 11 and 15.
    for (int i = 0; i < 16; ++i)
        failure << actual.m[i] << (i % 4 == 3 ? " | " : " ");
    failure << " expected ";
    for (int i = 0; i < 16; ++i)
        failure << expected.m[i] << (i % 4 == 3 ? " | " : " ");
    return failure;
}

inline ::testing::AssertionResult vectorNear(const kvx::Vector3& a, const kvx::Vector3& b, float tolerance = 1e-5f)
{
    if (a.equals(b, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") expected (" << b.x << ", " << b.y << ", "
                                         << b.z << ")";
}

class NodesTest : public Kvx2Test
{
protected:
    NodesTest() : scene(std::make_unique<TestDatabase>(kvx::Database::kChangeTracking | kvx::Database::kCompute)) {}
    // The database goes first, while the Kvx2Test part of the object, destroyed after this body,
    // still exists.
    ~NodesTest() override { scene.reset(); }

    // The cast is unchecked, so T must be the class registered under its own kClassTypeId. A type
    // defined by a test has to be registered before this call.
    template <typename T>
    T* make(const wchar_t* name, kvx::Node* parent = nullptr)
    {
        kvx::ChangeBlock block(scene.get(), __FILE__, __LINE__, L"make");
        return static_cast<T*>(scene->createNode(T::kClassTypeId, name, parent));
    }

    /// A transform instance fed by a new TransformNode, wired under parent when it is one.
    kvx::sgTransformNode* transform(const wchar_t* name, kvx::TransformNode** data, kvx::Node* parent = nullptr)
    {
        kvx::ChangeBlock block(scene.get(), __FILE__, __LINE__, L"transform");
        auto* instance = static_cast<kvx::sgTransformNode*>(scene->createNode(kvx::sgTransformNode::kClassTypeId, name, parent));
        // The data node is created without a parent, so the name "T" gives a root node with the
        // path |TData.
        auto* channels = static_cast<kvx::TransformNode*>(scene->createNode(kvx::TransformNode::kClassTypeId, (std::wstring(name) + L"Data").c_str(), nullptr));
        EXPECT_TRUE(instance->setTransformNode(channels));
        // Under any other kind of parent the instance is placed in the tree without this child
        // wiring.
        if (parent != nullptr && parent->is(kvx::sgTransformNode::kClassTypeId))
            static_cast<kvx::sgTransformNode*>(parent)->connectChildTransform(instance);
        if (data != nullptr)
            *data = channels;
        return instance;
    }

    std::unique_ptr<TestDatabase> scene;
};

} // namespace kvxtest
