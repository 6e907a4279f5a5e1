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

    /// Catches the signal for the rest of the process: a launcher may send it before the
    /// main frame exists or after it is gone, and while nobody listens it changes nothing.
    /// False when the pipe or the handler could not be set up. Called again, it does nothing.
    static bool catchSignal();

    /// Hears the signal from now on; onRequest runs on the UI thread once per signal that
    /// arrived. Only one object may listen at a time.
    explicit qScopeConnectRequest(std::function<void()> onRequest);
    /// Stops listening; the signal stays caught.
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
    wxEventLoopSource* m_source = nullptr;
};
