// A stamp block comes from the executable's own bytes, which a stamping step (or damage)
// may have written anything into: the parser must stay inside the block's stated size.

#include "framework/app/BuildStampParser.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    std::int32_t stated = 0;
    std::memcpy(&stated, data, 4);
    // Only the stated size is readable: an exactly sized copy lets the sanitizers catch
    // any read past it.
    if (stated < 4 || static_cast<std::size_t>(stated) > size)
        return 0;
    std::vector<std::uint8_t> block(data, data + stated);
    ORV::BuildStampInfo info;
    ORV::BuildStampParser(block.data(), info).parse();
    return 0;
}
