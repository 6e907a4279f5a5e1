/*
 * Tests the simulated runtime from the reader's side: streams built in memory or served over
 * loopback TCP go through the tool's packet framer into a Collector, whose packets the tests count
 * and decode. cutAll takes a whole stream at once, while ToolClient carries unfinished bytes from
 * one read to the next. In the socket tests a ServedSim has to listen first, because the client
 * needs its port; the client then reads until the simulator closes. Streams depend on their
 * options and seed alone, so received bytes can be compared with a freshly generated stream.
 */
#include "tools/runtime-sim/SimServer.h"
#include "tools/runtime-sim/SimStream.h"

#include "app/capture/PacketFramer.h"
#include "app/capture/PacketRecords.h"
#include "app/capture/ToolPackets.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace runtimesim;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Owns a copy of the packet's bytes, because ToolClient erases its buffer after each cut. The time
// is when the framer delivered the packet, not when it was sent; the stall test measures with it.
struct SeenPacket {
    std::uint8_t id;
    std::uint8_t kind;
    Bytes bytes;
    Clock::time_point when;
};

// Collects what the tool's framer cuts out of a stream.
class Collector : public PacketSink
{
public:
    std::vector<SeenPacket> packets;
    std::vector<std::uint32_t> junkReports;
    std::vector<unsigned> invalidLengths;

    bool onPacket(const PacketHeader& header, const std::uint8_t* packet) override
    {
        packets.push_back({header.id, header.kind, Bytes(packet, packet + header.length), Clock::now()});
        return true;
    }
    void onJunk(std::uint32_t junkBytes, std::size_t) override { junkReports.push_back(junkBytes); }
    void onInvalidLength(unsigned length, std::uint8_t) override { invalidLengths.push_back(length); }

    int count(std::uint8_t id) const
    {
        int n = 0;
        for (const SeenPacket& p : packets)
            n += p.id == id;
        return n;
    }
};

// The last packet of every frame: header only, so at the very end of a run the framer
// keeps it until more bytes come.
const Bytes kEndStep = {0xFE, 0xB0, 7, 0, 0, 6};

// Cuts a whole stream in one run; returns the bytes left over (an unfinished packet).
std::size_t cutAll(const Bytes& stream, Collector& collector, std::uint32_t& junk)
{
    // The framer consumes whole packets and junk and stops at a packet it cannot finish, so the
    // difference is the unfinished tail.
    const PacketCutResult result = cutPackets(stream.data(), stream.size(), junk, collector);
    return stream.size() - result.consumed;
}

// Copies the captured bytes into a Record and swaps its byte order in place. The caller picks the
// Record that belongs to the packet's id. A refused swap marks the test failed but still returns
// the record, so the remaining checks run.
template <typename Record>
Record convert(const SeenPacket& packet)
{
    Record record;
    record.copyFrom(packet.bytes.data(), packet.bytes.size());
    EXPECT_TRUE(record.swapEndian());
    return record;
}

// The fixed default seed makes two calls with equal arguments describe the same stream, which the
// byte comparisons below depend on.
SimOptions options(int agents, std::uint32_t frames, std::uint64_t seed = 7)
{
    SimOptions o;
    o.scene.agents = agents;
    o.scene.seed = seed;
    o.frames = frames;
    o.rate = 0;
    return o;
}

// The tool's side of a connection: connects to the simulator and cuts what arrives.
class ToolClient
{
public:
    // Only stores whether connecting worked, since a fatal gtest assertion cannot be used in a
    // constructor; tests assert connected() before they send or read.
    explicit ToolClient(std::uint16_t port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~ToolClient()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }

    bool connected() const { return m_connected; }
    // MSG_NOSIGNAL turns a peer that has already closed into a failed assertion here, where
    // SIGPIPE would kill the whole test program.
    void send(const ToolPacketBytes& packet) { ASSERT_EQ(::send(m_socket, packet.data(), packet.size(), MSG_NOSIGNAL), 12); }

    // Reads until the peer closes or the time is up; true when the peer closed. Closes its
    // own side then, as the tool does, so the runtime can finish.
    bool readUntilClosed(std::chrono::seconds limit)
    {
        const Clock::time_point deadline = Clock::now() + limit;
        std::uint8_t buffer[32768];
        while (Clock::now() < deadline) {
            // Waits in slices of 50 ms so that the deadline is looked at again even when nothing
            // arrives.
            pollfd readable{m_socket, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative result an error such as a reset; both count
            // as the peer having closed.
            if (n <= 0) {
                ::close(m_socket);
                // Keeps the destructor from closing the descriptor number a second time, when it
                // may already belong to something else.
                m_socket = -1;
                return true;
            }
            // received keeps the whole stream for byte comparisons, while pending holds just what
            // the framer has not consumed yet.
            received.insert(received.end(), buffer, buffer + n);
            pending.insert(pending.end(), buffer, buffer + n);
            const PacketCutResult result = cutPackets(pending.data(), pending.size(), junk, collector);
            // A packet split over two reads stays at the front of pending, and the next read
            // appends its rest. At the end of a complete run the last EndStep is what remains.
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(result.consumed));
        }
        return false;
    }

    Collector collector;
    Bytes received;
    Bytes pending;
    // Kept as a member because the framer takes it by reference, so its count carries over from
    // one read to the next.
    std::uint32_t junk = 0;

private:
    int m_socket = -1;
    bool m_connected = false;
};

// A simulator serving one connection on a free port, on its own thread.
class ServedSim
{
public:
    explicit ServedSim(const SimOptions& o)
        : server(o, [this](const std::string& line) {
              // The callback runs on the serving thread while log() is called from the test's
              // thread, hence the lock on both sides.
              std::lock_guard<std::mutex> lock(m_mutex);
              m_log.push_back(line);
          })
    {
        std::string error;
        // Port 0 lets the system choose a free port, which server.port() then reports. Listening
        // starts before the thread does, so a client may connect at once and wait in the queue
        // until it is served.
        listening = server.listen(0, error);
        EXPECT_TRUE(listening) << error;
        if (listening)
            m_thread = std::thread([this] { server.serveOne(m_stop); });
    }
    ~ServedSim()
    {
        // The thread uses the server, the flag and the log through this object, so it has to end
        // before the members are destroyed; destroying a joinable std::thread would also terminate
        // the program.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<std::string> log()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }
    // Waits for the run to end by itself, without raising the stop flag. After it the log and the
    // server's state are final, and the destructor finds nothing left to join.
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    SimServer server;
    bool listening = false;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_log;
};

// Matches a whole line, so the expected text has to be the complete log message.
bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST(RuntimeSim, ThirtyTwoAgentsOverSixHundredFramesCutCleanlyWithEveryPacketId)
{
    const SimOptions o = options(32, 600);
    SimStream stream(o);
    Bytes bytes;
    stream.appendZeroFrame(bytes);
    for (std::uint32_t frame = 1; frame <= o.frames; ++frame)
        ASSERT_TRUE(stream.appendFrame(frame, bytes));
    EXPECT_EQ(stream.scene().unregisteredStrings(), 0);

    Collector collector;
    std::uint32_t junk = 0;
    EXPECT_EQ(cutAll(bytes, collector, junk), kEndStep.size());
    EXPECT_TRUE(std::equal(kEndStep.begin(), kEndStep.end(), bytes.end() - 6));
    EXPECT_EQ(junk, 0u);
    EXPECT_TRUE(collector.junkReports.empty());
    EXPECT_TRUE(collector.invalidLengths.empty());

    std::set<int> ids;
    for (const SeenPacket& p : collector.packets) {
        ids.insert(p.id);
        // Strings vary in length, so AddStringToCache is exempt; a packet of any other id must
        // have exactly the size listed for that id.
        if (p.id != static_cast<std::uint8_t>(PacketType::AddStringToCache)) {
            EXPECT_EQ(p.bytes.size(), packetRecordSize(p.id)) << packetTypeName(p.id);
        }
    }
    // Ids 4 to 38 without 24 and 28 make 33. Comparing whole sets catches an unexpected id as well
    // as an absent one.
    std::set<int> expected;
    for (int id = 4; id <= 38; ++id) {
        if (id != 24 && id != 28)
            expected.insert(id);
    }
    EXPECT_EQ(ids, expected);
    ASSERT_FALSE(collector.packets.empty());
    EXPECT_EQ(collector.packets.front().id, static_cast<std::uint8_t>(PacketType::Identity));
    EXPECT_EQ(collector.count(static_cast<std::uint8_t>(PacketType::BeginStep)), 600);
    // One fewer than BeginStep, because the last EndStep is the six bytes still waiting in the
    // framer.
    EXPECT_EQ(collector.count(static_cast<std::uint8_t>(PacketType::EndStep)), 599);

    // What the tool's records read back is the scene described.
    std::set<int> varTypes, lineKinds, shapeTypes;
    // Collects the assets seen in each slot over the run; a slot with more than one has been
    // refilled with another asset.
    std::map<std::size_t, std::set<int>> slotAssets;
    int logsWithSource = 0, logsWithout = 0, environmentContacts = 0, agentContacts = 0, emptySlots = 0;
    std::size_t frameStart = 0, largestFrame = 0;
    for (std::size_t i = 0; i < collector.packets.size(); ++i) {
        const SeenPacket& p = collector.packets[i];
        switch (static_cast<PacketType>(p.id)) {
        case PacketType::Identity: {
            const auto identity = convert<IdentityPacket>(p);
            EXPECT_EQ(identity.protocolVersion(), kProtocolVersion);
            EXPECT_EQ(identity.gameIdentifier(), "Hv_Y");
            break;
        }
        case PacketType::BeginStep:
            frameStart = i;
            EXPECT_FLOAT_EQ(convert<BeginStepPacket>(p).timeStep(), 1.0f / 60.0f);
            break;
        case PacketType::EndStep: {
            // Adds up the packets from the frame's BeginStep to its EndStep, both included. The
            // last frame is not measured, as its EndStep is not delivered.
            std::size_t size = 0;
            for (std::size_t j = frameStart; j <= i; ++j)
                size += collector.packets[j].bytes.size();
            largestFrame = std::max(largestFrame, size);
            break;
        }
        case PacketType::AgentState: {
            const auto state = convert<AgentStatePacket>(p);
            for (std::size_t slot = 0; slot < 32; ++slot) {
                // A negative asset marks a slot that is empty in this frame.
                emptySlots += state.slotAsset(slot) < 0;
                if (state.slotAsset(slot) >= 0)
                    slotAssets[slot].insert(state.slotAsset(slot));
            }
            break;
        }
        case PacketType::TransformStream: {
            const auto ts = convert<TransformStreamPacket>(p);
            // The number of transforms sent has to match the part count of the asset the packet
            // names.
            EXPECT_EQ(ts.numTms(), stream.scene().partCount(ts.assetIndex()));
            break;
        }
        case PacketType::CharacterUpdateVar:
            varTypes.insert(convert<CharacterUpdateVarPacket>(p).var().type());
            break;
        case PacketType::DebugLine:
            lineKinds.insert(convert<DebugLinePacket>(p).lineKind());
            break;
        case PacketType::GPartDescriptor:
            EXPECT_TRUE(p.kind == kPacketKindPersistent);
            shapeTypes.insert(convert<GPartDescriptorPacket>(p).shape().type());
            break;
        case PacketType::LogString:
            (convert<LogStringPacket>(p).hasSource() ? logsWithSource : logsWithout)++;
            break;
        case PacketType::ContactPoint:
            (convert<ContactPointPacket>(p).isEnvironment() ? environmentContacts : agentContacts)++;
            break;
        default:
            break;
        }
    }
    // Equality with the full sets means that each listed type has to turn up at least once in the
    // run and no other may.
    EXPECT_EQ(varTypes, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(lineKinds, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(shapeTypes, (std::set<int>{1, 2, 4, 6, 7})); // the general types 3 and 5 need legacy shapes
    // agents leave their slots for a while and come back as the other asset
    EXPECT_GT(emptySlots, 0);
    EXPECT_TRUE(std::any_of(slotAssets.begin(), slotAssets.end(), [](const auto& s) { return s.second.size() > 1; }));
    EXPECT_GT(logsWithSource, 0);
    EXPECT_GT(logsWithout, 0);
    EXPECT_GT(environmentContacts, 0);
    EXPECT_GT(agentContacts, 0);
    // An ordinary frame stays below 1 MiB, the limit that the oversized-frame fault is meant to
    // exceed in a later test.
    EXPECT_LT(largestFrame, 1024u * 1024u);
}

TEST(RuntimeSim, SameSeedWritesSameBytes)
{
    const Bytes first = generateStream(options(8, 120, 3));
    EXPECT_EQ(generateStream(options(8, 120, 3)), first);
    // Without a differing seed, a generator that ignored the seed would pass the line above.
    EXPECT_NE(generateStream(options(8, 120, 4)), first);

    testsupport::TempDir dir;
    const std::string path = (dir.path() / "capture.q3net").string();
    std::string error;
    ASSERT_TRUE(writeStreamFile(options(8, 120, 3), path, error)) << error;
    std::ifstream file(path, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(file), {}), first);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no temporary left
}

TEST(RuntimeSim, ZUpGameSaysSoInItsIdentity)
{
    // The 32-agent test reads Hv_Y from a scene without this option, so the identifier has to
    // follow zUp.
    SimOptions o = options(1, 1);
    o.scene.zUp = true;
    Collector collector;
    std::uint32_t junk = 0;
    cutAll(generateStream(o), collector, junk);
    ASSERT_FALSE(collector.packets.empty());
    EXPECT_EQ(convert<IdentityPacket>(collector.packets.front()).gameIdentifier(), "Hv_z");
}

TEST(RuntimeSim, StreamFaultsShowThroughTheFramer)
{
    struct FaultCase {
        // Each case names a fault and checks what the framer made of it; left is the number of
        // bytes it could not finish.
        const char* fault;
        std::function<void(const Collector&, std::size_t left)> check;
    };
    const std::vector<FaultCase> cases = {
        {"junk", [](const Collector& c, std::size_t) {
             ASSERT_FALSE(c.junkReports.empty());
             for (std::uint32_t n : c.junkReports)
                 EXPECT_EQ(n, 3u);
             // The inserted bytes must be skipped as junk, not taken for a packet header with an
             // impossible length.
             EXPECT_TRUE(c.invalidLengths.empty());
         }},
        {"bad-length", [](const Collector& c, std::size_t) {
             // The same bad lengths may occur several times, so they are compared as a set. 5 is
             // below the six bytes of a bare header.
             EXPECT_EQ(std::set<unsigned>(c.invalidLengths.begin(), c.invalidLengths.end()), (std::set<unsigned>{5, 4097}));
             // the rest of each bad header is skipped as junk
             for (std::uint32_t n : c.junkReports)
                 EXPECT_EQ(n, 5u);
         }},
        {"version60", [](const Collector& c, std::size_t) {
             ASSERT_FALSE(c.packets.empty());
             EXPECT_EQ(convert<IdentityPacket>(c.packets.front()).protocolVersion(), 60);
         }},
        {"close-mid-packet", [](const Collector& c, std::size_t left) {
             EXPECT_GT(left, 0u); // an unfinished packet stays with the reader
             // The stream breaks off inside frame 30 of 40: thirty frames have begun, but just 29
             // have ended.
             EXPECT_EQ(c.count(static_cast<std::uint8_t>(PacketType::EndStep)), 29);
             EXPECT_EQ(c.count(static_cast<std::uint8_t>(PacketType::BeginStep)), 30);
         }},
        {"oversized-frame", [](const Collector& c, std::size_t) {
             // Keeps a running total that restarts at each BeginStep, so no EndStep is needed to
             // measure a frame. Packets ahead of the first BeginStep form a run of their own.
             std::size_t size = 0, largest = 0;
             for (const SeenPacket& p : c.packets) {
                 if (p.id == static_cast<std::uint8_t>(PacketType::BeginStep))
                     size = 0;
                 size += p.bytes.size();
                 largest = std::max(largest, size);
             }
             EXPECT_GT(largest, 1024u * 1024u);
             EXPECT_TRUE(c.junkReports.empty());
         }},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.fault);
        // Fresh options for each case keep one fault from leaking into the next.
        SimOptions o = options(4, 40);
        ASSERT_TRUE(enableFault(o.faults, c.fault));
        Collector collector;
        std::uint32_t junk = 0;
        const std::size_t left = cutAll(generateStream(o), collector, junk);
        c.check(collector, left);
    }
    SimFaults faults;
    // An unknown name is refused, so a misspelt fault in the table would stop at the assertion in
    // the loop and not pass as a faultless stream.
    EXPECT_FALSE(enableFault(faults, "no-such-fault"));
}

// The tool's TransmissionControl arrives before the zero frame and its cleared bits hold
// for the whole stream; Pings are logged with their counters.
TEST(RuntimeSim, ServesOnLoopbackAndHonoursTheStreamBits)
{
    ServedSim sim(options(4, 30));
    ASSERT_TRUE(sim.listening);
    ToolClient tool(sim.server.port());
    ASSERT_TRUE(tool.connected());
    // Sent straight after connecting and before any read, so that the zero frame is already
    // written under these bits.
    tool.send(makeTransmissionControlPacket(kTransmitEverything & ~eTransmitTasks & ~eTransmitDebugDraw));
    tool.send(makePingPacket(1));
    EXPECT_TRUE(tool.readUntilClosed(std::chrono::seconds(20)));
    // Once the serving thread has ended, all its log lines are in and the stream flags can be read
    // without a race.
    sim.join();

    const Collector& c = tool.collector;
    EXPECT_EQ(c.count(static_cast<std::uint8_t>(PacketType::BeginStep)), 30);
    EXPECT_EQ(tool.pending, kEndStep);
    EXPECT_EQ(c.count(static_cast<std::uint8_t>(PacketType::TaskBeginTask)), 0);
    EXPECT_EQ(c.count(static_cast<std::uint8_t>(PacketType::DebugLine)), 0);
    // Shows that clearing two bits silences just their own packets and not the stream as a whole.
    EXPECT_GT(c.count(static_cast<std::uint8_t>(PacketType::TransformStream)), 0);
    EXPECT_TRUE(c.junkReports.empty());
    const auto log = sim.log();
    // The two cleared bits together are 0x90, and 0xFFFFFFFF without 0x90 is 0xFFFFFF6F. The log
    // line and streamFlags() must agree on it.
    EXPECT_TRUE(contains(log, "received TransmissionControl 0xFFFFFF6F"));
    EXPECT_TRUE(contains(log, "received Ping 1"));
    EXPECT_EQ(sim.server.streamFlags(), 0xFFFFFF6Fu);
}

// A replayed stream is the recorded bytes, frames again from the first once all went out,
// whatever stream bits the tool asks for; the recording is the generated stream cut by frame.
TEST(RuntimeSim, ReplaysRecordedFramesInTurn)
{
    const SimOptions made = options(2, 3);
    const auto recording = std::make_shared<const SimRecording>(recordStream(made, 3));
    ASSERT_EQ(recording->frames.size(), 3u);
    Bytes whole = recording->zeroFrame;
    for (const Bytes& frame : recording->frames)
        whole.insert(whole.end(), frame.begin(), frame.end());
    // Cutting the stream into a zero frame and three frames must neither lose nor reorder a byte.
    EXPECT_EQ(whole, generateStream(made));

    SimOptions replayed = options(2, 7);
    replayed.replay = recording;
    ServedSim sim(replayed);
    ASSERT_TRUE(sim.listening);
    ToolClient tool(sim.server.port());
    ASSERT_TRUE(tool.connected());
    // The task bit is cleared on purpose: the comparison at the end still expects the recorded
    // bytes unfiltered.
    tool.send(makeTransmissionControlPacket(kTransmitEverything & ~eTransmitTasks));
    EXPECT_TRUE(tool.readUntilClosed(std::chrono::seconds(20)));
    sim.join();
    Bytes expected = recording->zeroFrame;
    // Seven frames from a recording of three go out as 0, 1, 2, 0, 1, 2, 0; the zero frame is sent
    // once and is not repeated when the recording wraps.
    for (std::size_t frame = 0; frame < 7; ++frame)
        expected.insert(expected.end(), recording->frames[frame % 3].begin(), recording->frames[frame % 3].end());
    EXPECT_EQ(tool.received, expected);
}

TEST(RuntimeSim, SocketFaultsShowThroughTheFramer)
{
    {
        SCOPED_TRACE("one-byte sends carry the same bytes");
        SimOptions o = options(2, 3);
        o.faults.oneByteSends = true;
        ServedSim sim(o);
        // Declared after sim, so it is destroyed first: its socket closes before the ServedSim
        // destructor waits for the serving thread.
        ToolClient tool(sim.server.port());
        ASSERT_TRUE(tool.connected());
        EXPECT_TRUE(tool.readUntilClosed(std::chrono::seconds(20)));
        // TCP keeps the order of bytes but not the borders between sends, so the received stream
        // must equal one generated in memory from the same options.
        EXPECT_EQ(tool.received, generateStream(o));
        EXPECT_EQ(tool.pending, kEndStep);
        EXPECT_TRUE(tool.collector.junkReports.empty());
    }
    {
        SCOPED_TRACE("a stall holds the frame back");
        SimOptions o = options(2, 8);
        o.faults.stall = true;
        o.faults.faultFrame = 5;
        o.faults.stallMs = 800;
        ServedSim sim(o);
        ToolClient tool(sim.server.port());
        ASSERT_TRUE(tool.connected());
        EXPECT_TRUE(tool.readUntilClosed(std::chrono::seconds(20)));
        std::vector<Clock::time_point> begins;
        for (const SeenPacket& p : tool.collector.packets) {
            if (p.id == static_cast<std::uint8_t>(PacketType::BeginStep))
                begins.push_back(p.when);
        }
        // Frames count from 1 and begins from 0, so the stalled frame 5 is begins[4]. The size is
        // asserted first because the check below indexes into it. Half of the 800 ms is enough to
        // pass, which leaves room for a late reader.
        ASSERT_EQ(begins.size(), 8u);
        // the reader may be late for frame 4 on a busy machine; the stall still shows
        EXPECT_GE(begins[4] - begins[3], std::chrono::milliseconds(400));
        EXPECT_TRUE(contains(sim.log(), "stalling for 800 ms"));
    }
    {
        SCOPED_TRACE("closing inside a packet leaves it unfinished");
        SimOptions o = options(2, 8);
        o.faults.closeMidPacket = true;
        o.faults.faultFrame = 3;
        ServedSim sim(o);
        ToolClient tool(sim.server.port());
        ASSERT_TRUE(tool.connected());
        EXPECT_TRUE(tool.readUntilClosed(std::chrono::seconds(20)));
        // The connection closes inside frame 3, so only frames 1 and 2 have delivered their
        // EndStep.
        EXPECT_EQ(tool.collector.count(static_cast<std::uint8_t>(PacketType::EndStep)), 2);
        EXPECT_GT(tool.pending.size(), 0u);
    }
}

TEST(RuntimeSim, PortComesFromTheEnvironmentWhenValid)
{
    // Null stands for an unset variable. Zero, a number above 65535 and a number with letters
    // after it all fall back to the default 27014.
    const std::pair<const char*, std::uint16_t> cases[] = {{nullptr, 27014}, {"31000", 31000}, {"0", 27014}, {"70000", 27014}, {"12ab", 27014}};
    for (const auto& [text, port] : cases) {
        if (text)
            ::setenv("QSCOPE_RUNTIME_PORT", text, 1);
        else
            ::unsetenv("QSCOPE_RUNTIME_PORT");
        EXPECT_EQ(defaultPort(), port) << (text ? text : "(unset)");
    }
    ::unsetenv("QSCOPE_RUNTIME_PORT");
}

// The default scene describes its parts as a game does: vertical capsule and cylinder types
// whose frames carry the orientation; the general types only come with --legacy-shapes.
TEST(RuntimeSim, DefaultSceneUsesVerticalShapesAndLegacyOneTheGeneralTypes)
{
    for (const bool legacy : {false, true}) {
        SimOptions o = options(2, 1);
        o.scene.legacyShapes = legacy;
        SimStream stream(o);
        Bytes bytes;
        // The part descriptors looked at here are in the zero frame, so no later frame is needed.
        stream.appendZeroFrame(bytes);
        Collector collector;
        std::uint32_t junk = 0;
        cutAll(bytes, collector, junk);
        std::multiset<int> types;
        // Takes the shape type directly from byte 12 of the packet; being a single byte, it needs
        // no swap.
        for (const SeenPacket& p : collector.packets)
            if (p.id == static_cast<std::uint8_t>(PacketType::GPartDescriptor))
                types.insert(p.bytes[12]);
        EXPECT_EQ(types.count(3), legacy ? 2u : 0u) << "legacy " << legacy;
        EXPECT_EQ(types.count(5), legacy ? 2u : 0u) << "legacy " << legacy;
        // The totals agree: 14 vertical shapes by default, or 10 with two each of types 3 and 5.
        // The option changes how four parts are described, not how many there are.
        EXPECT_EQ(types.count(4) + types.count(6), legacy ? 10u : 14u) << "legacy " << legacy;
    }
}

// Every part turns about the joint it hangs from, so the joint is the same point seen from
// either side, in every frame of a walk and a fall; arms hang below the shoulders and feet
// in stance stay near the ground.
TEST(RuntimeSim, LimbsStayJoinedThroughTheGait)
{
    SceneOptions scene;
    scene.agents = 4;
    SimScene sim(scene);
    double widest = 0;
    // Samples every third frame from 1 to 400, which makes 134 poses for each slot and asset.
    for (std::uint32_t frame = 1; frame <= 400; frame += 3) {
        for (int slot = 0; slot < scene.agents; ++slot) {
            for (int asset = 0; asset < SimScene::kAssetCount; ++asset) {
                for (int part = 0; part < sim.partCount(asset); ++part) {
                    const auto [own, parent] = sim.jointEnds(slot, asset, part, frame);
                    // own and parent are the joint's position as reached from the part and from
                    // the part it hangs on. The largest gap on any axis is kept and checked once
                    // after the loops, so a broken joint gives one failure, not thousands.
                    widest = std::max({widest, double(std::abs(own.x - parent.x)), double(std::abs(own.y - parent.y)),
                                       double(std::abs(own.z - parent.z))});
                }
            }
            // Biped: chest 2, upper arms 5 and 7, lower arms 6 and 8, feet 13 and 14.
            const float chest = sim.partWorld(slot, 0, 2, frame).rows[3].y;
            // The number before a lower arm is the upper arm of the same side: 5 for 6, and 7 for
            // 8. rows[3] is a part's position, with y as its height.
            for (const int arm : {6, 8}) {
                EXPECT_LT(sim.partWorld(slot, 0, arm, frame).rows[3].y, sim.partWorld(slot, 0, arm - 1, frame).rows[3].y);
                EXPECT_LT(sim.partWorld(slot, 0, arm - 1, frame).rows[3].y, chest);
                // the forearm's long axis points mostly down
                EXPECT_GT(std::abs(sim.partWorld(slot, 0, arm, frame).rows[1].y), 0.8f);
            }
            // On the ground the pelvis is at most 1 m up (it sinks as the legs swing); the
            // foot in stance then rests on the ground, its centre half its height up.
            if (sim.partWorld(slot, 0, 0, frame).rows[3].y <= 1.0001f) {
                // The lower foot is taken as the one in stance, since the other may be swinging.
                // Its centre has to lie between 0.02 and 0.08.
                const float lowestFoot = std::min(sim.partWorld(slot, 0, 13, frame).rows[3].y, sim.partWorld(slot, 0, 14, frame).rows[3].y);
                EXPECT_NEAR(lowestFoot, 0.05f, 0.03f) << "slot " << slot << " frame " << frame;
            }
        }
    }
    EXPECT_LT(widest, 1e-4);
}
