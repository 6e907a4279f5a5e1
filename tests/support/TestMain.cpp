#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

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

// Under the test script every test is handed a virtual display of its own by ctest (resource
// "display", its id the display number: "id:<number>,slots:1"), so no window of another test
// covers what this one reads back. Children the test starts inherit it.
void useAllottedDisplay()
{
    const char* allotted = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAY");
    if (allotted == nullptr)
        return;
    std::string_view text(allotted);
    if (!text.starts_with("id:"))
        return;
    text.remove_prefix(3);
    const std::string_view number = text.substr(0, text.find(','));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos)
        return;
    setenv("DISPLAY", (":" + std::string(number)).c_str(), 1);
}

// The toolkit's accessibility bridge would connect every window test to a session bus: that
// costs a third of a window test's start-up and leaves the bus library's allocations to the
// leak check, which then has to symbolise them. No test looks at accessibility.
void leaveAccessibilityOut()
{
    setenv("NO_AT_BRIDGE", "1", 0);
}

// The software GL rasteriser draws on the calling thread: a test's pictures are small, the
// tests already run side by side, and rasteriser threads still winding down when the leak
// check suspends the process at exit crashed the check's tracer.
void rasteriseOnTheCallingThread()
{
    setenv("LP_NUM_THREADS", "0", 0);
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
    useAllottedDisplay();
    leaveAccessibilityOut();
    rasteriseOnTheCallingThread();
    testing::InitGoogleMock(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // test discovery: make no sandbox
    pointUserFoldersAtSandbox();
    testing::AddGlobalTestEnvironment(new SandboxCleanup);
    return RUN_ALL_TESTS();
}
