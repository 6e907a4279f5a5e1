// How fast the decoder turns recorded frames into the session model: the time to decode
// one frame of the simulated runtime with 1, 8 and 32 agents (target: a 32-agent frame in
// at most 1.2 ms, so scrubbing keeps up with the display, and at least 40 % below the time
// the decoder took before its hot path was trimmed), and the scan of a 32-agent capture
// (target: 10000 frames in under 2 s). Temporary files go into the benchmark's own folder.

#include "bench/BenchTempFolder.h"
#include "tests/support/DecodingSession.h"

#include "platform/kvutils/HighResTimer.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using decodingtest::DecodingSession;

namespace {

// Recording compresses every frame, which takes longer than decoding it: a few frames do.
constexpr std::uint32_t kDecodeFrames = 40;
constexpr double kDecodeTargetMs = 1.2;
// A 32-agent frame before the trim, measured by this benchmark on the same machine.
constexpr double kDecodeBeforeMs = 4.94;
constexpr double kScanTargetMs = 2000.0;
constexpr std::uint32_t kScanFrames = 2000;

double g_decode32Ms = -1.0;

void printDecodeVerdict()
{
    if (g_decode32Ms < 0)
        return;
    const double ms = g_decode32Ms;
    const double saved = 1.0 - ms / kDecodeBeforeMs;
    std::printf("decode, 32 agents: %.3f ms per frame (target <= %.1f ms: %s), before %.2f ms: %.0f %% less "
                "(target >= 40 %%: %s)\n",
                ms, kDecodeTargetMs, ms <= kDecodeTargetMs ? "met" : "NOT MET", kDecodeBeforeMs, saved * 100.0,
                saved >= 0.4 ? "met" : "NOT MET");
}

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
        state.counters["before_ms"] = kDecodeBeforeMs;
        // The library runs this a few times to settle the iteration count: the verdict is the
        // last run's, printed once after all runs.
        g_decode32Ms = ms;
    }
}
BENCHMARK(BM_DecodeFrame)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_ScanPerFrame(benchmark::State& state)
{
    DecodingSession session;
    runtimesim::SceneOptions options;
    options.agents = 32;
    options.seed = 2;
    session.record(options, kScanFrames);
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
    const double tenThousand = ms / double(frames) * 10000.0;
    state.counters["scan_10000_frames_ms"] = tenThousand;
    state.counters["target_scan_ms"] = kScanTargetMs;
    std::printf("scan of %d 32-agent frames: %.1f ms, %.2f us per frame, %.0f ms for 10000 (target %.0f ms): %s\n",
                frames, ms, ms * 1000.0 / frames, tenThousand, kScanTargetMs, tenThousand < kScanTargetMs ? "met" : "NOT MET");
}
BENCHMARK(BM_ScanPerFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchTempFolder folder("qscope-bench-decode");
    benchmark::RunSpecifiedBenchmarks();
    printDecodeVerdict();
    benchmark::Shutdown();
    return 0;
}
