// Whatever a frame holds, its block is no larger than the stored form and decodes to it.

#include "app/capture/LzCodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One finder for every input, as a frame store keeps one: its reuse is under test too.
    static LzCodec::MatchFinder finder;
    static std::vector<std::uint8_t> block(LzCodec::maxBlockSize);
    std::uint64_t blockSize = 0;
    const LzCodec::Result result = LzCodec::compress(finder, data, size, block.data(), &blockSize);
    if (result == LzCodec::RESULT_ERROR_BUFFER_TOO_SMALL && LzCodec::worstCaseBlockSize(size) > LzCodec::maxBlockSize)
        return 0;
    // No block is larger than the stored form (whose size fields may be wider than those
    // the worst case counts), except the empty input's 11 bytes.
    const unsigned width = LzCodec::sizeFieldWidth(LzCodec::worstCaseBlockSize(size));
    const std::uint64_t largest = size == 0 ? 11 : size + 1 + 2 * width;
    if (result != LzCodec::RESULT_OK || blockSize > largest)
        std::abort();
    auto exactBlock = std::make_unique<std::uint8_t[]>(blockSize);
    std::memcpy(exactBlock.get(), block.data(), blockSize);
    auto output = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
    if (LzCodec::decompress(exactBlock.get(), blockSize, output.get()) != LzCodec::RESULT_OK)
        std::abort();
    if (size != 0 && std::memcmp(output.get(), data, size) != 0)
        std::abort();
    return 0;
}
