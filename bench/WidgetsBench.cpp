// How long a list and a tree of 10000 rows take to fill and to scroll through page by page,
// drawing each page. The panels rebuild their lists on every decoded frame, so a fill is
// the figure that matters; the reference is "well under a second" for fill plus scroll.

#include "bench/BenchGui.h"

#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/TreeControl.h"

#include <benchmark/benchmark.h>

#include <wx/scrolwin.h>

#include <cstdio>

namespace {

constexpr int kRows = 10000;

wxFrame* gFrame = nullptr;

kvui::KVListControl* makeList()
{
    auto* list = new kvui::KVListControl(gFrame, wxID_ANY, wxPoint(0, 0), wxSize(600, 500));
    list->addColumn("Root", 100);
    list->addColumn("Name", 150);
    list->addColumn("Value", 100);
    return list;
}

kvui::TreeControl* makeTree()
{
    auto* tree = new kvui::TreeControl(gFrame, wxID_ANY, wxPoint(0, 0), wxSize(600, 500));
    tree->addColumn("Name", 200);
    tree->addColumn("Value", 100);
    return tree;
}

void fillList(kvui::KVListControl& list)
{
    for (int i = 0; i < kRows; ++i) {
        const long row = list.addItem(wxString::Format("Session"), i);
        list.setItemText(row, 1, wxString::Format("Value%05d", i));
        list.setItemText(row, 2, wxString::Format("%.3f", i * 0.5));
    }
}

void fillTree(kvui::TreeControl& tree)
{
    kvui::TreeItem* branch = nullptr;
    for (int i = 0; i < kRows; ++i) {
        if (i % 100 == 0) {
            branch = tree.appendItem(nullptr, wxString::Format("Branch %d", i / 100));
            tree.expand(branch);
        }
        kvui::TreeItem* item = tree.appendItem(branch, wxString::Format("Value%05d", i));
        item->setText(1, wxString::Format("%.3f", i * 0.5));
    }
}

// Scrolls from the top to the bottom in `steps` even jumps (a user dragging the thumb),
// painting each position.
void scrollThrough(wxWindow* body, int steps = 20)
{
    auto* scrolled = dynamic_cast<kvui::RowsBody*>(body);
    if (scrolled == nullptr)
        return;
    int unitX = 0, unitY = 1;
    scrolled->GetScrollPixelsPerUnit(&unitX, &unitY);
    const int totalUnits = scrolled->GetVirtualSize().y / std::max(1, unitY);
    for (int step = 0; step <= steps; ++step) {
        scrolled->Scroll(0, totalUnits * step / steps);
        body->Update();
    }
}

// One page scrolled and painted, the cost of each step of a wheel or key scroll.
void BM_ListPageScroll(benchmark::State& state)
{
    auto* list = makeList();
    fillList(*list);
    gFrame->Layout();
    list->syncExtent();
    pump();
    auto* body = dynamic_cast<kvui::RowsBody*>(list->getBodyWindow());
    int position = 0;
    for (auto _ : state) {
        position = (position + 25) % (kRows - 30);
        body->Scroll(0, position);
        list->getBodyWindow()->Update();
    }
    list->Destroy();
    pump();
}

void BM_ListFill(benchmark::State& state)
{
    for (auto _ : state) {
        auto* list = makeList();
        fillList(*list);
        benchmark::DoNotOptimize(list->getItemCount());
        state.PauseTiming();
        list->Destroy();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ListFillAndScroll(benchmark::State& state)
{
    for (auto _ : state) {
        auto* list = makeList();
        fillList(*list);
        gFrame->Layout();
        list->syncExtent();
        pump(); // shown and mapped, so each scroll position really paints
        scrollThrough(list->getBodyWindow());
        state.PauseTiming();
        list->Destroy();
        state.ResumeTiming();
    }
}

void BM_TreeFill(benchmark::State& state)
{
    for (auto _ : state) {
        auto* tree = makeTree();
        fillTree(*tree);
        benchmark::DoNotOptimize(tree->getVisibleRowCount());
        state.PauseTiming();
        tree->Destroy();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_TreeFillAndScroll(benchmark::State& state)
{
    for (auto _ : state) {
        auto* tree = makeTree();
        fillTree(*tree);
        gFrame->Layout();
        tree->syncExtent();
        pump();
        scrollThrough(tree->getBodyWindow());
        state.PauseTiming();
        tree->Destroy();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ListFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFillAndScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPageScroll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeFillAndScroll)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchGui gui(argv[0]);
    if (!gui.started())
        return 1;
    gFrame = gui.showFrame(wxSize(620, 520));

    std::printf("reference: fill and scroll of %d rows well under 1000 ms\n", kRows);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
