/*
 * Runs simulated sessions over a loopback TCP socket, one connection at a time and on the caller's
 * thread. listen binds the port first; each serveOne call then accepts a tool, gives it a moment
 * to send its first packet, and sends the zero frame followed by numbered frames at the set rate,
 * either made by a SimStream or taken from a recording. Before each frame receive collects what
 * the tool has sent and passes whole packets to handleToolPacket, whose stream bits shape the
 * frames made after it. An atomic stop flag, checked in the loops, ends the work early.
 */
#include "tools/runtime-sim/SimServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace runtimesim {

namespace {

using Clock = std::chrono::steady_clock;

// How long a new connection waits for the tool's first TransmissionControl before the
// zero frame goes out, so its stream bits already apply.
constexpr int kFirstPacketWaitMs = 250;

std::string errnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Sleeps in slices of at most 20 ms, so a stop set during a long wait is noticed about one slice
// later. A time already past returns at once.
void sleepUnlessStopped(Clock::time_point until, const std::atomic<bool>& stop)
{
    while (!stop && Clock::now() < until)
        std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(20)));
}

} // namespace

std::uint16_t defaultPort()
{
    const char* text = std::getenv("QSCOPE_RUNTIME_PORT");
    if (!text || !*text)
        return kDefaultPort;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // strtol leaves end at the first character it could not use, so "80x" fails the first test,
    // while 0 and 70000 fail the range; all of them fall back to the default port.
    if (*end != '\0' || value <= 0 || value > 65535)
        return kDefaultPort;
    return static_cast<std::uint16_t>(value);
}

SimServer::SimServer(const SimOptions& options, Log log) : m_options(options), m_log(std::move(log)) {}

SimServer::~SimServer()
{
    if (m_listener >= 0)
        ::close(m_listener);
}

bool SimServer::listen(std::uint16_t port, std::string& error)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) {
        error = errnoText("socket");
        return false;
    }
    // Lets the port be bound again while connections of an earlier run still linger in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = errnoText("bind 127.0.0.1");
        return false;
    }
    if (::listen(m_listener, 1) != 0) {
        error = errnoText("listen");
        return false;
    }
    // For port 0 the system chooses a port during bind, so the actual number is read back from the
    // socket.
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    return true;
}

bool SimServer::serveOne(const std::atomic<bool>& stop)
{
    int socket = -1;
    while (!stop && socket < 0) {
        // The 100 ms timeout bounds how long a stop goes unnoticed while no tool connects. A
        // failed accept leaves socket at -1 and the loop waits again.
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 100) > 0)
            socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (socket < 0)
        return false;
    const int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    m_log("tool connected");
    // Half a packet left over from the previous connection would garble the first one of this
    // connection. The flags return to all set, which matches the start value of the new scene
    // below.
    m_received.clear();
    m_flags = 0xFFFFFFFFu;
    m_toolPackets = 0;

    SimStream stream(m_options);
    SimScene& scene = stream.scene();
    const Clock::time_point firstWait = Clock::now() + std::chrono::milliseconds(kFirstPacketWaitMs);
    bool open = true;
    // Any well-formed tool packet ends this wait, even a Ping, because handleToolPacket counts
    // them all. A silent tool gets the zero frame after the full wait.
    while (open && !stop && Clock::now() < firstWait && m_toolPackets == 0) {
        pollfd readable{socket, POLLIN, 0};
        if (::poll(&readable, 1, 10) > 0)
            open = receive(socket, scene);
    }

    const SimRecording* replay = m_options.replay != nullptr && !m_options.replay->frames.empty() ? m_options.replay.get() : nullptr;
    std::vector<std::uint8_t> bytes;
    if (replay != nullptr)
        open = open && sendAll(socket, replay->zeroFrame.data(), replay->zeroFrame.size(), stop);
    else
        stream.appendZeroFrame(bytes);
    // In a replay bytes is still empty here, so this call sends nothing more.
    open = open && sendAll(socket, bytes.data(), bytes.size(), stop);
    const auto period = m_options.rate > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / m_options.rate))
                                           : Clock::duration::zero();
    // Frames are paced against a running deadline, not by a fixed pause: at 60 per second the step
    // is about 16.7 ms, and a frame that took 10 ms is followed by a sleep of only 6.7 ms.
    Clock::time_point next = Clock::now();
    for (std::uint32_t frame = 1; open && !stop && (m_options.frames == 0 || frame <= m_options.frames); ++frame) {
        // Reading before the frame is made lets new stream bits apply to this very frame.
        open = receive(socket, scene);
        if (!open)
            break;
        if (m_options.faults.stall && frame == m_options.faults.faultFrame) {
            m_log("stalling for " + std::to_string(m_options.faults.stallMs) + " ms");
            sleepUnlessStopped(Clock::now() + std::chrono::milliseconds(m_options.faults.stallMs), stop);
            // Without this reset the deadline would lie a whole stall behind, and 2000 ms at 60
            // frames per second would be followed by about 120 frames sent without a pause.
            next = Clock::now();
        }
        bool more = true;
        if (replay != nullptr) {
            // Frame numbers start at 1 and the recording repeats: with 3 recorded frames, frame 3
            // takes index 2 and frame 4 takes index 0 again.
            const std::vector<std::uint8_t>& recorded = replay->frames[(frame - 1) % replay->frames.size()];
            open = sendAll(socket, recorded.data(), recorded.size(), stop);
        } else {
            bytes.clear();
            more = stream.appendFrame(frame, bytes);
            open = sendAll(socket, bytes.data(), bytes.size(), stop);
        }
        if (!more) {
            m_log("closing inside a packet of frame " + std::to_string(frame));
            // open stays true on this path unless the send failed, so the orderly shutdown below
            // still runs.
            break;
        }
        if (period != Clock::duration::zero()) {
            next += period;
            sleepUnlessStopped(next, stop);
        }
    }
    if (!open)
        m_log("tool went away");
    // End the stream with a FIN and wait for the tool to close its side: closing with its
    // packets unread would reset the connection, and a reset throws away whatever the tool
    // has not read yet (a slow tool can be seconds behind).
    ::shutdown(socket, SHUT_WR);
    const Clock::time_point drainUntil = Clock::now() + std::chrono::seconds(30);
    // receive turns false once the tool closes its side, which ends the wait before the 30 seconds
    // are up.
    while (open && !stop && Clock::now() < drainUntil) {
        pollfd readable{socket, POLLIN, 0};
        if (::poll(&readable, 1, 10) > 0)
            open = receive(socket, scene);
    }
    ::close(socket);
    m_log("connection closed");
    return true;
}

bool SimServer::sendAll(int socket, const std::uint8_t* bytes, std::size_t size, const std::atomic<bool>& stop)
{
    const std::size_t step = m_options.faults.oneByteSends ? 1 : size;
    std::size_t sent = 0;
    // send may accept fewer bytes than offered, so the loop goes on from what was taken. A stop
    // also leaves the loop and returns true; false means that the connection failed.
    while (sent < size && !stop) {
        const std::size_t chunk = std::min(step, size - sent);
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE, which would by default end the process.
        const ssize_t n = ::send(socket, bytes + sent, chunk, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool SimServer::receive(int socket, SimScene& scene)
{
    std::uint8_t buffer[4096];
    // Reads until nothing is waiting and never blocks. True means the connection is still usable,
    // whether or not data came; false means the tool closed its side or the read failed.
    for (;;) {
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        m_received.insert(m_received.end(), buffer, buffer + n);
        // The tool sends only 12-byte packets; anything else is skipped byte by byte.
        std::size_t p = 0;
        // Up to 11 bytes can stay in m_received until the next read completes them. With one stray
        // byte before a packet, p moves to 1, the 12 bytes from there match, and p ends at 13.
        while (m_received.size() - p >= 12) {
            const std::uint8_t* packet = &m_received[p];
            const unsigned length = (unsigned(packet[4]) << 8) | packet[5];
            if (packet[0] != 0xFE || (packet[1] != 0xB0 && packet[1] != 0xB1) || length != 12) {
                ++p;
                continue;
            }
            handleToolPacket(packet, scene);
            p += 12;
        }
        m_received.erase(m_received.begin(), m_received.begin() + static_cast<std::ptrdiff_t>(p));
    }
}

void SimServer::handleToolPacket(const std::uint8_t* packet, SimScene& scene)
{
    // The payload is big-endian: 00 00 00 81 gives 0x81, which as stream flags means transforms
    // and tasks only.
    const std::uint32_t value = (std::uint32_t(packet[8]) << 24) | (std::uint32_t(packet[9]) << 16) |
                                (std::uint32_t(packet[10]) << 8) | packet[11];
    ++m_toolPackets;
    char text[96];
    if (packet[2] == wire::kPing) {
        std::snprintf(text, sizeof text, "received Ping %u", value);
    } else if (packet[2] == wire::kTransmissionControl) {
        m_flags = value;
        scene.setStreamFlags(value);
        std::snprintf(text, sizeof text, "received TransmissionControl 0x%08X", value);
    } else {
        std::snprintf(text, sizeof text, "received packet id %u", packet[2]);
    }
    m_log(text);
}

} // namespace runtimesim
