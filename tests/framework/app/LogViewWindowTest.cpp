// The log view's model (pure) and the window fed through the logger's Lua events.

#include "framework/app/EventDebuggingPanel.h"
#include "framework/app/LogViewModel.h"
#include "framework/app/LogViewWindow.h"
#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/WindowManager.h"
#include "framework/scripting/AutoCompleteManager.h"
#include "framework/scripting/ScriptManager.h"
#include "platform/kvwidgets/KVListControl.h"
#include "tests/framework/app/WxBase.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/listctrl.h>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <fstream>
#include <sstream>

using ORV::LogViewMessage;
using ORV::LogViewModel;
using testing::ElementsAre;

// Rows returned by add keep the tab as it came, while the stored copies hold two blanks. The
// window shows the first form on arrival and the second after a rebuild, so both are pinned here.
TEST(LogViewModel, AMultiLineMessageIsKeptLineByLineAndFilteredByLevel)
{
    LogViewModel model;
    // Three lines become three messages sharing level 1 and the timestamp. The last field is false
    // for the first line and true for the lines that continue it.
    const auto arrived = model.add(1, L"first\tline\nsecond\nthird", L"00012");
    EXPECT_THAT(arrived, ElementsAre(LogViewMessage{1, L"first\tline", L"00012", false},
                                     LogViewMessage{1, L"second", L"00012", true}, LogViewMessage{1, L"third", L"00012", true}));
    EXPECT_EQ(model.all().front().text, L"first  line") << "kept with two blanks for a tab";
    model.add(0, L"info", L"00013");

    model.setShown(1, false);
    EXPECT_THAT(model.filter(), ElementsAre(LogViewMessage{0, L"info", L"00013", false}));
    // Hiding levels 0 to 4 empties the filter result but not the store: showing level 1 again
    // brings its three lines back.
    for (int level = 0; level < 5; ++level)
        model.setShown(level, false);
    EXPECT_TRUE(model.filter().empty());
    model.setShown(1, true);
    EXPECT_EQ(model.filter().size(), 3u);
    model.setShown(7, false);
    EXPECT_FALSE(model.isShown(7));
    // The value has one bit per level and is not a count: with only level 1 shown it is 1 << 1 =
    // 2. The call for level 7 lies outside the range and leaves it unchanged.
    EXPECT_EQ(model.shownLevels(), 2u);
}

TEST(LogViewModel, ReadsTheLogFileBackWithLevelsTimestampsAndContinuations)
{
    // A line without a header continues the message above it and takes its level, or level 0 when
    // nothing came before. The blank line yields no message, the carriage return is dropped, and a
    // known type without a time field still counts as a header.
    std::istringstream file("continued before any header\n"
                            "ERROR  | 00042 | it broke\n"
                            "and went on\n"
                            "\n"
                            "Warn   | 00043 | careful\r\n"
                            "StdOut | 00044 | printed\ttab\n"
                            "Debug  | notime\n"
                            "Oddity | 00045 | unknown type\n"
                            "short|line\n");
    EXPECT_THAT(LogViewModel::parseLogFile(file),
                ElementsAre(LogViewMessage{0, L"continued before any header", L"", true},
                            LogViewMessage{2, L"it broke", L"00042", false}, LogViewMessage{2, L"and went on", L"", true},
                            LogViewMessage{1, L"careful", L"00043", false},
                            LogViewMessage{4, L"printed  tab", L"00044", false},
                            LogViewMessage{3, L"notime", L"", false},
                            LogViewMessage{0, L"unknown type", L"00045", false},
                            LogViewMessage{0, L"short|line", L"", true}));
    // Milliseconds are cut to whole seconds, not rounded: 42999 / 1000 gives 42, padded to five
    // digits.
    EXPECT_EQ(LogViewModel::timestampText(42999), L"00042");
    EXPECT_STREQ(LogViewModel::typeText(2), L"ERROR");
}

namespace {

// Wires a real logger, script manager and frame together through the global gORV. The logger
// writes both to a file, which a window reads at creation, and to events, which deliver later
// messages live.
class LogViewWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here leaves the pointers and m_frame null, yet googletest still runs TearDown,
        // which therefore has to cope with a fixture that was never built.
        if (!wxbase::haveGui())
            GTEST_SKIP() << "no display";
        m_autoComplete = std::make_unique<ORV::AutoCompleteManager>();
        ORV::gORV.autoCompleteManager = m_autoComplete.get();
        m_scripts = std::make_unique<ORV::ScriptManager>();
        m_scripts->Init();
        ORV::gORV.scriptManager = m_scripts.get();
        m_logger = std::make_unique<ORV::Logger>();
        ORV::gORV.logger = m_logger.get();
        m_logger->setFilename(wxString::FromUTF8((m_dir.path() / "log.txt").string()));
        m_logger->enableLogging(ORV::Logger::LogToFile | ORV::Logger::LogToEvents);
        // Comes after the script manager is initialised and published in gORV, since the logger
        // registers its Lua side there.
        m_logger->registerWithScripting();
        m_frame = new wxFrame(nullptr, wxID_ANY, L"log view", wxPoint(0, 0), wxSize(640, 360));
        m_frame->Show();
    }
    void TearDown() override
    {
        // Destroy only queues a top-level window for deletion. The pump below comes before the
        // globals are cleared and the logger is released, so that the frame can go while both
        // still exist.
        if (m_frame != nullptr)
            m_frame->Destroy();
        if (wxbase::haveGui())
            wxbase::pump();
        // The globals drop their pointers before the objects behind them die. Those are then
        // released in reverse order of creation.
        ORV::gORV = ORV::ORVglobals();
        m_logger.reset();
        m_scripts.reset();
        m_autoComplete.reset();
    }
    ORV::LogViewWindow* openWindow()
    {
        // Once Create succeeds the window is a child of m_frame and is deleted with it, so callers
        // must not delete the returned pointer.
        auto* window = new ORV::LogViewWindow();
        EXPECT_TRUE(window->Create(m_frame));
        m_frame->SendSizeEvent();
        wxbase::pump();
        return window;
    }
    void clickTool(ORV::LogViewWindow* window, int tool)
    {
        // Sends the command event straight to the tool bar's handler instead of simulating the
        // mouse. ProcessEvent runs synchronously, so the effect can be checked as soon as this
        // returns.
        wxCommandEvent event(wxEVT_TOOL, tool);
        event.SetEventObject(window->getToolBar());
        window->getToolBar()->GetEventHandler()->ProcessEvent(event);
    }

    testsupport::TempDir m_dir{"logview"};
    std::unique_ptr<ORV::AutoCompleteManager> m_autoComplete;
    std::unique_ptr<ORV::ScriptManager> m_scripts;
    std::unique_ptr<ORV::Logger> m_logger;
    wxFrame* m_frame = nullptr;
};

} // namespace

TEST_F(LogViewWindowTest, MessagesArriveThroughTheLoggerEventsAndHiddenLevelsReturn)
{
    auto* window = openWindow();
    // Every header holds its title.
    for (int column = 0; column < window->getList()->GetColumnCount(); ++column) {
        wxListItem header;
        // GetColumn fills only the fields named in the mask. Without the text flag the title would
        // come back empty and the width check would prove nothing.
        header.SetMask(wxLIST_MASK_TEXT);
        window->getList()->GetColumn(column, header);
        EXPECT_GT(window->getList()->GetColumnWidth(column), window->getList()->GetTextExtent(header.GetText()).x + 8)
            << header.GetText();
    }
    const long before = window->getRowCount(); // the file read back at creation
    m_logger->log(KVutils::BasicLogger::Warning, L"one\ttab\ntwo\nthree");
    // The lines land in rows before to before + 2. Only the first names its type, but live rows
    // repeat the timestamp, unlike continuations read back from the file.
    ASSERT_EQ(window->getRowCount(), before + 3);
    EXPECT_EQ(window->getRowText(before, 0), L"Warning");
    EXPECT_EQ(window->getRowText(before, 2), L"one\ttab") << "as it came";
    EXPECT_EQ(window->getRowText(before + 1, 0), L"");
    EXPECT_EQ(window->getRowText(before + 1, 1), window->getRowText(before, 1)) << "one timestamp for all lines";

    clickTool(window, ORV::LogViewWindow::ShowWarningsTool);
    EXPECT_FALSE(window->isTypeShown(1));
    // Logged while its level is hidden, this message gets no row but is still kept, which is why
    // it turns up as the last row once warnings are shown again.
    m_logger->log(KVutils::BasicLogger::Warning, L"hidden");
    for (long row = 0; row < window->getRowCount(); ++row)
        EXPECT_NE(window->getRowLevel(row), 1);
    // Called directly rather than through the tool, so the button state checked below has to
    // follow the window and not the click.
    window->showType(1, true);
    EXPECT_EQ(window->getRowText(window->getRowCount() - 1, 2), L"hidden");
    EXPECT_EQ(window->getRowText(before, 2), L"one  tab") << "a rebuild shows the kept text";
    EXPECT_TRUE(window->getToolBar()->GetToolState(ORV::LogViewWindow::ShowWarningsTool));

    // The Lua table reaches the window; a text that is not a string is refused.
    EXPECT_EQ(m_scripts->doString(L"LogViewWindow:logdebug('from lua')"), 0);
    EXPECT_EQ(window->getRowText(window->getRowCount() - 1, 0), L"Debug");
    EXPECT_NE(m_scripts->doString(L"LogViewWindow:logdebug({})"), 0);

    // Hiding the column sets its width to 0 instead of removing it, so the text stays at column
    // index 2.
    window->showTimingColumn(false);
    EXPECT_FALSE(window->isTimingColumnShown());
    EXPECT_EQ(window->getList()->GetColumnWidth(1), 0);
    EXPECT_FALSE(window->getToolBar()->GetToolState(ORV::LogViewWindow::ShowTimestampsTool));
    window->showTimingColumn(true);
    EXPECT_GT(window->getList()->GetColumnWidth(1), 0);

    clickTool(window, ORV::LogViewWindow::ClearTool);
    EXPECT_EQ(window->getRowCount(), 0);

    // Once the window is gone the table no longer reaches it; a call fails instead.
    window->Destroy();
    wxbase::pump();
    // With the window gone, this must pass through the logger's events without reaching the
    // deleted object.
    m_logger->log(KVutils::BasicLogger::Info, L"after the window");
    EXPECT_NE(m_scripts->doString(L"LogViewWindow:loginfo('late')"), 0);
}

TEST_F(LogViewWindowTest, ReloadReadsTheLoggersFileAndLongLogsStayVirtual)
{
    // Both messages are logged before any window exists, so the rows checked below can only come
    // from the file.
    m_logger->log(KVutils::BasicLogger::Error, L"broken\nsecond line");
    m_logger->log(KVutils::BasicLogger::Info, L"fine");
    auto* window = openWindow();
    ASSERT_GE(window->getRowCount(), 3);
    // Rows are addressed from the end because the file may hold other lines first: n - 3 is the
    // error, n - 2 its continuation, still at level 2, and n - 1 the info line.
    const long n = window->getRowCount();
    EXPECT_EQ(window->getRowText(n - 3, 0), L"ERROR");
    EXPECT_EQ(window->getRowText(n - 3, 2), L"broken");
    EXPECT_EQ(window->getRowLevel(n - 2), 2);
    EXPECT_EQ(window->getRowText(n - 2, 1), L"") << "a continuation has no timestamp";
    EXPECT_EQ(window->getRowText(n - 1, 2), L"fine");

    // A missing file leaves the window as it is.
    m_logger->setFilename(wxString::FromUTF8((m_dir.path() / "missing.txt").string()));
    window->reloadORVLog();
    EXPECT_EQ(window->getRowCount(), n);

    // Many thousand messages: every one is kept, the list only counts them.
    clickTool(window, ORV::LogViewWindow::ShowLastTool);
    EXPECT_FALSE(window->isFollowing());
    // These calls go to the window directly, not through the logger. The levels cycle through 0, 1
    // and 2, all shown, so each message adds one row and the last has index n + 19999.
    for (int i = 0; i < 20000; ++i)
        window->log(i % 3, wxString::Format(L"message %d", i));
    EXPECT_EQ(window->getRowCount(), n + 20000);
    EXPECT_EQ(window->getList()->GetItemCount(), n + 20000);
    EXPECT_EQ(window->getRowText(n + 19999, 2), L"message 19999");
    wxbase::pump();

    wxbase::saveScreenshot(m_frame, QSCOPE_TEST_ARTEFACTS "/targets-logview.png");
}

TEST_F(LogViewWindowTest, EventDebuggingPanelFollowsTheRegistryBothWays)
{
    ORV::WindowManager windows;
    ORV::gORV.windowManager = &windows;
    const int type = wxEVT_TIMER;
    // Blocked before the panel exists, so the tick found in its row below shows that Create reads
    // the current state from the registry.
    windows.blockWxEvent(type, true);
    {
        auto* panel = new wxEventDebuggingPanel();
        ASSERT_TRUE(panel->Create(m_frame));
        kvui::KVListControl* list = panel->getList();
        std::vector<ORV::EventInfoWx*> registered;
        windows.getRegisteredWxEvents(registered);
        ASSERT_EQ(list->getItemCount(), static_cast<long>(registered.size()));
        // Rows carry the event type as item data, so the lookup does not depend on their order.
        const long row = list->findItemByIntData(type);
        ASSERT_GE(row, 0);
        EXPECT_EQ(list->getItemText(row, 0), L"wxEVT_TIMER");
        EXPECT_TRUE(list->isItemChecked(row, wxEventDebuggingPanel::blockColumn));

        // A tick in the Log column switches logging on; a change elsewhere shows in the row.
        kvui::KVListEvent check(KVUI_EVT_LC_CHECKBOX_STATE_CHANGED, list->GetId());
        // Built by hand with the fields a click on the box would report. The panel's handler has
        // to carry the tick over to the registry, where the next check reads it.
        check.m_item = row;
        check.m_column = wxEventDebuggingPanel::logColumn;
        check.m_checked = true;
        check.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(check);
        EXPECT_TRUE(windows.lookupWxEventInfo(type)->shouldLog());
        windows.blockWxEvent(type, false);
        EXPECT_FALSE(list->isItemChecked(row, wxEventDebuggingPanel::blockColumn));
        windows.enableWxEventLogging(type, false);
        EXPECT_FALSE(list->isItemChecked(row, wxEventDebuggingPanel::logColumn));
        m_frame->SendSizeEvent();
        wxbase::saveScreenshot(m_frame, QSCOPE_TEST_ARTEFACTS "/targets-eventdebugging.png");
        panel->Destroy();
        wxbase::pump();
    }
    // Once gone, the panel hears nothing more.
    windows.blockWxEvent(type, true);
    // The manager is a local object, so the global pointer is cleared before it goes out of scope.
    // TearDown still pumps events after that.
    ORV::gORV.windowManager = nullptr;
}
