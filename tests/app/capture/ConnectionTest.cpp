#include "app/capture/ObserverHub.h"
#include "app/capture/PacketHeader.h"
#include "app/capture/qScopeBufferSettings.h"
#include "app/capture/qScopeConnection.h"
#include "app/shell/qScopeNetLog.h"
#include "platform/kvutils/StringConversion.h"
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

Bytes packet(PacketType id, std::uint16_t length, std::uint8_t fill = 0)
{
    Bytes bytes(length, fill);
    PacketHeader header;
    header.id = std::uint8_t(id);
    header.length = length;
    header.write(bytes.data());
    return bytes;
}

Bytes identity(std::uint8_t version)
{
    Bytes bytes = packet(PacketType::Identity, 32);
    bytes[6] = version;
    std::memcpy(&bytes[26], "Hv_Y", 4);
    return bytes;
}

Bytes append(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A stream of n frames: BeginStep, one AgentState carrying the frame number, EndStep.
Bytes frames(int n)
{
    Bytes out;
    for (int i = 1; i <= n; ++i) {
        out = append(out, packet(PacketType::BeginStep, 12, std::uint8_t(i)));
        out = append(out, packet(PacketType::AgentState, 38, std::uint8_t(i)));
        out = append(out, packet(PacketType::EndStep, 8));
    }
    return out;
}

// A one-shot runtime on loopback: accepts the tool, runs a script against the socket and
// records what the tool sends.
class FakeRuntime
{
public:
    using Script = std::function<void(int socket)>;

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
        m_thread = std::thread([this] { serve(); });
    }

    ~FakeRuntime()
    {
        m_done = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        unsetenv("QSCOPE_RUNTIME_PORT");
    }

    Bytes received()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_received;
    }

    std::atomic<bool> m_done{false};

private:
    void serve()
    {
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        std::thread reader([this, client] {
            std::uint8_t chunk[256];
            for (;;) {
                const ssize_t n = recv(client, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                std::lock_guard<std::mutex> lock(m_lock);
                m_received.insert(m_received.end(), chunk, chunk + n);
            }
        });
        m_script(client);
        ::shutdown(client, SHUT_WR);
        reader.join();
        ::close(client);
    }

    Script m_script;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::mutex m_lock;
    Bytes m_received;
};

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
    LogCapture() { qScopeNetLog::setOutput(&LogCapture::take, this); }
    ~LogCapture() { qScopeNetLog::setOutput(nullptr, nullptr); }
    /// A line holding the text, at the level when one is given.
    bool contains(const std::wstring& text, int level = -1)
    {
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

class Connection : public testing::Test
{
protected:
    void SetUp() override
    {
        hub.addConnectionObserver(&observers);
        setenv("TMPDIR", sandbox.path().c_str(), 1);
    }
    void TearDown() override { hub.removeConnectionObserver(&observers); }

    // Runs the event loop (timers and posted events) until done() or the time is up.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        wxConsoleEventLoop loop;
        wxEventLoopActivator active(&loop);
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            loop.DispatchTimeout(5);
            wxAppConsole::GetInstance()->ProcessPendingEvents();
        }
        return true;
    }

    bool runUntilClosed(qScopeConnection& connection)
    {
        return runUntil([&] { return observers.disconnected > 0 && !connection.isOpen(); });
    }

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

TEST_F(Connection, RecordsTheFramesTheRuntimeSends)
{
    const Bytes stream = append(identity(61), frames(8));
    FakeRuntime runtime([&](int socket) { sendBytes(socket, stream); });
    qScopeConnection connection;
    connection.netBuffer().setRequestedRingSize(100);
    ASSERT_TRUE(connection.connect(L"127.0.0.1"));
    EXPECT_TRUE(log.contains(L"[qScopeConnection] Attempting to connect to : 127.0.0.1"));
    EXPECT_FALSE(connection.connect(L"127.0.0.1"));
    EXPECT_TRUE(log.contains(L"[qScopeConnection] Connect - failed, socket already in use!"));
    ASSERT_TRUE(runUntilClosed(connection));
    EXPECT_TRUE(log.contains(L"game target shutdown"));
    EXPECT_TRUE(log.contains(L"[qScopeConnection] Runtime Identity [Hv_Y]"));
    EXPECT_EQ(observers.connected, 1);

    auto& store = connection.netBuffer();
    ASSERT_EQ(store.lastReadableFrame(), 7); // the frame begun last is never committed
    EXPECT_EQ(frame(connection, 0), identity(61));
    for (int i = 1; i <= 7; ++i) {
        const Bytes expected = append(append(packet(PacketType::BeginStep, 12, std::uint8_t(i)),
                                             packet(PacketType::AgentState, 38, std::uint8_t(i))),
                                      packet(PacketType::EndStep, 8));
        EXPECT_EQ(frame(connection, i), expected) << i;
    }
    // The recording's end wrote the automatic backup.
    EXPECT_TRUE(std::ifstream(KVutils::wideToUtf8(qScopeNetBuffer::getAutoBackupPath())).good());
}

TEST_F(Connection, AnOlderProtocolIsRefusedAndWhatCameBeforeIsKept)
{
    const Bytes stream = append(append(packet(PacketType::AssetDescriptor, 50, 3), identity(60)), frames(3));
    FakeRuntime runtime([&](int socket) {
        sendBytes(socket, stream);
        // Stay connected: the tool must be the one that closes.
        for (int i = 0; i < 400 && !runtime.m_done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    qScopeConnection connection;
    ASSERT_TRUE(connection.connect(L"localhost"));
    ASSERT_TRUE(runUntilClosed(connection));
    EXPECT_TRUE(log.contains(L"[qScopeConnection] ERROR in Identity Packet - qScope protocol version 61 expected, got 60, disconnecting..."));
    EXPECT_EQ(frame(connection, 0), packet(PacketType::AssetDescriptor, 50, 3));
    EXPECT_EQ(connection.netBuffer().frameCount(), 0); // nothing after the refused Identity
}

TEST_F(Connection, DamagedStreamsLeaveTheEarlierFramesIntact)
{
    // Junk between packets, a bad length, one-byte sends, then the runtime dies mid-packet.
    Bytes stream = append(identity(61), frames(2));
    stream = append(stream, Bytes{0x01, 0x02, 0xFE, 0x13});
    stream = append(stream, frames(2));
    Bytes badLength = packet(PacketType::AgentState, 38);
    badLength[4] = 0x20; // 8230 bytes: outside 6-4096
    stream = append(stream, badLength);
    stream = append(stream, frames(2));
    Bytes cut = packet(PacketType::AgentState, 38);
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
    // Six BeginSteps: five committed frames, each with its own AgentState.
    ASSERT_EQ(connection.netBuffer().lastReadableFrame(), 5);
    for (int i = 1; i <= 5; ++i) {
        const Bytes bytes = frame(connection, i);
        ASSERT_GE(bytes.size(), 12u + 38u) << i;
        EXPECT_EQ(bytes[2], std::uint8_t(PacketType::BeginStep)) << i;
        EXPECT_EQ(bytes[12 + 2], std::uint8_t(PacketType::AgentState)) << i;
    }
}

TEST_F(Connection, HeartbeatsFollowWhatWasQueuedFirst)
{
    FakeRuntime runtime([&](int socket) {
        sendBytes(socket, identity(61));
        for (int i = 0; i < 600 && !runtime.m_done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    qScopeConnection connection;
    ASSERT_TRUE(connection.connect(L"127.0.0.1"));
    connection.queue().push(makeTransmissionControlPacket(0x55));
    ASSERT_TRUE(runUntil([&] { return runtime.received().size() >= 12 * 3; }, std::chrono::seconds(5)));
    connection.disconnect();
    ASSERT_TRUE(runUntilClosed(connection));
    const Bytes sent = runtime.received();
    ASSERT_GE(sent.size(), 36u);
    const auto control = makeTransmissionControlPacket(0x55);
    EXPECT_TRUE(std::equal(control.begin(), control.end(), sent.begin()));
    for (std::uint32_t beat = 1; beat <= 2; ++beat) {
        const auto ping = makePingPacket(beat);
        EXPECT_TRUE(std::equal(ping.begin(), ping.end(), sent.begin() + 12 * beat)) << beat;
    }
}

TEST_F(Connection, FailuresToConnectLeaveNoSocket)
{
    setenv("QSCOPE_RUNTIME_PORT", "1", 1); // nothing listens there
    qScopeConnection connection;
    EXPECT_FALSE(connection.connect(L"127.0.0.1"));
    EXPECT_TRUE(log.contains(L"WSAECONNREFUSED"));
    EXPECT_FALSE(connection.connect(L"no-such-host.invalid"));
    EXPECT_TRUE(log.contains(L"[qScopeConnection] Connect - gethostbyname (no-such-host.invalid) failed to resolve"));
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(observers.connecting, 2);
    EXPECT_EQ(observers.connected, 0);
    connection.disconnect();
    EXPECT_TRUE(log.contains(L"[qScopeConnection] Cannot disconnect, no socket connected"));
    unsetenv("QSCOPE_RUNTIME_PORT");
}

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
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    qScopeConnection connection;
    ASSERT_TRUE(connection.importNetworkStreamFile(KVutils::utf8ToWide(path.string())));
    EXPECT_EQ(connection.netBuffer().lastReadableFrame(), 3);
    EXPECT_EQ(frame(connection, 0), identity(61));

    Bytes bad = stream;
    bad[32] = 0xFD; // the first BeginStep's marker
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
    EXPECT_FALSE(connection.importNetworkStreamFile(KVutils::utf8ToWide(path.string())));
    EXPECT_EQ(connection.netBuffer().lastReadableFrame(), -1); // the failed import discarded what it filed

    // Cut inside the last frame's EndStep, which begins at byte 32 + 3 * 58 + 50.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size() - 5));
    EXPECT_FALSE(connection.importNetworkStreamFile(KVutils::utf8ToWide(path.string())));
    EXPECT_TRUE(log.contains(L"the stream was cut short at byte 256, in frame 4", 2));
    EXPECT_TRUE(std::filesystem::exists(path));

    std::ofstream(path, std::ios::binary | std::ios::trunc);
    EXPECT_TRUE(connection.importNetworkStreamFile(KVutils::utf8ToWide(path.string())));
    EXPECT_EQ(connection.netBuffer().lastReadableFrame(), -1);
}

TEST_F(Connection, RingSizesFromTheBufferSettings)
{
    qScopeConnection connection;
    const std::pair<const char*, int> cases[] = {{"250", 250}, {"0", 10000}, {"-5", 10000}, {"", 10000}, {"x1", 10000}, {"3", 3}};
    for (const auto& [text, expected] : cases) {
        qScopeBufferSettings::applyRingSize(connection, text);
        EXPECT_EQ(connection.netBuffer().requestedRingSize(), expected) << text;
        EXPECT_EQ(connection.netBuffer().slotCount(), expected) << text; // not recording: applied at once
    }
}

// Only a change of the size that will be used resets the store: an invalid entry means the
// default, so a capture in a store of that size survives it.
TEST_F(Connection, ABufferSettingThatKeepsTheSizeKeepsTheCapture)
{
    const auto path = sandbox.path() / "stream.q3net";
    const Bytes stream = append(identity(61), frames(4));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    qScopeConnection connection;
    ASSERT_EQ(connection.netBuffer().requestedRingSize(), 10000);
    ASSERT_TRUE(connection.importNetworkStreamFile(KVutils::utf8ToWide(path.string())));
    for (const char* text : {"0", "", "abc", "-5", "10000"}) {
        qScopeBufferSettings::applyRingSize(connection, text);
        EXPECT_EQ(connection.netBuffer().requestedRingSize(), 10000) << text;
        EXPECT_EQ(connection.netBuffer().lastReadableFrame(), 3) << text;
    }
    EXPECT_TRUE(log.contains(L"Invalid ring-buffer size specified, reverting to default (10000)", 2));
    qScopeBufferSettings::applyRingSize(connection, "20");
    EXPECT_EQ(connection.netBuffer().slotCount(), 20);
    EXPECT_EQ(connection.netBuffer().lastReadableFrame(), -1); // a real change starts afresh
}
