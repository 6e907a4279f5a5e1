// How long the watch list's capture-wide search takes: every frame of a 10000-frame capture
// of 32 agents from the simulated runtime decoded in order, the watched value looked up
// after each (goal: the whole search under 30 s on one core). The capture is recorded in
// the set-up, outside the timing. Temporary files go into the benchmark's own folder.

#include "bench/BenchTempFolder.h"
#include "tests/support/DecodingSession.h"

#include "app/shell/WatchModel.h"
#include "platform/kvutils/HighResTimer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

using decodingtest::DecodingSession;

namespace {

constexpr std::uint32_t kFrames = 10000;
constexpr double kGoalSeconds = 30.0;

void BM_WatchTimelineSearch(benchmark::State& state)
{
    DecodingSession session;
    runtimesim::SceneOptions options;
    options.agents = 32;
    options.seed = 3;
    session.record(options, kFrames);
    session.takeLog();
    qScopeNetPlayback& playback = session.playback();
    const watch::WatchEntry entry = watch::makeEntry(L"Agent-00", L"Character/Speed", L"Speed");

    std::uint32_t marked = 0, frames = 0;
    watch::SearchHooks hooks;
    hooks.decodeAll = [&](const std::function<bool(std::uint32_t)>& after) {
        bool stopped = false;
        playback.decodeAllFrames([&](std::int32_t frame) {
            ++frames;
            stopped = !after(std::uint32_t(frame));
        }, [&] { return stopped; });
    };
    hooks.mark = [&](std::uint32_t) {};
    hooks.cancelled = [](std::uint32_t) { return false; };

    // The search runs on one thread: its processor time is what the goal is about, and it
    // stays true on a machine busy with other work, where the wall time does not.
    double ms = 0, cpuMs = 0;
    for (auto _ : state) {
        frames = 0;
        HighResTimer timer;
        const std::clock_t cpuStart = std::clock();
        timer.start();
        marked = watch::searchFrames(entry, hooks);
        ms = double(timer.stop());
        cpuMs = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    }
    session.takeLog();
    if (frames == 0)
        state.SkipWithError("no frame was decoded");
    const double perFrame = frames > 0 ? cpuMs / double(frames) : 0.0;
    const double seconds = perFrame * double(kFrames) / 1000.0;
    state.counters["frames"] = double(frames);
    state.counters["marked"] = double(marked);
    state.counters["ms_per_frame"] = perFrame;
    state.counters["search_cpu_s"] = cpuMs / 1000.0;
    state.counters["search_wall_s"] = ms / 1000.0;
    state.counters["goal_s"] = kGoalSeconds;
    std::printf("watch timeline search over %u 32-agent frames: %.2f s of processor time (%.2f s wall), %.3f ms per "
                "frame, %.1f s for 10000 (goal < %.0f s on one core): %s; %u frames marked\n",
                frames, cpuMs / 1000.0, ms / 1000.0, perFrame, seconds, kGoalSeconds,
                seconds < kGoalSeconds ? "met" : "NOT MET", marked);
}
BENCHMARK(BM_WatchTimelineSearch)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchTempFolder folder("qscope-bench-watch");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
