// Recording speed: the simulated runtime streams 32 agents over loopback and the tool records
// with compression, measured in steady state (from the 60th frame on, after the connection
// and the zero frame). Runs: as fast as the runtime can send with one compression worker
// (a two-core machine: target 1.5x a 32-agent game at 60 Hz) and with the store's default
// workers (target 10x); then, held to two cores, a 60 Hz stream for 30 s, which must keep pace
// with the read thread never waiting on the compressor for longer than one 16 ms frame.
// The automatic backup and every other file go into the benchmark's own temporary folder.
// The unpaced runs replay frames the runtime made before the clock started (again from the
// first after the last): what is measured is the tool, not the runtime sharing its process.

#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeConnection.h"
#include "app/shell/qScopeNetLog.h"
#include "bench/BenchTempFolder.h"
#include "tools/runtime-sim/SimServer.h"
#include "tools/runtime-sim/SimStream.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <sched.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kWarmupFrames = 60;
// Frames made once for the unpaced runs, about 50 MB of a 32-agent scene.
constexpr std::uint32_t kReplayFrames = 300;
constexpr double kGameRate = 60.0;

class Closed final : public qScopeConnectionObserver
{
public:
    void onConnecting() override {}
    void onConnected() override {}
    void onDisconnected() override { closed = true; }
    bool closed = false;
};

struct Run
{
    double seconds = 0;         // steady state
    std::uint64_t frames = 0;   // received in steady state
    std::uint64_t bytes = 0;    // their raw bytes
    std::uint64_t received = 0; // every frame handed to the compressor
    double longestWaitMs = 0;
    double storeBytes = 0;
    double rawBytes = 0;
    double cpuSeconds = 0; // of the whole process (runtime, read thread, workers) in steady state
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

runtimesim::SimOptions sceneOptions()
{
    runtimesim::SimOptions options;
    options.scene.agents = 32;
    options.scene.seed = 3;
    return options;
}

// Made on first use and kept for every later run.
std::shared_ptr<const runtimesim::SimRecording> replayedFrames()
{
    static const auto recording =
        std::make_shared<const runtimesim::SimRecording>(runtimesim::recordStream(sceneOptions(), kReplayFrames));
    return recording;
}

// Streams frames (rate 0: as fast as possible, from replayed frames) to a connection whose
// store compresses with workers threads (0: the store's default) and records until the
// runtime closes.
bool record(std::uint32_t frames, double rate, unsigned workers, Run& run, std::string& error)
{
    runtimesim::SimOptions options = sceneOptions();
    options.rate = rate;
    options.frames = frames;
    if (rate == 0)
        options.replay = replayedFrames();
    runtimesim::SimServer server(options, [](const std::string&) {});
    if (!server.listen(0, error))
        return false;
    std::atomic<bool> stop{false};
    std::thread serving([&] { server.serveOne(stop); });
    setenv("QSCOPE_RUNTIME_PORT", std::to_string(server.port()).c_str(), 1);

    ObserverHub hub;
    Closed closed;
    hub.addConnectionObserver(&closed);
    {
        qScopeConnection connection;
        qScopeNetBuffer& store = connection.netBuffer();
        store.setRequestedRingSize(int(frames) + 2);
        if (workers != 0)
            store.setCompressionWorkers(workers);
        connection.connect(L"127.0.0.1");
        wxConsoleEventLoop loop;
        wxEventLoopActivator active(&loop);
        qScopeNetBuffer::QueueFigures first;
        bool warm = false;
        double cpuAtWarm = 0, cpuAtLast = 0;
        std::uint64_t framesSeen = 0;
        while (!closed.closed) {
            loop.DispatchTimeout(1);
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            const qScopeNetBuffer::QueueFigures now = store.queueFigures();
            if (!warm) {
                first = now;
                warm = first.frames >= kWarmupFrames;
                cpuAtWarm = processCpuSeconds();
            } else if (now.frames != framesSeen) {
                cpuAtLast = processCpuSeconds(); // the end-of-recording backup stays out
            }
            framesSeen = now.frames;
        }
        run.cpuSeconds = cpuAtLast - cpuAtWarm;
        stop = true;
        serving.join();
        const qScopeNetBuffer::QueueFigures last = store.queueFigures();
        if (!warm || last.frames <= first.frames) {
            error = "too few frames recorded";
            hub.removeConnectionObserver(&closed);
            return false;
        }
        run.seconds = std::chrono::duration<double>(last.lastQueued - first.lastQueued).count();
        run.frames = last.frames - first.frames;
        run.received = last.frames;
        run.longestWaitMs = std::chrono::duration<double, std::milli>(last.longestWait).count();
        run.bytes = 0;
        for (std::uint64_t i = first.frames; i < last.frames; ++i)
            run.bytes += store.slot(std::int32_t(i)).rawSize;
        run.rawBytes = store.zeroFrameLength();
        for (std::uint64_t i = 0; i < last.frames; ++i)
            run.rawBytes += store.slot(std::int32_t(i)).rawSize;
        run.storeBytes = store.memoryTotal();
    }
    hub.removeConnectionObserver(&closed);
    return true;
}

void report(benchmark::State& state, const char* label, const Run& run, double target)
{
    const double bytesPerSecond = double(run.bytes) / run.seconds;
    const double gameBytesPerSecond = double(run.bytes) / double(run.frames) * kGameRate;
    const double multiple = bytesPerSecond / gameBytesPerSecond;
    state.counters["MB/s"] = bytesPerSecond / 1e6;
    state.counters["frames/s"] = double(run.frames) / run.seconds;
    state.counters["x_60Hz_game"] = multiple;
    state.counters["target_x"] = target;
    state.counters["longest_wait_ms"] = run.longestWaitMs;
    state.counters["store/raw"] = run.storeBytes / run.rawBytes;
    // What the rate cost in processor time, and how many cores the target asks for at that
    // cost: a shared machine that gives fewer reads slower than the code is.
    const double cpuMsPerFrame = run.cpuSeconds * 1000.0 / double(run.frames);
    const double coresForTarget = cpuMsPerFrame / 1000.0 * target * kGameRate;
    double load[1] = {0};
    getloadavg(load, 1);
    state.counters["cpu_ms_per_frame"] = cpuMsPerFrame;
    std::printf("ingest, %s: %.1f MB/s, %.0f frames/s, %.2fx a 32-agent 60 Hz game (target %.1fx): %s; "
                "longest read-thread wait %.1f ms; %.2f ms of processor time per frame, so %.1fx needs %.1f of "
                "%u cores (load average %.1f)\n",
                label, bytesPerSecond / 1e6, double(run.frames) / run.seconds, multiple, target,
                multiple >= target ? "met" : "NOT MET", run.longestWaitMs, cpuMsPerFrame, target, coresForTarget,
                std::thread::hardware_concurrency(), load[0]);
}

// range(0): frames; range(1): compression workers (0: the store's default, all but one core).
void Ingest(benchmark::State& state)
{
    qScopeNetLog::setOutput([](void*, int, const std::wstring&) {}, nullptr);
    Run run;
    for (auto _ : state) {
        std::string error;
        if (!record(std::uint32_t(state.range(0)), 0, unsigned(state.range(1)), run, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(run.seconds);
    }
    if (state.range(1) == 1)
        report(state, "one compression worker", run, 1.5);
    else
        report(state, "default compression workers", run, 10.0);
}

// Two cores of those this process may use, for the whole run (runtime, read thread, worker).
void IngestPacedTwoCores(benchmark::State& state)
{
    qScopeNetLog::setOutput([](void*, int, const std::wstring&) {}, nullptr);
    cpu_set_t original;
    CPU_ZERO(&original);
    sched_getaffinity(0, sizeof(original), &original);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &original)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    sched_setaffinity(0, sizeof(two), &two);
    const std::uint32_t frames = std::uint32_t(kWarmupFrames) + 30 * 60;
    Run run;
    std::string error;
    bool ok = true;
    for (auto _ : state) {
        ok = record(frames, kGameRate, 1, run, error);
        state.SetIterationTime(run.seconds);
    }
    sched_setaffinity(0, sizeof(original), &original);
    if (!ok) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double received = double(run.frames) / run.seconds;
    const bool keptPace = received >= 0.99 * kGameRate && run.received + 1 >= frames;
    const bool shortWaits = run.longestWaitMs <= 16.0;
    state.counters["frames/s_received"] = received;
    state.counters["frames/s_sent"] = kGameRate;
    state.counters["longest_wait_ms"] = run.longestWaitMs;
    std::printf("paced 60 Hz on two cores, 30 s: %.2f frames/s received of %.0f sent, %llu of %u frames: %s; "
                "longest read-thread wait %.2f ms (target <= 16 ms): %s\n",
                received, kGameRate, static_cast<unsigned long long>(run.received), frames,
                keptPace ? "kept pace" : "DID NOT KEEP PACE", run.longestWaitMs, shortWaits ? "met" : "NOT MET");
}

} // namespace

BENCHMARK(Ingest)->ArgNames({"frames", "workers"})->Args({2000, 1})->Args({4000, 0})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(IngestPacedTwoCores)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchTempFolder folder("qscope-bench-ingest");
    if (folder.path().empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    int result = 0;
    {
        wxInitializer wx;
        if (!wx.IsOk()) {
            std::fprintf(stderr, "wxWidgets could not start\n");
            result = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
        }
    }
    benchmark::Shutdown();
    return result;
}
