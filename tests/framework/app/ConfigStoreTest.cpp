#include "framework/app/ConfigStore.h"
#include "tests/framework/app/EnvTestSupport.h"

#include <gtest/gtest.h>

#include <wx/buffer.h>

#include <filesystem>
#include <fstream>

namespace {

class ConfigStoreTest : public testing::Test
{
protected:
    std::string userFile() const { return (m_folder.path() / "user.cfg").string(); }
    std::string machineFile() const { return (m_folder.path() / "machine.cfg").string(); }

    testsupport::TempDir m_folder{"config"};
};

// The groups (or entries) at the store's path, in the order the store gives them.
std::vector<wxString> children(const ORV::ConfigStore& store, bool groups)
{
    std::vector<wxString> names;
    wxString name;
    long index = 0;
    bool more = groups ? store.GetFirstGroup(name, index) : store.GetFirstEntry(name, index);
    while (more) {
        names.push_back(name);
        more = groups ? store.GetNextGroup(name, index) : store.GetNextEntry(name, index);
    }
    return names;
}

std::vector<wxString> groups(const ORV::ConfigStore& store)
{
    return children(store, true);
}

std::vector<wxString> entries(const ORV::ConfigStore& store)
{
    return children(store, false);
}

// The wx configuration interface over the typed file: paths, groups and entries, merged
// from the user's and the machine's values.
TEST_F(ConfigStoreTest, PathsGroupsAndEntries)
{
    std::ofstream(machineFile()) << "i\tNetwork/txFlags\t255\n";
    ORV::ConfigStore store(userFile(), machineFile());
    ASSERT_TRUE(store.Write(L"MainFrame/pos/x", 10L));
    ASSERT_TRUE(store.Write(L"/MainFrame/pos/y", 20L));
    ASSERT_TRUE(store.Write(L"MainFrame/size/x", 800L));

    EXPECT_EQ(groups(store), (std::vector<wxString>{L"MainFrame", L"Network"}));
    EXPECT_EQ(store.GetNumberOfEntries(true), 4u);
    EXPECT_EQ(store.GetNumberOfGroups(true), 4u); // MainFrame, MainFrame/pos, MainFrame/size, Network
    store.SetPath(L"MainFrame/pos");
    EXPECT_EQ(store.GetPath(), L"/MainFrame/pos");
    EXPECT_EQ(entries(store), (std::vector<wxString>{L"x", L"y"}));
    long width = 0;
    EXPECT_TRUE(store.Read(L"../size/x", &width));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(store.GetPath(), L"/MainFrame/pos"); // a relative read leaves the path alone
    EXPECT_TRUE(store.HasGroup(L"/Network"));
    EXPECT_TRUE(store.HasEntry(L"/Network/txFlags"));
    EXPECT_FALSE(store.HasEntry(L"z"));
    store.SetPath(L"..");
    EXPECT_EQ(groups(store), (std::vector<wxString>{L"pos", L"size"}));
}

TEST_F(ConfigStoreTest, ChangesReachTheUserFileOnly)
{
    std::ofstream(machineFile()) << "s\tsite\tlab\n";
    ORV::ConfigStore store(userFile(), machineFile());
    ASSERT_TRUE(store.Write(L"text", wxString(L"$HOME/x")));
    wxMemoryBuffer bytes;
    bytes.AppendData("\x00\x01\xfe", 3);
    ASSERT_TRUE(store.Write(L"blob", bytes));
    ASSERT_TRUE(store.Write(L"group/a", 1L));
    ASSERT_TRUE(store.Write(L"group/b", true));

    wxString text;
    EXPECT_TRUE(store.Read(L"text", &text));
    EXPECT_EQ(text, L"$HOME/x"); // no environment expansion
    wxMemoryBuffer back;
    EXPECT_TRUE(store.Read(L"blob", &back));
    ASSERT_EQ(back.GetDataLen(), 3u);
    EXPECT_EQ(std::memcmp(back.GetData(), "\x00\x01\xfe", 3), 0);
    EXPECT_EQ(store.GetEntryType(L"blob"), wxConfigBase::Type_Unknown);
    EXPECT_EQ(store.GetEntryType(L"group/b"), wxConfigBase::Type_Boolean);

    EXPECT_TRUE(store.RenameEntry(L"text", L"renamed"));
    EXPECT_FALSE(store.HasEntry(L"text"));
    EXPECT_TRUE(store.RenameGroup(L"group", L"moved"));
    EXPECT_TRUE(store.HasEntry(L"moved/a"));
    EXPECT_TRUE(store.DeleteGroup(L"moved"));
    EXPECT_FALSE(store.HasGroup(L"moved"));
    EXPECT_FALSE(store.DeleteEntry(L"site")); // the machine's value stays
    EXPECT_TRUE(store.HasEntry(L"site"));

    // A second store over the same files sees exactly what the first left.
    ORV::ConfigStore reopened(userFile(), machineFile());
    EXPECT_EQ(entries(reopened), (std::vector<wxString>{L"blob", L"renamed", L"site"}));
    EXPECT_TRUE(reopened.DeleteAll());
    EXPECT_EQ(entries(reopened), (std::vector<wxString>{L"site"}));
    EXPECT_EQ(envtest::readFile(machineFile()), "s\tsite\tlab\n");
}

// Lines the store cannot read are not lost by its rewrite: the old file is kept aside once,
// whole, and the lines it could read carry over.
TEST_F(ConfigStoreTest, DamagedFilesAreKeptAsideBeforeTheRewrite)
{
    const std::string damaged = "s\tkept\tyes\nthis line is damaged\ni\tnumber\tnot-a-number\n\n# comment\n";
    std::ofstream(userFile()) << damaged;
    ORV::ConfigStore store(userFile(), machineFile());
    ASSERT_TRUE(store.Write(L"new", 5L));
    ASSERT_TRUE(store.Write(L"newer", 6L));
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path()))
        if (entry.path().filename().string().rfind("user.cfg.corrupt-", 0) == 0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(envtest::readFile(aside[0].string()), damaged);
    ORV::ConfigStore reopened(userFile(), machineFile());
    EXPECT_EQ(entries(reopened), (std::vector<wxString>{L"kept", L"new", L"newer"}));

    // A clean file (comments and empty lines only besides its entries) is rewritten in place.
    std::filesystem::remove(aside[0]);
    ASSERT_TRUE(reopened.Write(L"again", 7L));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.path()), std::filesystem::directory_iterator()), 1);

    // A file that cannot be written fails the write, and the value is not taken.
    ORV::ConfigStore unwritable((m_folder.path() / "missing" / "user.cfg").string(), machineFile());
    EXPECT_FALSE(unwritable.Write(L"value", 1L));
    EXPECT_FALSE(unwritable.HasEntry(L"value"));
}

} // namespace
