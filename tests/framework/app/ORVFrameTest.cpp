// The application and main-frame bases under a real display: placement kept in the real
// configuration store (in the test's own XDG folders), the fixed menus, the exit code.

#include "framework/app/ORVBasicFrame.h"
#include "framework/app/ORVCommonApp.h"
#include "framework/app/LayoutManager.h"
#include "framework/app/ORVFrame.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/WindowManager.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/GuiController.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/PanelBuilder.h"
#include "tests/framework/app/EnvTestSupport.h"
#include "tests/framework/app/WxBase.h"

#include <gtest/gtest.h>

#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <wx/menu.h>

#include <set>

namespace {

using ORV::ORVBasicFrame;

class TestApp : public ORV::ORVCommonApp
{
public:
    void onMainFrameClose(wxCloseEvent&) override { ++closes; }
    int closes = 0;
};

// Xvfb has no window manager to honour a maximize request, so this frame plays one: it
// records the request and reports it back.
class PlacedFrame : public ORVBasicFrame
{
public:
    using ORVBasicFrame::ORVBasicFrame;
    void Maximize(bool maximize) override { maximizeRequested = maximize; }
    bool IsMaximized() const override { return maximizeRequested; }
    bool maximizeRequested = false;
};

class FrameBaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!wxbase::haveGui())
            GTEST_SKIP() << "needs a display";
        // The application object takes wx's instance slot while it lives; the test
        // program's own application keeps it.
        wxAppConsole* running = wxApp::GetInstance();
        m_app = std::make_unique<TestApp>();
        wxApp::SetInstance(running);
        m_env = envtest::makeEnv(m_tree.path() / "bin" / "qScope3");
        ORV::gORV.envData = m_env.get();
    }
    void TearDown() override
    {
        ORV::gORV.envData = nullptr;
        m_env.reset();
        if (m_app) {
            wxAppConsole* running = wxApp::GetInstance();
            m_app.reset();
            wxApp::SetInstance(running);
        }
    }

    PlacedFrame* create()
    {
        auto* frame = new PlacedFrame(m_app.get());
        EXPECT_TRUE(frame->Create(nullptr, wxID_ANY, "frame", wxPoint(5, 5), wxSize(300, 200), wxDEFAULT_FRAME_STYLE,
                                  "frame", wxNullIcon));
        return frame;
    }
    static void close(wxFrame* frame)
    {
        frame->Close(true);
        wxbase::pump();
    }
    long readLong(const wchar_t* key)
    {
        long value = -1;
        EXPECT_TRUE(m_env->configRead(key, value)) << key;
        return value;
    }
    bool readBool(const wchar_t* key)
    {
        bool value = false;
        EXPECT_TRUE(m_env->configRead(key, value)) << key;
        return value;
    }
    void storeNormalPlacement()
    {
        m_env->configWrite(ORVBasicFrame::posXKey, 40L);
        m_env->configWrite(ORVBasicFrame::posYKey, 30L);
        m_env->configWrite(ORVBasicFrame::sizeXKey, 800L);
        m_env->configWrite(ORVBasicFrame::sizeYKey, 600L);
    }

    testsupport::TempDir m_tree{"frame"};
    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<ORV::EnvData> m_env;
};

TEST_F(FrameBaseTest, FirstStartOpensAtTheDefaultSizeAndClosingStoresAllSixKeys)
{
    PlacedFrame* frame = create();
    EXPECT_EQ(frame->GetSize(), wxSize(1024, 768)); // the size argument is not used
    EXPECT_FALSE(frame->maximizeRequested);
    frame->display();
    wxbase::pump();
    EXPECT_TRUE(frame->IsShown());
    EXPECT_FALSE(frame->isFullScreen());
    const wxPoint position = frame->GetPosition();
    close(frame);

    EXPECT_EQ(m_app->closes, 1);
    EXPECT_EQ(m_env->configGetType(ORVBasicFrame::sizeXKey), 3); // integers and booleans keep their types
    EXPECT_EQ(m_env->configGetType(ORVBasicFrame::maximizedKey), 2);
    EXPECT_EQ(readLong(ORVBasicFrame::sizeXKey), 1024);
    EXPECT_EQ(readLong(ORVBasicFrame::sizeYKey), 768);
    EXPECT_EQ(readLong(ORVBasicFrame::posXKey), position.x);
    EXPECT_EQ(readLong(ORVBasicFrame::posYKey), position.y);
    EXPECT_FALSE(readBool(ORVBasicFrame::maximizedKey));
    EXPECT_FALSE(readBool(ORVBasicFrame::fullScreenKey));
}

TEST_F(FrameBaseTest, StoredPlacementIsRestoredAndAMaximizedCloseKeepsTheNormalOne)
{
    storeNormalPlacement();
    PlacedFrame* frame = create();
    EXPECT_EQ(frame->GetSize(), wxSize(800, 600));
    EXPECT_FALSE(frame->maximizeRequested);
    frame->display();
    frame->Maximize(true);
    frame->SetSize(1000, 900); // what a window manager would do on maximizing
    close(frame);
    EXPECT_TRUE(readBool(ORVBasicFrame::maximizedKey));
    EXPECT_EQ(readLong(ORVBasicFrame::sizeXKey), 800);
    EXPECT_EQ(readLong(ORVBasicFrame::sizeYKey), 600);
    EXPECT_EQ(readLong(ORVBasicFrame::posXKey), 40);
    EXPECT_EQ(readLong(ORVBasicFrame::posYKey), 30);

    // The next start asks for the normal size, then maximizes.
    frame = create();
    EXPECT_EQ(frame->GetSize(), wxSize(800, 600));
    EXPECT_TRUE(frame->maximizeRequested);
    close(frame);
}

TEST_F(FrameBaseTest, FullScreenIsStoredAtOnceAndTheNextDisplayGoesStraightToIt)
{
    storeNormalPlacement();
    PlacedFrame* frame = create();
    frame->display();
    wxbase::pump();
    frame->showFullScreen(true);
    EXPECT_TRUE(frame->isFullScreen()); // from the store, before the window changed
    EXPECT_TRUE(readBool(ORVBasicFrame::fullScreenKey));
    EXPECT_EQ(readLong(ORVBasicFrame::sizeXKey), 800); // the size when full screen began
    EXPECT_EQ(readLong(ORVBasicFrame::sizeYKey), 600);
    close(frame);
    EXPECT_TRUE(readBool(ORVBasicFrame::fullScreenKey));
    EXPECT_EQ(readLong(ORVBasicFrame::sizeXKey), 800);

    frame = create();
    EXPECT_FALSE(frame->IsFullScreen());
    frame->display();
    EXPECT_TRUE(frame->IsFullScreen());
    // The answer is the store's, not the window's.
    m_env->configWrite(ORVBasicFrame::fullScreenKey, false);
    EXPECT_FALSE(frame->isFullScreen());
    frame->showFullScreen(false);
    close(frame);
    EXPECT_FALSE(readBool(ORVBasicFrame::fullScreenKey));
}

TEST_F(FrameBaseTest, UnreadableValuesLeaveTheDefaults)
{
    m_env->configWrite(ORVBasicFrame::sizeXKey, L"wide");
    m_env->configWrite(ORVBasicFrame::sizeYKey, 500L);
    m_env->configWrite(ORVBasicFrame::maximizedKey, L"yes");
    PlacedFrame* frame = create();
    EXPECT_EQ(frame->GetSize(), wxSize(1024, 768));
    EXPECT_FALSE(frame->maximizeRequested);
    close(frame);

    // Without an environment nothing is read or written, and nothing breaks.
    ORV::gORV.envData = nullptr;
    frame = create();
    EXPECT_EQ(frame->GetSize(), wxSize(1024, 768));
    EXPECT_FALSE(frame->isFullScreen());
    close(frame);
}

TEST_F(FrameBaseTest, ExitMainLoopEndsWithTheStoredCode)
{
    // The loop runs with the program's application in wx's instance slot: GTK's idle source
    // calls whichever application is there, and one called for another is lost for good,
    // so later loops of the program would never go idle.
    m_app->setExitErrorLevel(3);
    m_app->CallAfter([this] { m_app->ExitMainLoop(); });
    const int code = m_app->MainLoop();
    EXPECT_EQ(code, 3);
    m_app->ExitMainLoop(); // no loop running: nothing to end

    // The program's own loops still go idle and run what was posted.
    std::unique_ptr<wxEventLoopBase> after(wxTheApp->GetTraits()->CreateEventLoop());
    bool posted = false;
    wxTheApp->CallAfter([&] {
        posted = true;
        after->ScheduleExit();
    });
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { after->ScheduleExit(); });
    guard.StartOnce(3000);
    after->Run();
    EXPECT_TRUE(posted);
}

class FrameTest : public FrameBaseTest
{
protected:
    void SetUp() override
    {
        FrameBaseTest::SetUp();
        if (IsSkipped())
            return;
        m_windows = std::make_unique<ORV::WindowManager>();
        ORV::gORV.windowManager = m_windows.get();
        m_frame = new ORV::ORVFrame(m_app.get());
        ASSERT_TRUE(m_frame->Create(nullptr, wxID_ANY, "frame", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
                                    "ORVFrame", wxNullIcon));
        m_frame->initDynamicMenuIDs();
        {
            kvui::PanelBuilder builder(m_frame, wxVERTICAL);
            m_frame->buildWindowHierarchy(builder);
        }
        m_frame->initMenuBar();
        m_frame->initLayoutManager();
        m_frame->initEventHandlers();
        std::vector<wxAcceleratorEntry> accelerators;
        m_frame->initAccelerators(accelerators);
        m_frame->display();
        wxbase::pump();
    }
    void TearDown() override
    {
        if (m_frame != nullptr)
            close(m_frame);
        kvui::setMessageBoxHandler({});
        ORV::gORV.windowManager = nullptr;
        m_windows.reset();
        FrameBaseTest::TearDown();
    }

    std::unique_ptr<ORV::WindowManager> m_windows;
    ORV::ORVFrame* m_frame = nullptr;
};

TEST_F(FrameTest, MenusLayoutAndCommands)
{
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 5u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Edit");
    EXPECT_EQ(bar->GetMenuLabel(2), "&Window");
    EXPECT_EQ(bar->GetMenuLabel(3), "&Layout");
    EXPECT_EQ(bar->GetMenuLabel(4), "&Help");
    EXPECT_EQ(m_frame->getLayoutManager()->getManagedWindow(), m_frame->getLayoutHost());
    EXPECT_EQ(bar->FindMenuItem("&File", "Exit"), m_frame->getQuitId());
    EXPECT_EQ(bar->FindMenuItem("&Edit", "Colours..."), m_frame->getEditColoursId());
    EXPECT_EQ(bar->FindMenuItem("&Help", "About..."), m_frame->getAboutId());
    const std::set<int> ids{m_frame->getQuitId(), m_frame->getAboutId(), m_frame->getRunScriptId(), m_frame->getEditColoursId()};
    EXPECT_EQ(ids.size(), 4u);

    // The progress bar reports for the window manager; the layout area fills the middle.
    EXPECT_EQ(m_frame->getProgressBar()->getRange(), 100);
    m_windows->setStatusProgress(40, 100);
    EXPECT_EQ(m_frame->getProgressBar()->getValue(), 40);
    const wxRect host = m_frame->getLayoutHost()->GetScreenRect();
    EXPECT_GT(host.height, m_frame->GetClientSize().y / 2);
    EXPECT_LT(host.GetBottom(), m_frame->getProgressBar()->GetScreenRect().y + 1);

    // The menu-bar focus helper is the current global state.
    EXPECT_NE(m_windows->getGlobalController()->getCurrentState(), nullptr);

    std::vector<std::pair<wxString, wxString>> boxes;
    kvui::setMessageBoxHandler([&](const wxString& text, const wxString& caption, long) {
        boxes.emplace_back(text, caption);
        return wxOK;
    });
    bar->GetMenu(2)->SendEvent(m_frame->getAboutId());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "");
    EXPECT_EQ(boxes[0].second, "This is qScope");

    bar->GetMenu(0)->SendEvent(m_frame->getQuitId());
    wxbase::pump();
    EXPECT_EQ(m_app->closes, 1);
    m_frame = nullptr; // closed and destroyed
    EXPECT_EQ(m_windows->getGlobalController()->getCurrentState(), nullptr);
    EXPECT_TRUE(readBool(ORVBasicFrame::fullScreenKey) == false);
}

TEST_F(FrameTest, TheStatusRowHoldsTheScriptEntryAndColoursOpensOneEditor)
{
    wxWindow* entry = m_frame->getScriptEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetName(), "SimpleScriptEntryPanel");
    EXPECT_LT(entry->GetScreenRect().x, m_frame->getProgressBar()->GetScreenRect().x);

    EXPECT_EQ(m_frame->getColourEditor(), nullptr);
    m_frame->GetMenuBar()->GetMenu(1)->SendEvent(m_frame->getEditColoursId());
    wxWindow* colours = m_frame->getColourEditor();
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->GetName(), "ColourEditorDialog");
    EXPECT_EQ(colours->GetLabel(), "Colours");
    EXPECT_TRUE(colours->IsShown());
    colours->Hide();
    m_frame->GetMenuBar()->GetMenu(1)->SendEvent(m_frame->getEditColoursId());
    EXPECT_EQ(m_frame->getColourEditor(), colours);
    EXPECT_TRUE(colours->IsShown());
}

} // namespace
