// Recorded frames reach the packet debugger from capture files, which may hold anything:
// listing a frame must never read outside it, whatever its bytes, in either filter mode,
// and every byte of the frame is accounted for by the listed items and the filtered ones.

#include "app/capture/StringCache.h"
#include "app/shell/qScopePacketDescriber.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static StringCache* cache = [] {
        auto* c = new StringCache;
        c->insert(0, L"Task");
        c->insert(1, L"name");
        return c;
    }();
    // An exact-size copy, so the sanitiser sees any read past the frame.
    std::vector<std::uint8_t> frame(data, data + size);
    for (int mode = 0; mode < 2; ++mode) {
        const packetdebugger::FrameListing listing =
            packetdebugger::listFrame(frame.data(), std::uint32_t(frame.size()), cache, L"Task", mode);
        std::uint64_t bytes = listing.matchedBytes * std::uint64_t(mode == 0);
        for (const packetdebugger::PacketItem& item : listing.items)
            bytes += item.size;
        if (bytes != size)
            std::abort();
    }
    return 0;
}
