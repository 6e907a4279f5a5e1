// Capture files come from anywhere: loading any bytes must fail cleanly or give a capture
// whose every frame can be fetched within its buffer.

#include "app/capture/qScopeNetBuffer.h"
#include "app/shell/qScopeNetLog.h"
#include "platform/kvutils/MemoryStream.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        qScopeNetLog::setOutput([](void*, int, const std::wstring&) {}, nullptr);
        return true;
    }();
    (void)quiet;
    static auto store = std::make_unique<qScopeNetBuffer>(true);
    static std::vector<std::uint8_t> frame(qScopeNetBuffer::zeroFrameSize);
    KVutils::MemoryStream stream(data, size);
    KVutils::MemoryStreamReader reader(stream);
    std::wstring error;
    if (store->load(reader, &error)) {
        for (std::int32_t i = 0; i <= store->lastReadableFrame(); ++i) {
            FrameBuffer out{frame.data(), 0};
            store->fetchFrame(i, out);
        }
    }
    return 0;
}
