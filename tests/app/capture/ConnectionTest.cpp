/*
 * Runs a real qScopeConnection against a fake runtime on a loopback socket, and its import path
 * against stream files written to a sandbox directory, then compares what the store holds with the
 * bytes sent. Helpers build packets and whole frames. FakeRuntime sends them from its own thread
 * and publishes its port through an environment variable, so it has to exist before the tool
 * connects. The fixture pumps a wx event loop until a condition holds, counts observer callbacks
 * and captures log lines, which tell the tests why a connection ended. The later tests cover
 * refused imports and the rules for choosing, clamping and refusing ring sizes.
 */
#include "app/capture/ObserverHub.h"
#include "app/capture/PacketHeader.h"
#include "app/capture/qScopeBufferSettings.h"
#include "app/capture/qScopeConnection.h"
#include "app/shell/qScopeNetLog.h"
#include "platform/kvutils/StringConversion.h"
#include "app/src/qScopePreferences.h"
#include "tests/kvx2/src/HostFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/unix/evtloop.h>
#include <wx/init.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The length counts the 6-byte header as well, so a length of 6 is a header with no payload and
// anything shorter leaves no room for the header. The header is written over the filled buffer, so
// the fill value survives only in the payload.
Bytes packet(PacketType id, std::uint16_t length, std::uint8_t fill = 0)
{
    Bytes bytes(length, fill);
    PacketHeader header;
    header.id = std::uint8_t(id);
    header.length = length;
    header.write(bytes.data());
    return bytes;
}

// A 32-byte Identity packet: the protocol version is the first payload byte, at offset 6, and the
// four-character runtime name sits at 26 to 29. The tests use 61 as the accepted version and 60 as
// the refused one.
Bytes identity(std::uint8_t version)
{
    Bytes bytes = packet(PacketType::Identity, 32);
    bytes[6] = version;
    std::memcpy(&bytes[26], "Hv_Y", 4);
    return bytes;
}

// The first argument is taken by value, so a named stream passed here is copied and stays as it
// was, which lets one base stream serve several variants.
Bytes append(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A stream of n frames: BeginStep, one AgentState carrying the frame number, EndStep (the
// runtime's is header-only).
Bytes frames(int n, std::uint16_t endStepLength = 8)
{
    Bytes out;
    for (int i = 1; i <= n; ++i) {
        // The frame number is the fill of these two payloads, so a frame stored under the wrong
        // number fails a byte comparison. With the default EndStep a frame is 12 + 38 + 8 = 58
        // bytes; with a 6-byte one it is 56.
        out = append(out, packet(PacketType::BeginStep, 12, std::uint8_t(i)));
        out = append(out, packet(PacketType::AgentState, 38, std::uint8_t(i)));
        out = append(out, packet(PacketType::EndStep, endStepLength));
    }
    return out;
}

// A one-shot runtime on loopback: accepts the tool, runs a script against the socket and
// records what the tool sends.
class FakeRuntime
{
public:
    using Script = std::function<void(int socket)>;

    // Binding without setting a port leaves the choice to the kernel, and getsockname reads it
    // back, so runs side by side do not fight over a fixed number. The socket is already listening
    // when the constructor returns, so a connect that follows at once is queued even if the thread
    // has not reached accept.
    explicit FakeRuntime(Script script) : m_script(std::move(script))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 1);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        setenv("QSCOPE_RUNTIME_PORT", std::to_string(m_port).c_str(), 1);
        // Started last, when the listener is ready and the members declared after the thread, such
        // as the lock and the received bytes, have been initialised.
        m_thread = std::thread([this] { serve(); });
    }

    // Setting the flag releases a script waiting in holdOpen, and shutting the listener down wakes
    // an accept that never got a client. Without these the join could wait for a long time or for
    // good. The listener is closed after the join because the thread may still be using it.
    ~FakeRuntime()
    {
        m_done = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        unsetenv("QSCOPE_RUNTIME_PORT");
    }

    // Returns a copy taken under the lock, since the reader thread may be appending while a test
    // polls the size.
    Bytes received()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_received;
    }

    std::atomic<bool> m_done{false};

private:
    void serve()
    {
        // A negative result is how the thread ends when the destructor shuts the listener down
        // before a client came; the script is then not run.
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        // Reading on a second thread lets the tool's bytes be recorded while the script is still
        // sending or holding the connection open.
        std::thread reader([this, client] {
            std::uint8_t chunk[256];
            for (;;) {
                const ssize_t n = recv(client, chunk, sizeof chunk, 0);
                // Zero means the other side closed its half, a negative value an error such as a
                // reset; either one ends the recording.
                if (n <= 0)
                    break;
                std::lock_guard<std::mutex> lock(m_lock);
                m_received.insert(m_received.end(), chunk, chunk + n);
            }
        });
        // The script's return decides the ending: by default only the write half is shut, so the
        // tool sees an orderly end of stream, while the reader goes on until the tool closes its
        // side.
        m_script(client);
        if (m_reset) {
            // A runtime killed outright: the connection is reset, not shut down.
            const linger abort{1, 0};
            // Lingering with a zero timeout makes the close below send a reset. Shutting the read
            // half wakes the reader first; otherwise the join would wait for the tool, and the
            // close that causes the reset comes after that join.
            setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            ::shutdown(client, SHUT_RD);
        } else {
            ::shutdown(client, SHUT_WR);
        }
        reader.join();
        ::close(client);
    }

public:
    /// Set by a script: the connection ends in a reset.
    std::atomic<bool> m_reset{false};

private:

    Script m_script;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::mutex m_lock;
    Bytes m_received;
};

// Keeps a runtime's script connected (polls of 5 ms) until the test is done with it: the
// tool must be the one that closes.
void holdOpen(const std::atomic<bool>& done, int polls)
{
    // The poll count bounds the wait if the flag is never set: 400 polls come to at least 2
    // seconds, 600 to at least 3.
    for (int i = 0; i < polls && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A chunk of 0 offers all that remains in one call; a chunk of 1 sends byte by byte, so packets
// reach the tool in pieces. The offset moves by what was really sent, which covers partial sends.
// MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a signal that
// would end the test process.
void sendBytes(int socket, const Bytes& bytes, std::size_t chunk = 0)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t n = chunk == 0 ? bytes.size() - at : std::min(chunk, bytes.size() - at);
        const ssize_t sent = send(socket, bytes.data() + at, n, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        at += std::size_t(sent);
    }
}

// Captures the network log.
class LogCapture
{
public:
    // The output hook is a plain function with a context pointer, so the object registers itself
    // as the context and must clear the hook before it goes away.
    LogCapture() { qScopeNetLog::setOutput(&LogCapture::take, this); }
    ~LogCapture() { qScopeNetLog::setOutput(nullptr, nullptr); }
    /// A line holding the text, at the level when one is given.
    bool contains(const std::wstring& text, int level = -1)
    {
        // Lines can be added on another thread while a test searches, so both sides take this
        // lock.
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& [lineLevel, line] : m_lines)
            if (line.find(text) != std::wstring::npos && (level < 0 || lineLevel == level))
                return true;
        return false;
    }

private:
    static void take(void* self, int level, const std::wstring& line)
    {
        auto* capture = static_cast<LogCapture*>(self);
        std::lock_guard<std::mutex> lock(capture->m_lock);
        capture->m_lines.emplace_back(level, line);
    }
    std::mutex m_lock;
    std::vector<std::pair<int, std::wstring>> m_lines;
};

// Counts callbacks. The destructor is protected and not virtual, so nothing can be deleted through
// this type; the final class below is the one that gets instantiated.
class Disconnects : public qScopeConnectionObserver
{
public:
    void onConnecting() override { ++connecting; }
    void onConnected() override { ++connected; }
    void onDisconnected() override { ++disconnected; }
    int connecting = 0, connected = 0, disconnected = 0;

protected:
    ~Disconnects() = default;
};

class Observers final : public Disconnects
{
};

// The members are built in declaration order and destroyed in reverse, so wx is up before the rest
// and goes down last. A connection local to a test is gone before TearDown takes the observer off
// the hub.
class Connection : public testing::Test
{
protected:
    void SetUp() override
    {
        hub.addConnectionObserver(&observers);
        // Sends whatever is placed by TMPDIR into the sandbox instead of the machine's shared
        // temporary directory.
        setenv("TMPDIR", sandbox.path().c_str(), 1);
    }
    void TearDown() override { hub.removeConnectionObserver(&observers); }

    // Runs the event loop (timers and posted events) until done() or the time is up.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        // The loop has to be the active one while events are handled, and the activator puts the
        // previous loop back on return.
        wxConsoleEventLoop loop;
        wxEventLoopActivator active(&loop);
        const auto end = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the clock, so one that already holds succeeds whatever
        // the limit. The time is looked at between passes, so a slow handler can overrun it.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            // Waits at most 5 ms for a timer or descriptor event, so conditions changed by other
            // threads are noticed soon; posted events are then delivered by the call after it.
            loop.DispatchTimeout(5);
            wxAppConsole::GetInstance()->ProcessPendingEvents();
        }
        return true;
    }

    // The disconnect counter is not cleared here, so a test that opens a second connection must
    // zero it first, or the earlier disconnect already satisfies that half of the condition.
    bool runUntilClosed(qScopeConnection& connection)
    {
        return runUntil([&] { return observers.disconnected > 0 && !connection.isOpen(); });
    }

    // The store writes into the buffer and reports the length, to which the result is trimmed. An
    // empty vector means the frame could not be fetched.
    std::vector<std::uint8_t> frame(qScopeConnection& connection, int number)
    {
        std::vector<std::uint8_t> bytes(qScopeNetBuffer::zeroFrameSize);
        FrameBuffer out{bytes.data(), 0};
        if (!connection.netBuffer().fetchFrame(number, out))
            return {};
        bytes.resize(out.length);
        return bytes;
    }

    wxInitializer wx;
    testsupport::TempDir sandbox;
    ObserverHub hub;
    Observers observers;
    LogCapture log;
};

} // namespace

// Covers the plain path from connect to an orderly close, with header-only EndSteps of 6 bytes.
TEST_F(Connection, RecordsTheFramesTheRuntimeSends)
{
    const Bytes stream = append(identity(61), frames(8, 6));
    FakeRuntime runtime([&](int socket) { sendBytes(socket, stream); });
    qScopeConnection connection;
    // Asked for before connecting, because a connect resets the store and the reset takes up the
    // requested size. Eight frames fit well within 100, so none is overwritten.
    connection.netBuffer().setRequestedRingSize(100);
    ASSERT_TRUE(connection.connect(L"127.0.0.1"));
    EXPECT_TRUE(log.contains(L"[qScopeConnection] Attempting to connect to : 127.0.0.1"));
    EXPECT_FALSE(connection.connect(L"127.0.0.1"));
    EXPECT_TRUE(log.contains(L"[qScopeConnection] Connect - failed, socket already in use!"));
    ASSERT_TRUE(runUntilClosed(connection));
    EXPECT_TRUE(log.contains(L"game target shutdown"));
    EXPECT_TRUE(log.contains(L"[qScopeConnection] Connection to target is closing... (WSAEDISCON - Indicates the "
                             L"remote party has initiated a graceful shutdown sequence - 0x00002775)"));
    EXPECT_TRUE(log.contains(L"[qScopeConnection] Runtime Identity [Hv_Y]"));
    EXPECT_EQ(observers.connected, 1);

    auto& store = connection.netBuffer();
    // The last frame's EndStep, a whole packet at the very end of the stream, completes it.
    ASSERT_EQ(store.lastReadableFrame(), 8);
    EXPECT_FALSE(log.contains(L"The stream ended inside a packet"));
    // Frame 0 holds what arrived before the first BeginStep, here just the Identity packet.
    EXPECT_EQ(frame(connection, 0), identity(61));
    for (int i = 1; i <= 8; ++i) {
        const Bytes expected = append(append(packet(PacketType::BeginStep, 12, std::uint8_t(i)),
                                             packet(PacketType::AgentState, 38, std::uint8_t(i))),
                                      packet(PacketType::EndStep, 6));
        EXPECT_EQ(frame(connection, i), expected) << i;
    }
    // The recording's end wrote the automatic backup.
    EXPECT_TRUE(std::ifstream(KVutils::wideToUtf8(qScopeNetBuffer::getAutoBackupPath())).good());
}

// The descriptor ahead of the Identity must survive in frame 0, while the refused Identity itself
// and the three frames after it are not stored.
TEST_F(Connection, AnOlderProtocolIsRefusedAndWhatCameBeforeIsKept)
{
    const Bytes stream = append(append(packet(PacketType::AssetDescriptor, 50, 3), identity(60)), frames(3));
    FakeRuntime runtime([&](int socket) {
        sendBytes(socket, stream);
        // The runtime stays connected so that the close comes from the tool; if the script
        // returned at once, its own shutdown could be logged as the cause instead.
        holdOpen(runtime.m_done, 400);
    });
    qScopeConnection connection;
    ASSERT_TRUE(connection.connect(L"localhost"));
    ASSERT_TRUE(runUntilClosed(connection));
    EXPECT_TRUE(log.contains(L"[qScopeConnection] ERROR in Identity Packet - qScope protocol version 61 expected, got 60, disconnecting..."));
    EXPECT_TRUE(log.contains(L"[qScopeConnection] Connection to target is closing... (WSWSAECONNABORTEDAEINTR - "
                             L"An established connection was aborted by the software in your host machine. - 0x00002745)"));
    EXPECT_EQ(frame(connection, 0), packet(PacketType::AssetDescriptor, 50, 3));
    EXPECT_EQ(connection.netBuffer().frameCount(), 0); // nothing after the refused Identity
}

// The reader has to find the next packet again after each kind of damage, and the packets arrive
// one byte at a time, so no read can be relied on to hold a whole one.
TEST_F(Connection, DamagedStreamsLeaveTheEarlierFramesIntact)
{
    // Junk between packets, a bad length, one-byte sends, then the runtime dies mid-packet.
    Bytes stream = append(identity(61), frames(2));
    stream = append(stream, Bytes{0x01, 0x02, 0xFE, 0x13});
    stream = append(stream, frames(2));
    Bytes badLength = packet(PacketType::AgentState, 38);
    // The length is stored low byte first at offsets 3 and 4, so 38 (0x0026) becomes 0x2026, which
    // is 8230.
    badLength[4] = 0x20; // 8230 bytes: outside 6-4096
    stream = append(stream, badLength);
    stream = append(stream, frames(2));
    Bytes cut = packet(PacketType::AgentState, 38);
    // Three bytes are less than a header, so the end of the stream leaves a remainder that cannot
    // be parsed and is reported as dropped.
    cut.resize(3);
    stream = append(stream, cut);
    FakeRuntime runtime([&](int socket) { sendBytes(socket, stream, 1); });
    qScopeConnection connection;
    ASSERT_TRUE(connection.connect(L"127.0.0.1"));
    ASSERT_TRUE(runUntilClosed(connection));
    EXPECT_TRUE(log.contains(L"Junk in receive buffer"));
    EXPECT_TRUE(log.contains(L"Packet received with invalid length specified (or damaged data) (len=8230)", 2));
    EXPECT_TRUE(log.contains(L"game target shutdown"));
    EXPECT_TRUE(log.contains(L"[qScopeReadThread] The stream ended inside a packet: 3 bytes dropped", 1));
    // Six BeginSteps, each frame whole up to its EndStep, each with its own AgentState.
    ASSERT_EQ(connection.netBuffer().lastReadableFrame(), 6);
    // The three runs of two frames are numbered 1 to 6 by the store although their fill bytes
    // repeat 1 and 2, so only sizes and packet types are compared. The type is at offset 2 of each
    // packet, and the AgentState starts at 12, right after the BeginStep.
    for (int i = 1; i <= 6; ++i) {
        const Bytes bytes = frame(connection, i);
        ASSERT_GE(bytes.size(), 12u + 38u) << i;
        EXPECT_EQ(bytes[2], std::uint8_t(PacketType::BeginStep)) << i;
        EXPECT_EQ(bytes[12 + 2], std::uint8_t(PacketType::AgentState)) << i;
    }
}

// Each way a connection ends names its cause in the closing line; only the user's own
// disconnect is a success.
TEST_F(Connection, TheClosingLineNamesTheCause)
{
    {
        // Each block has its own runtime, declared before the connection so that the connection is
        // destroyed first. The first runtime clears the port variable before the second one sets
        // it.
        FakeRuntime runtime([&](int socket) {
            sendBytes(socket, append(identity(61), frames(2)));
            // Must be set before the script returns, because serve reads the flag straight
            // afterwards to choose between a reset and an orderly shutdown.
            runtime.m_reset = true;
        });
        qScopeConnection connection;
        ASSERT_TRUE(connection.connect(L"127.0.0.1"));
        ASSERT_TRUE(runUntilClosed(connection));
        EXPECT_TRUE(log.contains(L"(SOCKET_ERROR)"));
        EXPECT_TRUE(log.contains(L"[qScopeConnection] Connection to target is closing... (WSAECONNRESET - An existing "
                                 L"connection was forcibly closed by the remote host - 0x00002746)"));
    }
    {
        FakeRuntime runtime([&](int socket) {
            sendBytes(socket, identity(61));
            holdOpen(runtime.m_done, 400);
        });
        qScopeConnection connection;
        ASSERT_TRUE(connection.connect(L"127.0.0.1"));
        ASSERT_TRUE(runUntil([&] { return log.contains(L"Runtime Identity"); }));
        connection.disconnect();
        // Drops the count left by the first block. Zeroing after disconnect() also means the
        // notification has to arrive through the event loop that runs next; one delivered inside
        // disconnect() would be lost and the wait would time out.
        observers.disconnected = 0;
        ASSERT_TRUE(runUntilClosed(connection));
        EXPECT_TRUE(log.contains(L"[qScopeConnection] Connection to target is closing... (SUCCESS - 0x00000000)"));
    }
}

// The packet queued right after connecting must go out before the first heartbeat, and heartbeats
// count up from 1.
TEST_F(Connection, HeartbeatsFollowWhatWasQueuedFirst)
{
    FakeRuntime runtime([&](int socket) {
        sendBytes(socket, identity(61));
        holdOpen(runtime.m_done, 600);
    });
    qScopeConnection connection;
    ASSERT_TRUE(connection.connect(L"127.0.0.1"));
    connection.queue().push(makeTransmissionControlPacket(0x55));
    // Three packets of 12 bytes: the control packet, then two pings.
    ASSERT_TRUE(runUntil([&] { return runtime.received().size() >= 12 * 3; }, std::chrono::seconds(5)));
    connection.disconnect();
    ASSERT_TRUE(runUntilClosed(connection));
    const Bytes sent = runtime.received();
    ASSERT_GE(sent.size(), 36u);
    const auto control = makeTransmissionControlPacket(0x55);
    EXPECT_TRUE(std::equal(control.begin(), control.end(), sent.begin()));
    for (std::uint32_t beat = 1; beat <= 2; ++beat) {
        // Ping n is expected at byte 12 * n, so the first is at 12 and the second at 24, behind
        // the control packet at 0.
        const auto ping = makePingPacket(beat);
        EXPECT_TRUE(std::equal(ping.begin(), ping.end(), sent.begin() + 12 * beat)) << beat;
    }
}

// Covers a refused port and an unresolvable name. No FakeRuntime is used, so the test sets and
// clears the port variable itself.
TEST_F(Connection, FailuresToConnectLeaveNoSocket)
{
    setenv("QSCOPE_RUNTIME_PORT", "1", 1); // nothing listens there
    qScopeConnection connection;
    EXPECT_FALSE(connection.connect(L"127.0.0.1"));
    EXPECT_TRUE(log.contains(L"WSAECONNREFUSED"));
    // The .invalid top-level domain is reserved and does not resolve, so the lookup fails without
    // depending on a particular network.
    EXPECT_FALSE(connection.connect(L"no-such-host.invalid"));
    EXPECT_TRUE(log.contains(L"[qScopeConnection] Connect - gethostbyname (no-such-host.invalid) failed to resolve"));
    EXPECT_FALSE(connection.isOpen());
    // Both attempts announce themselves, even the one that fails at name lookup, but neither
    // reports a connection.
    EXPECT_EQ(observers.connecting, 2);
    EXPECT_EQ(observers.connected, 0);
    connection.disconnect();
    EXPECT_TRUE(log.contains(L"[qScopeConnection] Cannot disconnect, no socket connected"));
    unsetenv("QSCOPE_RUNTIME_PORT");
}

// There is no connection here, so nothing drains the queue: 63 heartbeats fill it, the next push
// is refused, and popping one packet makes room for exactly the push that follows.
TEST_F(Connection, TheQueueHoldsSixtyThreePackets)
{
    qScopeConnection connection;
    for (int i = 0; i < 63; ++i)
        connection.sendHeartbeat();
    EXPECT_EQ(connection.heartbeatCounter(), 63u);
    EXPECT_FALSE(connection.queue().push(makePingPacket(99)));
    ToolPacketBytes first;
    ASSERT_TRUE(connection.queue().pop(first));
    EXPECT_TRUE(connection.queue().push(makePingPacket(64)));
}

TEST_F(Connection, ImportedStreamsFileAsIfReceivedLive)
{
    const auto path = sandbox.path() / "stream.q3net";
    const Bytes stream = append(identity(61), frames(4));
    // The temporary stream is closed at the end of the statement, so the bytes are on file before
    // the import opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    qScopeConnection connection;
    ASSERT_TRUE(connection.importNetworkStreamFile(KVutils::utf8ToWide(path.string())));
    EXPECT_EQ(connection.netBuffer().lastReadableFrame(), 4); // the last frame ended with its EndStep
    EXPECT_EQ(frame(connection, 0), identity(61));
    const Bytes lastFrame = frame(connection, 4);
    // One whole frame: 12 + 38 + 8 bytes.
    EXPECT_EQ(lastFrame.size(), 58u);

    // Refused imports leave the capture in memory as it was.
    auto write = [&](const Bytes& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    Bytes junkInside = stream;
    // The Identity takes 32 bytes and the first frame 58, so the second frame starts at byte 90.
    junkInside[32 + 58] = 0xFD; // the second BeginStep's marker
    const Bytes& junkAtSecondFrame = junkInside;
    // The full stream is 32 + 4 * 58 = 264 bytes and the cut leaves 259. The last EndStep starts
    // at 256, so 3 of its 8 bytes remain, and 256 is the position the log line must name.
    const Bytes cutShort(stream.begin(), stream.end() - 5); // inside the last EndStep, at byte 32 + 3 * 58 + 50
    const Bytes refusedVersion = append(identity(60), frames(2));
    for (const Bytes* refused : {&junkAtSecondFrame, &cutShort, &refusedVersion}) {
        write(*refused);
        EXPECT_FALSE(connection.importNetworkStreamFile(KVutils::utf8ToWide(path.string())));
        // Checked after each refusal, since an import that cleared or partly filled the store
        // before failing would change the frame count or the last frame's bytes.
        EXPECT_EQ(connection.netBuffer().lastReadableFrame(), 4);
        EXPECT_EQ(frame(connection, 4), lastFrame);
    }
    EXPECT_TRUE(log.contains(L"the stream was cut short at byte 256, in frame 4", 2));
    EXPECT_FALSE(connection.importNetworkStreamFile(L"/nonexistent/stream.q3net"));
    EXPECT_EQ(connection.netBuffer().lastReadableFrame(), 4);
    // Neither a successful nor a refused import may remove the user's file.
    EXPECT_TRUE(std::filesystem::exists(path));

}

// A stream that holds no whole frame is refused before the capture in memory is touched.
TEST_F(Connection, AStreamWithNoCompleteFrameLeavesTheCaptureAsItWas)
{
    const auto path = sandbox.path() / "stream.q3net";
    auto write = [&](const Bytes& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    qScopeConnection connection;
    write(append(identity(61), frames(4)));
    ASSERT_TRUE(connection.importNetworkStreamFile(KVutils::utf8ToWide(path.string())));
    const Bytes lastFrame = frame(connection, 4);

    const wchar_t* const nothing = L"The network stream file holds no complete frame; nothing was imported.";
    const wchar_t* const invalid = L"Invalid packets found in network stream file; cannot load";
    Bytes persistent = packet(PacketType::AddStringToCache, 20);
    // The packet kind is the header byte at offset 1, ahead of the type.
    persistent[1] = kPacketKindPersistent;
    Bytes unknownKinds = packet(PacketType::Ping, 6);
    unknownKinds = append(unknownKinds, packet(PacketType(0xF0), 10));
    // A null message marks a case that must import. It has to stay last: it replaces the
    // four-frame capture that the refused cases before it are compared with.
    const struct
    {
        const char* name;
        Bytes bytes;
        const wchar_t* message;
    } cases[] = {
        {"empty", {}, nothing},
        {"junk bytes", {0x12, 0x34, 0x56}, invalid},
        {"pings and unknown packets", unknownKinds, nothing},
        {"zero frame only", append(append(identity(61), persistent), packet(PacketType::AssetDescriptor, 40)), nothing},
        {"identity only", identity(61), nothing},
        {"a frame begun, never ended",
         append(append(identity(61), packet(PacketType::BeginStep, 12)), packet(PacketType::AgentState, 38)), nothing},
        {"an ended frame, then only persistent packets",
         append(frames(1), persistent), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.bytes);
        // With no window to show it in, the message for the user is looked for on stderr. The
        // capture is ended straight after the import, before any check, so each case sees its own
        // output.
        testing::internal::CaptureStderr();
        const bool imported = connection.importNetworkStreamFile(KVutils::utf8ToWide(path.string()));
        const std::string shown = testing::internal::GetCapturedStderr();
        if (c.message == nullptr) {
            EXPECT_TRUE(imported);
            EXPECT_EQ(connection.netBuffer().lastReadableFrame(), 1);
            continue;
        }
        EXPECT_FALSE(imported);
        EXPECT_NE(shown.find(KVutils::wideToUtf8(c.message)), std::string::npos) << shown;
        EXPECT_EQ(connection.netBuffer().lastReadableFrame(), 4);
        EXPECT_EQ(frame(connection, 4), lastFrame);
    }
}

// The same connection goes through the cases in turn, so an invalid text must give the default of
// 10000 and not the size left by the case before. Zero, negatives and non-numbers are invalid.
// 2147483647 still fits an int and is clamped to the maximum, while 9999999999 does not fit and
// counts as invalid.
TEST_F(Connection, RingSizesFromTheBufferSettings)
{
    qScopeConnection connection;
    const int most = qScopeNetBuffer::maxRingSize;
    const std::pair<const char*, int> cases[] = {{"250", 250},       {"0", 10000},       {"-5", 10000},
                                                 {"", 10000},        {"x1", 10000},      {"5000000", most},
                                                 {"2147483647", most}, {"9999999999", 10000}, {"3", 3}};
    for (const auto& [text, expected] : cases) {
        qScopeBufferSettings::applyRingSize(connection, text);
        EXPECT_EQ(connection.netBuffer().requestedRingSize(), expected) << text;
        EXPECT_EQ(connection.netBuffer().slotCount(), expected) << text; // not recording: applied at once
    }
}

// No ring is larger than a capture file can hold, whoever asks, and a ring that cannot be
// had leaves the one there was, with its frames, and says what size was asked for.
TEST_F(Connection, ARingThatCannotBeHadKeepsTheRingAndTheCapture)
{
    const auto path = sandbox.path() / "stream.q3net";
    const Bytes stream = append(identity(61), frames(4));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    qScopeConnection connection;
    qScopeNetBuffer& store = connection.netBuffer();
    // The request is clamped when it is stored, and resizeRing clamps its own argument too, so
    // neither way in can exceed the maximum.
    store.setRequestedRingSize(2000000000);
    EXPECT_EQ(store.requestedRingSize(), qScopeNetBuffer::maxRingSize);
    EXPECT_TRUE(store.resizeRing(2000000000));
    EXPECT_EQ(store.slotCount(), qScopeNetBuffer::maxRingSize);
    store.setRequestedRingSize(100);
    store.reset();
    ASSERT_TRUE(connection.importNetworkStreamFile(KVutils::utf8ToWide(path.string())));

    struct AllocationLimit
    {
        // The limit is static and would carry over into later tests, so a destructor lifts it
        // however the test ends. At 1000 the ring of 100 already in place is allowed and one of
        // 5000 is refused.
        AllocationLimit() { qScopeNetBuffer::setRingAllocationLimit(1000); }
        ~AllocationLimit() { qScopeNetBuffer::setRingAllocationLimit(0); }
    } limit;
    const std::wstring refusal = L"There is not enough memory for a ring of 5000 frames; the ring keeps 100 frames.";
    // A refusal also puts the requested size back to 100; left at 5000, the next reset would try
    // and fail again.
    qScopeBufferSettings::applyRingSize(connection, "5000");
    EXPECT_EQ(store.takeDeferredMessage(), refusal); // headless: kept for the main frame
    EXPECT_EQ(store.requestedRingSize(), 100);
    EXPECT_EQ(store.slotCount(), 100);
    EXPECT_EQ(store.lastReadableFrame(), 4);
    // Asked for at a connect's reset: the reset goes on in the ring there was, and the size
    // is not asked for again at the next one.
    store.setRequestedRingSize(5000);
    store.reset();
    EXPECT_EQ(store.takeDeferredMessage(), refusal);
    EXPECT_EQ(store.slotCount(), 100);
    store.reset();
    EXPECT_EQ(store.takeDeferredMessage(), L"");
}

// At start-up a ring of the preference's size that cannot be had leaves the default one.
TEST_F(Connection, AStartUpRingThatCannotBeHadFallsBackToTheDefault)
{
    // The preference is read through a running host, which has to be up before it is set and
    // outlive the stores built from it.
    kvxtest::HostFolders folders;
    kvxtest::HostLogger hostLog;
    kvxtest::RunningHost host(folders, hostLog);
    setPreference(50000);
    // The limit lies between the default of 10000 and the preferred 50000, so the first allocation
    // fails and the fallback succeeds. It is lifted as soon as the store is built, since the
    // second store needs the full 4194304.
    qScopeNetBuffer::setRingAllocationLimit(20000);
    qScopeNetBuffer store(false);
    qScopeNetBuffer::setRingAllocationLimit(0);
    EXPECT_EQ(store.slotCount(), qScopeNetBuffer::defaultRingSize);
    EXPECT_EQ(store.requestedRingSize(), qScopeNetBuffer::defaultRingSize);
    EXPECT_EQ(store.takeDeferredMessage(),
              L"There is not enough memory for a ring of 50000 frames; the ring keeps 10000 frames.");
    setPreference(9000000);
    qScopeNetBuffer clamped(false);
    EXPECT_EQ(clamped.slotCount(), qScopeNetBuffer::maxRingSize);
    EXPECT_TRUE(log.contains(L"Ring-buffer size 9000000 is more than a capture can hold, using 4194304"));
}

// Only a change of the size that will be used resets the store: an invalid entry means the
// default, so a capture in a store of that size survives it.
TEST_F(Connection, ABufferSettingThatKeepsTheSizeKeepsTheCapture)
{
    const auto path = sandbox.path() / "stream.q3net";
    const Bytes stream = append(identity(61), frames(4));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    qScopeConnection connection;
    // The point of the test rests on starting at the default size: the invalid texts below then
    // resolve to the size already in use.
    ASSERT_EQ(connection.netBuffer().requestedRingSize(), 10000);
    ASSERT_TRUE(connection.importNetworkStreamFile(KVutils::utf8ToWide(path.string())));
    for (const char* text : {"0", "", "abc", "-5", "10000"}) {
        qScopeBufferSettings::applyRingSize(connection, text);
        EXPECT_EQ(connection.netBuffer().requestedRingSize(), 10000) << text;
        EXPECT_EQ(connection.netBuffer().lastReadableFrame(), 4) << text; // all four frames
    }
    EXPECT_TRUE(log.contains(L"Invalid ring-buffer size specified, reverting to default (10000)", 2));
    qScopeBufferSettings::applyRingSize(connection, "20");
    EXPECT_EQ(connection.netBuffer().slotCount(), 20);
    // A store without a readable frame reports -1, because 0 is a valid frame number.
    EXPECT_EQ(connection.netBuffer().lastReadableFrame(), -1); // a real change starts afresh
}
