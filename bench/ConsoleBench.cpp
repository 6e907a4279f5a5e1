// The console's cost per decoded frame: a 200-line script run once per agent over 32
// agents through the real script interface (qStore lookups, Vector3 and Matrix34 maths,
// Draw calls into the console's line list), beside the same script with its draws left
// out. Goal: under 1 ms a frame on one core.

#include "app/capture/DebugLineList.h"
#include "app/capture/qStore.h"
#include "app/scripting/qScopeConsoleRunner.h"
#include "app/scripting/qScopeSCUDVMData.h"
#include "platform/kvutils/StringConversion.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Times whole passes of one script over 32 made-up agents, with and without its drawing lines.
// Scene fills a value store with one root per agent; runFrames compiles the script once outside
// the clock and then times only runner.run, and the two registered benchmarks differ just in the
// text they hand to it. Each benchmark call builds its own Scene, so the registry is created and
// destroyed along with it. The goal is printed for the reader, not checked.
const wchar_t* const kParts[] = {L"Pelvis", L"Spine", L"Chest", L"Neck", L"Head", L"LeftUpperArm", L"LeftForearm",
                                 L"LeftHand", L"RightUpperArm", L"RightForearm", L"RightHand", L"LeftThigh",
                                 L"LeftShin", L"LeftFoot", L"RightThigh", L"RightShin"};

struct Silent : qScopeConsoleRunner::Output
{
    void addOutputLine(const std::wstring&, bool) override {}
};

std::wstring readScript()
{
    // Binary mode keeps the line endings as stored. If the file can't be opened, the text stays
    // empty and nothing is reported here.
    std::ifstream in(CONSOLE_BENCH_SCRIPT, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return KVutils::utf8ToWide(text.str());
}

// Every line that is a Draw call becomes an empty block, so the script's shape stays.
std::wstring withoutDraws(const std::wstring& script)
{
    std::wistringstream in(script);
    std::wstring line, out;
    while (std::getline(in, line)) {
        const std::size_t start = line.find_first_not_of(L" \t");
        // The npos test must come first: a blank line gives npos, and compare throws for a start
        // past the end. An indented "  Draw.Line(p, q)" becomes "{}", while "x = Draw.a" stays as
        // it is. Only the line that begins a call is replaced, so a call must not span lines.
        out += start != std::wstring::npos && line.compare(start, 5, L"Draw.") == 0 ? L"{}" : line;
        out += L'\n';
    }
    return out;
}

struct Scene
{
    Scene()
    {
        qStore::createRegistry();
        for (int a = 0; a < 32; ++a) {
            wchar_t name[16];
            std::swprintf(name, 16, L"Agent-%02i", a);
            agentNames.emplace_back(name);
            auto root = std::make_unique<qStore::Root>(name);
            qStore::Value* character = qStore::createBranch(root.get(), nullptr, L"Character");
            qStore::Value* parts = qStore::createBranch(root.get(), character, L"Parts");
            int index = 0;
            for (const wchar_t* part : kParts) {
                qStore::Value* branch = qStore::createBranch(root.get(), parts, L"%s", part);
                // Agents stand on a grid eight wide: agent 13 with part index 4 gets x 10, z 2 and
                // y 0.4, so the last four matrix elements are 10.02, 0.4, 2 and 1.
                const float x = float(a % 8) * 2.0f, z = float(a / 8) * 2.0f, y = 0.1f * float(index++);
                const float tm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x + 0.05f * y, y, z, 1};
                qStore::createMatrix(root.get(), branch, tm, L"WorldTM");
            }
            roots.push_back(std::move(root));
        }
    }
    ~Scene()
    {
        // The roots must go before the registry; left to the member destructors, they would
        // outlive it.
        roots.clear();
        qStore::destroyRegistry();
    }
    std::vector<std::unique_ptr<qStore::Root>> roots;
    std::vector<std::wstring> agentNames;
};

void runFrames(benchmark::State& state, bool draws)
{
    Scene scene;
    DebugLineList lines;
    Silent silent;
    // Declared after the list it points to, as the runner is after the host and the output, so
    // that each is destroyed before what it uses.
    qScopeSCUDVMData host(&lines);
    qScopeConsoleRunner runner(&host, &silent);
    const std::wstring script = draws ? readScript() : withoutDraws(readScript());
    if (!runner.compile(script)) {
        state.SkipWithError("the script does not compile");
        return;
    }
    for (auto _ : state)
        runner.run(script.size(), true, scene.agentNames);
    // Two points make one segment.
    state.counters["segments"] = double(lines.getPoints().size() / 2);
}

void BM_ConsoleFrame(benchmark::State& state) { runFrames(state, true); }
void BM_ConsoleFrameWithoutDraws(benchmark::State& state) { runFrames(state, false); }

BENCHMARK(BM_ConsoleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConsoleFrameWithoutDraws)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    std::printf("Console script per decoded frame (200 lines x 32 agents): the time per iteration; "
                "goal: under 1 ms on one core (bench preset)\n"
                "before the rework (best of three beside it on the same shared machine): 5155 us, 3816 us "
                "without the draws\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
