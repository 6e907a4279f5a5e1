// Value creation and path lookups for one frame of 32 agents: per agent a branch, 20 body
// parts (transform and two velocities) and 30 joints (four numbers each), as the decoder
// writes them into the frame tree at every frame.

#include "app/capture/qStore.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int agents = 32;
constexpr int parts = 20;
constexpr int joints = 30;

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
        created += 3;
        for (int p = 0; p < parts && partList != nullptr; ++p) {
            qStore::Value* part = partList->createBranch(L"Part-%02i", p);
            if (part == nullptr)
                continue;
            part->createMatrix(matrix, L"WorldTM");
            part->createVector(vector, L"LinVel");
            part->createVector(vector, L"AngVel");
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

void QStoreCreateFrame(benchmark::State& state)
{
    qStore::createRegistry();
    {
        qStore::Root root(L"Frame");
        std::size_t created = 0;
        for (auto _ : state) {
            root.clear();
            created = buildFrame(root);
        }
        state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(created));
        state.counters["values"] = double(created);
    }
    qStore::destroyRegistry();
}

void QStoreLookupPaths(benchmark::State& state)
{
    qStore::createRegistry();
    {
        qStore::Root root(L"Frame");
        buildFrame(root);
        std::vector<std::wstring> paths;
        for (int a = 0; a < agents; ++a)
            for (int j = 0; j < joints; ++j)
                paths.push_back(L"Agent-" + std::wstring(a < 10 ? L"0" : L"") + std::to_wstring(a) + L"/Effectors/Joint-"
                                + std::wstring(j < 10 ? L"0" : L"") + std::to_wstring(j) + L"/Actual");
        for (auto _ : state) {
            for (const std::wstring& path : paths)
                benchmark::DoNotOptimize(root.lookup(path.c_str()));
        }
        if (root.lookup(paths.back().c_str()) == nullptr)
            state.SkipWithError("path not found");
        state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(paths.size()));
    }
    qStore::destroyRegistry();
}

} // namespace

BENCHMARK(QStoreCreateFrame);
BENCHMARK(QStoreLookupPaths);

BENCHMARK_MAIN();
