/*
 * Checks the logger mainly by the exact bytes it leaves in its file. Tests log through a fixture
 * whose logger writes into a temporary folder, then compare the file with text built from the
 * current second of the process clock. While a logger exists it also holds the standard streams,
 * so text sent to std::cout or std::wcout comes back as log lines. Messages from other threads
 * wait as pending events of the application until the main thread handles them.
 */
#include "framework/app/Logger.h"
#include "tests/framework/app/EnvTestSupport.h"
#include "framework/app/ProcessClock.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

using envtest::readFile;

// Gives the timestamp in the log's own form, whole seconds padded to five digits: 42999 ms gives
// 00042. It matches only if called within the same second as the log call.
std::string seconds()
{
    char text[32];
    std::snprintf(text, sizeof text, "%05ld", ORV::processClockMilliseconds() / 1000);
    return text;
}

class LoggerTest : public testing::Test
{
protected:
    // Past 800 ms the loop sleeps until the next second begins, which leaves a test roughly 200 ms
    // or more: at 850 ms it waits about 150 ms.
    void SetUp() override
    {
        // Lines are compared byte for byte, so no test may run across a second boundary.
        while (ORV::processClockMilliseconds() % 1000 > 800)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_logger.setFilename(wxString(m_path.wstring()));
        m_logger.enableLogging(ORV::Logger::LogToFile);
    }

    // The order of these members matters: the path is built from the folder, and the logger,
    // declared last, is destroyed first, before the folder it writes to.
    testsupport::TempDir m_folder{"log"};
    std::filesystem::path m_path = m_folder.path() / "qScope_log.txt";
    ORV::Logger m_logger;
};

TEST_F(LoggerTest, LineFormatPerLevel)
{
    // Moves the clock by whole seconds so that it reads 42 s and keeps its milliseconds. At 3456
    // ms the step is 42000 - 3000 = 39000, giving 42456, so the margin won in SetUp is preserved.
    ORV::advanceProcessClockForTesting(42000 - ORV::processClockMilliseconds() / 1000 * 1000);
    struct Case
    {
        int level;
        const char* line;
    };
    // Type names are padded to six characters, which keeps the separators aligned.
    const Case cases[] = {
        {0, "Info   | 00042 | x\n"},
        {1, "Warn   | 00042 | x\n"},
        {2, "ERROR  | 00042 | x\n"},
        {3, "Debug  | 00042 | x\n"},
        {4, "StdOut | 00042 | x\n"},
        {7, "00042 | x\n"}, // an unknown level has no type field
    };
    std::string expected;
    for (const Case& c : cases) {
        m_logger.log(c.level, L"x");
        expected += c.line;
    }
    EXPECT_EQ(readFile(m_path), expected);
}

TEST_F(LoggerTest, TrailingLineBreaksAreTrimmed)
{
    m_logger.log(ORV::Logger::Info, L"one\r\n\n");
    m_logger.log(ORV::Logger::Info, L"\n");                              // nothing left: dropped
    // The std::wstring, narrow and formatted variants trim alike; the single newline ending each
    // line in the file is the logger's own.
    m_logger.log(ORV::Logger::Info, std::wstring(L"two\n"));
    m_logger.log(ORV::Logger::Info, "three\n");
    m_logger.log(ORV::Logger::Warning, L"first\nsecond");               // inner breaks stay
    m_logger.logf(ORV::Logger::Info, L"%s=%d\n", L"four", 4);
    const std::string s = seconds();
    EXPECT_EQ(readFile(m_path), "Info   | " + s + " | one\nInfo   | " + s + " | two\nInfo   | " + s
            + " | three\nWarn   | " + s + " | first\nsecond\nInfo   | " + s + " | four=4\n");
}

TEST_F(LoggerTest, LastErrorAndSuppression)
{
    m_logger.log(ORV::Logger::Error, L"broken");
    EXPECT_EQ(m_logger.getLastError(), L"broken");
    m_logger.log(ORV::Logger::Error, L"\n"); // trimmed to nothing: not even the last error
    EXPECT_EQ(m_logger.getLastError(), L"broken");
    m_logger.log(ORV::Logger::Error, L"");   // empty: the last error, nothing written
    EXPECT_EQ(m_logger.getLastError(), L"");

    // Suppression stops the writing but not the record of the last error. Of the four errors
    // logged in this test, only the first reaches the file.
    m_logger.suppressLogging_l(true);
    m_logger.log(ORV::Logger::Error, L"hidden");
    EXPECT_EQ(m_logger.getLastError(), L"hidden");
    m_logger.suppressLogging_l(false);
    EXPECT_EQ(readFile(m_path), "ERROR  | " + seconds() + " | broken\n");
}

// A log that cannot be written says so on standard error, once, not for every line lost.
TEST_F(LoggerTest, AFullDiskIsReportedOnceOnStandardError)
{
    m_logger.log(ORV::Logger::Info, L"before");
    // The limit is set to the present size, so the next line would have to grow the file beyond it
    // and fails.
    const auto size = std::filesystem::file_size(m_path);
    testsupport::StderrPipe stderrText;
    {
        testsupport::FullDisk full(size);
        for (int i = 0; i < 3; ++i)
            m_logger.log(ORV::Logger::Info, L"lost");
    }
    const std::string said = stderrText.text();
    const std::string notice = "Logger:: Cannot write the log file " + m_path.string() + " (File too large)";
    EXPECT_EQ(said.find(notice), 0u) << said;
    // The notice stands at position 0, and a search from position 1 finds no second one, although
    // three lines were lost.
    EXPECT_EQ(said.find(notice, 1), std::string::npos) << said;
    m_logger.log(ORV::Logger::Info, L"after");
    EXPECT_NE(readFile(m_path).find(" | after\n"), std::string::npos);
}

TEST_F(LoggerTest, ClearLogRecreatesTheFile)
{
    m_logger.log(ORV::Logger::Info, L"old");
    m_logger.clearLog();
    m_logger.log(ORV::Logger::Info, L"new");
    EXPECT_EQ(readFile(m_path), "Info   | " + seconds() + " | new\n");
}

TEST_F(LoggerTest, FormattedMessagesAreCutTo1023Characters)
{
    const std::wstring longText(3000, L'a');
    m_logger.logf(ORV::Logger::Info, L"%s", longText.c_str());
    // Of the 3000 characters 1023 remain, and the newline is added after the cut, so the line
    // still ends properly.
    EXPECT_EQ(readFile(m_path), "Info   | " + seconds() + " | " + std::string(1023, 'a') + "\n");
}

// Another holder of the file (another instance of the program) sends us to "(1)", and the
// file it holds is left untouched.
TEST_F(LoggerTest, LockedFileGivesNumberedNames)
{
    std::ofstream(m_path) << "other instance\n";
    // An flock lock belongs to the open file description, so this descriptor shuts the logger out
    // even though both are in the same process.
    const int holder = ::open(m_path.c_str(), O_RDWR);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    m_logger.log(ORV::Logger::Warning, L"message");
    const std::filesystem::path numbered = m_folder.path() / "qScope_log(1).txt";
    EXPECT_EQ(m_logger.getFilename(), wxString(numbered.wstring()));
    const std::string s = seconds();
    // The new file opens with a note naming the file that could not be used, followed by the
    // message that triggered the switch.
    EXPECT_EQ(readFile(numbered), "Info   | " + s + " | Unable to open log file :" + m_path.string() + "\nWarn   | " + s
            + " | message\n");
    EXPECT_EQ(readFile(m_path), "other instance\n");

    // A second logger finds both taken and moves on to "(2)".
    ORV::Logger second;
    // Starts again from the plain name: that one is held by the descriptor above and "(1)" by
    // m_logger, which keeps its lock while it lives.
    second.setFilename(wxString(m_path.wstring()));
    second.enableLogging(ORV::Logger::LogToFile);
    second.log(ORV::Logger::Info, L"x");
    EXPECT_EQ(second.getFilename(), wxString((m_folder.path() / "qScope_log(2).txt").wstring()));
    ::close(holder);
}

TEST_F(LoggerTest, StandardOutputBecomesStdOutMessages)
{
    std::cout << "a line" << std::endl;
    // A full put area goes out as a message of its own without waiting for a line end; the flush
    // sends the remaining 89 characters.
    std::cout << std::string(600, 'z') << std::flush; // longer than the put area: 511 + 89
    std::wcout << L"wide text\n";
    std::wcout.flush();
    const std::string s = seconds();
    EXPECT_EQ(readFile(m_path), "StdOut | " + s + " | a line\nStdOut | " + s + " | " + std::string(511, 'z')
            + "\nStdOut | " + s + " | " + std::string(89, 'z') + "\nStdOut | " + s + " | wide text\n");
}

TEST_F(LoggerTest, StreamsGoBackWhenTheLoggerGoes)
{
    std::streambuf* const ours = std::cout.rdbuf();
    std::wstreambuf* const oursWide = std::wcout.rdbuf();
    std::streambuf* former = nullptr;
    {
        ORV::Logger inner;
        EXPECT_NE(std::cout.rdbuf(), ours);
        EXPECT_NE(std::wcout.rdbuf(), oursWide);
        // Kept only for comparison, never dereferenced: it points to the inner logger's buffer,
        // and std::cerr must have let go of it once that logger is destroyed.
        former = std::cerr.rdbuf();
    }
    EXPECT_EQ(std::cout.rdbuf(), ours);
    EXPECT_EQ(std::wcout.rdbuf(), oursWide);
    EXPECT_NE(std::cerr.rdbuf(), former);
}

// Lines from a worker reach the file only once the main thread handles its pending
// events, in the order they were posted.
TEST_F(LoggerTest, WorkerThreadMessagesArriveOnTheMainThreadInOrder)
{
    m_logger.log(ORV::Logger::Info, L"main");
    std::thread worker([this] {
        for (int i = 0; i < 5; ++i)
            m_logger.logf(ORV::Logger::Warning, L"worker %d\n", i);
        m_logger.log(ORV::Logger::Error, L"worker failed");
    });
    // After the join all worker calls have returned, yet the file and the last error are
    // unchanged, so those calls only posted their messages.
    worker.join();
    const std::string s = seconds();
    EXPECT_EQ(readFile(m_path), "Info   | " + s + " | main\n");
    EXPECT_EQ(m_logger.getLastError(), L"");

    // The host's main loop handles them as the application's pending events.
    wxAppConsole* const app = wxAppConsole::GetInstance();
    ASSERT_NE(app, nullptr);
    app->ProcessPendingEvents();
    std::string expected = "Info   | " + s + " | main\n";
    for (int i = 0; i < 5; ++i)
        expected += "Warn   | " + s + " | worker " + std::to_string(i) + "\n";
    expected += "ERROR  | " + s + " | worker failed\n";
    EXPECT_EQ(readFile(m_path), expected);
    EXPECT_EQ(m_logger.getLastError(), L"worker failed");
}

TEST_F(LoggerTest, NothingIsWrittenUntilFileLoggingIsOn)
{
    // Undoes what SetUp enabled. The file must not exist even so, which shows that naming it and
    // switching file logging on do not create it; the last error is recorded regardless.
    m_logger.enableLogging(0);
    m_logger.log(ORV::Logger::Error, L"early");
    EXPECT_FALSE(std::filesystem::exists(m_path));
    EXPECT_EQ(m_logger.getLastError(), L"early");
}

} // namespace
