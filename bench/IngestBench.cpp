// Recording speed: the simulated runtime sends 32 agents as fast as it can over loopback,
// the tool records with compression. Prints bytes and frames per second, the ratio to a
// real 32-agent game at 60 Hz (the target is 10x), and the store's memory against the raw
// size of the frames it holds.

#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeConnection.h"
#include "app/shell/qScopeNetLog.h"
#include "tools/runtime-sim/SimServer.h"
#include "tools/runtime-sim/SimStream.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <thread>

namespace {

class Closed final : public qScopeConnectionObserver
{
public:
    void onConnecting() override {}
    void onConnected() override {}
    void onDisconnected() override { closed = true; }
    bool closed = false;
};

void Ingest(benchmark::State& state)
{
    const std::uint32_t frames = std::uint32_t(state.range(0));
    wxInitializer wx;
    qScopeNetLog::setOutput([](void*, int, const std::wstring&) {}, nullptr);
    ObserverHub hub;
    Closed closed;
    hub.addConnectionObserver(&closed);
    runtimesim::SimOptions options;
    options.scene.agents = 32;
    options.scene.seed = 3;
    options.rate = 0;
    options.frames = frames;

    double seconds = 0;
    std::uint64_t rawBytes = 0;
    std::uint32_t memoryTotal = 0;
    for (auto _ : state) {
        runtimesim::SimServer server(options, [](const std::string&) {});
        std::string error;
        if (!server.listen(0, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::atomic<bool> stop{false};
        std::thread serving([&] { server.serveOne(stop); });
        setenv("QSCOPE_RUNTIME_PORT", std::to_string(server.port()).c_str(), 1);
        setenv("TMPDIR", "/tmp", 1);
        qScopeConnection connection;
        connection.netBuffer().setRequestedRingSize(int(frames) + 2);
        closed.closed = false;
        const auto start = std::chrono::steady_clock::now();
        connection.connect(L"127.0.0.1");
        wxConsoleEventLoop loop;
        wxEventLoopActivator active(&loop);
        while (!closed.closed) {
            loop.DispatchTimeout(1);
            wxAppConsole::GetInstance()->ProcessPendingEvents();
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stop = true;
        serving.join();
        qScopeNetBuffer& store = connection.netBuffer();
        rawBytes = store.zeroFrameLength();
        for (std::int32_t i = 0; i < store.lastReadableFrame(); ++i)
            rawBytes += store.slot(i).rawSize;
        memoryTotal = store.memoryTotal();
        state.SetIterationTime(seconds);
    }
    const double realGameBytesPerSecond = double(rawBytes) / frames * 60.0;
    state.counters["MB/s"] = double(rawBytes) / seconds / 1e6;
    state.counters["frames/s"] = frames / seconds;
    state.counters["x_60Hz_game(target>=10)"] = double(rawBytes) / seconds / realGameBytesPerSecond;
    state.counters["store_MB"] = memoryTotal / 1e6;
    state.counters["raw_MB"] = double(rawBytes) / 1e6;
    state.counters["store/raw"] = double(memoryTotal) / double(rawBytes);
    hub.removeConnectionObserver(&closed);
}

} // namespace

BENCHMARK(Ingest)->Arg(2000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
