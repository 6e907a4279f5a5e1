// The frame codec on real frames: 32-agent frames of the simulated runtime, generated at
// start (never stored), compressed one by one as the frame store does. Beside it in the
// same run: the step-by-step search the codec used before (every position entered into the
// tree), LZ4 default, LZ4-HC level 9, zstd level 1, and memcpy as the limit. Prints MB/s of
// the uncompressed bytes and the ratio (input size / block size), then the figures the
// codec is held to, each beside its reference.

#include "app/capture/LzCodec.h"
#include "tools/runtime-sim/SimStream.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Frames kept for measuring. realFrames() generates 60 + 64 = 124 and keeps numbers 61 to 124;
// each benchmark iteration then goes through all 64, so one iteration's time is that of the whole
// set.
constexpr std::uint32_t kFrames = 64;

// The input shared by all benchmarks. total is the sum of the uncompressed sizes and the basis of
// each MB/s figure and ratio, for decompression too.
struct Frames
{
    std::vector<Bytes> frames;
    std::uint64_t total = 0;
};

// Generated on the first call and kept until the program ends, so every codec gets identical bytes
// and references to the result stay valid.
const Frames& realFrames()
{
    static const Frames recorded = [] {
        Frames result;
        runtimesim::SimOptions options;
        options.scene.agents = 32;
        options.scene.seed = 5;
        runtimesim::SimStream stream(options);
        Bytes zero;
        stream.appendZeroFrame(zero);
        // The first frames of a session are quieter than the rest: skip them.
        for (std::uint32_t frame = 1; frame <= 60 + kFrames; ++frame) {
            // The quiet frames are generated as well and then dropped, because the stream is run
            // through in order from frame 1.
            Bytes bytes;
            stream.appendFrame(frame, bytes);
            if (frame > 60) {
                // The size is added before the move, which leaves bytes without its contents.
                result.total += bytes.size();
                result.frames.push_back(std::move(bytes));
            }
        }
        return result;
    }();
    return recorded;
}

// The result of one benchmark; decompressAll leaves ratio at 0, and printSummary prints no ratio
// for those rows.
struct Figure
{
    double megabytesPerSecond = 0;
    double ratio = 0;
};

// Filled by compressAll and decompressAll and read by printSummary, which looks up the same
// literal names: a name changed in one place only would show as zeros. Repeated calls of a
// benchmark overwrite its entry, so the last call counts.
std::map<std::string, Figure> g_figures;

// The codec's search before it left positions inside a match out of the tree: kept here,
// built on the codec's public pieces, as the reference for the ratio.
std::uint64_t stepByStepCompress(LzCodec::MatchFinder& finder, const Bytes& input, std::uint8_t* output)
{
    // Returns the size of the block, or 0 when the finder cannot be set up. The space for the
    // header is counted but not filled in, so the output serves to measure size and speed and not
    // to be decompressed.
    const std::uint64_t length = input.size();
    const std::uint64_t worstCase = LzCodec::worstCaseBlockSize(length);
    const unsigned width = LzCodec::sizeFieldWidth(worstCase);
    if (!finder.reset(input.data(), length))
        return 0;
    // Leaves room for one leading byte and two size fields: a width of 4 would put the first
    // control word at offset 9.
    std::uint8_t* cursor = output + 1 + 2 * width;
    std::uint8_t* controlPlace = cursor;
    cursor += 4;
    // Bits 0 to 30 are flags for the items that follow, 1 for a match and 0 for a literal byte.
    // Bit 31 is set from the start, which leaves 31 items per word.
    std::uint32_t control = 0x80000000u;
    unsigned flagCount = 0;
    LzCodec::MatchFinder::Candidate candidates[258];
    LzCodec::MatchFinder::Candidate next{0, 0};
    const std::uint64_t limit = finder.searchLimit();
    // Goes from the last candidate back and takes the first that is longer than its own encoding;
    // encodeMatch with a null output only gives the size. A length of 0 stands for no match.
    auto best = [&](unsigned count) {
        for (unsigned i = count; i-- > 0;)
            if (candidates[i].length > LzCodec::encodeMatch(candidates[i].length, candidates[i].offset, nullptr))
                return candidates[i];
        return LzCodec::MatchFinder::Candidate{0, 0};
    };
    // Finds the match for the position after the current one and moves the finder on by one. From
    // the search limit on there is no search, but the position must still advance, as the loop
    // counts on it.
    auto lookAhead = [&] {
        next = LzCodec::MatchFinder::Candidate{0, 0};
        if (finder.position() < limit)
            next = best(finder.search(candidates));
        else
            finder.skip();
    };
    // Moves on by one like lookAhead, but enters the position without asking for candidates, for
    // bytes already covered by a match.
    auto enter = [&] {
        if (finder.position() < limit)
            finder.search(nullptr);
        else
            finder.skip();
    };
    enter();
    // At the top of each pass the next item starts at position() - 1 and next holds its match. The
    // enter() above sets this up for byte 0, which has nothing before it to match and so becomes a
    // literal.
    while (finder.position() - 1 < length) {
        // A full word is written to the place kept for it, and four bytes are reserved for the
        // next. This is done only when another item follows, so no empty word is added at the end.
        if (flagCount == 31) {
            std::memcpy(controlPlace, &control, 4);
            controlPlace = cursor;
            cursor += 4;
            control = 0x80000000u;
            flagCount = 0;
        }
        LzCodec::MatchFinder::Candidate current = next;
        lookAhead();
        if (current.length != 0) {
            const std::uint32_t currentCost = LzCodec::encodeMatch(current.length, current.offset, nullptr);
            const std::uint32_t nextCost = next.length != 0 ? LzCodec::encodeMatch(next.length, next.offset, nullptr) : 4;
            // Compares bytes covered per byte spent, multiplied out to avoid a division: taking
            // the match now against one literal and then the next match. With length 4 at cost 2
            // and a next match of length 10 at cost 3, 11 * 2 = 22 exceeds 4 * 4 = 16, so the
            // literal wins. Without a next match the current one always stays, since its cost is
            // below its length.
            if ((1 + next.length) * currentCost > current.length * (1 + nextCost))
                current.length = 0;
        }
        // lookAhead has already moved on, so the byte at the start of this item is two behind the
        // finder. A match given up above is coded as a literal here, and next is kept for the
        // following pass.
        if (current.length == 0) {
            *cursor++ = input[finder.position() - 2];
            ++flagCount;
            continue;
        }
        control |= 1u << flagCount;
        ++flagCount;
        cursor += LzCodec::encodeMatch(current.length, current.offset, cursor);
        // The item's first byte and the one after it are already entered, so a match of length 6
        // enters 4 more; the lookAhead below then searches at the first byte after the match.
        // best() accepts only lengths above the encoded size, which keeps the unsigned subtraction
        // from wrapping.
        for (std::uint32_t i = 0; i < current.length - 2; ++i)
            enter();
        lookAhead();
    }
    // The last word may hold fewer than 31 flags, and it is still only in the local variable at
    // this point. Four zero bytes close the block and count towards its size.
    std::memcpy(controlPlace, &control, 4);
    std::memset(cursor, 0, 4);
    cursor += 4;
    finder.finish();
    return std::uint64_t(cursor - output);
}

// Compresses every frame per iteration with compressOne(frame) -> block size.
template <typename CompressOne>
void compressAll(benchmark::State& state, const char* name, CompressOne compressOne)
{
    // Sums the block sizes of one pass for the ratio and keeps its own clock, because printSummary
    // needs the speed after the library is done with the state.
    const Frames& input = realFrames();
    std::uint64_t compressed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Reset on each pass, so the ratio compares one set of frames with its blocks, whatever
        // the iteration count.
        compressed = 0;
        for (const Bytes& frame : input.frames)
            compressed += compressOne(frame);
        // Makes the compiler treat the written blocks as read, so it cannot drop the writes as
        // unused.
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A sum of 0 means that no frame gave a block; leaving here also avoids dividing by it.
    if (compressed == 0) {
        state.SkipWithError("compression failed");
        return;
    }
    const double ratio = double(input.total) / double(compressed);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.total));
    state.counters["ratio"] = ratio;
    // For example, a set of 32 MB passed 10 times in 2 s gives 160 MB/s.
    g_figures[name] = Figure{double(input.total) * double(state.iterations()) / seconds / 1e6, ratio};
}

// Decompresses blocks made by compressOne (checked against the frames first) per iteration.
template <typename CompressOne, typename DecompressOne>
void decompressAll(benchmark::State& state, const char* name, CompressOne compressOne, DecompressOne decompressOne)
{
    const Frames& input = realFrames();
    std::vector<Bytes> blocks;
    for (const Bytes& frame : input.frames)
        blocks.push_back(compressOne(frame));
    // One buffer large enough for the largest frame serves all blocks, so no allocation falls into
    // the timed loop.
    Bytes output(LzCodec::maxUncompressedSize);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Done for all blocks before the clock starts: the timed loop looks only at the reported
        // success and does not compare contents.
        if (!decompressOne(blocks[i], input.frames[i].size(), output.data())
            || std::memcmp(output.data(), input.frames[i].data(), input.frames[i].size()) != 0) {
            state.SkipWithError("round trip differs");
            return;
        }
    }
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The call stands before && ok so that it still runs after an earlier failure; the other
        // way round, later blocks would be skipped.
        for (std::size_t i = 0; i < blocks.size(); ++i)
            ok = decompressOne(blocks[i], input.frames[i].size(), output.data()) && ok;
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok)
        state.SkipWithError("decompress failed");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.total));
    g_figures[name] = Figure{double(input.total) * double(state.iterations()) / seconds / 1e6, 0};
}

Bytes oursBlock(const Bytes& frame)
{
    // Kept between calls so its memory is reused, which also means that the function must not run
    // on two threads at once. It is used only for preparing blocks, outside the timing.
    static LzCodec::MatchFinder finder;
    Bytes block(LzCodec::maxBlockSize);
    std::uint64_t size = 0;
    LzCodec::compress(finder, frame.data(), frame.size(), block.data(), &size);
    // The block is allocated at its maximum size and cut to the bytes used, as its size() is what
    // the decompressor is given.
    block.resize(size);
    return block;
}

int lz4Compress(const Bytes& frame, std::uint8_t* block, int capacity, int level)
{
    const char* source = reinterpret_cast<const char*>(frame.data());
    char* target = reinterpret_cast<char*>(block);
    // Level 0 picks the default compressor, any other value the HC one at that level. Both return
    // 0 on failure, which adds nothing to the sum in compressAll.
    if (level == 0)
        return LZ4_compress_default(source, target, int(frame.size()), capacity);
    return LZ4_compress_HC(source, target, int(frame.size()), capacity, level);
}

Bytes lz4Block(const Bytes& frame)
{
    // A capacity of LZ4_compressBound is enough even for data that does not compress.
    Bytes block(std::size_t(LZ4_compressBound(int(frame.size()))));
    block.resize(std::size_t(lz4Compress(frame, block.data(), int(block.size()), 0)));
    return block;
}

Bytes zstdBlock(const Bytes& frame)
{
    Bytes block(ZSTD_compressBound(frame.size()));
    block.resize(ZSTD_compress(block.data(), block.size(), frame.data(), frame.size(), 1));
    return block;
}

void Compress_Ours(benchmark::State& state)
{
    // Finder and block live across all frames and iterations, so their allocation is not measured;
    // the other compressors below get their buffers the same way.
    LzCodec::MatchFinder finder;
    Bytes block(LzCodec::maxBlockSize);
    compressAll(state, "ours", [&](const Bytes& frame) {
        std::uint64_t size = 0;
        LzCodec::compress(finder, frame.data(), frame.size(), block.data(), &size);
        return size;
    });
}

void Compress_StepByStep(benchmark::State& state)
{
    LzCodec::MatchFinder finder;
    Bytes block(LzCodec::maxBlockSize);
    compressAll(state, "step-by-step", [&](const Bytes& frame) { return stepByStepCompress(finder, frame, block.data()); });
}

void Compress_Lz4(benchmark::State& state)
{
    const int level = int(state.range(0));
    Bytes block(static_cast<std::size_t>(LZ4_compressBound(int(LzCodec::maxUncompressedSize))));
    // printSummary knows only these two names, so any level other than 0 is recorded as lz4-hc9.
    compressAll(state, level == 0 ? "lz4" : "lz4-hc9", [&](const Bytes& frame) {
        return std::uint64_t(lz4Compress(frame, block.data(), int(block.size()), level));
    });
}

void Compress_Zstd1(benchmark::State& state)
{
    // One context is reused for all frames, so setting it up is not part of the time.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    Bytes block(ZSTD_compressBound(LzCodec::maxUncompressedSize));
    compressAll(state, "zstd-1", [&](const Bytes& frame) {
        const std::size_t size = ZSTD_compressCCtx(context, block.data(), block.size(), frame.data(), frame.size(), 1);
        // zstd reports errors as very large sizes, which would swell the sum; they count as 0
        // instead.
        return ZSTD_isError(size) ? std::uint64_t(0) : std::uint64_t(size);
    });
    ZSTD_freeCCtx(context);
}

void Compress_Memcpy(benchmark::State& state)
{
    Bytes block(LzCodec::maxUncompressedSize);
    compressAll(state, "memcpy", [&](const Bytes& frame) {
        std::memcpy(block.data(), frame.data(), frame.size());
        return std::uint64_t(frame.size());
    });
}

void Decompress_Ours(benchmark::State& state)
{
    // The expected size is not needed here: the codec reports success itself, and decompressAll
    // compares the bytes.
    decompressAll(state, "ours-decompress", oursBlock, [](const Bytes& block, std::size_t, std::uint8_t* output) {
        return LzCodec::decompress(block.data(), block.size(), output) == LzCodec::RESULT_OK;
    });
}

void Decompress_Lz4(benchmark::State& state)
{
    decompressAll(state, "lz4-decompress", lz4Block, [](const Bytes& block, std::size_t size, std::uint8_t* output) {
        // Gives the number of bytes written, or a negative number on error, so the comparison also
        // catches a block that ends early.
        return LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(output),
                                   int(block.size()), int(size))
               == int(size);
    });
}

void Decompress_Zstd1(benchmark::State& state)
{
    ZSTD_DCtx* context = ZSTD_createDCtx();
    decompressAll(state, "zstd-1-decompress", zstdBlock, [&](const Bytes& block, std::size_t size, std::uint8_t* output) {
        // An error code never equals a frame's size, so this one comparison covers errors and
        // wrong lengths.
        return ZSTD_decompressDCtx(context, output, size, block.data(), block.size()) == size;
    });
    ZSTD_freeDCtx(context);
}

void Decompress_Memcpy(benchmark::State& state)
{
    // The block is a plain copy of the frame, so the round trip check holds and the time is that
    // of copying alone.
    decompressAll(state, "memcpy-decompress", [](const Bytes& frame) { return frame; },
                  [](const Bytes& block, std::size_t size, std::uint8_t* output) {
                      std::memcpy(output, block.data(), size);
                      return true;
                  });
}

void printSummary()
{
    // A benchmark left out by a command line filter has no entry and is shown with zeros.
    auto figure = [](const char* name) {
        const auto found = g_figures.find(name);
        return found != g_figures.end() ? found->second : Figure{};
    };
    const Frames& input = realFrames();
    std::printf("\n%zu real 32-agent frames, mean %.1f KB\n", input.frames.size(),
                double(input.total) / double(input.frames.size()) / 1024.0);
    std::printf("%-20s %10s %8s\n", "compressor", "MB/s", "ratio");
    for (const char* name : {"ours", "step-by-step", "lz4", "lz4-hc9", "zstd-1", "memcpy"})
        std::printf("%-20s %10.1f %8.2f\n", name, figure(name).megabytesPerSecond, figure(name).ratio);
    for (const char* name : {"ours-decompress", "lz4-decompress", "zstd-1-decompress", "memcpy-decompress"})
        std::printf("%-20s %10.1f\n", name, figure(name).megabytesPerSecond);

    const Figure ours = figure("ours");
    const Figure hc9 = figure("lz4-hc9");
    const Figure lz4 = figure("lz4");
    const Figure stepByStep = figure("step-by-step");
    auto verdict = [](bool met) { return met ? "met" : "NOT MET"; };
    // Gives 0 when the reference was not measured, so a missing figure reads as NOT MET in the
    // comparisons that use it instead of dividing by zero.
    auto share = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const double speed = share(ours.megabytesPerSecond, hc9.megabytesPerSecond);
    const double stepRatio = share(ours.ratio, stepByStep.ratio);
    // Both figures count uncompressed bytes, so they compare directly: 2100 MB/s against 3000 MB/s
    // gives 0.70x, above the 0.6x asked for.
    const double decode = share(figure("ours-decompress").megabytesPerSecond, figure("lz4-decompress").megabytesPerSecond);
    std::printf("compression speed    %.2fx LZ4-HC9 (reference >= 1.0x): %s\n", speed, verdict(speed >= 1.0));
    std::printf("compression ratio    %.2f, LZ4 default %.2f (reference: at least LZ4's): %s\n", ours.ratio, lz4.ratio,
                verdict(ours.ratio >= lz4.ratio));
    std::printf("ratio vs step-by-step %.3fx (reference >= 0.95x): %s; step-by-step speed %.1f MB/s\n", stepRatio,
                verdict(stepRatio >= 0.95), stepByStep.megabytesPerSecond);
    std::printf("decompression speed  %.2fx LZ4 default (reference >= 0.6x): %s\n", decode, verdict(decode >= 0.6));
}

} // namespace

BENCHMARK(Compress_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Compress_StepByStep)->Unit(benchmark::kMillisecond);
// Registers two runs, 0 for the default compressor and 9 for HC level 9; the summary's references
// need both.
BENCHMARK(Compress_Lz4)->ArgName("level")->Arg(0)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(Compress_Zstd1)->Unit(benchmark::kMillisecond);
BENCHMARK(Compress_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(Decompress_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Decompress_Lz4)->Unit(benchmark::kMillisecond);
BENCHMARK(Decompress_Zstd1)->Unit(benchmark::kMillisecond);
BENCHMARK(Decompress_Memcpy)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Generates the frames up front, after the arguments are accepted, so that no benchmark has to
    // do it on its first call.
    realFrames();
    benchmark::RunSpecifiedBenchmarks();
    // Has to follow the benchmarks, which fill g_figures. A missed reference is only printed; the
    // exit code stays 0.
    printSummary();
    benchmark::Shutdown();
    return 0;
}
