#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Every folder the program would write to goes into the sandbox.
void pointUserFoldersAtSandbox()
{
    const std::filesystem::path& root = testsupport::sandboxRoot();
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"}, {"XDG_DATA_HOME", "home/.local/share"}, {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_CACHE_HOME", "home/.cache"}, {"XDG_DOCUMENTS_DIR", "home/Documents"}, {"TMPDIR", "tmp"},
        {"XDG_DATA_DIRS", "system/share"}, {"XDG_CONFIG_DIRS", "system/xdg"}};
    for (const auto& [variable, folder] : folders) {
        const std::filesystem::path path = root / folder;
        std::filesystem::create_directories(path);
        setenv(variable, path.c_str(), 1);
    }
}

class SandboxCleanup : public testing::Environment
{
public:
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(testsupport::sandboxRoot(), ignored);
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // test discovery: make no sandbox
    pointUserFoldersAtSandbox();
    testing::AddGlobalTestEnvironment(new SandboxCleanup);
    return RUN_ALL_TESTS();
}
