#pragma once

// The wxWidgets application base of a framework host: the exit code the main loop ends
// with, the script's exit request, and the hook the main frame calls when it closes.

#include "framework/app/ApplicationSpec.h"
#include "framework/app/ORVCoreExport.h"

#include <wx/app.h>

class wxLog;
class wxMessageOutput;

namespace ORV {

class ORVCORE_API ORVCommonApp : public wxApp
{
public:
    ORVCommonApp();
    ~ORVCommonApp() override;

    /// Ends the running main loop with the stored exit code (wx's own ends with 0).
    void ExitMainLoop() override;
    void setExitErrorLevel(int code) { m_exitCode = code; }
    int getExitErrorLevel() const { return m_exitCode; }

    /// Set by the host's exit function; the host's idle handler acts on it once.
    void requestExit() { m_exitRequested = true; }
    bool isExitRequested() const { return m_exitRequested; }

    /// Called by the frames' close handlers before the main frame closes.
    virtual void onMainFrameClose(wxCloseEvent& event) = 0;

protected:
    /// What only the host's start-up fills and uses: the log target and message output it
    /// installs (owned by the host) and the description it hands to the plug-in manager.
    struct StartupRecord
    {
        wxLog* logTarget = nullptr;
        wxMessageOutput* messageOutput = nullptr;
        Application::Spec spec;
    };

    bool m_exitRequested = false;
    int m_exitCode = 0;
    StartupRecord m_startup;
};

} // namespace ORV
