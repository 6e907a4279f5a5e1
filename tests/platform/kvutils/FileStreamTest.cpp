#include "platform/kvutils/FileStream.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Writers killed in the middle of a save leave nothing behind, however often it happens, and
// the target keeps its old content.
TEST(FileOutputStream, KilledWritersLeaveNoFilesBehind)
{
    testsupport::TempDir dir;
    const fs::path target = dir.path() / "capture.qpk3";
    std::ofstream(target) << "old";
    for (int kill = 0; kill < 3; ++kill) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            KVutils::FileOutputStream out(target.wstring());
            out.write(std::string(100000, 'x'));
            _exit(out.isOk() ? 9 : 1); // dies without closing, as a kill would leave it
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 9);
    }
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"capture.qpk3"});
    EXPECT_EQ(contents(target), "old");

    KVutils::FileOutputStream out(target.wstring());
    ASSERT_TRUE(out.write("new"));
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"capture.qpk3"}) << "the file being written has no name";
    ASSERT_TRUE(out.close()) << out.errorText();
    EXPECT_EQ(contents(target), "new");
}

// Temporaries named after the target that no live writer holds are strays of an earlier crash:
// the next save removes them; one a live writer holds stays.
TEST(FileOutputStream, StaleNamedTemporariesAreRemovedOnTheNextSave)
{
    testsupport::TempDir dir;
    const fs::path target = dir.path() / "layout.db";
    std::ofstream(dir.path() / "layout.db.tmp-AbC123") << "stray";
    std::ofstream(dir.path() / "other.db.tmp-AbC123") << "not ours";
    std::ofstream(dir.path() / "layout.db.tmp-held") << "held";
    const int held = ::open((dir.path() / "layout.db.tmp-held").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    KVutils::FileOutputStream out(target.wstring());
    ASSERT_TRUE(out.write("x") && out.close()) << out.errorText();
    ::close(held);
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"layout.db", "layout.db.tmp-held", "other.db.tmp-AbC123"}));
}

// A copy replaces its target with the whole source or leaves it as it was, and writes
// nowhere but the target: not through a link planted where a temporary might be named.
TEST(FileOutputStream, CopiesReplaceTheTargetWholeOrNotAtAll)
{
    testsupport::TempDir dir;
    const fs::path source = dir.path() / "defaults.xml", target = dir.path() / "settings.xml";
    const fs::path victim = dir.path() / "victim";
    std::ofstream(source) << std::string(200000, 's');
    std::ofstream(target) << "old";
    std::ofstream(victim) << "untouched";
    fs::create_symlink(victim, dir.path() / "settings.xml.tmp");
    ASSERT_TRUE(KVutils::copyFileReplacing(source.wstring(), target.wstring()));
    EXPECT_EQ(contents(target), contents(source));
    EXPECT_EQ(contents(victim), "untouched");

    std::ofstream(target, std::ios::trunc) << "old";
    EXPECT_FALSE(KVutils::copyFileReplacing((dir.path() / "missing").wstring(), target.wstring()));
    EXPECT_FALSE(KVutils::copyFileReplacing(dir.path().wstring(), target.wstring())); // a folder
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"defaults.xml", "settings.xml", "settings.xml.tmp", "victim"}));
}
