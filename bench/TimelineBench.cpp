// Scrubbing speed: the status bar's timeline swept programmatically over a 32-agent capture
// of the simulated runtime, each step selecting a frame (the decoder decodes it through the
// timeline observers) and redrawing the status bar at once. The goal is at least 60 frames
// per second. The viewport's redraw is not counted here (bench_viewport measures it).

#include "bench/BenchGui.h"
#include "tests/support/DecodingSession.h"

#include "app/shell/qScopeStatusBarPanel.h"
#include "app/shell/qScopeTimelineControl.h"

#include <benchmark/benchmark.h>

#include <wx/sizer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kFrames = 600;

struct Scrub
{
    decodingtest::DecodingSession session{false};
    wxFrame* window = new wxFrame(nullptr, wxID_ANY, L"timeline", wxPoint(0, 0), wxSize(1280, 110));
    qScopeStatusBarPanel* bar = new qScopeStatusBarPanel();

    Scrub()
    {
        bar->create(window);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(bar, 1, wxEXPAND);
        window->SetSizer(sizer);
        window->Show();
        window->Layout();
        runtimesim::SceneOptions options;
        options.agents = 32;
        session.record(options, kFrames);
        pump();
    }
};

Scrub* gScrub = nullptr;
double gBestRate = 0.0;

void BM_ScrubSelectDecodeRedraw(benchmark::State& state)
{
    qScopeTimelineControl* timeline = gScrub->bar->getTimeline();
    int frame = 1;
    std::int64_t swept = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        frame = frame % kFrames + 1;
        timeline->setCurrentFrame(frame);
        gScrub->bar->Update();
        ++swept;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["frames_per_s"] = benchmark::Counter(double(swept), benchmark::Counter::kIsRate);
    if (seconds > 0.0)
        gBestRate = std::max(gBestRate, double(swept) / seconds);
}

BENCHMARK(BM_ScrubSelectDecodeRedraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    BenchGui gui(argv[0]);
    if (!gui.started())
        return 1;
    gScrub = new Scrub();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("timeline sweep, 32 agents: %.0f frames selected, decoded and redrawn per second (goal at least 60;"
                " the viewport's redraw is not counted)\n",
                gBestRate);
    gScrub->window->Destroy();
    pump();
    delete gScrub;
    return 0;
}
