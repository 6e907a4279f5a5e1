#include "platform/kvdatabase2/Xml.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

namespace {

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Links planted where a careless writer would put its temporary never redirect the write:
// the user's other file keeps its content and the settings file gets the new one.
TEST(XmlFiles, AtomicWritesFollowNoPlantedLink)
{
    testsupport::TempDir dir;
    const auto target = dir.path() / "settings.xml";
    const auto victim = dir.path() / "victim.txt";
    std::ofstream(victim) << "precious";
    std::ofstream(target) << "old";
    chmod(target.c_str(), 0640);
    for (const char* name : {"settings.xml.tmp", "settings.xml.tmp-AAAAAA", "settings.xml~"})
        std::filesystem::create_symlink(victim, dir.path() / name);

    ASSERT_TRUE(db2::writeFileAtomically(KVutils::utf8ToWide(target.string()), "<new/>"));
    EXPECT_EQ(readAll(target), "<new/>");
    EXPECT_EQ(readAll(victim), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // A folder that cannot be written fails and leaves nothing behind.
    EXPECT_FALSE(db2::writeFileAtomically(L"/nonexistent-folder/settings.xml", "<new/>"));

    // A full disk fails with the system's reason and keeps the old content.
    std::string reason;
    {
        testsupport::FullDisk full;
        EXPECT_FALSE(db2::writeFileAtomically(KVutils::utf8ToWide(target.string()), "<newer/>", &reason));
    }
    EXPECT_NE(reason.find("File too large"), std::string::npos) << reason;
    EXPECT_EQ(readAll(target), "<new/>");
}
