// The frame store fed by the simulated runtime, live over loopback and from its stream file.

#include "app/capture/ObserverHub.h"
#include "app/capture/PacketHeader.h"
#include "app/capture/qScopeConnection.h"
#include "app/shell/qScopeNetLog.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/support/TempDir.h"
#include "tools/runtime-sim/SimServer.h"
#include "tools/runtime-sim/SimStream.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/evtloop.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The fixed seed makes the stream repeatable. The expected frames, the live server and the stream
// file are all generated from the same options, and the comparisons rest on that.
runtimesim::SimOptions options(int agents, std::uint32_t frames)
{
    runtimesim::SimOptions o;
    o.scene.seed = 7;
    o.scene.agents = agents;
    o.rate = 0; // as fast as possible
    o.frames = frames;
    return o;
}

// The frames as the tool files them: packets before the first BeginStep and persistent
// ones in the zero frame, every other packet in the frame its BeginStep opened.
std::vector<Bytes> expectedFrames(const Bytes& stream)
{
    std::vector<Bytes> frames(1);
    for (std::size_t at = 0; at + kPacketHeaderSize <= stream.size();) {
        // The length in the header counts the header too, so stepping by it lands on the next
        // packet.
        const PacketHeader header = PacketHeader::read(&stream[at]);
        const Bytes packet(stream.begin() + std::ptrdiff_t(at), stream.begin() + std::ptrdiff_t(at + header.length));
        if (header.id == std::uint8_t(PacketType::BeginStep))
            frames.emplace_back();
        // The new frame is opened before this choice, so a BeginStep packet lands in the frame it
        // starts. While only the zero frame exists, everything goes there.
        const bool zero = frames.size() == 1 || header.isPersistent() ||
                          header.id == std::uint8_t(PacketType::AddStringToCache);
        Bytes& target = zero ? frames[0] : frames.back();
        target.insert(target.end(), packet.begin(), packet.end());
        at += header.length;
    }
    return frames;
}

Bytes fetch(qScopeNetBuffer& store, int frame)
{
    // The buffer has the zero frame's capacity whichever frame is asked for, and is cut to the
    // length the store reports. A failed fetch gives an empty result, which cannot match a frame
    // that holds packets.
    Bytes bytes(qScopeNetBuffer::zeroFrameSize);
    FrameBuffer out{bytes.data(), 0};
    if (!store.fetchFrame(frame, out))
        return {};
    bytes.resize(out.length);
    return bytes;
}

// Keeps the network log and shows it only when the test fails.
class Quiet
{
public:
    Quiet() { qScopeNetLog::setOutput(&Quiet::take, this); }
    ~Quiet()
    {
        // The sink is detached first, since the log holds a pointer to this object and its lines
        // are about to be destroyed.
        qScopeNetLog::setOutput(nullptr, nullptr);
        if (testing::Test::HasFailure())
            for (const auto& line : m_lines)
                std::fprintf(stderr, "%ls\n", line.c_str());
    }

private:
    static void take(void* self, int, const std::wstring& line) { static_cast<Quiet*>(self)->m_lines.push_back(line); }
    std::vector<std::wstring> m_lines;
};

// Turns the disconnect notification into a flag, which the event loop below polls to learn that
// the stream has ended.
class Closed final : public qScopeConnectionObserver
{
public:
    void onConnecting() override {}
    void onConnected() override {}
    void onDisconnected() override { closed = true; }
    bool closed = false;
};

} // namespace

TEST(SimulatorRecording, LiveAndImportedCapturesHoldWhatTheRuntimeSent)
{
    wxInitializer wx;
    Quiet quiet;
    testsupport::TempDir sandbox;
    // Set before either connection is made, so that temporary files placed through TMPDIR land in
    // the sandbox, which outlives both connections.
    setenv("TMPDIR", sandbox.path().c_str(), 1);
    ObserverHub hub;
    Closed closed;
    hub.addConnectionObserver(&closed);

    const runtimesim::SimOptions sim = options(8, 40);
    const std::vector<Bytes> expected = expectedFrames(runtimesim::generateStream(sim));
    // The zero frame plus the 40 simulated ones.
    ASSERT_EQ(expected.size(), 41u);

    std::vector<std::string> simLog;
    runtimesim::SimServer server(sim, [&](const std::string& line) { simLog.push_back(line); });
    std::string error;
    // Port 0 lets the system pick a free port; the number is then read back and handed over
    // through the environment, which must happen before connect().
    ASSERT_TRUE(server.listen(0, error)) << error;
    std::atomic<bool> stop{false};
    std::thread serving([&] { server.serveOne(stop); });
    setenv("QSCOPE_RUNTIME_PORT", std::to_string(server.port()).c_str(), 1);

    qScopeConnection live;
    // A ring of 1000 is far more than 40 frames need, so none is dropped before it is compared.
    live.netBuffer().setRequestedRingSize(1000);
    ASSERT_TRUE(live.connect(L"127.0.0.1"));
    wxConsoleEventLoop loop;
    wxEventLoopActivator active(&loop);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The connection needs its events dispatched on this thread, so the test pumps them itself.
    // The deadline turns a stream that never ends into a failure instead of a hang.
    while (!closed.closed && std::chrono::steady_clock::now() < deadline) {
        loop.DispatchTimeout(5);
        wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
    // Tells the server to give up in case the deadline passed first; the join could otherwise wait
    // for a client that is still connected.
    stop = true;
    // Joined before the next check, which may leave the function, and before simLog is read,
    // because the server thread writes to it.
    serving.join();
    unsetenv("QSCOPE_RUNTIME_PORT");
    ASSERT_TRUE(closed.closed);
    for (const auto& line : simLog)
        if (line.find("went away") != std::string::npos)
            ADD_FAILURE() << "simulator: " << line;

    // Every frame is kept, the last one too: its EndStep, header-only, ends the stream.
    qScopeNetBuffer& store = live.netBuffer();
    ASSERT_EQ(store.lastReadableFrame(), 40);
    for (int i = 0; i <= 40; ++i)
        ASSERT_EQ(fetch(store, i), expected[std::size_t(i)]) << "frame " << i;

    const std::string path = (sandbox.path() / "seed7.q3net").string();
    // The same options written to a file must hold the same stream the server sent.
    ASSERT_TRUE(runtimesim::writeStreamFile(sim, path, error)) << error;
    qScopeConnection imported;
    imported.netBuffer().setRequestedRingSize(1000);
    ASSERT_TRUE(imported.importNetworkStreamFile(KVutils::utf8ToWide(path)));
    ASSERT_EQ(imported.netBuffer().lastReadableFrame(), 40);
    // The live frames have already been matched with the expected ones, so equality here ties the
    // import to the generated stream as well.
    for (int i = 0; i <= 40; ++i)
        ASSERT_EQ(fetch(imported.netBuffer(), i), fetch(store, i)) << "frame " << i;
    // Unregistered while both the hub and the observer still exist; the observer, declared later,
    // is destroyed first.
    hub.removeConnectionObserver(&closed);
}
