// The template library's hash map against std::unordered_map, for the key types the
// program's maps use: 64-bit path hashes (value store), 16-bit tokens (string cache),
// pointers (scene nodes) and text (part names).

#include "kvtl/hashmap_dense_dynamic.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::vector<std::uint64_t> pathHashes(std::size_t n)
{
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> keys(n);
    for (auto& k : keys)
        k = random();
    return keys;
}

std::vector<std::wstring> partNames(std::size_t n)
{
    std::vector<std::wstring> names;
    for (std::size_t i = 0; i < n; ++i)
        names.push_back(L"Agent" + std::to_wstring(i % 32) + L"/Part" + std::to_wstring(i));
    return names;
}

void KvtlFindPathHash(benchmark::State& state)
{
    const auto keys = pathHashes(std::size_t(state.range(0)));
    kvtl::hashmap_dense_dynamic<std::uint64_t, void*> map(4000);
    for (auto k : keys)
        map.insert(k, nullptr);
    for (auto _ : state)
        for (auto k : keys)
            benchmark::DoNotOptimize(map.contains(k));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void StdFindPathHash(benchmark::State& state)
{
    const auto keys = pathHashes(std::size_t(state.range(0)));
    std::unordered_map<std::uint64_t, void*> map;
    map.reserve(4000);
    for (auto k : keys)
        map.emplace(k, nullptr);
    for (auto _ : state)
        for (auto k : keys)
            benchmark::DoNotOptimize(map.find(k) != map.end());
    state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void KvtlInsertPathHash(benchmark::State& state)
{
    const auto keys = pathHashes(std::size_t(state.range(0)));
    for (auto _ : state) {
        kvtl::hashmap_dense_dynamic<std::uint64_t, void*> map(4000);
        for (auto k : keys)
            map.insert(k, nullptr);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void StdInsertPathHash(benchmark::State& state)
{
    const auto keys = pathHashes(std::size_t(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<std::uint64_t, void*> map;
        map.reserve(4000);
        for (auto k : keys)
            map.emplace(k, nullptr);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void KvtlFindToken(benchmark::State& state)
{
    kvtl::hashmap_dense_dynamic<std::uint16_t, void*> map(2500);
    for (std::uint16_t t = 0; t < 2000; ++t)
        map.insert(t, nullptr);
    for (auto _ : state)
        for (std::uint16_t t = 0; t < 2000; ++t)
            benchmark::DoNotOptimize(map.contains(t));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 2000);
}

void StdFindToken(benchmark::State& state)
{
    std::unordered_map<std::uint16_t, void*> map;
    map.reserve(2500);
    for (std::uint16_t t = 0; t < 2000; ++t)
        map.emplace(t, nullptr);
    for (auto _ : state)
        for (std::uint16_t t = 0; t < 2000; ++t)
            benchmark::DoNotOptimize(map.find(t) != map.end());
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 2000);
}

void KvtlFindPointer(benchmark::State& state)
{
    std::vector<int> nodes(100);
    kvtl::hashmap_dense_dynamic<const int*, void*> map(128);
    for (const int& n : nodes)
        map.insert(&n, nullptr);
    for (auto _ : state)
        for (const int& n : nodes)
            benchmark::DoNotOptimize(map.contains(&n));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 100);
}

void StdFindPointer(benchmark::State& state)
{
    std::vector<int> nodes(100);
    std::unordered_map<const int*, void*> map;
    for (const int& n : nodes)
        map.emplace(&n, nullptr);
    for (auto _ : state)
        for (const int& n : nodes)
            benchmark::DoNotOptimize(map.find(&n) != map.end());
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 100);
}

void KvtlFindText(benchmark::State& state)
{
    const auto names = partNames(64);
    kvtl::text_hashmap<void*> map(64);
    for (const auto& n : names)
        map.insert(n.c_str(), nullptr);
    for (auto _ : state)
        for (const auto& n : names)
            benchmark::DoNotOptimize(map.contains(n.c_str()));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 64);
}

void StdFindText(benchmark::State& state)
{
    const auto names = partNames(64);
    std::unordered_map<std::wstring, void*> map;
    for (const auto& n : names)
        map.emplace(n, nullptr);
    for (auto _ : state)
        for (const auto& n : names)
            benchmark::DoNotOptimize(map.find(n) != map.end());
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 64);
}

} // namespace

BENCHMARK(KvtlFindPathHash)->Arg(1000)->Arg(3000);
BENCHMARK(StdFindPathHash)->Arg(1000)->Arg(3000);
BENCHMARK(KvtlInsertPathHash)->Arg(3000);
BENCHMARK(StdInsertPathHash)->Arg(3000);
BENCHMARK(KvtlFindToken);
BENCHMARK(StdFindToken);
BENCHMARK(KvtlFindPointer);
BENCHMARK(StdFindPointer);
BENCHMARK(KvtlFindText);
BENCHMARK(StdFindText);

BENCHMARK_MAIN();
