#include "app/shell/qScopeConnectRequest.h"

#include <wx/evtloop.h>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

// The pipe lives as long as the process: closing it while a handler on another thread is
// about to write would let the byte land in whatever file takes its number next.
int g_readEnd = -1;
volatile sig_atomic_t g_writeEnd = -1;
volatile sig_atomic_t g_listening = 0;

void onSignal(int)
{
    const int saved = errno;
    const int fd = g_writeEnd;
    if (fd >= 0 && g_listening != 0) {
        const char byte = 1;
        // A full pipe already holds requests enough; the byte may be dropped.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void drain()
{
    char bytes[64];
    while (::read(g_readEnd, bytes, sizeof bytes) > 0) {}
}

} // namespace

bool qScopeConnectRequest::catchSignal()
{
    static std::once_flag once;
    static bool caught = false;
    std::call_once(once, [] {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        g_readEnd = ends[0];
        g_writeEnd = ends[1];
        struct sigaction action {};
        action.sa_handler = onSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        caught = ::sigaction(signalNumber, &action, nullptr) == 0;
    });
    return caught;
}

qScopeConnectRequest::qScopeConnectRequest(std::function<void()> onRequest) : m_onRequest(std::move(onRequest))
{
    if (!catchSignal() || g_listening != 0)
        return;
    drain(); // signals from before anybody listened asked nobody
    m_source = wxEventLoopBase::AddSourceForFD(g_readEnd, this, wxEVENT_SOURCE_INPUT);
    if (m_source != nullptr)
        g_listening = 1;
}

qScopeConnectRequest::~qScopeConnectRequest()
{
    if (m_source == nullptr)
        return;
    g_listening = 0;
    delete m_source;
    drain();
}

void qScopeConnectRequest::OnReadWaiting()
{
    char bytes[64];
    ssize_t count = 0;
    while ((count = ::read(g_readEnd, bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            if (m_onRequest)
                m_onRequest();
}
