// How fast the decoder turns recorded frames into the session model: the time to decode
// one frame of the simulated runtime with 1, 8 and 32 agents (target: a 32-agent frame in
// under 1 ms, so scrubbing keeps up with the display), and the scan time per frame of a
// 10000-frame capture (target: the whole scan in under 2 s).

#include "tests/app/capture/DecodingFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using decodingtest::DecodingSession;

namespace {

constexpr std::uint32_t kDecodeFrames = 120;
constexpr double kDecodeTargetMs = 1.0;
constexpr double kScanTargetMs = 2000.0;

void BM_DecodeFrame(benchmark::State& state)
{
    DecodingSession session;
    runtimesim::SceneOptions options;
    options.agents = int(state.range(0));
    options.seed = 1;
    session.record(options, kDecodeFrames);
    qScopeNetPlayback& playback = session.playback();
    std::int32_t frame = 1;
    bool ok = true;
    for (auto _ : state) {
        ok = playback.decodeFrame(frame) && ok;
        frame = frame % std::int32_t(kDecodeFrames - 1) + 1;
    }
    session.takeLog();
    if (!ok)
        state.SkipWithError("a frame failed to decode");
    state.counters["agents"] = double(options.agents);
    state.counters["ms_per_frame"] = benchmark::Counter(double(state.iterations()) / 1000.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (options.agents == 32)
        state.counters["target_ms"] = kDecodeTargetMs;
}
BENCHMARK(BM_DecodeFrame)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_ScanPerFrame(benchmark::State& state)
{
    DecodingSession session;
    runtimesim::SceneOptions options;
    options.agents = 4;
    options.seed = 2;
    session.record(options, 10000);
    qScopeNetPlayback& playback = session.playback();
    const std::int32_t frames = playback.decodableFrameCount();
    bool ok = true;
    for (auto _ : state)
        ok = playback.runTrafficScanner() && ok;
    session.takeLog();
    if (!ok)
        state.SkipWithError("the scan failed");
    state.counters["frames"] = double(frames);
    state.counters["us_per_frame"] = benchmark::Counter(double(state.iterations()) * frames / 1e6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["target_ms_whole_scan"] = kScanTargetMs;
}
BENCHMARK(BM_ScanPerFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
