#include "framework/app/CrashReport.h"
#include "framework/app/Logger.h"
#include "tests/framework/app/EnvTestSupport.h"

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

// The crashing process leaves a copy of its log and a backtrace report named after the
// display name with the date and time, prints the message and dies by its signal.
TEST(CrashReportDeathTest, FatalSignalLeavesCrashLogAndReport)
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
            if (!ORV::installFatalSignalHandler(envtest::dir(folder.path()), L"qScope"))
                std::exit(3);
            const auto env = envtest::makeEnv(folder.path() / "bin" / "qScope3");
            env->testCrash();
        },
        testing::KilledBySignal(SIGSEGV), "An internal error has been detected.\nThe application will terminate.");

    const auto logs = filesStartingWith(folder.path(), "qScope_crashLog_");
    const auto reports = filesStartingWith(folder.path(), "qScope_crashReport_");
    ASSERT_EQ(logs.size(), 1u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(readFile(logs[0]), readFile(logFile));
    EXPECT_NE(readFile(logs[0]).find("before the crash"), std::string::npos);
    // "qScope_crashLog_" + "YYYY-MM-DD_HH_MM_SS" + ".txt"
    EXPECT_EQ(logs[0].filename().string().size(), 16u + 19u + 4u) << logs[0];
    const std::string report = readFile(reports[0]);
    EXPECT_EQ(report.rfind("Fatal signal 11 (SEGV)\nBacktrace:\n", 0), 0u) << report;
    EXPECT_GT(report.size(), 40u);
}

} // namespace
