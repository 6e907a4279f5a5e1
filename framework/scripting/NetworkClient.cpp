/*
 * Delivers one text per call to a TCP server over IPv4. sendString resolves the host anew each
 * time, connects within a time limit, writes the UTF-8 bytes with a closing zero byte and closes
 * the connection without waiting for an answer. Success therefore means that the socket took the
 * bytes, not that the other side ran them.
 */
#include "framework/scripting/NetworkClient.h"

#include "framework/scripting/FrameworkLogging.h"

#include "platform/kvutils/StringConversion.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ORV {

using KVutils::BasicLogger;
using frameworklog::logf;

namespace {

// The port in the result is not set here, as no service name is passed; sendString fills it in.
bool resolve(const std::wstring& host, sockaddr_in& address)
{
    if (host.empty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(KVutils::wideToUtf8(host).c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::freeaddrinfo(found);
    return true;
}

// A connected blocking socket, or -1 when nothing accepted within the time-out.
int connectTo(const sockaddr_in& address, int timeoutMs)
{
    // Non-blocking, so that connect returns at once and poll can limit the wait.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        pollfd entry{socket, POLLOUT, 0};
        int error = errno == EINPROGRESS ? 0 : errno;
        if (error == 0) {
            int ready = 0;
            do {
                ready = ::poll(&entry, 1, timeoutMs);
            } while (ready < 0 && errno == EINTR);
            socklen_t length = sizeof error;
            // poll also reports a failed attempt as ready. SO_ERROR tells the two apart: it
            // overwrites error, with 0 after a successful connect.
            if (ready <= 0 || ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = ETIMEDOUT;
        }
        if (error != 0) {
            ::close(socket);
            return -1;
        }
    }
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) & ~O_NONBLOCK);
    return socket;
}

// send may take only part of the data: with 10 bytes and a first count of 4, the next call starts
// at byte 4 with 6 left. The socket must be blocking again, as connectTo leaves it, because a
// would-block error would end the loop with false.
bool sendAll(int socket, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
        const ssize_t count = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

} // namespace

NetworkClient::NetworkClient() = default;

NetworkClient::NetworkClient(const wxString& host, std::uint16_t port)
    : m_host(host.ToStdWstring()), m_port(port), m_targetValid(true)
{
}

NetworkClient::~NetworkClient() = default;

void NetworkClient::setTargetAddress(const wchar_t* host, std::uint16_t port)
{
    m_host = host != nullptr ? host : L"";
    m_port = port;
    m_targetValid = !m_host.empty();
}

NetworkClient::SendError NetworkClient::sendString(const wxString& text)
{
    if (!m_targetValid)
        return SendError_NoTarget;
    sockaddr_in address{};
    if (!resolve(m_host, address)) {
        logf(BasicLogger::Error, L"NetworkClient:: Bad address or hostname: %s", m_host.c_str());
        m_targetValid = false;
        return SendError_BadAddress;
    }
    if (m_port == 0) {
        logf(BasicLogger::Error, L"NetworkClient:: Bad port: %d", static_cast<int>(m_port));
        m_targetValid = false;
        return SendError_BadPort;
    }
    address.sin_port = htons(m_port);

    // Held from connect until close; the name lookup happens before it.
    wxCriticalSectionLocker lock(m_lock);
    const int socket = connectTo(address, kConnectTimeoutMs);
    if (socket < 0) {
        logf(BasicLogger::Warning, L"NetworkClient:: Connection refused to %s:%d", m_host.c_str(),
             static_cast<int>(m_port));
        // The target stays valid here, so a later call can try again.
        return SendError_ConnectionRefused;
    }
    std::string bytes = KVutils::wideToUtf8(text.ToStdWstring());
    bytes.push_back('\0');
    const bool written = sendAll(socket, bytes);
    ::close(socket);
    return written ? SendError_None : SendError_WriteFailed;
}

} // namespace ORV
