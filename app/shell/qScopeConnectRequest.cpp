#include "app/shell/qScopeConnectRequest.h"

#include <wx/evtloop.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end the signal handler uses; -1 while nobody listens.
volatile sig_atomic_t g_writeEnd = -1;

void onSignal(int)
{
    const int saved = errno;
    const int fd = g_writeEnd;
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds requests enough; the byte may be dropped.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

qScopeConnectRequest::qScopeConnectRequest(std::function<void()> onRequest) : m_onRequest(std::move(onRequest))
{
    if (g_writeEnd >= 0 || ::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_writeEnd = m_pipe[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    m_installed = ::sigaction(signalNumber, &action, &m_previous) == 0;
    if (m_installed)
        m_source = wxEventLoopBase::AddSourceForFD(m_pipe[0], this, wxEVENT_SOURCE_INPUT);
}

qScopeConnectRequest::~qScopeConnectRequest()
{
    delete m_source;
    if (m_installed)
        ::sigaction(signalNumber, &m_previous, nullptr);
    if (m_pipe[1] >= 0) {
        g_writeEnd = -1;
        ::close(m_pipe[1]);
        ::close(m_pipe[0]);
    }
}

void qScopeConnectRequest::OnReadWaiting()
{
    char bytes[64];
    ssize_t count = 0;
    while ((count = ::read(m_pipe[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            if (m_onRequest)
                m_onRequest();
}
