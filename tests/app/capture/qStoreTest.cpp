#include "app/capture/qStore.h"

#include "platform/kvutils/StringBuilder.h"

#include <gtest/gtest.h>

#include <string>

using namespace qStore;

namespace {

class qStoreTest : public testing::Test
{
protected:
    void SetUp() override { createRegistry(); }
    void TearDown() override { destroyRegistry(); }

    static std::wstring text(const Value* value, bool bare = false)
    {
        KVutils::StringBuilder out;
        value->toString(out, bare);
        return out.string();
    }
};

} // namespace

TEST(qStoreHash, PathHashValues)
{
    EXPECT_EQ(hashPath(L"abc", 3), 0xB0F2C88F7A1421B5ull);
    EXPECT_EQ(hashPath(L"", 0), 0xF282CFA052615092ull);
    // Only the given length counts; a character beyond U+FFFF is its two UTF-16 units.
    EXPECT_EQ(hashPath(L"abcdef", 3), hashPath(L"abc", 3));
    EXPECT_EQ(hashPath(L"x\U0001F600", 2), hashPath(L"x\xD83D\xDE00", 3));
    EXPECT_NE(hashPath(L"Agent-00/Speed", 14), hashPath(L"Agent-01/Speed", 14));
}

TEST_F(qStoreTest, ChildPathsStampsAndLookups)
{
    Root root(L"Frame");
    Value* agent = createBranch(&root, nullptr, L"Agent-%02i", 0);
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->changeStamp, 2) << "a top-level value takes the value counter";
    Value* speed = agent->createFloat(1.5f, L"Speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_STREQ(speed->path, L"Agent-00/Speed");
    EXPECT_EQ(speed->parent, agent);
    EXPECT_EQ(agent->changeStamp, 3);
    EXPECT_EQ(speed->changeStamp, 3);
    Value* inner = speed->createInt(4, L"Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(agent->changeStamp, 4) << "every ancestor is raised";
    EXPECT_EQ(speed->changeStamp, 4);

    EXPECT_EQ(agent->findChild(L"Speed"), speed);
    EXPECT_EQ(agent->findChild(L"Missing"), nullptr);
    EXPECT_EQ(root.lookup(L"Agent-00/Speed/Inner"), inner);
    EXPECT_EQ(root.findEntry(hashPath(L"Agent-00", 8)), agent);
    EXPECT_EQ(root.lookup(L"Agent-01"), nullptr);
    EXPECT_EQ(root.valueCounter, 4);
    EXPECT_EQ(speed->generation, root.generation);
}

TEST_F(qStoreTest, DuplicatePathsGiveNullAndStayListed)
{
    Root root(L"Session");
    Value* first = createInt(&root, nullptr, 1, L"Count");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(createInt(&root, nullptr, 2, L"Count"), nullptr);
    EXPECT_EQ(root.topLevelValues().size(), 2u);
    EXPECT_EQ(root.lookup(L"Count"), first);
    EXPECT_EQ(root.lookup(L"Count")->intValue, 1);

    Value* branch = createBranch(&root, nullptr, L"B");
    ASSERT_NE(branch->createBool(1, L"x"), nullptr);
    EXPECT_EQ(branch->createBool(0, L"x"), nullptr);
    EXPECT_EQ(branch->children.size(), 2u);
    EXPECT_EQ(createBool(nullptr, nullptr, 1, L"no root"), nullptr);
}

TEST_F(qStoreTest, ClearRaisesTheGenerationAndForgetsValues)
{
    Root root(L"Frame");
    Value* old = createFloat(&root, nullptr, 1.0f, L"A");
    ASSERT_NE(old, nullptr);
    const std::int32_t oldGeneration = old->generation;
    root.clear();
    EXPECT_EQ(root.generation, oldGeneration + 1);
    EXPECT_EQ(root.valueCounter, 1);
    EXPECT_TRUE(root.topLevelValues().empty());
    EXPECT_EQ(root.lookup(L"A"), nullptr);
    Value* again = createFloat(&root, nullptr, 2.0f, L"A");
    ASSERT_NE(again, nullptr) << "the path is free again";
    EXPECT_EQ(again->generation, root.generation);
}

TEST_F(qStoreTest, Queries)
{
    Root root(L"Frame");
    for (int i = 0; i < 3; ++i) {
        Value* agent = createBranch(&root, nullptr, L"Agent-%02i", i);
        agent->createFloat(float(i), L"Speed");
        agent->createFloat(0.0f, L"Spin");
        if (i != 1)
            agent->createFloat(0.0f, L"Stiffness");
    }
    createBranch(&root, nullptr, L"Agents")->createFloat(9.0f, L"Speed");
    createBranch(&root, nullptr, L"Other")->createFloat(9.0f, L"Speed");

    auto run = [&](const wchar_t* pattern) {
        kvtl::pod_vector<Value*> results;
        query(&root, pattern, results);
        std::wstring paths;
        for (Value* v : results)
            paths += std::wstring(v->path) + L";";
        return paths;
    };
    EXPECT_EQ(run(L"Agent-*/Speed"), L"Agent-00/Speed;Agent-01/Speed;Agent-02/Speed;");
    EXPECT_EQ(run(L"Agent-00/Sp*"), L"Agent-00/Speed;Agent-00/Spin;");
    EXPECT_EQ(run(L"Agent-*/Stiffness"), L"Agent-00/Stiffness;Agent-02/Stiffness;");
    EXPECT_EQ(run(L"*s"), L"Agents;");
    EXPECT_EQ(run(L"Agent*"), L"Agent-00;Agent-01;Agent-02;Agents;");
    EXPECT_EQ(run(L"Agent-0*1"), L"Agent-01;");
    EXPECT_EQ(run(L"Agent-01/*"), L"Agent-01/Speed;Agent-01/Spin;");
    EXPECT_EQ(run(L"Missing/Sp*"), L"");
    EXPECT_EQ(run(L"Agent-00/Speed"), L"") << "no star, no results";
    EXPECT_EQ(run(L"*/Sp*"), L"") << "a second star is an ordinary character";
}

TEST_F(qStoreTest, TextFormsAndIcons)
{
    Root root(L"Frame");
    const float identityAt123[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const float vector[4] = {0.5f, -2.0f, 1e-7f, 9.0f};
    Value* matrix = createMatrix(&root, nullptr, identityAt123, L"M");
    EXPECT_EQ(text(matrix), L"t:[1, 2, 3] rot:[0.0, -0.0, 0.0]");
    EXPECT_EQ(text(matrix, true), L"1, 2, 3");
    Value* v = createVector(&root, nullptr, vector, L"V");
    EXPECT_EQ(text(v), L"[0.5, -2, 1e-07]");
    EXPECT_EQ(text(v, true), L"0.5, -2, 1e-07");
    EXPECT_EQ(text(createBool(&root, nullptr, 5, L"B")), L"true");
    EXPECT_EQ(text(createFloat(&root, nullptr, 0.25f, L"F")), L"0.25");
    EXPECT_EQ(text(createInt(&root, nullptr, -7, L"I")), L"-7");
    EXPECT_EQ(text(createUnsigned(&root, nullptr, 4000000000u, L"U")), L"4000000000");
    EXPECT_EQ(text(createString(&root, nullptr, L"100% %s", L"S")), L"100% %s");
    Value* branch = createBranch(&root, nullptr, L"Br");
    KVutils::StringBuilder out;
    EXPECT_FALSE(branch->toString(out, false));
    EXPECT_TRUE(matrix->toString(out, false));

    EXPECT_EQ(root.lookup(L"B")->getImageIndex(), 35);
    EXPECT_EQ(root.lookup(L"F")->getImageIndex(), 83);
    EXPECT_EQ(root.lookup(L"I")->getImageIndex(), 118);
    EXPECT_EQ(root.lookup(L"U")->getImageIndex(), 118);
    EXPECT_EQ(root.lookup(L"S")->getImageIndex(), 165);
    EXPECT_EQ(v->getImageIndex(), 180);
    EXPECT_EQ(matrix->getImageIndex(), 130);
    EXPECT_EQ(branch->getImageIndex(), 142);
    branch->createBool(0, L"child");
    EXPECT_EQ(branch->getImageIndex(), 113);
    branch->imageIndex = 27;
    EXPECT_EQ(branch->getImageIndex(), 27);
}

TEST_F(qStoreTest, EulerAngles)
{
    Root root(L"Frame");
    // 90 degrees about z (row vectors: the x axis row is (0, 1, 0)).
    const float aboutZ[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float angles[3];
    createMatrix(&root, nullptr, aboutZ, L"Z")->toEulerAngles(angles);
    EXPECT_NEAR(angles[0], 0.0f, 1e-6f);
    EXPECT_NEAR(angles[1], 0.0f, 1e-6f);
    EXPECT_NEAR(angles[2], 1.5707963f, 1e-6f);
    // Gimbal lock: the first row is (0, 0, -1): x comes from elements 9 and 5, z is 0.
    const float pitched[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    createMatrix(&root, nullptr, pitched, L"P")->toEulerAngles(angles);
    EXPECT_NEAR(angles[0], 0.0f, 1e-6f);
    EXPECT_NEAR(angles[1], 1.5707963f, 1e-6f);
    EXPECT_EQ(angles[2], 0.0f);
}

TEST_F(qStoreTest, LongNamesAreCutAndNeverReusedAsFormats)
{
    Root root(L"Frame");
    const std::wstring longName(3000, L'n');
    Value* value = createInt(&root, nullptr, 1, L"%s", longName.c_str());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::wstring(value->name), longName.substr(0, 2047));
    Value* parent = createBranch(&root, nullptr, L"P");
    Value* child = parent->createInt(1, L"%s", L"50%s done");
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->name, L"50%s done");
}

TEST_F(qStoreTest, RegistryNamesAndRenames)
{
    Root frame(L"Frame");
    EXPECT_EQ(findRoot(L"Frame"), &frame);
    EXPECT_EQ(findRoot(L"Nothing"), nullptr);
    {
        Root twin(L"Frame");
        EXPECT_EQ(findRoot(L"Frame"), &frame) << "the first root keeps the name";
        ASSERT_EQ(roots().size(), 2u);
        EXPECT_EQ(roots()[1], &twin);
        twin.rename(L"Twin");
        EXPECT_EQ(findRoot(L"Frame"), &frame) << "renaming the twin leaves the other root's entry";
        EXPECT_EQ(findRoot(L"Twin"), &twin);
    }
    EXPECT_EQ(findRoot(L"Twin"), nullptr);
    EXPECT_EQ(roots().size(), 1u);
    frame.rename(L"Asset-00");
    EXPECT_EQ(findRoot(L"Frame"), nullptr);
    EXPECT_EQ(findRoot(L"Asset-00"), &frame);
    EXPECT_STREQ(frame.name(), L"Asset-00");
}

TEST_F(qStoreTest, ValuesAndContainersComeFromTheRootsPools)
{
    Root root(L"Frame");
    Value* branch = createBranch(&root, nullptr, L"Many");
    for (int i = 0; i < 2000; ++i)
        ASSERT_NE(branch->createInt(i, L"v%04i", i), nullptr);
    EXPECT_EQ(branch->children.get_allocator(), &root);
    EXPECT_EQ(root.valueCount(), 2001u);
    EXPECT_EQ(root.lookup(L"Many/v1999")->intValue, 1999);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(branch) % 16, 0u);
    auto* zeroed = static_cast<std::uint8_t*>(root.calloc(64));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(zeroed[i], 0);
}
