// Value creation and path lookups for one frame of 32 agents: per agent a branch, 20 body
// parts (transform and two velocities) and 30 joints (four numbers each) in one tree; and
// spread over roots as the decoder spreads them: every agent its own root, cleared and
// refilled each frame with its categories, the selected agent's root with parts and joints.

#include "app/capture/qStore.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The names built from these counts use two-digit numbers, and QStoreLookupPaths pads its own
// paths to two digits as well, so counts above 100 would need both sides changed together.
constexpr int agents = 32;
constexpr int parts = 20;
constexpr int joints = 30;

// Fills root with one branch per agent and returns how many values it made, which the callers turn
// into items per second. With every branch created, an agent counts 3 + 20 * 4 + 30 * 5 = 233
// values, so a frame of 32 agents counts 7456. The caller clears root first when it wants a new
// frame.
std::size_t buildFrame(qStore::Root& root)
{
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const float vector[4] = {0.1f, 0.2f, 0.3f, 0.0f};
    std::size_t created = 0;
    for (int a = 0; a < agents; ++a) {
        qStore::Value* agent = qStore::createBranch(&root, nullptr, L"Agent-%02i", a);
        if (agent == nullptr)
            continue;
        qStore::Value* partList = agent->createBranch(L"Parts");
        qStore::Value* jointList = agent->createBranch(L"Effectors");
        // Counts the agent and its two lists together, ahead of the null tests in the loop
        // conditions. A null list only skips its own loop, so the other list is still filled.
        created += 3;
        for (int p = 0; p < parts && partList != nullptr; ++p) {
            qStore::Value* part = partList->createBranch(L"Part-%02i", p);
            if (part == nullptr)
                continue;
            part->createMatrix(matrix, L"WorldTM");
            part->createVector(vector, L"LinVel");
            part->createVector(vector, L"AngVel");
            // One for the part's branch and three for the values under it, whose results are not
            // looked at.
            created += 4;
        }
        for (int j = 0; j < joints && jointList != nullptr; ++j) {
            qStore::Value* joint = jointList->createBranch(L"Joint-%02i", j);
            if (joint == nullptr)
                continue;
            joint->createFloat(0.5f, L"Desired");
            joint->createFloat(0.4f, L"Actual");
            joint->createFloat(1.0f, L"Stiffness");
            joint->createFloat(0.2f, L"Damping");
            created += 5;
        }
    }
    return created;
}

// One agent's tree of a frame: its categories with a few values, and for the selected agent
// every part and joint.
std::size_t buildAgentFrame(qStore::Root& root, bool selected)
{
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const float vector[4] = {0.1f, 0.2f, 0.3f, 0.0f};
    std::size_t created = 0;
    for (const wchar_t* category : {L"DirectInvoke", L"Feedback", L"Profiling", L"Tasks", L"Scratchpad"}) {
        qStore::Value* branch = qStore::createBranch(&root, nullptr, category);
        if (branch == nullptr)
            continue;
        ++created;
        // Here each value is counted only if it was created, unlike the fixed steps used for
        // parts. The index in the name keeps the four values of a category distinct.
        for (int i = 0; i < 4; ++i)
            created += branch->createFloat(float(i), L"%02i: %s", i, L"Walk") != nullptr ? 1 : 0;
    }
    qStore::Value* character = qStore::createBranch(&root, nullptr, L"Character");
    qStore::Value* limbs = qStore::createBranch(&root, nullptr, L"Limbs");
    if (character == nullptr || limbs == nullptr)
        return created;
    created += 2;
    character->createMatrix(matrix, L"COM-TM");
    character->createVector(vector, L"COM-Velocity");
    created += 2;
    // An agent that is not selected ends here with 5 * (1 + 4) + 2 + 2 = 29 values. The selected
    // one goes on to add 2 + 20 * 4 + 30 = 112, which makes 141.
    if (!selected)
        return created;
    qStore::Value* partList = qStore::createBranch(&root, nullptr, L"Parts");
    qStore::Value* effectors = qStore::createBranch(&root, nullptr, L"Effectors");
    if (partList == nullptr || effectors == nullptr)
        return created;
    created += 2;
    for (int p = 0; p < parts; ++p) {
        qStore::Value* part = partList->createBranch(L"[%02i] %s", p, L"Part");
        if (part == nullptr)
            continue;
        part->createMatrix(matrix, L"WorldTM");
        part->createVector(vector, L"Linear Velocity");
        part->createVector(vector, L"Angular Velocity");
        created += 4;
    }
    // A joint is a single formatted string here, not a branch with four numbers as in buildFrame,
    // so it adds one value instead of five.
    for (int j = 0; j < joints; ++j)
        created += effectors->createString(L"A:[001]Balance - M,K,D: [002]Walk, [003]Walk, [004]Walk", L"[%02i] %s", j,
                                           L"Joint")
                       != nullptr
                       ? 1
                       : 0;
    return created;
}

// Times the clearing and refilling of 32 separate roots. With agent 0 selected, a frame counts 31
// * 29 + 141 = 1040 values.
void QStoreCreateFrameOverAgentRoots(benchmark::State& state)
{
    // The registry is created before any root and destroyed after the last one. The inner block
    // exists for that order: it ends the roots' lifetime before destroyRegistry runs.
    qStore::createRegistry();
    {
        std::vector<std::unique_ptr<qStore::Root>> roots;
        for (int a = 0; a < agents; ++a)
            roots.push_back(std::make_unique<qStore::Root>((L"Agent-" + std::to_wstring(a)).c_str()));
        std::size_t created = 0;
        for (auto _ : state) {
            // Starts again each round, so that after the loop created holds the count of one
            // frame, which is then multiplied by the number of iterations.
            created = 0;
            for (int a = 0; a < agents; ++a) {
                roots[std::size_t(a)]->clear();
                created += buildAgentFrame(*roots[std::size_t(a)], a == 0);
            }
        }
        state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(created));
        state.counters["values"] = double(created);
    }
    qStore::destroyRegistry();
}

// Times clearing and rebuilding the whole tree in one root that lives across the iterations, so
// whatever the root keeps through clear() is there for the next round.
void QStoreCreateFrame(benchmark::State& state)
{
    qStore::createRegistry();
    {
        qStore::Root root(L"Frame");
        std::size_t created = 0;
        for (auto _ : state) {
            // The clear is inside the timed loop, so its cost is part of the reported frame time.
            root.clear();
            created = buildFrame(root);
        }
        state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(created));
        state.counters["values"] = double(created);
    }
    qStore::destroyRegistry();
}

// The same frame after a first value whose name changes length every round: no path of the
// round before is where the new one goes, so every path is written and hashed again.
void QStoreCreateFrameShiftedPaths(benchmark::State& state)
{
    qStore::createRegistry();
    {
        qStore::Root root(L"Frame");
        std::size_t created = 0;
        bool longName = false;
        for (auto _ : state) {
            root.clear();
            longName = !longName;
            // Has to come before buildFrame, because the first value's name is what moves
            // everything created after it. The name alternates between five characters and one,
            // starting with the long one.
            qStore::createBranch(&root, nullptr, longName ? L"Shift" : L"S");
            // The extra one is the leading branch, giving 7457 values for a full frame.
            created = 1 + buildFrame(root);
        }
        state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(created));
        state.counters["values"] = double(created);
    }
    qStore::destroyRegistry();
}

// Builds the tree and all path strings before timing starts, so the loop measures lookups alone:
// 32 * 30 = 960 paths per iteration, each four levels deep.
void QStoreLookupPaths(benchmark::State& state)
{
    qStore::createRegistry();
    {
        qStore::Root root(L"Frame");
        buildFrame(root);
        std::vector<std::wstring> paths;
        // The paths must match the names buildFrame gives, including the leading zero: agent 5 and
        // joint 12 give Agent-05/Effectors/Joint-12/Actual.
        for (int a = 0; a < agents; ++a)
            for (int j = 0; j < joints; ++j)
                paths.push_back(L"Agent-" + std::wstring(a < 10 ? L"0" : L"") + std::to_wstring(a) + L"/Effectors/Joint-"
                                + std::wstring(j < 10 ? L"0" : L"") + std::to_wstring(j) + L"/Actual");
        for (auto _ : state) {
            // DoNotOptimize keeps the compiler from dropping lookups whose results are otherwise
            // unused.
            for (const std::wstring& path : paths)
                benchmark::DoNotOptimize(root.lookup(path.c_str()));
        }
        // Checks the last path, Agent-31/Effectors/Joint-29/Actual, outside the timed loop. If the
        // names here and in buildFrame drift apart, the bench reports an error instead of timing
        // failed lookups.
        if (root.lookup(paths.back().c_str()) == nullptr)
            state.SkipWithError("path not found");
        state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(paths.size()));
    }
    qStore::destroyRegistry();
}

} // namespace

BENCHMARK(QStoreCreateFrame);
BENCHMARK(QStoreCreateFrameShiftedPaths);
BENCHMARK(QStoreCreateFrameOverAgentRoots);
BENCHMARK(QStoreLookupPaths);

BENCHMARK_MAIN();
