// The template library's hash map against std::unordered_map, for the key types the
// program's maps use: 64-bit path hashes (value store), 16-bit tokens (string cache),
// pointers (scene nodes) and text (part names; looked up by the stored text itself and by an
// equal copy, which must be compared).
//
// After the Google Benchmark runs, a summary times each find against std::unordered_map on
// the same keys in alternating rounds (the fastest round of each counts, so a loaded machine
// spoils neither side more than the other) and prints the speed ratio beside its goal.

#include "kvtl/hashmap_dense_dynamic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Measures finds and inserts of two hash maps that are given the same keys. The fixture structs
// fill both maps in their constructors and offer one full pass of finds over each; findBench runs
// such a pass per iteration, and the small functions below it pick the fixture and the side. The
// insert benchmarks use no fixture and build a new map every iteration. The summary makes fresh
// fixtures of its own and takes nothing from the library's results. Keys are looked up only after
// being inserted, so the finds are hits and the cost of a miss isn't measured.
std::vector<std::uint64_t> pathHashes(std::size_t n)
{
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> keys(n);
    for (auto& k : keys)
        k = random();
    return keys;
}

// The result depends on n alone, so a second call gives equal texts at other addresses, which
// Texts relies on. The part number keeps the names distinct: i = 33 gives "Agent1/Part33".
std::vector<std::wstring> partNames(std::size_t n)
{
    std::vector<std::wstring> names;
    for (std::size_t i = 0; i < n; ++i)
        names.push_back(L"Agent" + std::to_wstring(i % 32) + L"/Part" + std::to_wstring(i));
    return names;
}

// Each fixture holds both maps filled with the same keys; find(kvtl or std) looks every key
// up once.
struct PathHashes
{
    explicit PathHashes(std::size_t n) : keys(pathHashes(n))
    {
        // Room for 4000 on both sides, above the 3000 keys of the largest run, so that the
        // reference doesn't rehash while filling.
        reference.reserve(4000);
        for (auto k : keys) {
            ours.insert(k, nullptr);
            reference.emplace(k, nullptr);
        }
    }
    void findOurs() const
    {
        for (auto k : keys)
            benchmark::DoNotOptimize(ours.contains(k));
    }
    void findReference() const
    {
        for (auto k : keys)
            benchmark::DoNotOptimize(reference.find(k) != reference.end());
    }
    std::vector<std::uint64_t> keys;
    kvtl::hashmap_dense_dynamic<std::uint64_t, void*> ours{4000};
    std::unordered_map<std::uint64_t, void*> reference;
};

// The keys are the consecutive numbers 0 to 1999, so a loop counter produces them and no key array
// is read during the finds.
struct Tokens
{
    static constexpr std::uint16_t count = 2000;
    Tokens()
    {
        reference.reserve(2500);
        for (std::uint16_t t = 0; t < count; ++t) {
            ours.insert(t, nullptr);
            reference.emplace(t, nullptr);
        }
    }
    void findOurs() const
    {
        for (std::uint16_t t = 0; t < count; ++t)
            benchmark::DoNotOptimize(ours.contains(t));
    }
    void findReference() const
    {
        for (std::uint16_t t = 0; t < count; ++t)
            benchmark::DoNotOptimize(reference.find(t) != reference.end());
    }
    kvtl::hashmap_dense_dynamic<std::uint16_t, void*> ours{2500};
    std::unordered_map<std::uint16_t, void*> reference;
};

// The keys are the addresses of the elements of nodes. That vector must not grow or be replaced
// after construction, or the maps would hold addresses that no longer match the ones looked up.
struct Pointers
{
    Pointers() : nodes(100)
    {
        for (const int& n : nodes) {
            ours.insert(&n, nullptr);
            reference.emplace(&n, nullptr);
        }
    }
    void findOurs() const
    {
        for (const int& n : nodes)
            benchmark::DoNotOptimize(ours.contains(&n));
    }
    void findReference() const
    {
        for (const int& n : nodes)
            benchmark::DoNotOptimize(reference.find(&n) != reference.end());
    }
    std::vector<int> nodes;
    kvtl::hashmap_dense_dynamic<const int*, void*> ours{128};
    std::unordered_map<const int*, void*> reference;
};

// Part names; the lookups use the stored texts themselves, or equal copies of them.
struct Texts
{
    // With copies false, probes stays empty and lookups() falls back to names.
    explicit Texts(bool copies) : names(partNames(64)), probes(copies ? partNames(64) : std::vector<std::wstring>())
    {
        for (const auto& n : names) {
            // This map is given a pointer into names, so names must stay unchanged while the
            // fixture lives; it is also declared before the map and so destroyed after it. The
            // reference makes its own string from each name, so its finds compare characters in
            // both modes.
            ours.insert(n.c_str(), nullptr);
            reference.emplace(n, nullptr);
        }
    }
    const std::vector<std::wstring>& lookups() const { return probes.empty() ? names : probes; }
    void findOurs() const
    {
        for (const auto& n : lookups())
            benchmark::DoNotOptimize(ours.contains(n.c_str()));
    }
    void findReference() const
    {
        for (const auto& n : lookups())
            benchmark::DoNotOptimize(reference.find(n) != reference.end());
    }
    std::vector<std::wstring> names;
    std::vector<std::wstring> probes;
    kvtl::text_hashmap<void*> ours{64};
    std::unordered_map<std::wstring, void*> reference;
};

// The fixture is built once, outside the timed loop. One iteration is a whole pass over the keys,
// and finds only scales the items per second, so it must equal the number of keys the fixture
// looks up. PathHashes therefore gets its size twice: once as finds, once as the constructor's
// argument.
template <typename Fixture, typename... Args>
void findBench(benchmark::State& state, bool ours, std::size_t finds, Args... args)
{
    const Fixture fixture(args...);
    for (auto _ : state)
        ours ? fixture.findOurs() : fixture.findReference();
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(finds));
}

void KvtlFindPathHash(benchmark::State& state)
{
    findBench<PathHashes>(state, true, std::size_t(state.range(0)), std::size_t(state.range(0)));
}
void StdFindPathHash(benchmark::State& state)
{
    findBench<PathHashes>(state, false, std::size_t(state.range(0)), std::size_t(state.range(0)));
}
void KvtlFindToken(benchmark::State& state) { findBench<Tokens>(state, true, Tokens::count); }
void StdFindToken(benchmark::State& state) { findBench<Tokens>(state, false, Tokens::count); }
void KvtlFindPointer(benchmark::State& state) { findBench<Pointers>(state, true, 100); }
void StdFindPointer(benchmark::State& state) { findBench<Pointers>(state, false, 100); }
void KvtlFindText(benchmark::State& state) { findBench<Texts>(state, true, 64, false); }
void StdFindText(benchmark::State& state) { findBench<Texts>(state, false, 64, false); }
void KvtlFindTextCopy(benchmark::State& state) { findBench<Texts>(state, true, 64, true); }
void StdFindTextCopy(benchmark::State& state) { findBench<Texts>(state, false, 64, true); }

// The map is created and destroyed inside the timed loop, so its setup and release count along
// with the inserts, as they do on the std side.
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
        // reserve counts elements, while the constructor's number would count buckets; 4000
        // elements then fit without a rehash.
        map.reserve(4000);
        for (auto k : keys)
            map.emplace(k, nullptr);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// The fastest of many alternating rounds of each side, in nanoseconds per find.
template <typename Fixture>
void printFindRatio(const char* what, const Fixture& fixture, std::size_t finds)
{
    using Clock = std::chrono::steady_clock;
    // Times one call of a whole pass, so the cost of reading the clock is spread over all its
    // finds.
    auto once = [](auto&& find) {
        const Clock::time_point start = Clock::now();
        find();
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    };
    // About 0.2 s a side, however long one round takes.
    const double probe = std::max(1.0, once([&] { fixture.findOurs(); }));
    // A first pass of 100000 ns gives 2000 rounds, about 0.2 s. The limits override that: 1000 ns
    // would ask for 200000 rounds and gets 20000, while 5 ms would ask for 40 and gets 200, about
    // 1 s. The floor of 1 ns on probe avoids a division by zero.
    const int rounds = std::clamp(int(2e8 / probe), 200, 20000);
    double ours = 1e300, reference = 1e300;
    for (int round = 0; round < rounds; ++round) {
        ours = std::min(ours, once([&] { fixture.findOurs(); }));
        reference = std::min(reference, once([&] { fixture.findReference(); }));
    }
    ours /= double(finds);
    reference /= double(finds);
    // Reference over ours, so higher is better: 6 ns against 3 ns gives 2.00x. The verdict uses
    // the unrounded value, so 0.996 prints as 1.00x and still counts as not met.
    const double speed = reference / ours;
    std::printf("%-26s kvtl %6.2f ns, std::unordered_map %6.2f ns: speed %.2fx (goal >= 1.0x) %s\n", what, ours,
                reference, speed, speed >= 1.0 ? "met" : "NOT MET");
}

// Each fixture is a temporary that lives until its call returns. The last argument must match the
// fixture's number of keys, since the times are divided by it.
void printSummary()
{
    std::printf("\nfinds against std::unordered_map on the same keys, fastest round of each:\n");
    printFindRatio("64-bit path hash, 1000", PathHashes(1000), 1000);
    printFindRatio("64-bit path hash, 3000", PathHashes(3000), 3000);
    printFindRatio("16-bit token", Tokens(), Tokens::count);
    printFindRatio("pointer", Pointers(), 100);
    printFindRatio("text, the stored text", Texts(false), 64);
    printFindRatio("text, an equal copy", Texts(true), 64);
}

} // namespace

// The path hash functions read state.range(0), so they need an Arg; the other fixtures have fixed
// sizes.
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
BENCHMARK(KvtlFindTextCopy);
BENCHMARK(StdFindTextCopy);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs whatever benchmarks were selected, and a missed goal doesn't change the exit code.
    printSummary();
    return 0;
}
