// Saving a capture: a 10000-frame, 32-agent capture of the simulated runtime saved whole
// (built a piece at a time and written as it goes, then synced and renamed into place), beside
// the write, sync and rename alone of the same bytes, already built, measured in the same run;
// the whole stream built in memory alone is shown beside them. The goal is a
// save at least half as fast as the write alone. Files go into the benchmark's own folder.

#include "bench/BenchTempFolder.h"
#include "tests/support/DecodingSession.h"

#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/MemoryStream.h"
#include "platform/kvutils/StringConversion.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kFrames = 10000;
constexpr double kGoalRatio = 0.5;

decodingtest::DecodingSession* gSession = nullptr;
std::string gFolder;
double gBestSave = 1e30, gBestWrite = 1e30, gBuildOnly = 1e30;
std::size_t gBytes = 0;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_SaveCapture(benchmark::State& state)
{
    const std::wstring path = KVutils::utf8ToWide(gFolder + "/saved.qpk3");
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!gSession->store().saveFile(path, -1, -1)) {
            state.SkipWithError("the save failed");
            return;
        }
        gBestSave = std::min(gBestSave, secondsSince(start));
    }
    gBytes = std::size_t(std::filesystem::file_size(gFolder + "/saved.qpk3"));
    state.SetBytesProcessed(std::int64_t(gBytes) * state.iterations());
}

void BM_BuildStreamOnly(benchmark::State& state)
{
    const std::int32_t last = gSession->store().lastReadableFrame();
    for (auto _ : state) {
        const auto start = Clock::now();
        KVutils::MemoryStream stream;
        gSession->store().serialize(stream, 1, last);
        benchmark::DoNotOptimize(stream.data());
        gBuildOnly = std::min(gBuildOnly, secondsSince(start));
    }
}

// The reference: the same bytes, built once outside the clock, written through the same
// file stream (temporary file, write, fsync, rename).
void BM_WriteSyncRenameReference(benchmark::State& state)
{
    KVutils::MemoryStream stream;
    gSession->store().serialize(stream, 1, gSession->store().lastReadableFrame());
    const std::wstring path = KVutils::utf8ToWide(gFolder + "/reference.qpk3");
    for (auto _ : state) {
        const auto start = Clock::now();
        KVutils::FileOutputStream file(path);
        if (!file.write(stream.data(), stream.size()) || !file.close()) {
            state.SkipWithError("the write failed");
            return;
        }
        gBestWrite = std::min(gBestWrite, secondsSince(start));
    }
    state.SetBytesProcessed(std::int64_t(stream.size()) * state.iterations());
}

BENCHMARK(BM_SaveCapture)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BuildStreamOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteSyncRenameReference)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchTempFolder folder("qscope-bench-save");
    gFolder = folder.path();
    {
        decodingtest::DecodingSession session;
        runtimesim::SceneOptions options;
        options.agents = 32;
        session.record(options, kFrames);
        session.takeLog();
        gSession = &session;
        benchmark::RunSpecifiedBenchmarks();
        gSession = nullptr;
    }
    benchmark::Shutdown();
    if (gBytes == 0)
        return 1;
    const double mb = double(gBytes) / 1e6;
    const double ratio = gBestWrite / gBestSave;
    std::printf("capture save, %u frames of 32 agents, %.0f MB: %.3f s (%.0f MB/s; the stream built in %.3f s); "
                "write, fsync and rename of the same bytes %.3f s (%.0f MB/s): %.2fx (goal at least %.1fx): %s\n",
                kFrames, mb, gBestSave, mb / gBestSave, gBuildOnly, gBestWrite, mb / gBestWrite, ratio, kGoalRatio,
                ratio >= kGoalRatio ? "met" : "NOT MET");
    return 0;
}
