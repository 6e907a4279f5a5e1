#pragma once

// The one application object: a wxWidgets application and the settings host. OnInit builds
// the running system in a fixed order, and any failing step ends start-up; OnExit (or a
// failed start-up) takes everything down again in the reverse order.

#include "framework/app/ORVCommonApp.h"
#include "kvx2/src/HostApplication.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class qScopeAppContext;
class wxLog;

class qScopeApp : public ORV::ORVCommonApp, public kvx::HostApplication
{
public:
    qScopeApp();
    ~qScopeApp() override;

    bool OnInit() override;
    int OnExit() override;
    int FilterEvent(wxEvent& event) override;
    int MainLoop() override;
    void ExitMainLoop() override;

    /// Called by the main frame's close handling before the frame closes: stops the read
    /// thread, clears the layout UI and logs the end.
    void onMainFrameClose(wxCloseEvent& event) override;
    /// The Lua function app.exit: the exit happens on the next idle event.
    void luaExit() { requestExit(); }

private:
    void onIdle(wxIdleEvent& event);
    bool initEnvironment();
    bool createFrameworkManagers();
    bool startUp();
    /// Everything start-up built, in reverse order; safe on a half-built system.
    void shutDown();

    qScopeAppContext* m_context = nullptr;
    bool m_hostInitialised = false;
    bool m_databaseLibrary = false;
    bool m_shutDown = false;
    bool m_luaUI = false;
    bool m_sceneLibrary = false;
    bool m_rayTracingKit = false;
    bool m_stringBuilders = false;
    std::vector<std::wstring> m_arguments;
    std::vector<wchar_t*> m_argumentPointers;
};

extern qScopeApp* gQScopeApp;

/// Sends the toolkit's messages to `target` (which the log then owns); outside development
/// builds its debug and trace messages stay out, since they speak of its own internals.
void setToolkitLogTarget(wxLog* target, bool developmentBuild);

/// Ticks of the processor time stamp per second, measured over 5 ms of the monotonic clock;
/// in 64 bits, saturated rather than wrapped.
std::uint64_t calibrateProcessorClock();
/// The tick difference over one two-hundredth of a second scaled to one second.
std::uint64_t scaleClockTicks(std::uint64_t ticksIn5ms);

/// -1 lets wxWidgets process the event; 0 stops it here. handler is the one about to
/// receive the event (null when unknown); firstPass is true the first time this event
/// object reaches the filter.
int filterEvent(wxEvent& event, wxEvtHandler* handler, bool firstPass);
/// The handler the toolkit gives the event to first, found from the event's object; null
/// when the event names no object that leads to one.
wxEvtHandler* handlerAboutToReceive(const wxEvent& event);
/// The idle work: the pending exit request once, else the window manager's idle handlers.
void processIdle(bool exitRequested);
/// Test support: forget that the exit was carried out and restart the trace numbering.
void resetIdleAndTraceState();
