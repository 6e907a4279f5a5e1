// The storage debugger's counts, texts, agent comparison and JSON export without windows.

#include "app/capture/qStore.h"
#include "app/shell/StorageModel.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds small trees of qStore values and compares what the storage functions make of them:
// counts, labels, comparison columns and JSON. The tests get their roots from make(), which keeps
// them in the fixture's list. A registry has to be there while roots exist, so it is created
// before a test runs, and the list is cleared before it is destroyed.
class StorageModelTest : public testing::Test
{
protected:
    void SetUp() override { qStore::createRegistry(); }
    void TearDown() override
    {
        roots.clear();
        qStore::destroyRegistry();
    }
    qStore::Root* make(const wchar_t* name)
    {
        // The fixture owns the root and the caller gets a plain pointer. Growth of the vector
        // moves the smart pointers and not the roots, so pointers handed out earlier stay valid.
        roots.push_back(std::make_unique<qStore::Root>(name));
        return roots.back().get();
    }
    std::vector<std::unique_ptr<qStore::Root>> roots;
};

TEST_F(StorageModelTest, CountsTakeEveryLevelAndTextsFollowTheirForms)
{
    qStore::Root* root = make(L"Session");
    qStore::createInt(root, nullptr, 1, L"A");
    qStore::createInt(root, nullptr, 2, L"B");
    qStore::createInt(root, nullptr, 3, L"C");
    qStore::Value* branch = qStore::createBranch(root, nullptr, L"D");
    branch->createFloat(1.0f, L"E");
    branch->createFloat(2.0f, L"F");
    qStore::Value* empty = qStore::createBranch(root, nullptr, L"G");

    // Five values at the top and two under D make 7, and the root itself is not counted. A branch
    // likewise leaves itself out, so D shows 2.
    EXPECT_EQ(storage::valueCount(*root), 7);
    EXPECT_EQ(storage::branchText(storage::descendantCount(*branch)), L"{2}");
    EXPECT_EQ(storage::branchText(storage::descendantCount(*empty)), L"{0}");
    EXPECT_GT(storage::bytesUsed(*root), 0u);

    // Bytes are cut down to whole kilobytes: 2047 gives 1, and the extra 1023 bytes two lines
    // below are dropped.
    EXPECT_EQ(storage::rootText(6, 2047), L"6 -- 1 KB");
    EXPECT_EQ(storage::heapText(0), L"Heap: 0 KB");
    EXPECT_EQ(storage::heapText(5u * 1024 * 1024 + 1023), L"Heap: 5120 KB");
    EXPECT_EQ(storage::addToWatchLabel(1), L"Add to Watch (1 item)");
    EXPECT_EQ(storage::addToWatchLabel(3), L"Add to Watch (3 items)");
}

TEST_F(StorageModelTest, AgentComparisonFillsOneColumnPerHolderUpToTheLast)
{
    std::vector<qStore::Root*> slots(32, nullptr);
    for (int slot = 0; slot < 32; ++slot) {
        if (slot % 2 == 1)
            continue; // empty slot
        qStore::Root* agent = make((L"Agent-" + std::to_wstring(slot)).c_str());
        // The value equals the slot number, so a column's text reveals which agent it was read
        // from.
        if (slot != 4)
            qStore::createInt(agent, nullptr, slot, L"Mass");
        slots[std::size_t(slot)] = agent;
    }
    const std::vector<storage::AgentColumn> columns = storage::compareAgents(L"Mass", slots);
    ASSERT_EQ(columns.size(), std::size_t(storage::kAgentColumns)); // 15 hold it; the columns stop
    // Columns follow the slots and skip agents without the value: 0, 2, 6 and so on, so index 2 is
    // agent 6.
    EXPECT_EQ(columns[0].agentNumber, 0);
    EXPECT_EQ(columns[2].agentNumber, 6); // slot 4 lacks it
    EXPECT_NE(columns[2].text.find(L"6"), std::wstring::npos);
    EXPECT_EQ(storage::agentTitle(6), L"Agent 6");
    EXPECT_TRUE(storage::compareAgents(L"Nothing", slots).empty());
    EXPECT_TRUE(storage::compareAgents(L"", slots).empty());
}

TEST_F(StorageModelTest, ExportWritesEachTypeAsItsGolden)
{
    qStore::Root* empty = make(L"Empty");
    EXPECT_EQ(storage::exportText(*empty), "{\r\n\t\"Name\" : \"Empty\",\r\n\t\"Children\" : []\r\n}");

    qStore::Root* root = make(L"Frame");
    // The fourth number must not turn up in the export, which writes three components for a
    // vector.
    const float v[4] = {1.5f, -2.0f, 3.0f, 9.0f};
    float m[16];
    // Each element equals its own index, so the exported list shows which ones were taken: 3, 7,
    // 11 and 15 are left out.
    for (int i = 0; i < 16; ++i)
        m[i] = float(i);
    qStore::createVector(root, nullptr, v, L"Pos");
    qStore::createMatrix(root, nullptr, m, L"TM");
    qStore::Value* branch = qStore::createBranch(root, nullptr, L"Flags");
    branch->createBool(1, L"On");
    branch->createString(L"x\"y", L"Name");
    branch->createUnsigned(4000000000u, L"Big");
    branch->createInt(-3, L"Neg");

    const json::Object doc = storage::exportRootToJson(*root);
    const json::Array& children = *doc.find("Children")->element.cast<json::Array>();
    ASSERT_EQ(children.size(), 3u);

    auto numbers = [](const json::Object& value) {
        std::vector<double> out;
        for (const json::UnknownElement& e : *value.find("Value")->element.cast<json::Array>())
            out.push_back(e.cast<json::Number>()->value());
        return out;
    };
    const json::Object& pos = *children[0].cast<json::Object>();
    EXPECT_EQ(numbers(pos), (std::vector<double>{1.5, -2.0, 3.0}));
    EXPECT_EQ(pos.find("Type")->element.cast<json::Number>()->value(), 5.0);
    // A plain value still gets a "Children" array, an empty one.
    EXPECT_TRUE(pos.find("Children")->element.cast<json::Array>()->empty());
    EXPECT_EQ(numbers(*children[1].cast<json::Object>()),
              (std::vector<double>{0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14})); // three axes, then the translation

    const json::Object& flags = *children[2].cast<json::Object>();
    EXPECT_EQ(flags.find("Type")->element.cast<json::Number>()->value(), -1.0);
    EXPECT_NE(flags.find("Image"), flags.end());
    // A branch has no value of its own, so the key is absent rather than empty.
    EXPECT_EQ(flags.find("Value"), flags.end());
    const std::string text = storage::exportText(*root);
    // These catch conversion slips: a bool written as 1, an unescaped quote, and 4000000000, which
    // is too large for a signed 32-bit integer, turning negative.
    for (const char* expected : {"\"Value\" : true", "\"Value\" : \"x\\\"y\"", "\"Value\" : 4000000000", "\"Value\" : -3"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

} // namespace
