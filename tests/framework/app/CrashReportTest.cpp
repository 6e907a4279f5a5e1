#include "framework/app/CrashReport.h"
#include "framework/app/Logger.h"
#include "tests/framework/app/EnvTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace {

using envtest::readFile;

std::vector<std::filesystem::path> filesStartingWith(const std::filesystem::path& folder, const std::string& prefix)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path());
    return found;
}

// The crashing process notes the crash in its log, leaves a copy of the log named after the
// display name with the date and time (and no other file), prints the message and dies by
// its signal.
TEST(CrashReportDeathTest, FatalSignalLeavesTheCrashLogOnly)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must see this process's folder
    testsupport::TempDir folder("crash");
    const std::filesystem::path logFile = folder.path() / "qScope_log.txt";
    envtest::touch(folder.path() / ".pulse.properties");
    EXPECT_EXIT(
        {
            ORV::Logger logger;
            logger.setFilename(wxString(logFile.wstring()));
            logger.enableLogging(ORV::Logger::LogToFile);
            logger.log(ORV::Logger::Info, L"before the crash");
            if (!ORV::installFatalSignalHandler(envtest::dir(folder.path()), L"qScope", L"qScope"))
                std::exit(3);
            const auto env = envtest::makeEnv(folder.path() / "bin" / "qScope3");
            env->testCrash();
        },
        testing::KilledBySignal(SIGSEGV),
        "Fatal signal 11 \\(SEGV\\)\nBacktrace:\n(.*\n)*An internal error has been detected.\nThe application will "
        "terminate.");

    const auto logs = filesStartingWith(folder.path(), "qScope_crashLog_");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(filesStartingWith(folder.path(), "qScope_").size(), 2u); // the log and its copy
    EXPECT_EQ(readFile(logs[0]), readFile(logFile));
    const std::string copy = readFile(logs[0]);
    // The crash line comes last, after what was logged before, in the log's own form.
    EXPECT_LT(copy.find("before the crash"), copy.find("qScope crashed."));
    EXPECT_THAT(copy, testing::MatchesRegex("(.*\n)*Debug  \\| [0-9]{5} \\| qScope crashed\\.\n"));
    // "qScope_crashLog_" + "YYYY-MM-DD_HH_MM_SS" + ".txt"
    EXPECT_EQ(logs[0].filename().string().size(), 16u + 19u + 4u) << logs[0];
}

} // namespace
