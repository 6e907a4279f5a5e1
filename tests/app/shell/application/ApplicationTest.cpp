// The application object's helpers, the context, the Lua interface object, the icon list,
// the main frame and the deferred-update panel base.

#include "tests/support/GuiEnvironment.h"
#include "tests/support/TempDir.h"

#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qStore.h"
#include "app/shell/qScopeApp.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeDeferredUpdatePanel.h"
#include "app/shell/qScopeFrame.h"
#include "app/shell/qScopeIcons.h"
#include "app/shell/qScopeLuaAPI.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopeStatusBar.h"
#include "app/shell/qScopeTimelineControl.h"
#include "app/capture/qScopeSessionSeams.h"
#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/WindowManager.h"
#include "framework/scripting/ScriptManager.h"
#include "platform/kvlua/LuaClass.h"
#include "platform/kvlua/LuaUIManager.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/TextControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/imaglist.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Base fixture for tests that need a real window system. GTEST_SKIP returns from this SetUp alone,
// so a derived fixture has to ask IsSkipped() after calling it before it builds anything. TearDown
// still runs for a skipped test and must cope with members that were never set up.
class GuiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::startGui())
            GTEST_SKIP() << "needs a display (xvfb-run)";
    }
};

// --- Processor clock -------------------------------------------------------------------

TEST(ProcessorClockTest, ScalesInSixtyFourBitsAndSaturates)
{
    // 21.5 million ticks in 5 ms is 4.3 GHz: past what 32 bits hold, so it must not wrap.
    EXPECT_EQ(scaleClockTicks(21500000), 4300000000ull);
    // The first check shows a factor of 200 (21500000 ticks give 4300000000). A hundredth of the
    // 64-bit maximum times 200 is twice that maximum, so the result has to stop at the limit
    // instead of wrapping round to a small, believable clock rate.
    EXPECT_EQ(scaleClockTicks(std::numeric_limits<std::uint64_t>::max() / 100),
        std::numeric_limits<std::uint64_t>::max());
    EXPECT_GT(calibrateProcessorClock(), 100000000ull); // any machine running this counts > 100 MHz
}

// --- Icon list -------------------------------------------------------------------------

wxSize xpmSize(int index)
{
    // The first string of an XPM picture starts with its width and height, so two numbers are
    // enough here. If they can't be read the size stays 0 by 0, which the order test then reports
    // as an odd picture.
    int w = 0, h = 0;
    std::sscanf(qScopeIconPictures[index][0], "%d %d", &w, &h);
    return {w, h};
}

// Runs the same two log calls with a release and a development target and collects what reaches
// the target as well as what reaches file descriptor 2, since a debug message may come out by
// either way.
TEST(ToolkitLogTest, TheToolkitsDebugMessagesShowOnlyInDevelopmentBuilds)
{
    // The toolkit writes its debug messages to standard error, past the log target.
    wxLog* before = wxLog::SetActiveTarget(nullptr);
    // The log level and the active target belong to the whole process. Both are saved here and put
    // back at the end so that later tests log as before.
    const wxLogLevel level = wxLog::GetLogLevel();
    testsupport::TempDir temp;
    for (const bool development : {false, true}) {
        std::ostringstream text;
        // The log target writes into text, so it has to be deleted before text goes out of scope
        // at the end of the round.
        setToolkitLogTarget(new wxLogStream(&text), development);
        const std::string errors = (temp.path() / (development ? "dev.txt" : "release.txt")).string();
        // Empties the stream while descriptor 2 still leads to the real standard error, so that
        // older buffered output can't land in the test's file.
        std::fflush(stderr);
        // Keeps a second descriptor for the real standard error. dup2 then points 2 at the file,
        // which also catches output that bypasses the C++ streams.
        const int saved = dup(2);
        const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 2);
        wxLogDebug("window lost focus even though it did not have it");
        wxLogMessage("a message for the user");
        // The toolkit can hold messages back until a flush. Both flushes have to come before
        // descriptor 2 is restored, or late text would miss the file.
        wxLog::FlushActive();
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        close(file);
        std::ifstream in(errors);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_THAT(text.str(), HasSubstr("a message for the user"));
        // Searches the target's text and the captured standard error together. The debug message
        // must turn up in one of them for a development build and in neither for a release build.
        EXPECT_EQ((text.str() + written).find("lost focus") != std::string::npos, development) << development;
        // Setting a null target hands back the one that was active, and the caller then owns it.
        delete wxLog::SetActiveTarget(nullptr);
    }
    wxLog::SetLogLevel(level);
    wxLog::SetActiveTarget(before);
}

// Icons are addressed by index, so an inserted, removed or swapped picture would make callers show
// the wrong one. Listing the pictures that aren't 16 by 16, with their positions, catches most
// such shifts: one more picture near the front would move the 32 by 32 one from 36 to 37.
TEST(IconListTest, PicturesKeepTheirSizesInTheirFixedOrder)
{
    std::vector<std::pair<int, wxSize>> odd;
    // Gathers the exceptions in index order. An index missing from the expected list below is
    // thereby claimed to be exactly 16 by 16.
    for (int i = 0; i < qScopeIconCount; ++i)
        if (xpmSize(i) != wxSize(16, 16))
            odd.emplace_back(i, xpmSize(i));
    const wxSize s29(29, 29), s32(32, 32), s17(16, 17), s8(8, 8), s11(11, 11);
    EXPECT_THAT(odd, ElementsAre(std::pair(0, wxSize(9, 29)), std::pair(1, wxSize(9, 29)), std::pair(12, s29),
                         std::pair(13, s29), std::pair(14, s29), std::pair(15, s29), std::pair(16, s29),
                         std::pair(17, s29), std::pair(24, s29), std::pair(25, s29), std::pair(26, s29),
                         std::pair(36, s32), std::pair(46, s17), std::pair(47, s17), std::pair(48, s17),
                         std::pair(90, s8), std::pair(92, s8), std::pair(94, s8), std::pair(96, s8),
                         std::pair(98, s8), std::pair(100, s8), std::pair(102, s8), std::pair(104, s8),
                         std::pair(110, s11), std::pair(112, s11), std::pair(119, wxSize(7, 16)),
                         std::pair(172, s32), std::pair(173, s32)));
}

TEST_F(GuiTest, IconListHoldsEveryPictureInSixteenPixelCells)
{
    // The cells are 16 by 16 with a mask, and the last argument only reserves room. The list is
    // still empty until fillIconList adds the pictures.
    wxImageList list(16, 16, true, qScopeIconCount);
    fillIconList(list);
    ASSERT_EQ(list.GetImageCount(), 192);
    // One sample for each kind of fitting: 0 is 9 by 29 and 36 is 32 by 32, both too large; 90 is
    // 8 by 8 and 119 is 7 by 16, both padded; 191 is the last index of the 192.
    for (int i : {0, 36, 90, 119, 191}) {
        const wxBitmap bitmap = list.GetBitmap(i);
        ASSERT_TRUE(bitmap.IsOk()) << i;
        EXPECT_EQ(bitmap.GetSize(), wxSize(16, 16)) << i;
    }
    // Every cell holds, pixel for pixel and clear where it is clear, what the toolkit's own
    // XPM reader makes of the picture, centred or scaled the same way.
    for (int i = 0; i < qScopeIconCount; ++i) {
        wxImage expected(qScopeIconPictures[i]);
        // Turns the picture's transparent colour into an alpha channel, which the comparison of
        // clear pixels below depends on.
        expected.InitAlpha();
        const wxSize size = expected.GetSize();
        // One side over 16 is enough for scaling, and the proportions are not kept: 9 by 29
        // becomes 16 by 16. Smaller pictures keep their pixels and are centred with integer
        // division, so 8 by 8 starts at (4, 4) and 7 by 16 at (4, 0).
        if (size.x > 16 || size.y > 16)
            expected.Rescale(16, 16, wxIMAGE_QUALITY_HIGH);
        else if (size != wxSize(16, 16))
            expected.Resize(wxSize(16, 16), wxPoint((16 - size.x) / 2, (16 - size.y) / 2));
        // The list returns bitmaps, so the expected image makes the same trip through a bitmap.
        // Otherwise rounding in that conversion could differ between the two sides and fail an
        // exact comparison.
        expected = wxBitmap(expected).ConvertToImage();
        const wxImage actual = list.GetBitmap(i).ConvertToImage();
        ASSERT_TRUE(actual.HasAlpha()) << i;
        // Colour is three bytes a pixel, 768 for a cell, and alpha is a separate block of 256
        // bytes.
        ASSERT_EQ(std::memcmp(actual.GetData(), expected.GetData(), 16 * 16 * 3), 0) << "picture " << i;
        ASSERT_EQ(std::memcmp(actual.GetAlpha(), expected.GetAlpha(), 16 * 16), 0) << "picture " << i;
    }
}

// --- Context and Lua interface -------------------------------------------------------------

class ContextTest : public GuiTest
{
protected:
    // Adds an initialised script manager to the display check. The order matters: without a
    // display the base has marked the test as skipped and the scripts are left alone.
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        scripts.Init();
    }
    void eval(const wchar_t* code) { scripts.doString(code); }
    // Returns a Lua global as UTF-8 text so that tests can compare numbers, strings and missing
    // values alike. A nil value reads as "nil".
    std::string global(const wchar_t* name)
    {
        return KVutils::wideToUtf8(scripts.getLuaState()->GetGlobal(name).ToString());
    }

    ORV::ScriptManager scripts;
};

TEST_F(ContextTest, BuildsInOrderAndLeavesNothingBehind)
{
    // The context registers itself in a global pointer, so one left over from an earlier test
    // would spoil the checks that follow.
    ASSERT_EQ(gAppContext, nullptr);
    {
        // The inner block ends the context's life while the script manager and its Lua state live
        // on. The checks after the block can then tell what the context's destructor took down.
        qScopeAppContext context(scripts.getLuaState());
        EXPECT_EQ(gAppContext, &context);
        EXPECT_EQ(g_observerHub, context.hub);
        EXPECT_EQ(context.iconList->GetImageCount(), 192);
        // The decoder's dynamic objects look their root up in this registry.
        EXPECT_NE(qStore::findRoot(L"Frame"), nullptr);
        EXPECT_NE(context.connection, nullptr);
        EXPECT_NE(context.session, nullptr);
        EXPECT_TRUE(scripts.getLuaState()->GetGlobal(L"qscope").IsTable());
        EXPECT_TRUE(scripts.getLuaState()->GetGlobal(L"ui")[L"switchLayout"].IsFunction());
    }
    EXPECT_EQ(gAppContext, nullptr);
    EXPECT_EQ(g_observerHub, nullptr);
    EXPECT_EQ(qStore::findRoot(L"Frame"), nullptr);
    // With the context gone the lookup must answer without touching the Lua state. The vector is a
    // temporary that lives until the end of the full expression, so its three floats remain valid
    // during the call.
    EXPECT_EQ(qScopeSeams::lookupEyeOffset(1, std::vector<float>(3).data()), qScopeSeams::EyeOffsetLookup::NoTable);
}

TEST_F(ContextTest, EyeOffsetsComeFromTheScriptsTable)
{
    // The interface object is what connects the eye-offset lookup to this Lua state. No script has
    // defined the table yet, so the first lookup reports NoTable rather than a bad entry.
    qScopeLuaAPI api(scripts.getLuaState());
    float offset[3] = {};
    EXPECT_EQ(qScopeSeams::lookupEyeOffset(7, offset), qScopeSeams::EyeOffsetLookup::NoTable);
    // Body 7 has three numbers, 8 has a string in the middle and 9 is no table at all. Body 10 is
    // left out on purpose: a missing entry counts as invalid too, because the table itself exists.
    eval(L"KvHvEyeOffsetsTable = { [7] = { 0.5, 1, -2 }, [8] = { 1, 'x', 3 }, [9] = 4 }");
    EXPECT_EQ(qScopeSeams::lookupEyeOffset(7, offset), qScopeSeams::EyeOffsetLookup::Found);
    EXPECT_THAT(offset, ElementsAre(0.5f, 1.0f, -2.0f));
    for (std::uint32_t body : {8u, 9u, 10u})
        EXPECT_EQ(qScopeSeams::lookupEyeOffset(body, offset), qScopeSeams::EyeOffsetLookup::InvalidEntry) << body;
}

TEST_F(ContextTest, UiFunctionsCheckTheirArgumentsAndAnOccupiedGlobalIsLeftAlone)
{
    {
        qScopeLuaAPI api(scripts.getLuaState());
        // pcall turns a raised error into a false result and a message, so one chunk can try good
        // and bad calls in turn and leave the outcomes in globals.
        eval(L"ok, e1 = pcall(ui.getWindow) ok2, w = pcall(ui.getWindow, 'MainFrame/Viewport')"
             L" ok3, e3 = pcall(ui.switchLayout) ok4, switched = pcall(ui.switchLayout, 'Default')");
        EXPECT_THAT(global(L"e1"), HasSubstr("Invalid parameters to getWindow"));
        EXPECT_EQ(global(L"w"), "nil");
        EXPECT_THAT(global(L"e3"), HasSubstr("Invalid parameters to switchLayout"));
        // No main frame, so no layout manager: nothing switches.
        EXPECT_EQ(global(L"switched"), "false");
    }
    // The first interface object is gone by now, so both names can be taken over by plain values.
    // The next one must leave the foreign ui alone but replace qscope with its own table.
    eval(L"ui = 5 qscope = 'old'");
    qScopeLuaAPI api(scripts.getLuaState());
    EXPECT_EQ(global(L"ui"), "5");
    EXPECT_TRUE(scripts.getLuaState()->GetGlobal(L"qscope").IsTable());
}

// --- Event filter and idle work ----------------------------------------------------------

class EventsTest : public GuiTest
{
protected:
    // Hooks this fixture's logger and window manager into the global environment that the event
    // filter and idle code read. The trace counter and the exit state outlive a test, so they are
    // reset here; without that the numbering would not start at (0).
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        logPath = (folder.path() / "events_log.txt").string();
        logger.setFilename(logPath);
        logger.enableLogging(ORV::Logger::LogToFile);
        ORV::gORV.logger = &logger;
        ORV::gORV.windowManager = &windows;
        resetIdleAndTraceState();
    }
    // Clears the global pointers before the members they point to are destroyed. This is harmless
    // after a skipped SetUp, as the pointers are merely set to null.
    void TearDown() override
    {
        ORV::gORV.windowManager = nullptr;
        ORV::gORV.logger = nullptr;
    }
    std::string log()
    {
        // The file is closed before it is read so that the lines written so far are on disk.
        logger.closeExistingLogFile();
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    testsupport::TempDir folder;
    std::string logPath;
    ORV::Logger logger;
    ORV::WindowManager windows;
};

TEST_F(EventsTest, TracedEventsAreNumberedFromZeroAndABlockedOneStopsAfterItsTrace)
{
    // A fresh event type can't collide with one from the toolkit or another test. It is registered
    // with a name because the trace prints names, not numbers.
    const wxEventType type = wxNewEventType();
    windows.registerWxEvent(type, L"TEST_EVENT");
    windows.enableWxEventLogging(type, true);
    wxCommandEvent event(type, 42);
    // The filter's answers are those of the toolkit's event filters: -1 lets the event go on to
    // its handlers, 0 drops it unhandled. Blocking changes the answer but not the trace, which
    // still takes the next number.
    EXPECT_EQ(filterEvent(event, handlerAboutToReceive(event), true), -1);
    windows.blockWxEvent(type, true);
    EXPECT_EQ(filterEvent(event, handlerAboutToReceive(event), true), 0);
    const std::string text = log();
    EXPECT_THAT(text, HasSubstr("(0) TEST_EVENT id='42' originator='unknown' trying handler 'unknown'"));
    EXPECT_THAT(text, HasSubstr("(1) TEST_EVENT id='42'"));
    EXPECT_LT(text.find("(1) TEST_EVENT"), text.find("Blocking event 'TEST_EVENT'"));
}

// Checks both names in a trace line: the originator is taken from the event's object, while the
// handler is the one the toolkit would try first, and the two can differ.
TEST_F(EventsTest, TheTraceNamesTheHandlerTheEventGoesToFirst)
{
    const wxEventType type = wxNewEventType();
    windows.registerWxEvent(type, L"TRACED");
    windows.enableWxEventLogging(type, true);
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"owner");
    auto* button = new wxButton(frame, wxID_ANY, L"b");
    auto* pushed = new wxPanel(frame);
    wxEvtHandler extra;
    // The window doesn't take over a pushed handler. This one lives on the stack and therefore has
    // to be popped before the window is destroyed.
    pushed->PushEventHandler(&extra);
    wxTimer timer(frame);
    wxMenu menu;

    struct Case
    {
        wxObject* object;
        const char* expected;
    };
    const Case cases[] = {
        {button, "originator='wxButton' trying handler 'wxButton'"},
        // A handler pushed on a window sees its events before the window does.
        {pushed, "originator='wxPanel' trying handler 'wxEvtHandler'"},
        // A timer has no class information of its own; its owner receives its events.
        {&timer, "originator='wxEvtHandler' trying handler 'wxFrame'"},
        {&menu, "originator='wxMenu' trying handler 'wxMenu'"},
        {nullptr, "originator='unknown' trying handler 'unknown'"},
    };
    for (const Case& c : cases) {
        wxCommandEvent event(type, 7);
        // The object set here is the sole difference between the cases, since type and id stay the
        // same.
        event.SetEventObject(c.object);
        EXPECT_EQ(filterEvent(event, handlerAboutToReceive(event), true), -1);
    }
    const std::string text = log();
    for (const Case& c : cases)
        EXPECT_THAT(text, HasSubstr(c.expected));
    // Takes the stack handler off the panel first; a window must not be destroyed with a foreign
    // handler still on top.
    pushed->PopEventHandler();
    // Destroy on a top-level window only queues it for deletion. Pumping events afterwards lets
    // the deletion happen inside this test.
    frame->Destroy();
    testsupport::pump();
}

TEST_F(EventsTest, AnExitRequestClosesTheMainWindowOnceAndStopsIdleWork)
{
    struct Counter : ORV::IdleEventHandler
    {
        void onIdle(void*) override { ++calls; }
        int calls = 0;
    } idle;
    windows.addIdleEvent(&idle, nullptr);
    // The argument tells processIdle whether an exit has been requested. With false it performs
    // the queued idle work.
    processIdle(false);
    EXPECT_EQ(idle.calls, 1);

    auto* frame = new wxFrame(nullptr, wxID_ANY, L"main");
    int closes = 0;
    // Counts the close requests and skips each event so that the frame's default handling still
    // runs and destroys it.
    frame->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        ++closes;
        event.Skip();
    });
    windows.setMainFrame(frame);
    processIdle(true);
    // A second request arrives while the first is still being carried out, as the idle code may
    // run again before the window is gone. It must not send another close event.
    processIdle(true);
    EXPECT_EQ(closes, 1);
    // The frame is on its way to deletion, so the window manager must let go of it before events
    // are pumped.
    windows.setMainFrame(nullptr);
    // Queues the counter afresh so that there is work to refuse. The call passes false, yet the
    // count stays at 1: the earlier exit request is remembered.
    windows.addIdleEvent(&idle, nullptr);
    processIdle(false);
    EXPECT_EQ(idle.calls, 1); // the exit has started: no idle work any more
    testsupport::pump();
    // The counter is a local that dies before the window manager does, so no pointer to it may
    // stay queued.
    windows.removeIdleEvents(&idle);
}

// --- Main frame ------------------------------------------------------------------------------

class FrameTest : public ContextTest
{
protected:
    // Windows made by name need both Lua managers. They are started in this order and stopped in
    // the reverse order by TearDown.
    void SetUp() override
    {
        ContextTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(kvlua::LuaClassManager::init(scripts.getLuaState()));
        ASSERT_TRUE(kvlua::LuaUIManager::init(scripts.getLuaState()));
    }
    void TearDown() override
    {
        // After a skip neither manager was started, so neither may be stopped.
        if (IsSkipped())
            return;
        kvlua::LuaUIManager::term();
        kvlua::LuaClassManager::term();
    }
};

TEST_F(FrameTest, MainFrameAsksToBeMaximisedAndMakesOnlyWhatItKnows)
{
    // Supplies the ui table through which the script below finds the frame.
    qScopeLuaAPI api(scripts.getLuaState());
    qScopeFrame* frame = createMainFrame(nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(gMainFrame, frame);
    // Without a window manager to ask, the request is the frame's style.
    EXPECT_TRUE(frame->HasFlag(wxMAXIMIZE));
    EXPECT_EQ(frame->GetTitle(), L"Corvane qScope");
    EXPECT_EQ(&qScopeShellServices::get(), static_cast<qScopeShellServices*>(frame));
    const LuaPlus::LuaObject none(scripts.getLuaState());
    EXPECT_EQ(kvlua::LuaUIManager::createStockWindow(L"NoSuchPanel", none, frame), nullptr);
    EXPECT_EQ(kvlua::LuaUIManager::createStockMenu(L"NoSuchMenu", none), nullptr);
    // Scripts reach the frame by its window path, and it builds from the Lua functions.
    eval(L"w = ui.getWindow('MainFrame') n = w and w:getName()"
         L" function createStaticUI(f) built = f:getName() end function createLayoutUI(f) end");
    EXPECT_EQ(global(L"n"), "MainFrame");
    // Building calls the two script functions with the frame. The first stores the name it was
    // given, which proves that the frame itself was passed.
    EXPECT_TRUE(frame->buildUI());
    EXPECT_EQ(global(L"built"), "MainFrame");
    // An error raised in the layout function must come back as a false result and not escape into
    // the caller.
    eval(L"function createLayoutUI(f) error('no layout') end");
    EXPECT_FALSE(frame->buildUI());
    frame->Destroy();
    testsupport::pump();
    // The global pointer is cleared as part of the frame's end, so code that runs later sees null
    // instead of a dead window.
    EXPECT_EQ(gMainFrame, nullptr);
    EXPECT_NE(&qScopeShellServices::get(), static_cast<qScopeShellServices*>(frame));
}

// Each seam has a default for running without a window. The test builds the owners in the order
// the program does, compares the installed seams with a table, then takes the owners down one by
// one and checks that their seams fall back.
TEST_F(FrameTest, EverySeamWhoseOwnerExistsLeavesItsHeadlessDefault)
{
    // What the running program builds before its panels: the context (with the Lua
    // interface and the session), the frame and its static UI's status bar.
    auto context = std::make_unique<qScopeAppContext>(scripts.getLuaState());
    qScopeFrame* frame = createMainFrame(nullptr);
    ASSERT_NE(frame, nullptr);
    const LuaPlus::LuaObject none(scripts.getLuaState());
    ASSERT_NE(kvlua::LuaUIManager::createStockWindow(L"qScopeStatusBar", none, frame), nullptr);
    struct Seam
    {
        const char* name;
        bool ownerExists; // the issues that build the other owners turn theirs on
        bool installed;
    };
    // The installed column is read while the table is being filled, so the context, the frame and
    // the status bar have to exist before this point.
    const Seam seams[] = {
        {"shell services (main frame)", true, qScopeShellServices::isInstalled()},
        {"eye-offset source (Lua interface)", true, qScopeSeams::eyeOffsetSourceInstalled()},
        {"network log (network-log panel)", false, qScopeNetLog::hasOutput()},
        {"status bar (status-bar panel)", true, qScopeStatusBar::exists()},
        {"selected slice (timeline)", true, gTimelineControl != nullptr},
        {"console VM (application context)", true, qScopeSeams::consoleVMInstalled()},
        {"viewport zoom (viewport panel)", false, qScopeSeams::viewportZoomInstalled()},
    };
    for (const Seam& seam : seams)
        EXPECT_EQ(seam.installed, seam.ownerExists) << seam.name;
    // The layout's "Network" panel owns the network log while it exists.
    wxWindow* network = kvlua::LuaUIManager::createStockWindow(L"Network", none, frame);
    ASSERT_NE(network, nullptr);
    EXPECT_TRUE(qScopeNetLog::hasOutput());
    // A child window's removal must also withdraw the log output, as a callback left behind would
    // lead to a destroyed panel.
    network->Destroy();
    testsupport::pump();
    EXPECT_FALSE(qScopeNetLog::hasOutput());
    // The session made its console VM host through the installed factory.
    EXPECT_NE(*context->session->scriptVM, nullptr);
    // The frame goes first, while the context is still alive, so the checks that follow concern
    // the seams owned by windows. The console VM seam is tested after the context itself has gone.
    frame->Destroy();
    testsupport::pump();
    EXPECT_FALSE(qScopeShellServices::isInstalled());
    EXPECT_FALSE(qScopeStatusBar::exists());
    EXPECT_EQ(gTimelineControl, nullptr);
    context.reset();
    EXPECT_FALSE(qScopeSeams::consoleVMInstalled());
}

// Tells controls that use key presses as text from those that don't. A combo box counts because
// its field can be typed in, and a null window, meaning nothing has the focus, gives false.
TEST_F(GuiTest, TextFieldsAndEditorsAreWhereKeysAreText)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"keys");
    EXPECT_TRUE(editsText(new wxTextCtrl(frame, wxID_ANY)));
    EXPECT_TRUE(editsText(new kvui::TextControl(frame)));
    EXPECT_TRUE(editsText(new wxComboBox(frame, wxID_ANY)));
    EXPECT_FALSE(editsText(new wxButton(frame, wxID_ANY, L"b")));
    EXPECT_FALSE(editsText(frame));
    EXPECT_FALSE(editsText(nullptr));
    frame->Destroy();
    testsupport::pump();
}

TEST_F(GuiTest, DroppedFilesLoadOnlyTheFirstAndOnlyACapture)
{
    std::vector<wxString> messages;
    // Collects the texts instead of opening a modal box, which would wait for a user and hang the
    // test.
    kvui::setMessageBoxHandler([&](const wxString& text, const wxString&, long) {
        messages.push_back(text);
        return int(wxOK);
    });
    qScopeDropHandler drop;
    EXPECT_FALSE(drop.OnDropFiles(0, 0, wxArrayString()));
    wxArrayString files;
    files.Add(L"/nowhere/stream.q3net");
    files.Add(L"/nowhere/capture.qpk3");
    // The first file has the wrong type, so a message is shown and the capture behind it is not
    // tried. The drop still counts as handled and returns true.
    EXPECT_TRUE(drop.OnDropFiles(0, 0, files));
    wxArrayString capture;
    // The extension is compared without regard to case: this drop adds no message, which leaves
    // exactly one in the list.
    capture.Add(L"/nowhere/CAPTURE.QPK3");
    EXPECT_TRUE(drop.OnDropFiles(0, 0, capture));
    // The handler holds a reference to the local list and must be removed before that list goes
    // out of scope.
    kvui::setMessageBoxHandler(nullptr);
    EXPECT_THAT(messages, ElementsAre(wxString(L"Cannot open file - not QPK3?")));
}

// --- Deferred-update panel -------------------------------------------------------------------

struct CountingPanel : qScopeDeferredUpdatePanel
{
    using qScopeDeferredUpdatePanel::qScopeDeferredUpdatePanel;
    using qScopeDeferredUpdatePanel::onBufferReset;
    // Keeps the frame numbers in order of arrival, so a test can see a repeated or missed rebuild
    // as well as a wrong number.
    void updateForFrame(int frame) override { updates.push_back(frame); }
    void onBufferReset() override { ++resets; }
    std::vector<int> updates;
    int resets = 0;
};

// Provides an observer hub and a visible frame for panels. The hub is a member, so it exists
// before a panel is made and is destroyed after TearDown has removed the panels.
class DeferredPanelTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        frame = new wxFrame(nullptr, wxID_ANY, L"panels", wxDefaultPosition, wxSize(400, 300));
        // Whether a panel counts as hidden depends on its parents too, so the frame has to be
        // really shown before a test begins.
        frame->Show();
        testsupport::pump();
    }
    void TearDown() override
    {
        // The frame is null when the test was skipped for want of a display.
        if (frame != nullptr)
            frame->Destroy();
        testsupport::pump();
    }
    ObserverHub hub;
    wxFrame* frame = nullptr;
};

TEST_F(DeferredPanelTest, AHiddenPanelRebuildsOnceWithTheLastFrameWhenShown)
{
    auto* panel = new CountingPanel(frame, L"Counting");
    panel->Hide();
    // A hidden panel keeps one pending number that each new frame overwrites. After frames 0 to 99
    // it is 99, and no rebuild has been done.
    for (std::uint32_t f = 0; f < 100; ++f)
        hub.notifyFrameDecoded(f);
    EXPECT_TRUE(panel->updates.empty());
    hub.notifyNetBufferReset(nullptr);
    EXPECT_EQ(panel->resets, 1); // a reset reaches it at once, hidden or not
    EXPECT_EQ(panel->pendingFrame(), 99);

    // Sends a show event that says "hidden". The toolkit uses one event type for both directions,
    // so the panel has to look at the flag before it spends its pending frame.
    wxShowEvent hiding(panel->GetId(), false);
    hiding.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(hiding);
    EXPECT_EQ(panel->pendingFrame(), 99); // a hide does not consume the frame

    panel->Show();
    testsupport::pump();
    EXPECT_THAT(panel->updates, ElementsAre(99));
    // The value -1 stands for no pending frame, as 0 is a real frame number.
    EXPECT_EQ(panel->pendingFrame(), -1);
    // The panel is visible now, so the update happens within the notification, without waiting for
    // events to be pumped.
    hub.notifyFrameDecoded(100);
    EXPECT_THAT(panel->updates, ElementsAre(99, 100));
}

TEST_F(DeferredPanelTest, APageOfANotebookInAHiddenPaneCountsAsHidden)
{
    auto* pane = new wxPanel(frame);
    auto* notebook = new kvui::Notebook(pane);
    auto* page = new CountingPanel(notebook, L"Page");
    notebook->AddPage(page, L"Page");
    // Only the outer pane is hidden; the page and its notebook are still marked as shown. Asking
    // the page alone would wrongly rebuild it, so the parents have to be considered.
    pane->Hide();
    testsupport::pump();
    hub.notifyFrameDecoded(5);
    EXPECT_TRUE(page->updates.empty());
    EXPECT_EQ(page->pendingFrame(), 5);
    EXPECT_EQ(page->panelName(), L"Page");
}

} // namespace
