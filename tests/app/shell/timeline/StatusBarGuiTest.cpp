// The status bar and its timeline in a window over a capture of the simulated runtime:
// posted mouse events and button clicks move the selected frame, and the decoder decodes
// it; the activity strip, the texts and the connection state are read back.

#include "tests/support/DecodingSession.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/ScreenShot.h"

#include "app/capture/qScopeNetBuffer.h"
#include "app/capture/qScopePlaybackObserver.h"
#include "app/shell/qScopeStatusBar.h"
#include "app/shell/qScopeStatusBarPanel.h"
#include "app/shell/qScopeTimelineControl.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvwidgets/AppMainLoop.h"
#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/GUIServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::StartsWith;

struct DecodedFrames final : qScopePlaybackObserver
{
    virtual ~DecodedFrames() = default;
    void onFrameBegin(std::uint32_t) override {}
    void onFrameDecoded(std::uint32_t frame) override { frames.push_back(int(frame)); }
    void onFrameDecodedLate(std::uint32_t) override {}
    std::vector<int> frames;
};

struct Pointer
{
    bool left = false;
    bool shift = false;
    bool ctrl = false;
};

class StatusBarGuiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::startGui())
            GTEST_SKIP() << "needs a display (xvfb-run)";
        session = std::make_unique<decodingtest::DecodingSession>();
        // Below the 1280x720 area where window tests of the viewport draw.
        window = new wxFrame(nullptr, wxID_ANY, L"status bar", wxPoint(0, 860), wxSize(900, 110));
        bar = new qScopeStatusBarPanel();
        ASSERT_TRUE(bar->create(window));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(bar, 1, wxEXPAND);
        window->SetSizer(sizer);
        window->Show();
        window->Layout();
        testsupport::pump();
        timeline = bar->getTimeline();
        ASSERT_EQ(timeline, gTimelineControl);
        session->hub->addPlaybackObserver(&decoded);
        runtimesim::SceneOptions options;
        options.agents = 1;
        session->record(options, 90);
        testsupport::pump();
    }

    void TearDown() override
    {
        if (session)
            session->hub->removePlaybackObserver(&decoded);
        if (window != nullptr)
            window->Destroy();
        testsupport::pump();
        session.reset();
    }

    int xOf(int frame) const { return timeline->model().frameToX(float(frame)); }

    wxMouseEvent mouse(wxEventType type, int x, int y, Pointer pointer = {}, int rotation = 0) const
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.SetLeftDown(pointer.left);
        event.SetShiftDown(pointer.shift);
        event.SetControlDown(pointer.ctrl);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.SetEventObject(timeline);
        event.SetId(timeline->GetId());
        return event;
    }
    /// Posts mouse events to the timeline (x in frames, on the slider's area) and lets them run.
    void post(std::initializer_list<wxMouseEvent> events)
    {
        for (const wxMouseEvent& event : events)
            timeline->GetEventHandler()->AddPendingEvent(event);
        testsupport::pump();
    }
    void click(int frame, Pointer pointer = {})
    {
        post({mouse(wxEVT_LEFT_DOWN, xOf(frame), 40, {true, pointer.shift}),
              mouse(wxEVT_LEFT_UP, xOf(frame), 40, {false, pointer.shift})});
    }
    void wheel(int rotation, bool ctrl = false) { post({mouse(wxEVT_MOUSEWHEEL, xOf(5), 40, {false, false, ctrl}, rotation)}); }
    /// Clicks a button of the status bar as the pointer would.
    void press(const wxString& name)
    {
        auto* button = dynamic_cast<kvui::Button*>(bar->FindWindow(name));
        ASSERT_NE(button, nullptr) << name;
        wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
        down.SetPosition(wxPoint(3, 3));
        up.SetPosition(wxPoint(3, 3));
        button->GetEventHandler()->ProcessEvent(down);
        button->GetEventHandler()->ProcessEvent(up);
        testsupport::pump();
    }
    kvui::Button* button(const wxString& name) const { return dynamic_cast<kvui::Button*>(bar->FindWindow(name)); }
    /// The frames whose activity record holds a DirectInvoke, in order.
    std::vector<int> framesWithMessages() const
    {
        std::vector<int> frames;
        const ActivityRecord* records = session->playback().getActivityRecords();
        for (int f = 1; records != nullptr && f <= timeline->getFrameCount(); ++f)
            if (records[f].hasDirectInvoke != 0)
                frames.push_back(f);
        return frames;
    }
    int lastDecoded() const { return decoded.frames.empty() ? -1 : decoded.frames.back(); }

    /// A window of the status bar as the X server shows it.
    wxImage shot(wxWindow* shown, const char* path) const
    {
        return testsupport::screenshot(shown, testsupport::Grab::client, path);
    }

    std::unique_ptr<decodingtest::DecodingSession> session;
    wxFrame* window = nullptr;
    qScopeStatusBarPanel* bar = nullptr;
    qScopeTimelineControl* timeline = nullptr;
    DecodedFrames decoded;
};

TEST_F(StatusBarGuiTest, ClicksDragsAndTheWheelMoveTheDecodedFrame)
{
    // The load selected the first frame with character updates and decoded it.
    qScopeNetBuffer& store = session->store();
    const int available = std::min(store.slotCount(), store.frameCount());
    ASSERT_EQ(timeline->getFrameCount(), available - 1);
    ASSERT_GE(timeline->getFrameCount(), 89);
    const ActivityRecord* records = session->playback().getActivityRecords();
    ASSERT_NE(records, nullptr);
    int first = 1;
    while (first <= available - 2 && records[first].characterUpdates == 0)
        ++first;
    EXPECT_EQ(timeline->getCurrentFrame(), first <= available - 2 ? first : 1);
    EXPECT_EQ(lastDecoded(), timeline->getCurrentFrame());

    click(40);
    EXPECT_EQ(timeline->getCurrentFrame(), 40);
    EXPECT_EQ(lastDecoded(), 40);

    struct Notch
    {
        int rotation;
        bool ctrl;
        int frame;
    };
    for (const Notch& n : {Notch{120, false, 41}, Notch{120, true, 46}, Notch{-120, false, 45}, Notch{60, false, 45},
                           Notch{-240, true, 40}}) {
        wheel(n.rotation, n.ctrl);
        EXPECT_EQ(timeline->getCurrentFrame(), n.frame) << n.rotation << (n.ctrl ? " with Ctrl" : "");
        EXPECT_EQ(lastDecoded(), n.frame);
    }
    // The wheel stops at both ends.
    const int last = timeline->getFrameCount();
    timeline->setCurrentFrame(last - 1);
    wheel(120, true);
    EXPECT_EQ(timeline->getCurrentFrame(), last);
    timeline->setCurrentFrame(3);
    wheel(-120, true);
    EXPECT_EQ(timeline->getCurrentFrame(), 1);

    // Shift and drag selects a slice and leaves the frame; Shift and click clears it.
    const Pointer shiftHeld{true, true};
    post({mouse(wxEVT_LEFT_DOWN, xOf(20), 40, shiftHeld), mouse(wxEVT_MOTION, xOf(20), 40, shiftHeld),
          mouse(wxEVT_MOTION, xOf(30), 40, shiftHeld), mouse(wxEVT_LEFT_UP, xOf(30), 40, {false, true})});
    int start = 0, end = 0;
    timeline->getSlice(start, end);
    EXPECT_EQ(start, 20);
    EXPECT_EQ(end, 30);
    EXPECT_EQ(timeline->getCurrentFrame(), 1);
    click(50, {false, true});
    timeline->getSlice(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(timeline->getCurrentFrame(), 1);
    // A drag that ends where it started leaves no slice.
    post({mouse(wxEVT_LEFT_DOWN, xOf(20), 40, shiftHeld), mouse(wxEVT_MOTION, xOf(20), 40, shiftHeld),
          mouse(wxEVT_MOTION, xOf(30), 40, shiftHeld), mouse(wxEVT_MOTION, xOf(20), 40, shiftHeld),
          mouse(wxEVT_LEFT_UP, xOf(20), 40, {false, true})});
    timeline->getSlice(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}

TEST_F(StatusBarGuiTest, ABurstOfDragMovesDecodesOnlyTheFrameUnderTheLast)
{
    const Pointer held{true};
    post({mouse(wxEVT_LEFT_DOWN, xOf(10), 40, held), mouse(wxEVT_MOTION, xOf(10), 40, held)});
    EXPECT_EQ(lastDecoded(), 10);
    decoded.frames.clear();
    // Twenty moves queued at once, as a fast scrub delivers them, then the button goes up.
    for (int frame = 11; frame <= 30; ++frame)
        timeline->GetEventHandler()->AddPendingEvent(mouse(wxEVT_MOTION, xOf(frame), 40, held));
    timeline->GetEventHandler()->AddPendingEvent(mouse(wxEVT_LEFT_UP, xOf(30), 40));
    testsupport::pump();
    EXPECT_THAT(decoded.frames, ElementsAre(30));
    EXPECT_EQ(timeline->getCurrentFrame(), 30);
    // Back in hover: a move without the button changes nothing.
    post({mouse(wxEVT_MOTION, xOf(60), 40)});
    EXPECT_EQ(timeline->getCurrentFrame(), 30);
}

TEST_F(StatusBarGuiTest, TransportButtonsStepAndPlay)
{
    timeline->setCurrentFrame(1);
    press(L"Next Frame");
    EXPECT_EQ(timeline->getCurrentFrame(), 2);
    EXPECT_EQ(lastDecoded(), 2);
    press(L"Previous Frame");
    press(L"Previous Frame");
    EXPECT_EQ(timeline->getCurrentFrame(), 1);
    // The simulated runtime's agent sends messages every 15th frame once it is there.
    const std::vector<int> messages = framesWithMessages();
    ASSERT_GE(messages.size(), 2u);
    press(L"Next frame containing messages");
    EXPECT_EQ(timeline->getCurrentFrame(), messages[0]);
    press(L"Next frame containing messages");
    EXPECT_EQ(timeline->getCurrentFrame(), messages[1]);
    press(L"Previous frame containing messages");
    EXPECT_EQ(timeline->getCurrentFrame(), messages[0]);
    EXPECT_EQ(lastDecoded(), messages[0]);

    // Timed playback moves on by itself until a step ends it.
    press(L"Toggle Playback");
    EXPECT_TRUE(button(L"Toggle Playback")->isChecked());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (timeline->getCurrentFrame() < messages[0] + 3 && std::chrono::steady_clock::now() < deadline) {
        testsupport::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(timeline->getCurrentFrame(), messages[0] + 3);
    press(L"Toggle Realtime Playback");
    EXPECT_FALSE(bar->getPlayback().isTimedOn());
    EXPECT_TRUE(button(L"Toggle Realtime Playback")->isChecked());
    EXPECT_FALSE(button(L"Toggle Playback")->isChecked());
    press(L"Next Frame");
    EXPECT_FALSE(button(L"Toggle Realtime Playback")->isChecked());
    const int stopped = timeline->getCurrentFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    testsupport::pump();
    EXPECT_EQ(timeline->getCurrentFrame(), stopped);

    // Realtime playback runs as a client of the application's main loop: the time between
    // two cycles passes frames of about 16.7 ms; timed playback takes it out again.
    kvui::AppMainLoop loop;
    ORV::gORV.mainLoop = &loop;
    timeline->setCurrentFrame(messages[0]);
    press(L"Toggle Realtime Playback");
    EXPECT_TRUE(loop.hasTimerClient(bar));
    loop.tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    loop.tick();
    EXPECT_GE(timeline->getCurrentFrame(), messages[0] + 2);
    press(L"Toggle Playback");
    EXPECT_FALSE(loop.hasTimerClient(bar));
    press(L"Toggle Playback");
    ORV::gORV.mainLoop = nullptr;

    // A buffer reset ends playback and empties the timeline; a load sets the speed to 1.
    press(L"Toggle Playback");
    bar->getPlayback().setSpeed(2.0f);
    session->store().reset();
    EXPECT_FALSE(button(L"Toggle Playback")->isChecked());
    EXPECT_EQ(timeline->getFrameCount(), 0);
    press(L"Next Frame");
    EXPECT_EQ(timeline->getCurrentFrame(), 0);
    runtimesim::SceneOptions options;
    options.agents = 1;
    session->record(options, 30);
    EXPECT_FLOAT_EQ(bar->getPlayback().speed(), 1.0f);
    EXPECT_EQ(bar->getPlayback().timedPeriod(), 16);
    EXPECT_GE(timeline->getFrameCount(), 29);
}

// A jump of the speed slider to either end (End and Home, no drag) sets the speed both kinds
// of playback run at.
TEST_F(StatusBarGuiTest, AJumpOfTheSpeedSliderSetsTimedAndRealtimeSpeed)
{
    kvui::KVFloatSlider* slider = bar->getSpeedSlider();
    ASSERT_NE(slider, nullptr);
    window->Raise();
    testsupport::pump();
    kvui::AppMainLoop loop;
    ORV::gORV.mainLoop = &loop;
    wxUIActionSimulator simulator;
    const wxRect track = slider->GetScreenRect();
    simulator.MouseMove(track.x + track.width / 2, track.y + track.height / 2);
    struct Jump
    {
        int key;
        float speed;
        int period;
    };
    for (const Jump& jump : {Jump{WXK_END, 2.0f, 8}, Jump{WXK_HOME, 0.1f, 160}}) {
        slider->SetFocus();
        testsupport::pump();
        simulator.Char(jump.key);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (bar->getPlayback().speed() != jump.speed && std::chrono::steady_clock::now() < deadline)
            testsupport::pump();
        EXPECT_FLOAT_EQ(bar->getPlayback().speed(), jump.speed) << jump.key;

        timeline->setCurrentFrame(10);
        press(L"Toggle Playback");
        EXPECT_TRUE(bar->getPlayback().isTimedOn()) << jump.key;
        EXPECT_EQ(bar->getPlayback().timedPeriod(), jump.period) << jump.key;
        press(L"Toggle Playback");

        // 100 ms of the main loop walk 100 x speed ms of recorded frames.
        timeline->setCurrentFrame(10);
        press(L"Toggle Realtime Playback");
        float remainder = 0.0f;
        const int passed = session->playback().frameAtTime(10, 100.0f * jump.speed, remainder);
        EXPECT_EQ(passed > 0, jump.speed > 1.0f) << "200 ms pass frames, 10 ms none";
        bar->onAppMainLoopTick(0, 100.0f);
        EXPECT_EQ(timeline->getCurrentFrame(), 10 + passed) << jump.key;
        EXPECT_NEAR(bar->getPlayback().remainder(), remainder, 0.01f) << jump.key;
        press(L"Toggle Realtime Playback");
    }
    ORV::gORV.mainLoop = nullptr;
}

TEST_F(StatusBarGuiTest, ShowsConnectionStateTextsAndMessageMarkers)
{
    kvui::Button* cancel = button(L"Cancel Connection, Discard Data");
    ASSERT_NE(cancel, nullptr);
    auto* busy = dynamic_cast<kvui::KVBusyBar*>(bar->FindWindow(L"KVBusyBar"));
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(cancel->IsEnabled());
    press(L"Toggle Playback");
    bar->onConnected();
    EXPECT_TRUE(cancel->IsEnabled());
    EXPECT_TRUE(busy->isBusy());
    EXPECT_FALSE(button(L"Toggle Playback")->isChecked());
    bar->onDisconnected();
    EXPECT_FALSE(cancel->IsEnabled());
    EXPECT_FALSE(busy->isBusy());

    // The decoder writes the decode time on the UI thread, the read thread the statistics.
    timeline->setCurrentFrame(7);
    EXPECT_THAT(bar->getText(1).ToStdString(), StartsWith("DC "));
    std::thread reader([] { qScopeStatusBar::setStatusText(L"RB [%04i] %s", 12, L"recording"); });
    reader.join();
    testsupport::pump();
    EXPECT_EQ(bar->getText(0), L"RB [0012] recording");

    // Markers of the watch search show under the activity strip; frames with messages in
    // the message row.
    timeline->clearFrameMarkers();
    timeline->markFrame(45);
    shot(bar, QSCOPE_TEST_ARTEFACTS "/timeline-statusbar.png");
    // The pixels as the control paints them, clear of whatever else the shared display shows.
    ASSERT_GT(timeline->GetClientSize().x, 10);
    ASSERT_GT(timeline->GetClientSize().y, 30);
    wxBitmap painted(timeline->GetClientSize());
    {
        wxMemoryDC dc(painted);
        timeline->paintTo(dc);
    }
    const wxImage image = painted.ConvertToImage();
    testsupport::savePng(image, QSCOPE_TEST_ARTEFACTS "/timeline-strip.png");
    auto pixel = [&](int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)).GetAsString(wxC2S_CSS_SYNTAX).ToStdString();
    };
    const std::vector<int> messages = framesWithMessages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(pixel(xOf(messages[0]) + 1, 16), "rgb(250, 220, 30)");
    EXPECT_EQ(pixel(xOf(messages[1]) + 1, 16), "rgb(250, 220, 30)");
    EXPECT_EQ(pixel(xOf(messages[0] + 2) + 1, 16), "rgb(15, 15, 15)");
    EXPECT_EQ(pixel(xOf(45) + 1, 22), "rgb(250, 20, 250)");
    EXPECT_EQ(pixel(xOf(43) + 1, 22), "rgb(15, 15, 15)");
    // The slider at the current frame.
    EXPECT_EQ(pixel(xOf(7), 40), "rgb(240, 180, 30)");
}

// The timeline keeps what lies beneath its slider between paints; every change must still
// reach the screen, and a kept picture must match one drawn afresh.
TEST_F(StatusBarGuiTest, EveryChangeReachesThePaintedTimeline)
{
    const wxSize size = timeline->GetClientSize();
    ASSERT_GT(size.x, 10);
    auto paint = [&] {
        wxBitmap painted(timeline->GetClientSize());
        {
            wxMemoryDC dc(painted);
            timeline->paintTo(dc);
        }
        return painted.ConvertToImage();
    };
    auto same = [](const wxImage& a, const wxImage& b) {
        return a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + std::size_t(a.GetWidth()) * std::size_t(a.GetHeight()) * 3u, b.GetData());
    };
    struct Change
    {
        const char* what;
        std::function<void()> apply;
        bool shows = true;
    };
    const kvui::GUIServices& services = kvui::GUIServices::get();
    const bool highlightShows = services.getControlScrollbarColour() != services.getControlScrollbarHighlightColour();
    const std::vector<Change> changes = {
        {"current frame", [&] { timeline->setCurrentFrame(20); }},
        {"marker", [&] { timeline->markFrame(60); }},
        {"slice", [&] { timeline->setSlice(30, 50); }},
        {"markers cleared", [&] { timeline->clearFrameMarkers(); }},
        {"slice cleared", [&] { timeline->setSlice(0, 0); }},
        {"zoomed", [&] { timeline->model().zoom(1, -size.x / 2); }},
        {"panned", [&] { timeline->model().pan(size.x / 8); }},
        {"scrollbar highlighted", [&] { timeline->highlight(timeline->scrollbarNode()); }, highlightShows},
        {"narrower", [&] { timeline->SetClientSize(size.x - 100, size.y); }},
    };
    timeline->setCurrentFrame(5);
    wxImage before = paint();
    for (const Change& change : changes) {
        change.apply();
        const wxImage after = paint();
        if (change.shows) {
            EXPECT_FALSE(same(before, after)) << change.what << " did not show";
        }
        timeline->onColourSchemeChanged(); // drops the kept picture
        EXPECT_TRUE(same(after, paint())) << change.what << ": the kept picture is stale";
        before = after;
    }
}

} // namespace
