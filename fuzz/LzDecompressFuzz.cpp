// Recorded frames come back from capture files as LZ blocks: any bytes must be refused or
// decoded without a read outside the block or a write outside the announced output size.

#include "app/capture/LzCodec.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The output gets exactly the size the header announces, so any write past it is caught.
    std::uint64_t announced = 0;
    if (size >= 1) {
        const unsigned width = ((data[0] >> 3) & 7u) + 1;
        if (size >= 1 + 2 * std::size_t(width))
            for (unsigned i = 0; i < width; ++i)
                announced |= std::uint64_t(data[1 + i]) << (8 * i);
    }
    if (announced > LzCodec::maxUncompressedSize)
        announced = 0;
    auto output = std::make_unique<std::uint8_t[]>(announced == 0 ? 1 : announced);
    const LzCodec::Result result = LzCodec::decompress(data, size, output.get());
    if (result < LzCodec::RESULT_OK || result > LzCodec::RESULT_ERROR_UNSUPPORTED_VERSION)
        std::abort();
    return 0;
}
