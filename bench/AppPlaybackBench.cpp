// The running program at work: the real application starts in this process (its own start-up,
// the shipped start-up script, the default layout at 1024x768, user folders of its own), a
// 32-agent capture of the simulated runtime is recorded into it, and it is played back,
// stepped and scrubbed, first with the default layout, then with the storage debugger shown
// and "Auto-Decode Every Frame" on, then with the inspector showing an agent and the storage
// debugger shown, then with every panel of the Window menu shown.
// Each run prints milliseconds per frame for the whole frame (the decode, every observer and
// every paint up to the next idle) and, per panel, for its update and its paint handlers.
// The reference is decode plus viewport redraw alone, measured in the same run with the
// panels taken off the observer lists; its timed playback and the default layout's take
// turns, at 1024x768 and at 1600x1000, half of them from the start of the capture and half
// from its middle, and each side's figure is the median of its turns (scrubbing with the
// storage debugger takes turns with the reference's scrubbing the same way). Then the watch
// panel's timeline search over the whole capture as a user runs it (the Watch tab shown, the
// progress dialog up), beside the decode of those frames alone.
//
//   xvfb-run -a -s "-screen 0 2560x1440x24" build/bench/bin/bench_app_playback [frames]
// (the floated panels stand right of the main frame, so the screen is wide)
// frames: the capture's length (default 10000). QSCOPE_BENCH_ONLY=storage runs only the
// storage debugger's turns (for profiling its update).

#include "bench/BenchTempFolder.h"
#include "tests/support/DecodingSession.h"

#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeConnection.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qScopeNetBuffer.h"
#include "app/capture/qScopeNetPlayback.h"
#include "app/capture/qStore.h"
#include "app/shell/PlaybackController.h"
#include "app/shell/qScopeAgentDataView.h"
#include "app/shell/qScopeAgentInspectorPanel.h"
#include "app/shell/qScopeApp.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeFrame.h"
#include "app/shell/qScopeStatusBarPanel.h"
#include "app/shell/qScopeStorageDebugger.h"
#include "app/shell/qScopeTimelineControl.h"
#include "app/shell/qScopeWatchPanel.h"
#include "app/shell/WatchModel.h"
#include "app/viewport/qScopeViewportNVSG.h"
#include "app/viewport/SceniXwxGLSceneRendererCanvas.h"
#include "framework/app/LayoutManager.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvwidgets/AppMainLoop.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "tools/runtime-sim/SimScene.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/progdlg.h>
#include <wx/timer.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The panels as the Window menu names them, in its order.
const char* const kPanels[] = {"Agent Control", "Console", "Environment", "Inspector", "Log", "Network",
                               "Packet Debugger", "Session", "Storage Debugger", "Viewport", "Watch"};

ORV::LayoutManager* layouts()
{
    return gMainFrame != nullptr ? gMainFrame->getLayoutManager() : nullptr;
}

/// The Window-menu panel (or the status bar) a window belongs to.
std::string ownerName(const wxWindow* window)
{
    for (const wxWindow* w = window; w != nullptr; w = w->GetParent()) {
        if (w == gStatusBar)
            return "Status bar";
        for (const char* name : kPanels)
            if (layouts() != nullptr && layouts()->getWindow(name) == w)
                return name;
        if (w->IsTopLevel())
            break;
    }
    return "(other windows)";
}

struct Figures
{
    double updateMs = 0;
    double paintMs = 0;
    int paints = 0;
};

// Per-panel figures of the run under way.
std::map<std::string, Figures> gFigures;
bool gMeasuring = false;
// Every paint handler's time so far, so that an update that paints is charged without it.
double gPaintTotalMs = 0;
// With QSCOPE_BENCH_PAINTS set: paints per window class and name, for finding repeats.
struct PaintDetail
{
    int paints = 0;
    double ms = 0;
};
std::map<std::string, PaintDetail>* gPaintDetail = nullptr;

// Each paint handler is run from inside the filter, timed, and charged to its panel.
class PaintTimer : public wxEventFilter
{
public:
    int FilterEvent(wxEvent& event) override
    {
        if (gPaintDetail != nullptr && gMeasuring && event.GetEventType() == wxEVT_SIZE)
            if (auto* sized = dynamic_cast<wxWindow*>(event.GetEventObject()))
                ++(*gPaintDetail)["size event: " + ownerName(sized) + " / " +
                                  wxString(sized->GetClassInfo()->GetClassName()).utf8_string() + " '" +
                                  sized->GetName().utf8_string() + "'"]
                      .paints;
        if (m_inside || event.GetEventType() != wxEVT_PAINT || !gMeasuring)
            return Event_Skip;
        auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
        if (window == nullptr)
            return Event_Skip;
        m_inside = true;
        const auto start = Clock::now();
        const bool handled = window->GetEventHandler()->ProcessEvent(event);
        const double ms = msSince(start);
        gPaintTotalMs += ms;
        Figures& figures = gFigures[ownerName(window)];
        figures.paintMs += ms;
        ++figures.paints;
        if (gPaintDetail != nullptr) {
            PaintDetail& detail = (*gPaintDetail)[ownerName(window) + " / " +
                                                  wxString(window->GetClassInfo()->GetClassName()).utf8_string() + " '" +
                                                  window->GetName().utf8_string() + "'"];
            ++detail.paints;
            detail.ms += ms;
        }
        m_inside = false;
        return handled ? Event_Processed : Event_Ignore;
    }

private:
    bool m_inside = false;
};

template <typename Interface>
std::string observerName(const Interface* observer, const wxWindow* window)
{
    if (window != nullptr)
        return ownerName(window);
    if (dynamic_cast<const void*>(observer) == gScopeData)
        return "(session model)";
    if (gAppContext != nullptr && dynamic_cast<const void*>(observer) == &gAppContext->connection->playback())
        return "(decoder)";
    return std::string("(") + typeid(*static_cast<const Interface*>(observer)).name() + ")";
}

// Timing stand-ins put in the observers' places, in their order.
class TimedPlayback final : public qScopePlaybackObserver
{
public:
    explicit TimedPlayback(qScopePlaybackObserver* observer)
        : inner(observer), name(observerName(observer, dynamic_cast<wxWindow*>(observer)))
    {
    }
    virtual ~TimedPlayback() = default;
    void onFrameBegin(std::uint32_t frame) override { timed([&] { inner->onFrameBegin(frame); }); }
    void onFrameDecoded(std::uint32_t frame) override { timed([&] { inner->onFrameDecoded(frame); }); }
    void onFrameDecodedLate(std::uint32_t frame) override { timed([&] { inner->onFrameDecodedLate(frame); }); }

    qScopePlaybackObserver* inner;
    std::string name;

private:
    template <typename F>
    void timed(F call)
    {
        const auto start = Clock::now();
        const double paintsBefore = gPaintTotalMs;
        call();
        if (gMeasuring)
            gFigures[name].updateMs += msSince(start) - (gPaintTotalMs - paintsBefore);
    }
};

class TimedTimeline final : public qScopeTimelineObserver
{
public:
    explicit TimedTimeline(qScopeTimelineObserver* observer)
        : inner(observer), name(observerName(observer, dynamic_cast<wxWindow*>(observer)))
    {
    }
    virtual ~TimedTimeline() = default;
    void onFrameSelected(std::uint32_t frame) override
    {
        // The decoder's share is the decode itself less the playback observers it notifies.
        const auto start = Clock::now();
        const double paintsBefore = gPaintTotalMs;
        double before = 0;
        for (auto& [key, figures] : gFigures)
            before += key == name ? 0 : figures.updateMs;
        inner->onFrameSelected(frame);
        if (!gMeasuring)
            return;
        double after = 0;
        for (auto& [key, figures] : gFigures)
            after += key == name ? 0 : figures.updateMs;
        gFigures[name].updateMs += msSince(start) - (after - before) - (gPaintTotalMs - paintsBefore);
    }

    qScopeTimelineObserver* inner;
    std::string name;
};

class Observers
{
public:
    Observers()
    {
        ObserverHub& hub = *gAppContext->hub;
        std::lock_guard<std::recursive_mutex> playbackLock(hub.playbackLock);
        std::lock_guard<std::recursive_mutex> timelineLock(hub.timelineLock);
        for (std::size_t i = 0; i < hub.playbackObservers.size(); ++i)
            m_playback.push_back(std::make_unique<TimedPlayback>(hub.playbackObservers.at(i)));
        for (std::size_t i = 0; i < hub.timelineObservers.size(); ++i)
            m_timeline.push_back(std::make_unique<TimedTimeline>(hub.timelineObservers.at(i)));
        for (auto& timed : m_playback)
            hub.playbackObservers.remove(timed->inner);
        for (auto& timed : m_timeline)
            hub.timelineObservers.remove(timed->inner);
        attach(Set::all);
    }
    ~Observers()
    {
        ObserverHub& hub = *gAppContext->hub;
        detachAll();
        std::lock_guard<std::recursive_mutex> playbackLock(hub.playbackLock);
        std::lock_guard<std::recursive_mutex> timelineLock(hub.timelineLock);
        for (auto& timed : m_playback)
            hub.playbackObservers.add(timed->inner);
        for (auto& timed : m_timeline)
            hub.timelineObservers.add(timed->inner);
    }
    Observers(const Observers&) = delete;
    Observers& operator=(const Observers&) = delete;

    enum class Set
    {
        all,
        viewport, // the session model, the decoder and the viewport
        decoding, // the session model and the decoder
    };
    void attach(Set set)
    {
        const bool all = set == Set::all;
        const bool viewport = set == Set::viewport;
        detachAll();
        ObserverHub& hub = *gAppContext->hub;
        std::lock_guard<std::recursive_mutex> playbackLock(hub.playbackLock);
        std::lock_guard<std::recursive_mutex> timelineLock(hub.timelineLock);
        for (auto& timed : m_playback)
            if (all || timed->name == "(session model)" || (viewport && timed->name == "Viewport"))
                hub.playbackObservers.add(timed.get());
        for (auto& timed : m_timeline)
            if (all || timed->name == "(decoder)")
                hub.timelineObservers.add(timed.get());
    }

private:
    void detachAll()
    {
        ObserverHub& hub = *gAppContext->hub;
        std::lock_guard<std::recursive_mutex> playbackLock(hub.playbackLock);
        std::lock_guard<std::recursive_mutex> timelineLock(hub.timelineLock);
        for (auto& timed : m_playback)
            if (hub.playbackObservers.contains(timed.get()))
                hub.playbackObservers.remove(timed.get());
        for (auto& timed : m_timeline)
            if (hub.timelineObservers.contains(timed.get()))
                hub.timelineObservers.remove(timed.get());
    }

    std::vector<std::unique_ptr<TimedPlayback>> m_playback;
    std::vector<std::unique_ptr<TimedTimeline>> m_timeline;
};

/// Runs events until none is pending, painting every window's invalid parts on the way.
void settle()
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    for (int round = 0; round < 50; ++round) {
        wxTheApp->ProcessPendingEvents();
        if (loop != nullptr)
            loop->YieldFor(wxEVT_CATEGORY_ALL);
        wxTheApp->ProcessIdle();
        for (wxWindow* top : wxTopLevelWindows)
            if (top->IsShown())
                top->Update();
        if (!wxTheApp->HasPendingEvents() && (loop == nullptr || !loop->Pending()))
            return;
    }
}

bool pumpUntil(const std::function<bool()>& condition, double seconds)
{
    const auto start = Clock::now();
    while (!condition()) {
        if (msSince(start) > seconds * 1000)
            return false;
        settle();
    }
    return true;
}

qScopeNetPlayback& decoder()
{
    return gAppContext->connection->playback();
}

void printFigures(const char* what, double frameMs, int frames)
{
    std::printf("  %s: %.2f ms per frame (%.1f frames per second) over %d frames\n", what, frameMs,
                frameMs > 0 ? 1000.0 / frameMs : 0.0, frames);
    if (frames <= 0)
        return;
    std::printf("    %-24s %10s %10s %10s\n", "per frame", "update ms", "paint ms", "paints");
    for (const auto& [name, figures] : gFigures)
        std::printf("    %-24s %10.3f %10.3f %10.2f\n", name.c_str(), figures.updateMs / frames,
                    figures.paintMs / frames, double(figures.paints) / frames);
    if (gPaintDetail != nullptr) {
        for (const auto& [window, detail] : *gPaintDetail)
            std::printf("      %6.2f paints %7.3f ms  %s\n", double(detail.paints) / frames, detail.ms / frames,
                        window.c_str());
        gPaintDetail->clear();
    }
}

void beginRun()
{
    settle();
    gFigures.clear();
    if (gPaintDetail != nullptr)
        gPaintDetail->clear();
    gMeasuring = true;
}

/// Timed playback at speed 1.0 through the real main loop for `seconds` from `firstFrame`;
/// milliseconds per frame.
double playBack(double seconds, int& frames, int firstFrame = 2)
{
    PlaybackController& transport = gStatusBar->getPlayback();
    gStatusBar->getTimeline()->setCurrentFrame(firstFrame);
    beginRun();
    const int first = decoder().lastDecodedFrame;
    transport.setSpeed(1.0f);
    transport.toggleTimed(true);
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ORV::gORV.mainLoop->Exit(0); });
    const auto start = Clock::now();
    stop.StartOnce(int(seconds * 1000));
    ORV::gORV.mainLoop->Run();
    const double ms = msSince(start);
    if (gPaintDetail != nullptr) // for lining a profile up with the runs
        std::fprintf(stderr, "playback ran from %.6f to %.6f (monotonic clock)\n",
                     std::chrono::duration<double>(start.time_since_epoch()).count(),
                     std::chrono::duration<double>(Clock::now().time_since_epoch()).count());
    transport.stop();
    frames = decoder().lastDecodedFrame - first;
    gMeasuring = false;
    return frames > 0 ? ms / frames : 0;
}

/// Steps (+1 frames through the transport) or scrubs (timeline jumps), each settled; ms per frame.
double stepOrScrub(bool scrub, int frames)
{
    std::mt19937 random(7);
    const int count = gStatusBar->getTimeline()->getFrameCount();
    std::uniform_int_distribution<int> pick(1, std::max(1, count - 1));
    gStatusBar->getTimeline()->setCurrentFrame(scrub ? 1 : std::max(1, count / 3));
    beginRun();
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        if (scrub)
            gStatusBar->getTimeline()->setCurrentFrame(pick(random));
        else
            gStatusBar->getPlayback().step(+1);
        settle();
    }
    gMeasuring = false;
    return msSince(start) / frames;
}

/// Decode plus viewport redraw alone: ms per frame.
double reference(Observers& observers, int frames)
{
    observers.attach(Observers::Set::viewport);
    qScopeViewportNVSG* viewport = gMainFrame->viewport.get();
    settle();
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        decoder().onFrameSelected(std::uint32_t(2 + i));
        if (viewport != nullptr)
            viewport->canvas->Update();
        settle();
    }
    const double ms = msSince(start) / frames;
    observers.attach(Observers::Set::all);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/// The main frame at that size, its panels laid out and painted.
void resizeMainFrame(int width, int height)
{
    gMainFrame->SetSize(0, 0, width, height);
    pumpUntil([] { return false; }, 0.5);
}

struct PlaybackTurns
{
    double referenceRate = 0; // frames per second, median of the turns
    double layoutRate = 0;
    int turns = 0;
    // Pages the layout's turns faulted in per frame: memory handed back and taken again.
    double layoutFaultsPerFrame = 0;
};

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The same timed playback with only the viewport observing (what the transport gets out of
// decode plus redraw alone), in turns with the shown layout's: on a shared machine the load
// drifts over seconds, so each side's figure is the median of its turns. Every other turn
// starts in the middle of the capture, which decodes slower than its first frames.
PlaybackTurns playbackTurns(Observers& observers, double seconds, int turns)
{
    const int middle = std::max(2, gStatusBar->getTimeline()->getFrameCount() / 2);
    std::vector<double> referenceRates, layoutRates;
    long faults = 0, layoutFrames = 0;
    for (int turn = 0; turn < turns; ++turn) {
        const int start = turn % 2 == 0 ? 2 : middle;
        int played = 0;
        observers.attach(Observers::Set::viewport);
        const double referenceMsPerFrame = playBack(seconds, played, start);
        observers.attach(Observers::Set::all);
        const long faultsBefore = minorFaults();
        const double layoutMsPerFrame = playBack(seconds, played, start);
        faults += minorFaults() - faultsBefore;
        layoutFrames += played;
        referenceRates.push_back(referenceMsPerFrame > 0 ? 1000.0 / referenceMsPerFrame : 0);
        layoutRates.push_back(layoutMsPerFrame > 0 ? 1000.0 / layoutMsPerFrame : 0);
        std::printf("  turn %d from frame %d: timed playback of decode plus viewport redraw alone %.1f frames per "
                    "second, of the layout %.1f\n",
                    turn + 1, start, referenceRates.back(), layoutRates.back());
    }
    return {median(referenceRates), median(layoutRates), turns, layoutFrames > 0 ? double(faults) / double(layoutFrames) : 0};
}

struct Run
{
    double playbackMs = 0, stepMs = 0, scrubMs = 0;
};

Run measureLayout(const char* title, double seconds, int steps)
{
    Run run;
    std::printf("%s\n", title);
    int played = 0;
    run.playbackMs = playBack(seconds, played);
    printFigures("timed playback at speed 1.0", run.playbackMs, played);
    run.stepMs = stepOrScrub(false, steps);
    printFigures("next-frame steps", run.stepMs, steps);
    run.scrubMs = stepOrScrub(true, steps);
    printFigures("scrubbed frames (timeline jumps)", run.scrubMs, steps);
    std::fflush(stdout);
    return run;
}

struct StorageTurns
{
    double ms = 0, referenceMs = 0, ratio = 0;
};

// The storage debugger shown with "Auto-Decode Every Frame" on: scrubbed frames in turns
// with the reference's scrubbing of the same frames.
StorageTurns storageTurns(Observers& observers, int steps)
{
    layouts()->showWindow("Storage Debugger", true, nullptr);
    settle();
    StorageTurns out;
    auto* storage = dynamic_cast<qScopeStorageDebugger*>(layouts()->getWindow("Storage Debugger"));
    if (storage == nullptr)
        return out;
    storage->setAutoDecode(true);
    std::vector<double> referenceScrubs, storageScrubs;
    for (int turn = 0; turn < 5; ++turn) {
        observers.attach(Observers::Set::viewport);
        referenceScrubs.push_back(stepOrScrub(true, steps));
        observers.attach(Observers::Set::all);
        storageScrubs.push_back(stepOrScrub(true, steps));
    }
    out.ms = median(storageScrubs);
    out.referenceMs = median(referenceScrubs);
    out.ratio = out.ms / out.referenceMs;
    std::printf("storage debugger shown, Auto-Decode Every Frame on:\n");
    printFigures("scrubbed frames (timeline jumps), the last turn", storageScrubs.back(), steps);
    storage->setAutoDecode(false);
    std::fflush(stdout);
    return out;
}

void printStorageFigure(const StorageTurns& storage)
{
    std::printf("one scrubbed frame, storage debugger shown with Auto-Decode Every Frame: %.2f ms; reference scrubbing "
                "the same frames %.2f ms (medians of turns); %.2fx (goal at most 1.3x): %s\n",
                storage.ms, storage.referenceMs, storage.ratio, storage.ratio <= 1.3 ? "met" : "NOT MET");
    std::fflush(stdout);
}

void setUserFolders(const std::string& root)
{
    for (const char* sub : {"home", "home/data", "home/config", "home/common", "home/docs"})
        std::filesystem::create_directories(root + "/" + sub);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/home/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/home/config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root + "/home/common").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (root + "/home/docs").c_str(), 1);
    setenv("QSCOPE_UNATTENDED", "1", 1);
}

int runBench(std::uint32_t frames)
{
    const double seconds = 4.0;
    const int steps = 120;

    gMainFrame->SetSize(0, 0, 1024, 768);
    settle();
    qScopeViewportNVSG* viewport = gMainFrame->viewport.get();
    if (viewport == nullptr || !pumpUntil([&] { return viewport->isGLInitialised(); }, 20)) {
        std::fprintf(stderr, "the viewport did not start\n");
        return 1;
    }
    const auto recordStart = Clock::now();
    runtimesim::SceneOptions scene;
    scene.agents = 32;
    decodingtest::recordInto(*gAppContext->connection, scene, frames);
    if (!pumpUntil([] { return gStatusBar->getTimeline()->getFrameCount() > 0; }, 60)) {
        std::fprintf(stderr, "the capture did not load\n");
        return 1;
    }
    std::printf("capture: %u frames of 32 agents recorded and scanned in %.1f s; main frame %dx%d, viewport %dx%d\n",
                frames, msSince(recordStart) / 1000, gMainFrame->GetSize().x, gMainFrame->GetSize().y,
                viewport->GetClientSize().x, viewport->GetClientSize().y);

    std::map<std::string, PaintDetail> paintDetail;
    if (std::getenv("QSCOPE_BENCH_PAINTS") != nullptr)
        gPaintDetail = &paintDetail;
    PaintTimer paintTimer;
    wxEvtHandler::AddFilter(&paintTimer);
    Observers observers;

    const double referenceMs = reference(observers, 200);
    const double referenceRate = 1000.0 / referenceMs;
    std::printf("reference, decode plus viewport redraw alone: %.2f ms per frame (%.1f frames per second)\n",
                referenceMs, referenceRate);

    if (const char* only = std::getenv("QSCOPE_BENCH_ONLY"); only != nullptr && std::string(only) == "storage") {
        const StorageTurns storage = storageTurns(observers, steps);
        printStorageFigure(storage);
        wxEvtHandler::RemoveFilter(&paintTimer);
        return 0;
    }

    measureLayout("default layout at 1024x768:", seconds, steps);

    const int turns = 6;
    const PlaybackTurns small = playbackTurns(observers, seconds / 2, turns);
    std::printf("reference at 1024x768, timed playback at speed 1.0 of decode plus viewport redraw alone: %.1f frames "
                "per second (median of %d turns)\n",
                small.referenceRate, turns);
    resizeMainFrame(1600, 1000);
    std::printf("main frame %dx%d, viewport %dx%d:\n", gMainFrame->GetSize().x, gMainFrame->GetSize().y,
                viewport->GetClientSize().x, viewport->GetClientSize().y);
    const PlaybackTurns large = playbackTurns(observers, seconds / 2, turns);
    std::printf("reference at 1600x1000: %.1f frames per second (median of %d turns)\n", large.referenceRate, turns);
    resizeMainFrame(1024, 768);
    std::fflush(stdout);

    // The watch panel's search over the whole capture as a user runs it: the Watch tab shown
    // and the search started from it, so its progress dialog is up; beside the decode of the
    // same frames alone.
    double searchMs = 0, decodeMs = 0;
    bool sameMarks = false, dialogShown = false;
    int marked = 0;
    if (gWatchPanel != nullptr) {
        const long row = gWatchPanel->rowCount();
        gWatchPanel->addWatch(L"Agent-00", L"Character/Speed", L"Speed");
        const std::uint64_t hash = gWatchPanel->entry(row)->pathHash;
        layouts()->showWindow("Watch", true, nullptr);
        settle();
        // The two take turns; each figure is the sum of its turns.
        for (int turn = 0; turn < 2; ++turn) {
            observers.attach(Observers::Set::decoding);
            std::vector<int> expected;
            auto start = Clock::now();
            decoder().decodeAllFrames([&](std::int32_t frame) {
                const qStore::Root* root = qStore::findRoot(L"Agent-00");
                if (root != nullptr && root->findEntry(hash) != nullptr && frame < gTimelineControl->getFrameCount())
                    expected.push_back(frame);
            }, nullptr);
            decodeMs += msSince(start);
            observers.attach(Observers::Set::all);
            settle();
            // Whether the progress dialog is up is looked at while the search runs.
            wxTimer look;
            look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                for (wxWindow* top : wxTopLevelWindows)
                    if (top->IsShown() && dynamic_cast<wxProgressDialog*>(top) != nullptr)
                        dialogShown = true;
            });
            look.Start(50);
            start = Clock::now();
            gWatchPanel->timelineSearch(row, &decoder());
            settle();
            searchMs += msSince(start);
            look.Stop();
            std::vector<int> found;
            for (int f = 0; f < gTimelineControl->getFrameCount(); ++f)
                if (gTimelineControl->model().isMarked(f))
                    found.push_back(f);
            sameMarks = found == expected;
            marked = int(found.size());
        }
    }
    const double searchRatio = decodeMs > 0 ? searchMs / decodeMs : 0;
    std::printf("timeline search as a user runs it (Watch tab shown, %s), two turns: %.2f s; decoding the same frames "
                "alone %.2f s; %.2fx (goal at most 1.5x): %s; %d frames marked, %s the frames the headless search marks\n",
                dialogShown ? "progress dialog shown" : "NO progress dialog seen", searchMs / 1000, decodeMs / 1000,
                searchRatio, searchRatio <= 1.5 ? "met" : "NOT MET", marked,
                sameMarks ? "the same as" : "NOT the same as");
    std::fflush(stdout);

    const StorageTurns storage = storageTurns(observers, steps);

    // The inspector showing an agent, the storage debugger shown.
    if (qScopeAgentInspectorPanel* inspector = gMainFrame->agentInspector.get())
        if (qScopeAgentDataView* view = inspector->dataView(0))
            view->setAgent(0);
    layouts()->showWindow("Storage Debugger", true, nullptr);
    settle();
    const double inspectorScrubMs = stepOrScrub(true, steps);
    std::printf("inspector tree and storage debugger shown:\n");
    printFigures("scrubbed frames (timeline jumps)", inspectorScrubMs, steps);

    // Every panel of the Window menu on screen: the pages hidden behind a notebook tab leave
    // it and float in panes of their own, side by side right of the main frame.
    int floated = 0;
    for (const char* name : kPanels)
        if (wxWindow* window = layouts()->getWindow(name); window != nullptr && !window->IsShownOnScreen()) {
            wxAuiPaneInfo pane;
            pane.Float().Dockable(true).PaneBorder(false).FloatingSize(420, 330);
            pane.FloatingPosition(1030 + 430 * (floated % 3), 340 * (floated / 3));
            layouts()->showWindow(name, false, nullptr);
            layouts()->showWindow(name, true, &pane);
            ++floated;
        }
    pumpUntil([] { return false; }, 1.0);
    int shown = 0;
    for (const char* name : kPanels)
        if (wxWindow* window = layouts()->getWindow(name); window != nullptr && window->IsShownOnScreen())
            ++shown;
    char title[80];
    std::snprintf(title, sizeof title, "every panel shown (%d of %zu on screen):", shown, std::size(kPanels));
    const Run all = measureLayout(title, seconds, steps);

    wxEvtHandler::RemoveFilter(&paintTimer);

    const double goalSmall = std::min(60.0, 0.9 * small.referenceRate);
    const double rateAll = 1000.0 / all.playbackMs;
    const double scrubRatio = inspectorScrubMs / referenceMs;
    std::printf("\nplayback, default layout at 1024x768: %.1f frames per second (median of %d turns); reference (decode "
                "plus viewport redraw alone, played back the same way, in turns with it) %.1f; %.2fx; goal at least %.1f "
                "(60 or 0.9x the reference, the lower): %s\n",
                small.layoutRate, small.turns, small.referenceRate, small.layoutRate / small.referenceRate, goalSmall,
                small.layoutRate >= goalSmall ? "met" : "NOT MET");
    std::printf("playback, default layout at 1600x1000: %.1f frames per second (median of %d turns); reference %.1f; "
                "%.2fx (goal at least 0.95x): %s\n",
                large.layoutRate, large.turns, large.referenceRate, large.layoutRate / large.referenceRate,
                large.layoutRate >= 0.95 * large.referenceRate ? "met" : "NOT MET");
    std::printf("pages faulted in per frame of the default layout's playback: %.0f at 1024x768, %.0f at 1600x1000\n",
                small.layoutFaultsPerFrame, large.layoutFaultsPerFrame);
    std::printf("playback, every panel shown: %.1f frames per second; goal at least %.1f (0.5x the reference): %s\n",
                rateAll, 0.5 * small.referenceRate, rateAll >= 0.5 * small.referenceRate ? "met" : "NOT MET");
    printStorageFigure(storage);
    std::printf("one scrubbed frame, inspector tree and storage debugger shown: %.2f ms; reference %.2f ms; %.2fx (goal "
                "at most 3x): %s\n",
                inspectorScrubMs, referenceMs, scrubRatio, scrubRatio <= 3.0 ? "met" : "NOT MET");
    std::printf("timeline search of %u frames as a user runs it: %.2fx decoding alone (goal at most 1.5x): %s; marks "
                "%s\n",
                frames, searchRatio, searchRatio <= 1.5 ? "met" : "NOT MET", sameMarks ? "the same" : "DIFFERENT");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "needs a display: run under xvfb-run\n");
        return 1;
    }
    const std::uint32_t frames = argc > 1 ? std::uint32_t(std::max(100, std::atoi(argv[1]))) : 10000u;
    BenchTempFolder temp("qscope-bench-app");
    if (temp.path().empty())
        return 1;
    setUserFolders(temp.path());
    kvui::setMessageBoxHandler([](const wxString& text, const wxString& caption, long) {
        std::fprintf(stderr, "[%s] %s\n", caption.utf8_str().data(), text.utf8_str().data());
        return int(wxOK);
    });
    int programArgc = 2;
    char name[] = "qScope3";
    char noSplash[] = "-nosplash";
    char* programArgv[] = {name, noSplash, nullptr};
    wxApp::SetInstance(new qScopeApp());
    if (!wxEntryStart(programArgc, programArgv) || !wxTheApp->CallOnInit() || gMainFrame == nullptr) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    auto* loop = new wxGUIEventLoop();
    wxEventLoopBase::SetActive(loop);
    const int result = runBench(frames);
    std::fflush(stdout);
    // The figures are out; the program's own shut-down is measured by bench_startup.
    std::error_code ignored;
    std::filesystem::remove_all(temp.path(), ignored);
    std::_Exit(result);
}
