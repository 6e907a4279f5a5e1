// How fast the decoder turns recorded frames into the session model: the time to decode
// one frame of the simulated runtime with 1, 8 and 32 agents (target: a 32-agent frame in
// under 1 ms, so scrubbing keeps up with the display), and the scan time per frame of a
// 10000-frame capture (target: the whole scan in under 2 s).

#include "tests/support/DecodingSession.h"

#include "platform/kvutils/HighResTimer.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using decodingtest::DecodingSession;

namespace {

// Recording compresses every frame, which takes longer than decoding it: a few frames do.
constexpr std::uint32_t kDecodeFrames = 40;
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
    HighResTimer timer;
    timer.start();
    for (auto _ : state) {
        ok = playback.decodeFrame(frame) && ok;
        frame = frame % std::int32_t(kDecodeFrames - 1) + 1;
    }
    const double ms = double(timer.stop()) / double(state.iterations());
    session.takeLog();
    if (!ok)
        state.SkipWithError("a frame failed to decode");
    state.counters["agents"] = double(options.agents);
    state.counters["ms_per_frame"] = ms;
    if (options.agents == 32) {
        state.counters["target_ms"] = kDecodeTargetMs;
        std::printf("decode, 32 agents: %.3f ms per frame (target %.1f ms)\n", ms, kDecodeTargetMs);
    }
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
    HighResTimer timer;
    timer.start();
    for (auto _ : state)
        ok = playback.runTrafficScanner() && ok;
    const double ms = double(timer.stop()) / double(state.iterations());
    session.takeLog();
    if (!ok)
        state.SkipWithError("the scan failed");
    state.counters["frames"] = double(frames);
    state.counters["us_per_frame"] = ms * 1000.0 / double(frames);
    state.counters["scan_ms"] = ms;
    state.counters["target_scan_ms"] = kScanTargetMs;
    std::printf("scan of %d frames: %.1f ms, %.2f us per frame (target %.0f ms)\n", frames, ms, ms * 1000.0 / frames,
                kScanTargetMs);
}
BENCHMARK(BM_ScanPerFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
