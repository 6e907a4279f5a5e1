// How long the agent data view takes to show one agent for a decoded frame: the rebuild it
// runs on every frame, for the largest agent of a 32-agent capture of the simulated
// runtime, with its branches collapsed and with every branch expanded. The reference is
// 2 ms per frame (the tree control fills 10000 rows in about 20 ms).

#include "bench/BenchGui.h"
#include "bench/BenchTempFolder.h"
#include "tests/support/DecodingSession.h"

#include "app/shell/qScopeAgentDataView.h"
#include "platform/kvutils/HighResTimer.h"
#include "platform/kvwidgets/TreeControl.h"

#include <benchmark/benchmark.h>


#include <cstdio>

namespace {

constexpr std::uint32_t kFrames = 40;
constexpr double kTargetMs = 2.0;

wxFrame* gFrame = nullptr;

void expandEverything(const qStore::Value* value, ValueTreeState& state)
{
    if (value->type != qStore::TypeBranch)
        return;
    state.setExpanded(value->pathHash, true);
    for (const qStore::Value* child : value->children)
        expandEverything(child, state);
}

void BM_DataViewPerFrame(benchmark::State& state)
{
    const bool expanded = state.range(0) != 0;
    decodingtest::DecodingSession session;
    runtimesim::SceneOptions options;
    options.agents = 32;
    session.record(options, kFrames);
    qScopeNetPlayback& playback = session.playback();
    playback.decodeFrame(1);
    // The agent with the most values.
    int largest = 0;
    std::size_t most = 0;
    for (int slot = 0; slot < 32; ++slot)
        if (const AgentRecord* agent = session.data->agents[slot]; agent != nullptr && agent->root->valueCount() > most) {
            most = agent->root->valueCount();
            largest = slot;
        }
    auto* view = new qScopeAgentDataView(gFrame);
    view->SetSize(gFrame->GetClientSize());
    view->setAgent(largest);
    if (expanded)
        for (const qStore::Value* value : session.data->agents[largest]->root->topLevelValues())
            expandEverything(value, view->treeState());
    pump();
    std::int32_t frame = 1;
    std::size_t rows = 0;
    HighResTimer timer;
    for (auto _ : state) {
        state.PauseTiming();
        frame = frame % std::int32_t(kFrames - 1) + 1;
        playback.decodeFrame(frame); // the view is hidden from the decoder's notifications
        state.ResumeTiming();
        timer.start();
        view->rebuild();
        timer.stop();
        rows = std::size_t(view->valueTree()->getVisibleRowCount());
    }
    const double ms = double(timer.elapsedMilliseconds()) / double(state.iterations());
    state.counters["values"] = double(most);
    state.counters["visible_rows"] = double(rows);
    state.counters["ms_per_frame"] = ms;
    std::printf("data view of agent %d (%zu values, %s, %zu visible rows): %.3f ms per frame (target < %.1f ms: %s)\n",
                largest, most, expanded ? "all expanded" : "collapsed", rows, ms, kTargetMs,
                ms < kTargetMs ? "met" : "NOT MET");
    session.takeLog();
    view->Destroy();
    pump();
}
BENCHMARK(BM_DataViewPerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    BenchTempFolder temp("agents-bench");
    BenchGui gui(argv[0]);
    if (!gui.started())
        return 1;
    gFrame = gui.showFrame(wxSize(900, 700));

    std::printf("reference: a data view update under %.1f ms per decoded frame\n", kTargetMs);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
