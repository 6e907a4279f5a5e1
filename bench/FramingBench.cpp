// How fast the read thread's framing runs: a 32-agent stream from the simulated runtime,
// received in 32 KB runs, cut into packets and each packet dispatched into a preallocated
// frame buffer (one copy, as the frame store takes it). Target: 500 MB/s on one core.

#include "app/capture/PacketFramer.h"
#include "tools/runtime-sim/SimStream.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kReceiveBuffer = 32768;
constexpr double kTargetMBPerSecond = 500.0;

const std::vector<std::uint8_t>& stream()
{
    static const std::vector<std::uint8_t> bytes = [] {
        runtimesim::SimOptions options;
        options.scene.agents = 32;
        options.scene.seed = 1;
        options.frames = 300;
        options.rate = 0;
        return runtimesim::generateStream(options);
    }();
    return bytes;
}

// Appends each packet to a frame buffer, starting over at every BeginStep.
class FrameSink : public PacketSink
{
public:
    FrameSink() : m_frame(2u << 20) {}

    bool onPacket(const PacketHeader& header, const std::uint8_t* packet) override
    {
        if (header.id == static_cast<std::uint8_t>(PacketType::BeginStep))
            m_used = 0;
        if (m_used + header.length > m_frame.size())
            return false;
        std::memcpy(m_frame.data() + m_used, packet, header.length);
        m_used += header.length;
        ++packets;
        return true;
    }
    void onJunk(std::uint32_t, std::size_t) override { ++junkReports; }
    void onInvalidLength(unsigned, std::uint8_t) override { ++junkReports; }

    std::uint64_t packets = 0;
    std::uint64_t junkReports = 0;

private:
    std::vector<std::uint8_t> m_frame;
    std::size_t m_used = 0;
};

void BM_CutAndDispatch32Agents(benchmark::State& state)
{
    const std::vector<std::uint8_t>& bytes = stream();
    std::vector<std::uint8_t> buffer(kReceiveBuffer);
    FrameSink sink;
    for (auto _ : state) {
        std::size_t kept = 0;
        std::uint32_t junk = 0;
        for (std::size_t offset = 0; offset < bytes.size();) {
            // a receive fills the buffer behind the kept bytes
            const std::size_t n = std::min(kReceiveBuffer - kept, bytes.size() - offset);
            std::memcpy(buffer.data() + kept, bytes.data() + offset, n);
            offset += n;
            const std::size_t run = kept + n;
            const PacketCutResult result = cutPackets(buffer.data(), run, junk, sink);
            kept = run - result.consumed;
            std::memmove(buffer.data(), buffer.data() + result.consumed, kept);
        }
        benchmark::DoNotOptimize(sink.packets);
    }
    const double total = static_cast<double>(bytes.size()) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.counters["MB/s"] = benchmark::Counter(total / 1e6, benchmark::Counter::kIsRate);
    state.counters["target_MB/s"] = kTargetMBPerSecond;
    state.counters["stream_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["junk_reports"] = static_cast<double>(sink.junkReports);
}
BENCHMARK(BM_CutAndDispatch32Agents)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
