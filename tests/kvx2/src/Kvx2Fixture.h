/*
 * Builds a host, a module and a database for a test and takes them down again, so tests share no
 * nodes or registrations. Construction order matters: the host starts its core first, the module
 * then registers the test type on top of the base node type, and only then comes the database that
 * uses it. Tests get nodes from a helper that opens and closes its own change block, then open
 * further blocks for their own edits and read refusals back from the logger.
 */
#pragma once

// A host with the core module, a test node type and a database, and a logger that keeps
// every message for the tests to read.

#include "kvx2/src/Application.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/Module.h"
#include "kvx2/src/Node.h"
#include "tests/kvx2/src/RecordingLogger.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace kvxtest {

/// A node type with one attribute of each kind the tests need, ids from 6.
class TestNode : public kvx::Node
{
public:
    static constexpr unsigned kClassTypeId = 3000;
    // Base nodes already hold ids 0 to 5. The ids here must follow the order of the add calls in
    // registerAttributes, so kPosition is 16 and kNumAttributes is 25; a call added without its id
    // shifts the later ones.
    enum : std::size_t {
        kCount = 6, kInverted, kMode, kEmptyEnum, kRatio, kAngle, kLength, kTime, kLabel, kFlag, kPosition,
        kTransform, kRotation, kTint, kValues, kGuarded, kDoubled, kPrecise, kLocked, kNumAttributes
    };

    // Memory comes from the library's allocator and the object is built in place; a failed
    // allocation gives null and no constructor runs.
    static kvx::Node* create()
    {
        void* block = kvtl::KVTLAlloc(sizeof(TestNode));
        return block != nullptr ? new (block) TestNode : nullptr;
    }
    // The result goes into the reference, not a return value: a value of 2 stores 4.
    static void doubleIt(kvx::Node*, float value, float& stored) { stored = value * 2.0f; }
    static void keepGuarded(kvx::Node*, const kvx::FloatArray& value, kvx::FloatArray& stored) { stored = value; }

    static kvx::Status registerAttributes(kvx::NodeTemplate& t)
    {
        using namespace kvx;
        t.addIntAttribute(kCount, L"Count", IntOptions().min(0).max(10).defaultValue(4));
        t.addIntAttribute(kInverted, L"Inverted", IntOptions().min(5).max(2));
        t.addEnumAttribute(kMode, L"Mode", EnumOptions().choice(0, L"A").choice(1, L"B").choice(2, L"C").defaultValue(1));
        t.addEnumAttribute(kEmptyEnum, L"Empty", EnumOptions());
        t.addFloatAttribute(kRatio, L"Ratio", FloatOptions().min(-1.0f).max(1.0f).docString(L"A ratio"));
        t.addFloatAttribute(kAngle, L"Angle", FloatOptions().unitType(kUnitAngle));
        t.addDoubleAttribute(kLength, L"Length", DoubleOptions().unitType(kUnitDistance).displayName(L"Span"));
        t.addFloatAttribute(kTime, L"Time", FloatOptions().unitType(kUnitTime));
        t.addStringAttribute(kLabel, L"Label", StringOptions().defaultValue(L"x"));
        t.addBoolAttribute(kFlag, L"Flag", BoolOptions());
        t.addVector3Attribute(kPosition, L"Position", Vector3Options().defaultValue(Vector3(1, 2, 3)));
        t.addMatrixAttribute(kTransform, L"Transform", MatrixOptions());
        t.addQuatAttribute(kRotation, L"Rotation", QuatOptions());
        t.addColourAttribute(kTint, L"Tint", ColourOptions().defaultValue(Colour::kMagenta));
        t.addFloatArrayAttribute(kValues, L"Values", FloatArrayOptions());
        t.addFloatArrayAttribute(kGuarded, L"Guarded", FloatArrayOptions().setter(keepGuarded));
        t.addFloatAttribute(kDoubled, L"Doubled", FloatOptions().max(5.0f).setter(doubleIt));
        t.addDoubleAttribute(kPrecise, L"Precise", DoubleOptions().min(0.0));
        t.addIntAttribute(kLocked, L"Locked", IntOptions());
        return kvx::Status::kSuccess;
    }

protected:
    TestNode() = default;
};

class TestDatabase : public kvx::Database
{
public:
    explicit TestDatabase(unsigned flags = 0) : kvx::Database(L"Test", flags) {}
};

class Kvx2Test : public ::testing::Test
{
protected:
    Kvx2Test()
    {
        host = std::make_unique<kvx::HostApplication>();
        EXPECT_TRUE(host->initCore(&logger, L"3.0.61.0"));
        module = host->createModule(L"test", 1);
        EXPECT_TRUE(module->registerNode(L"TestNode", TestNode::kClassTypeId, kvx::Node::kClassTypeId,
                                         TestNode::registerAttributes, nullptr, TestNode::create, L"Test node", false));
        // Without the watch flag, watchNodeForChanges fails and logs a message.
        database = std::make_unique<TestDatabase>(kvx::Database::kWatch | kvx::Database::kDataInterfaceLogger);
    }
    ~Kvx2Test() override
    {
        // The database goes first, so its nodes are destroyed while the host that registered their
        // type still exists.
        database.reset();
        host.reset();
    }

    /// A node of the test type made inside its own block.
    TestNode* makeNode(const wchar_t* name, kvx::Node* parent = nullptr)
    {
        kvx::ChangeBlock block(database.get(), __FILE__, __LINE__, L"make");
        // The cast holds because this type id was registered with TestNode's own create function;
        // a null result passes through unchanged.
        return static_cast<TestNode*>(database->createNode(TestNode::kClassTypeId, name, parent));
    }

    // Declared ahead of the host, which is given its address, so it is destroyed after both host
    // and database.
    RecordingLogger logger;
    std::unique_ptr<kvx::HostApplication> host;
    kvx::Module* module = nullptr;
    std::unique_ptr<TestDatabase> database;
};

} // namespace kvxtest
