// The frame codec beside LZ4 (default and HC level 9) on the same inputs: frame-like
// packet records of 1 to 64 KB and log-like text. Prints MB/s of the uncompressed bytes
// and the ratio (block size / input size) of each.

#include "app/capture/LzCodec.h"
#include "tests/support/CaptureSamples.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

enum Input { Frame1K, Frame4K, Frame16K, Frame64K, Text64K };

const Bytes& sample(Input input)
{
    static const Bytes samples[] = {testsupport::frameLikeRecords(1024, 1), testsupport::frameLikeRecords(4096, 2),
                                    testsupport::frameLikeRecords(16384, 3), testsupport::frameLikeRecords(65536, 4),
                                    testsupport::textSample(65536, 5)};
    return samples[input];
}

void setFigures(benchmark::State& state, const Bytes& input, std::uint64_t blockSize)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
    state.counters["ratio"] = double(blockSize) / double(input.size());
}

void LzCodecCompress(benchmark::State& state)
{
    const Bytes& input = sample(Input(state.range(0)));
    LzCodec::MatchFinder finder;
    Bytes block(LzCodec::maxBlockSize);
    std::uint64_t size = 0;
    for (auto _ : state) {
        LzCodec::compress(finder, input.data(), input.size(), block.data(), &size);
        benchmark::DoNotOptimize(block.data());
    }
    setFigures(state, input, size);
}

void LzCodecDecompress(benchmark::State& state)
{
    const Bytes& input = sample(Input(state.range(0)));
    LzCodec::MatchFinder finder;
    Bytes block(LzCodec::maxBlockSize);
    std::uint64_t size = 0;
    LzCodec::compress(finder, input.data(), input.size(), block.data(), &size);
    Bytes output(input.size());
    for (auto _ : state) {
        if (LzCodec::decompress(block.data(), size, output.data()) != LzCodec::RESULT_OK)
            state.SkipWithError("decompress failed");
        benchmark::DoNotOptimize(output.data());
    }
    if (output != input)
        state.SkipWithError("round trip differs");
    setFigures(state, input, size);
}

int lz4Compress(const Bytes& input, Bytes& block, int level)
{
    if (level == 0)
        return LZ4_compress_default(reinterpret_cast<const char*>(input.data()), reinterpret_cast<char*>(block.data()),
                                    int(input.size()), int(block.size()));
    return LZ4_compress_HC(reinterpret_cast<const char*>(input.data()), reinterpret_cast<char*>(block.data()),
                           int(input.size()), int(block.size()), level);
}

// range(1): 0 for LZ4's default, else the HC level.
void Lz4Compress(benchmark::State& state)
{
    const Bytes& input = sample(Input(state.range(0)));
    Bytes block(std::size_t(LZ4_compressBound(int(input.size()))));
    int size = 0;
    for (auto _ : state) {
        size = lz4Compress(input, block, int(state.range(1)));
        benchmark::DoNotOptimize(block.data());
    }
    setFigures(state, input, std::uint64_t(size));
}

void Lz4Decompress(benchmark::State& state)
{
    const Bytes& input = sample(Input(state.range(0)));
    Bytes block(std::size_t(LZ4_compressBound(int(input.size()))));
    const int size = lz4Compress(input, block, int(state.range(1)));
    Bytes output(input.size());
    for (auto _ : state) {
        if (LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(output.data()), size,
                                int(output.size()))
            != int(input.size()))
            state.SkipWithError("LZ4 decompress failed");
        benchmark::DoNotOptimize(output.data());
    }
    setFigures(state, input, std::uint64_t(size));
}

void inputs(benchmark::internal::Benchmark* b)
{
    b->ArgName("input");
    for (int input = Frame1K; input <= Text64K; ++input)
        b->Arg(input);
}

void lz4Inputs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"input", "hc"});
    for (int input = Frame1K; input <= Text64K; ++input) {
        b->Args({input, 0});
        b->Args({input, 9});
    }
}

} // namespace

// input: 0 frame 1 KB, 1 frame 4 KB, 2 frame 16 KB, 3 frame 64 KB, 4 text 64 KB.
BENCHMARK(LzCodecCompress)->Apply(inputs);
BENCHMARK(Lz4Compress)->Apply(lz4Inputs);
BENCHMARK(LzCodecDecompress)->Apply(inputs);
BENCHMARK(Lz4Decompress)->Apply(lz4Inputs);

BENCHMARK_MAIN();
