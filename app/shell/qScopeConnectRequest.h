#pragma once

// Another program asks a running qScope3 to connect to "localhost" by sending it SIGUSR1
// (`kill -USR1 <pid>`). The signal only writes a byte into a pipe; the UI thread's event
// loop watches the pipe and connects there, as any other command does.

#include <wx/evtloopsrc.h>

#include <csignal>
#include <functional>

class qScopeConnectRequest : public wxEventLoopSourceHandler
{
public:
    static constexpr int signalNumber = SIGUSR1;

    /// Handles the signal from now on; onRequest runs on the UI thread once per signal
    /// that arrived. Only one object may listen at a time.
    explicit qScopeConnectRequest(std::function<void()> onRequest);
    /// Puts the signal's previous handling back.
    ~qScopeConnectRequest() override;
    qScopeConnectRequest(const qScopeConnectRequest&) = delete;
    qScopeConnectRequest& operator=(const qScopeConnectRequest&) = delete;

    /// False when the pipe, the signal handler or the loop's watch could not be set up.
    bool isListening() const { return m_source != nullptr; }

    void OnReadWaiting() override;
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

private:
    std::function<void()> m_onRequest;
    int m_pipe[2] = {-1, -1};
    struct sigaction m_previous {};
    bool m_installed = false;
    wxEventLoopSource* m_source = nullptr;
};
