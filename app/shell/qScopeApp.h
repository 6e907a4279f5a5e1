#pragma once

// The one application object: a wxWidgets application and the settings host. OnInit builds
// the running system in a fixed order, and any failing step ends start-up; OnExit (or a
// failed start-up) takes everything down again in the reverse order.

#include "kvx2/src/HostApplication.h"

#include <wx/app.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class qScopeAppContext;
class wxLog;
class wxMessageOutput;

class qScopeApp : public wxApp, public kvx::HostApplication
{
public:
    qScopeApp();
    ~qScopeApp() override;

    bool OnInit() override;
    int OnExit() override;
    int FilterEvent(wxEvent& event) override;
    int MainLoop() override;
    void ExitMainLoop() override;

    /// Called by the main frame's close handling before the frame closes.
    void onMainFrameClose();
    /// Set by the Lua function app.exit; carried out on the next idle event.
    void requestExit() { m_exitRequested = true; }
    bool exitRequested() const { return m_exitRequested; }

private:
    void onIdle(wxIdleEvent& event);
    bool initEnvironment();
    bool createFrameworkManagers();
    bool startUp();
    /// Everything start-up built, in reverse order; safe on a half-built system.
    void shutDown();

    qScopeAppContext* m_context = nullptr;
    bool m_exitRequested = false;
    bool m_hostInitialised = false;
    bool m_databaseLibrary = false;
    bool m_shutDown = false;
    wxLog* m_logTarget = nullptr;
    wxMessageOutput* m_messageOutput = nullptr;
    std::vector<std::wstring> m_arguments;
    std::vector<wchar_t*> m_argumentPointers;
};

extern qScopeApp* gQScopeApp;

/// Ticks of the processor time stamp per second, measured over 5 ms of the monotonic clock;
/// in 64 bits, saturated rather than wrapped.
std::uint64_t calibrateProcessorClock();
/// The tick difference over one two-hundredth of a second scaled to one second.
std::uint64_t scaleClockTicks(std::uint64_t ticksIn5ms);

/// -1 lets wxWidgets process the event; 0 stops it here. firstPass is true the first time
/// this event object reaches the filter.
int filterEvent(wxEvent& event, bool firstPass);
/// The idle work: the pending exit request once, else the window manager's idle handlers.
void processIdle(bool exitRequested);
/// Test support: forget that the exit was carried out and restart the trace numbering.
void resetIdleAndTraceState();
