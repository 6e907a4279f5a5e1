/*
 * Connects to a runtime over TCP, exchanges packets with it on a read thread, and loads recorded
 * packet files through the same filing switch. Received bytes go from readThreadBody through
 * cutPackets and ReadThreadSink to dispatchPacket and filePacket, which picks the store call by
 * packet type. Closing takes two steps: a stop request, a socket error or a refused packet ends
 * the loop, then a queued event makes the UI thread run close. The socket number is set before the
 * thread starts and cleared after it is joined. Errors travel as Windows Sockets numbers, so one
 * table can give their text.
 */
#include "app/capture/qScopeConnection.h"

#include "app/capture/CapturePreferences.h"
#include "app/capture/MappedFile.h"
#include "app/capture/ObserverHub.h"
#include "app/capture/PacketFramer.h"
#include "app/capture/PacketRecords.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopeShellServices.h"
#include "app/shell/qScopeStatusBar.h"
#include "platform/kvutils/StringConversion.h"

#include <wx/app.h>
#include <wx/filedlg.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Holds the unfinished packet of the last pass plus the new bytes: with 1000 bytes kept, recv may
// add 31768. A packet must fit in it whole, because a full buffer would ask recv for 0 bytes and
// the 0 it returns reads as the end of the stream.
constexpr std::size_t receiveBufferSize = 32768;
// Close reasons without a socket error of their own, in Windows Sockets numbers.
constexpr int kConnectionAbortedCode = 10053; // WSAECONNABORTED: this side gave up the stream
constexpr int kGracefulShutdownCode = 10101;  // WSAEDISCON: the runtime ended the stream

// The last socket error of this thread, in Windows Sockets numbers (resolver errors too).
thread_local int t_lastSocketError = 0;

// The value is per thread, so an error set on the read thread is invisible to the UI thread;
// readThreadBody therefore hands its result over in m_threadError.
void setSocketError(int winSockCode)
{
    t_lastSocketError = winSockCode;
}

struct ErrorText
{
    int code;
    const char* text;
};

// Searched from top to bottom by getWinSockErrorText. Code 0 has no row, so it falls through to
// the "SUCCESS" text.
const ErrorText errorTexts[] = {
    {10004, "WSAEINTR - A blocking operation was interrupted by a call to WSACancelBlockingCall"},
    {10009, "WSAEBADF - The file handle supplied is not valid"},
    {10013, "WSAEACCES - An attempt was made to access a socket in a way forbidden by its access permissions"},
    {10014, "WSAEFAULT - The system detected an invalid pointer address in attempting to use a pointer argument in a call"},
    {10022, "WSAEINVAL - An invalid argument was supplied"},
    {10024, "WSAEMFILE - Too many open sockets"},
    {10035, "WSAEWOULDBLOCK - A non-blocking socket operation could not be completed immediately"},
    {10036, "WSAEINPROGRESS - A blocking operation is currently executing"},
    {10037, "WSAEALREADY"},
    {10038, "WSAENOTSOCK"},
    {10039, "WSAEDESTADDRREQ"},
    {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"},
    {10042, "WSAENOPROTOOPT"},
    {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"},
    {10045, "WSAEOPNOTSUPP"},
    {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE - Port already in use?"},
    {10049, "WSAEADDRNOTAVAIL - Invalid target host name?"},
    {10050, "WSAENETDOWN - A socket operation encountered a dead network"},
    {10051, "WSAENETUNREACH - No route found to reach the remote host"},
    {10052, "WSAENETRESET - The connection has been broken due to keep-alive activity detecting a failure while the operation was in progress"},
    {10053, "WSWSAECONNABORTEDAEINTR - An established connection was aborted by the software in your host machine."},
    {10054, "WSAECONNRESET - An existing connection was forcibly closed by the remote host"},
    {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN - A connect request was made on an already connected socket"},
    {10057, "WSAENOTCONN"},
    {10058, "WSAESHUTDOWN - A request to send or receive data was disallowed because the socket had already been shut down in that direction with a previous shutdown call"},
    {10059, "WSAETOOMANYREFS"},
    {10060, "WSAETIMEDOUT"},
    {10061, "WSAECONNREFUSED - The chosen target is reachable but can't be connected to on the required port - qScope server not enabled? Prohibitive firewall?"},
    {10062, "WSAELOOP"},
    {10063, "WSAENAMETOOLONG"},
    {10064, "WSAEHOSTDOWN - A socket operation failed because the destination host was down"},
    {10091, "WSASYSNOTREADY"},
    {10092, "WSAVERNOTSUPPORTED"},
    {10093, "WSANOTINITIALISED"},
    {10101, "WSAEDISCON - Indicates the remote party has initiated a graceful shutdown sequence"},
    {11001, "WSAHOST_NOT_FOUND - No such host is known"},
    {11002, "WSATRY_AGAIN - This is usually a temporary error during hostname resolution and means that the local server did not receive a response from an authoritative server"},
    {11003, "WSANO_RECOVERY - A non-recoverable error occurred during a database lookup."},
    {11004, "WSANO_DATA - The requested name is valid, but no data of the requested type was found"},
};

// getaddrinfo returns codes of its own, not errno values. The default also covers 0, which connect
// passes in when the lookup succeeded but gave no address.
int winSockErrorFromResolver(int error)
{
    switch (error) {
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
#ifdef EAI_NODATA
    // Not every netdb.h defines EAI_NODATA, hence the guard around this case.
    case EAI_NODATA: return 11004;
#endif
    // Here the real cause is in errno, so this must run before another call can change it.
    case EAI_SYSTEM: return winSockErrorFromErrno(errno);
    default: return 11003;
    }
}

// Sends all of a packet, in as many calls as it takes; MSG_NOSIGNAL so a runtime that dies
// cannot take the tool with it.
bool sendAll(int socket, const std::uint8_t* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t sent = ::send(socket, bytes, length, MSG_NOSIGNAL);
        if (sent < 0) {
            // A send interrupted before it took any byte reports EINTR, so the same range can be
            // tried again.
            if (errno == EINTR)
                continue;
            setSocketError(winSockErrorFromErrno(errno));
            return false;
        }
        // Pointer and length move together: if send takes 20 of 48 bytes, the next call starts at
        // offset 20 with 28 left.
        bytes += sent;
        length -= std::size_t(sent);
    }
    return true;
}

// Hands the cutter's finds to the connection and reports junk as the read thread does.
class ReadThreadSink : public PacketSink
{
public:
    ReadThreadSink(qScopeConnection& connection, std::size_t bufferBytes)
        : m_connection(connection), m_bufferBytes(bufferBytes)
    {
    }

    // A false from dispatchPacket ends the cutting and comes back to readThreadBody as
    // cut.stopped.
    bool onPacket(const PacketHeader& header, const std::uint8_t* packet) override
    {
        return m_connection.dispatchPacket(header, packet);
    }

    void onJunk(std::uint32_t junkBytes, std::size_t offset) override
    {
        qScopeNetLog::print(1, L"[qScopeReadThread] Junk in receive buffer - %i bytes, %i bytes in [%i read] nr RBWI [%i]",
                            int(junkBytes), int(offset), int(m_bufferBytes), m_connection.netBuffer().ringPosition());
    }

    void onInvalidLength(unsigned length, std::uint8_t id) override
    {
        qScopeNetLog::print(2, KVutils::utf8ToWide(kInvalidPacketLengthMessage).c_str(), int(length), int(id));
    }

private:
    qScopeConnection& m_connection;
    // The number of valid bytes in this pass, used for the junk message. It changes with every
    // receive, so readThreadBody builds a new sink each time.
    std::size_t m_bufferBytes;
};

} // namespace

// Several errno values can share a number: EPIPE joins ECONNRESET at 10054, and EHOSTUNREACH joins
// ENETUNREACH at 10051. Values without a case become 10022. EWOULDBLOCK has no case because on
// Linux it equals EAGAIN, and a duplicate label would not compile.
int winSockErrorFromErrno(int error)
{
    switch (error) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case EPIPE: return 10054;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10051;
    default: return 10022;
    }
}

int lastSocketError()
{
    return t_lastSocketError;
}

// The pointer lets null mean "the last error" while 0 remains a code of its own. The result is a
// string literal, so the caller may keep it and must not free it.
const char* getWinSockErrorText(const int* code)
{
    const int value = code != nullptr ? *code : lastSocketError();
    for (const ErrorText& entry : errorTexts)
        if (entry.code == value)
            return entry.text;
    return "SUCCESS";
}

// The variable counts only if its whole text is a number from 1 to 65535. "27015" is used as it
// is; "27015x" leaves end on the x, and "0" and "70000" miss the range, so these give defaultPort.
std::uint16_t qScopeConnection::runtimePort()
{
    const char* text = std::getenv("QSCOPE_RUNTIME_PORT");
    if (text == nullptr || *text == 0)
        return defaultPort;
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    return *end == 0 && port > 0 && port < 65536 ? std::uint16_t(port) : defaultPort;
}

// Members are initialised in the order of their declaration, so the store already exists when the
// playback takes its raw pointer.
qScopeConnection::qScopeConnection()
    : m_netBuffer(std::make_unique<qScopeNetBuffer>(false)),
      m_playback(std::make_unique<qScopeNetPlayback>(m_netBuffer.get())), m_heartbeatTimer(this, heartbeatTimerId)
{
    // Both events arrive through this handler's event loop, which is how the end of the read
    // thread gets back to the UI thread.
    Bind(wxEVT_TIMER, &qScopeConnection::onHeartbeat, this, heartbeatTimerId);
    Bind(wxEVT_THREAD, &qScopeConnection::onReadThreadEnded, this, threadEndedEventId);
}

// The thread is joined before the socket is closed because its loop still uses m_socket. Unlike
// close, this neither ends the recording nor tells the observers.
qScopeConnection::~qScopeConnection()
{
    m_heartbeatTimer.Stop();
    m_stopRequested = true;
    joinReadThread();
    if (m_socket >= 0)
        ::close(m_socket);
}

// Joining a std::thread that is not joinable throws. The test lets close call this again after
// onReadThreadEnded has already joined.
void qScopeConnection::joinReadThread()
{
    if (m_readThread.joinable())
        m_readThread.join();
}

// Runs on the caller's thread, and both the name lookup and the TCP connect can block it. The
// descriptor stays in a local until the connect succeeds, so each failure path closes fd itself
// and leaves m_socket at -1.
bool qScopeConnection::connect(const wchar_t* host)
{
    qScopeNetLog::print(0, L"%s", std::wstring(70, L'-').c_str());
    // disconnect only requests a stop, so the socket stays set until close has run. A connect in
    // that interval is refused here.
    if (m_socket >= 0 || m_readThread.joinable()) {
        qScopeNetLog::print(2, L"[qScopeConnection] Connect - failed, socket already in use!");
        return false;
    }
    if (g_observerHub != nullptr)
        g_observerHub->notifyConnection(&qScopeConnectionObserver::onConnecting);
    // close leaves this flag as it was; without the reset, a discard asked for in the last session
    // would throw away the new recording too.
    m_discardOnClose = false;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        setSocketError(winSockErrorFromErrno(errno));
        qScopeNetLog::print(2, L"[qScopeConnection] Connect - failed to create socket (%S)", getWinSockErrorText(nullptr));
        return false;
    }
    // Set before the connect because TCP settles its window scaling in the handshake, based on the
    // receive buffer.
    const int bufferSize = 32768;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);

    const std::wstring target = host != nullptr ? std::wstring(host) : readStringPreference(L"qScope-TargetIP", L"localhost");
    qScopeNetLog::print(0, L"[qScopeConnection] Attempting to connect to : %s", target.c_str());
    const std::string host8 = KVutils::wideToUtf8(target);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(runtimePort());
    if (inet_aton(host8.c_str(), &address.sin_addr) == 0) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int resolved = getaddrinfo(host8.c_str(), nullptr, &hints, &found);
        if (resolved != 0 || found == nullptr) {
            setSocketError(winSockErrorFromResolver(resolved));
            qScopeNetLog::print(2, L"[qScopeConnection] Connect - gethostbyname (%S) failed to resolve", host8.c_str());
            ::close(fd);
            return false;
        }
        // Only the address of the first result is copied, since the port was set above; it must be
        // taken before the list is freed.
        address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        setSocketError(winSockErrorFromErrno(errno));
        qScopeNetLog::print(2, L"[qScopeConnection] Connect - socket connect failed (%S)", getWinSockErrorText(nullptr));
        ::close(fd);
        return false;
    }
    m_socket = fd;
    qScopeNetLog::print(1, L"[qScopeConnection] Connected to target");

    // The store is emptied and marked open before the read thread starts, because from then on
    // that thread writes to it.
    m_netBuffer->reset();
    m_netBuffer->setConnectionOpen(true);
    if (g_observerHub != nullptr)
        g_observerHub->notifyConnection(&qScopeConnectionObserver::onConnected);

    // The flag is still true after an earlier close. It must be cleared before the thread starts,
    // or the loop would end on its first test.
    m_stopRequested = false;
    m_threadError = 0;
    m_readThread = std::thread(&qScopeConnection::readThreadBody, this);
    m_heartbeatTimer.Start(1000);
    return true;
}

// The null host makes connect read the target from the preference. The branch for an open socket
// only asks for the end, so isOpen can still be true on return.
void qScopeConnection::toggleConnection()
{
    qScopeBusyScope busy;
    if (m_socket < 0)
        connect(nullptr);
    else
        disconnect(false);
}

void qScopeConnection::disconnect(bool discard)
{
    if (m_socket < 0 || !m_readThread.joinable()) {
        qScopeNetLog::print(2, L"[qScopeConnection] Cannot disconnect, no socket connected");
        return;
    }
    // The flag is only ever raised here: disconnect(true) followed by disconnect(false) still
    // discards. It needs no atomic because the read thread does not touch it.
    if (discard)
        m_discardOnClose = true;
    m_stopRequested = true;
}

// The counter is advanced before the push, so a beat lost to a full queue still uses up its
// number.
void qScopeConnection::sendHeartbeat()
{
    m_heartbeatCounter = nextHeartbeatCounter(m_heartbeatCounter);
    m_queue.push(makePingPacket(m_heartbeatCounter)); // a full queue skips this beat
}

void qScopeConnection::onHeartbeat(wxTimerEvent&)
{
    sendHeartbeat();
}

// Each pass sends at most one queued packet, waits briefly for input, then receives and cuts what
// came. Every way out of the loop reaches the event at the end, with error 0 when the stop was
// requested by the tool.
void qScopeConnection::readThreadBody()
{
    const std::unique_ptr<std::uint8_t[]> storage(new std::uint8_t[receiveBufferSize]);
    std::uint8_t* const buffer = storage.get();
    std::size_t kept = 0;
    std::uint32_t junk = 0;
    bool stop = false;
    int error = 0;
    // Relaxed order is enough because the flag publishes no other data; results pass through
    // m_threadError and the join.
    while (!m_stopRequested.load(std::memory_order_relaxed) && !stop) {
        ToolPacketBytes outgoing;
        if (m_queue.pop(outgoing)) {
            // Bytes 4 and 5 hold the packet length with the high byte first: 1 and 4 give 260. The
            // cap below keeps the send inside the fixed-size array.
            const std::size_t length = (std::size_t(outgoing[4]) << 8) | outgoing[5];
            if (!sendAll(m_socket, outgoing.data(), std::min(length, outgoing.size()))) {
                error = lastSocketError();
                qScopeNetLog::print(2, L"[qScopeReadThread] send packet failed, closing connection");
                qScopeNetLog::print(2, L"[qScopeReadThread] %S", getWinSockErrorText(&error));
                break;
            }
        }
        // select overwrites the set, and on Linux the timeout as well, so both are built again on
        // each pass.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_socket, &readable);
        // The second field is in microseconds. This short wait is also the delay before a queued
        // packet or a stop request is noticed while the runtime is silent.
        timeval wait{0, 100};
        const int ready = select(m_socket + 1, &readable, nullptr, nullptr, &wait);
        // With nothing to read, the pass ends here, so an idle connection does not block in recv
        // and returns to the stop flag and the queue.
        if (ready <= 0)
            continue;
        // Junk that reached the end of the previous buffer is reported once more data is ready,
        // then cleared so that it is not counted into the next run.
        if (junk != 0) {
            qScopeNetLog::print(1, L"[qScopeReadThread] Junk in receive buffer (ran off end) - %i bytes", int(junk));
            junk = 0;
        }
        const ssize_t received = ::recv(m_socket, buffer + kept, receiveBufferSize - kept, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0) {
            // The end of the stream is the runtime's shutdown (WSAEDISCON), not a success.
            error = received < 0 ? winSockErrorFromErrno(errno) : kGracefulShutdownCode;
            qScopeNetLog::print(1, L"[qScopeReadThread] Could not read from socket, closing connection (%S)",
                                received < 0 ? "SOCKET_ERROR" : "game target shutdown");
            if (kept != 0)
                qScopeNetLog::print(1, L"[qScopeReadThread] The stream ended inside a packet: %i bytes dropped", int(kept));
            break;
        }
        const std::size_t available = kept + std::size_t(received);
        ReadThreadSink sink(*this, available);
        const PacketCutResult cut = cutPackets(buffer, available, junk, sink);
        if (cut.stopped) {
            // The tool refused the stream (the refusal is logged): it aborts the connection.
            error = kConnectionAbortedCode;
            stop = true;
            continue;
        }
        // With 3000 bytes available and 2600 consumed, the last 400 move to the front and the next
        // recv writes from offset 400. The two ranges can overlap, hence memmove.
        kept = available - cut.consumed;
        if (kept != 0)
            std::memmove(buffer, buffer + cut.consumed, kept);
    }
    // The error is stored before the event is queued, since the handler reads it. wxQueueEvent may
    // be called from this thread and takes ownership of the event.
    m_threadError = error;
    wxThreadEvent* ended = new wxThreadEvent(wxEVT_THREAD, threadEndedEventId);
    wxQueueEvent(this, ended);
}

// Runs on the UI thread. The thread queued this event as its last act, so the join is short.
void qScopeConnection::onReadThreadEnded(wxThreadEvent&)
{
    qScopeNetLog::print(0, L"[qScopeConnection] Connection thread has terminated");
    joinReadThread();
    close(m_threadError.load());
}

// The join comes before the socket is closed, so the thread cannot use a descriptor number that
// the system has given to something else. It also comes before endRecording, so no packet is filed
// after the recording ends.
void qScopeConnection::close(int reason)
{
    // The reason appears as text and in hexadecimal: the runtime's shutdown, 10101, prints as
    // 0x00002775.
    qScopeNetLog::print(0, L"[qScopeConnection] Connection to target is closing... (%S - 0x%08X)",
                        getWinSockErrorText(&reason), unsigned(reason));
    m_heartbeatTimer.Stop();
    m_stopRequested = true;
    joinReadThread();
    if (m_socket >= 0) {
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_socket = -1;
    }
    m_netBuffer->setConnectionOpen(false);
    // endRecording takes 2 to throw the recording away and 0 to keep it; the file import uses the
    // same two values.
    if (m_discardOnClose) {
        qScopeNetLog::print(1, L"[qScopeConnection] Discarding recorded data...");
        m_netBuffer->endRecording(2);
    } else {
        m_netBuffer->endRecording(0);
    }
    if (g_observerHub != nullptr)
        g_observerHub->notifyConnection(&qScopeConnectionObserver::onDisconnected);
    qScopeNetLog::print(1, L"[qScopeConnection] Disconnected");
}

// Called on the read thread for live data and on the importing thread for a file. The two cannot
// overlap, because an import is refused while m_socket is set.
bool qScopeConnection::dispatchPacket(const PacketHeader& header, const std::uint8_t* packet)
{
    return filePacket(*m_netBuffer, header, packet);
}

// Only an Identity packet with another protocol version returns false. An ID outside the known
// range is logged and skipped, and the stream goes on.
bool qScopeConnection::filePacket(qScopeNetBuffer& store, const PacketHeader& header, const std::uint8_t* packet)
{
    const std::uint8_t id = header.id;
    if (id < kFirstPacketType || id > kLastPacketType) {
        qScopeNetLog::print(2, L"[qScopeReadThread] Packet received with invalid ID (%i)", int(id));
        return true;
    }
    switch (PacketType(id)) {
    case PacketType::Ping:
        return true;
    case PacketType::Identity: {
        // The byte swap works on this copy; the store receives the packet with its bytes as they
        // were received.
        IdentityPacket identity;
        identity.copyFrom(packet, header.length);
        identity.swapEndian();
        qScopeNetLog::print(0, L"[qScopeConnection] Runtime Identity [%c%c%c%c]", identity.gameIdChar(0),
                            identity.gameIdChar(1), identity.gameIdChar(2), identity.gameIdChar(3));
        qScopeNetLog::print(0, L"[qScopeConnection] Runtime Version  [code=%i, tarn=%i.%i.%i]", identity.runtimeCode(),
                            identity.versionMajor(), identity.versionMinor(), identity.versionPatch());
        // Tested before the append, so a refused Identity packet does not enter the store.
        if (identity.protocolVersion() != kProtocolVersion) {
            qScopeNetLog::print(2,
                                L"[qScopeConnection] ERROR in Identity Packet - qScope protocol version %i expected, "
                                L"got %i, disconnecting...",
                                int(kProtocolVersion), int(identity.protocolVersion()));
            return false;
        }
        store.appendPacket(packet);
        return true;
    }
    // The commit must come first: it closes the frame before this one. The other way round, this
    // BeginStep would become the last packet of the old frame.
    case PacketType::BeginStep:
        store.commitFrame();
        store.appendPacket(packet);
        return true;
    case PacketType::EndStep:
        store.appendPacket(packet);
        store.printStatus();
        return true;
    // Cached strings are persistent whatever kind their header carries; the default case goes by
    // the kind.
    case PacketType::AddStringToCache:
        store.appendPersistentPacket(packet);
        return true;
    default:
        if (filingOf(header) == Filing::Persistent)
            store.appendPersistentPacket(packet);
        else
            store.appendPacket(packet);
        return true;
    }
}

// Must agree with the switch in filePacket. The import uses it to judge frames before anything is
// stored, so a packet type that gets its own case there needs the same answer here.
qScopeConnection::Filing qScopeConnection::filingOf(const PacketHeader& header)
{
    const std::uint8_t id = header.id;
    if (id < kFirstPacketType || id > kLastPacketType || id == std::uint8_t(PacketType::Ping))
        return Filing::Dropped;
    switch (PacketType(id)) {
    case PacketType::Identity:
    case PacketType::BeginStep:
    case PacketType::EndStep:
        return Filing::Frame;
    case PacketType::AddStringToCache:
        return Filing::Persistent;
    default:
        return header.kind == kPacketKindPersistent ? Filing::Persistent : Filing::Frame;
    }
}

// True means that a file was chosen, even if its import then failed; importNetworkStreamFile shows
// its own messages.
bool qScopeConnection::importNetworkStream()
{
    wxFileDialog dialog(nullptr, L"Load Network Stream...", wxEmptyString, wxEmptyString,
                        L"qScope3 Network Stream (*.q3net)|*.q3net", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    importNetworkStreamFile(dialog.GetPath().ToStdWstring());
    return true;
}

namespace {

// What is wrong with the packet at place of a stream file, or nullptr when it may be filed.
const wchar_t* checkStreamPacket(const std::uint8_t* bytes, std::uint64_t size, std::uint64_t place, int frame)
{
    // The caller stops at the end of the file, so at least one byte is left and start[0] can be
    // read even when a full header cannot.
    const std::uint64_t left = size - place;
    const std::uint8_t* start = bytes + place;
    const PacketHeader header = left >= kPacketHeaderSize ? PacketHeader::read(start) : PacketHeader{0, 0, 0, 0, 0};
    // The lower limit on the length also makes the caller's loops advance: a length of 0 would
    // keep them at the same place. The limit by left keeps reads inside the mapped file.
    if (left < kPacketHeaderSize || header.marker != kPacketMarker ||
        (header.kind != kPacketKindFrame && header.kind != kPacketKindPersistent) ||
        header.length < kPacketHeaderSize || header.length > kMaxPacketLength || header.length > left) {
        // Tells a file that ends early from other damage, for the log: a length of 200 with 120
        // bytes left counts as cut short. The user sees the same message either way.
        const bool cutShort = left < kPacketHeaderSize ? start[0] == kPacketMarker
                                                       : header.length <= kMaxPacketLength && header.length > left;
        if (cutShort)
            qScopeNetLog::print(2, L"[qScopeConnection] Import refused: the stream was cut short at byte %llu, in frame %i",
                                static_cast<unsigned long long>(place), frame);
        return L"Invalid packets found in network stream file; cannot load";
    }
    // The version test of filePacket, made here so that a mismatch is found before the store is
    // reset.
    if (header.id == std::uint8_t(PacketType::Identity)) {
        IdentityPacket identity;
        identity.copyFrom(start, header.length);
        identity.swapEndian();
        if (identity.protocolVersion() != kProtocolVersion)
            return L"Invalid packet data during decode of network stream file; cannot load";
    }
    return nullptr;
}

} // namespace

// Makes two passes over the mapped file: the first checks each packet and looks for a complete
// frame, the second files the packets. Until the reset between them, each refusal returns with the
// store unchanged.
bool qScopeConnection::importNetworkStreamFile(const std::wstring& path)
{
    if (m_socket >= 0) {
        qScopeShellServices::get().showMessage(L"Cannot import a network stream while connected to a runtime; "
                                               L"disconnect first.",
                                               false);
        return false;
    }
    qScopeBusyScope busy;
    qScopeNetLog::print(1, L"[qScopeConnection] importing from network stream ...");
    // The whole file is checked before the capture in memory changes: a refused import
    // leaves the user's frames as they were.
    MappedFile file;
    if (!file.open(path)) {
        qScopeShellServices::get().showMessage(L"Cannot open network stream file", false);
        return false;
    }
    const std::uint8_t* bytes = file.view();
    const std::uint64_t size = file.size();
    int frame = 0; // the frame being filed: 0 is the zero frame
    // A frame is whole once the next BeginStep closes it, or when its EndStep is the last
    // packet it gets (as the store keeps it at the end of a recording).
    bool wholeFrame = false, openFrameEnded = false;
    for (std::uint64_t place = 0; place < size;) {
        if (const wchar_t* refusal = checkStreamPacket(bytes, size, place, frame)) {
            qScopeShellServices::get().showMessage(refusal, false);
            return false;
        }
        const PacketHeader header = PacketHeader::read(bytes + place);
        if (header.id == std::uint8_t(PacketType::BeginStep)) {
            // The first BeginStep ends only the zero frame, which does not count. With frame
            // already at 1, a second one proves frame 1 whole.
            wholeFrame = wholeFrame || frame > 0;
            ++frame;
            openFrameEnded = false;
        } else if (frame > 0 && filingOf(header) == Filing::Frame) {
            // BeginStep, data, EndStep leaves this true. Another frame packet after the EndStep
            // makes it false again, while persistent packets and pings do not change it.
            openFrameEnded = header.id == std::uint8_t(PacketType::EndStep);
        }
        place += header.length;
    }
    // Nothing to import must not cost the capture in memory.
    if (!wholeFrame && !openFrameEnded) {
        qScopeShellServices::get().showMessage(
            L"The network stream file holds no complete frame; nothing was imported.", false);
        return false;
    }

    m_netBuffer->reset();
    bool failed = false;
    for (std::uint64_t place = 0; place < size;) {
        const std::uint8_t* start = bytes + place;
        const PacketHeader header = PacketHeader::read(start);
        // The first pass has already tested the Identity versions; a refusal here still ends the
        // import and discards what was filed.
        if (!dispatchPacket(header, start)) {
            qScopeShellServices::get().showMessage(
                L"Invalid packet data during decode of network stream file; cannot load", false);
            failed = true;
            break;
        }
        if (header.id == std::uint8_t(PacketType::EndStep)) {
            // place has not moved yet, so the count still includes this EndStep packet.
            qScopeStatusBar::setStatusText(L"Import: %u bytes remaining...", unsigned(size - place));
            // Input to the windows is blocked by the busy state; the repaints still run.
            if (wxAppConsole* app = wxAppConsole::GetInstance())
                app->ProcessPendingEvents();
        }
        place += header.length;
    }
    qScopeNetLog::print(1, L"[qScopeConnection] ... import complete");
    m_netBuffer->endRecording(failed ? 2 : 0);
    file.close();
    return !failed;
}
