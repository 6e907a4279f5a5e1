// Received bytes, cut into packets and filed into a frame store as the read thread does,
// split into two reads at a point the input chooses.

#include "app/capture/PacketFramer.h"
#include "app/capture/qScopeConnection.h"
#include "app/shell/qScopeNetLog.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Cuts the input into packets in up to two reads, files them in a frame store and then fetches the
// frames back. cutPackets reports to StoreSink, which passes each packet to
// qScopeConnection::filePacket and returns its answer, while junk and bad lengths are ignored. The
// store is kept between calls, so it is reset before each input.
class StoreSink : public PacketSink
{
public:
    explicit StoreSink(qScopeNetBuffer& store) : m_store(store) {}
    bool onPacket(const PacketHeader& header, const std::uint8_t* packet) override
    {
        return qScopeConnection::filePacket(m_store, header, packet);
    }
    void onJunk(std::uint32_t, std::size_t) override {}
    void onInvalidLength(unsigned, std::uint8_t) override {}

private:
    qScopeNetBuffer& m_store;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        qScopeNetLog::setOutput([](void*, int, const std::wstring&) {}, nullptr);
        return true;
    }();
    (void)quiet;
    static auto store = std::make_unique<qScopeNetBuffer>(true);
    store->setRequestedRingSize(8);
    store->reset();
    if (size == 0)
        return 0;
    // The first byte only picks the split; packet bytes start at data[1]. With size 5 and data[0]
    // 9, split is 9 % 6 = 3, so the first read gets 3 of the 4 bytes. split can equal size, one
    // more than the buffer holds, hence the min below.
    const std::size_t split = data[0] % (size + 1);
    StoreSink sink(*store);
    std::vector<std::uint8_t> buffer(data + 1, data + size);
    std::uint32_t junk = 0;
    const PacketCutResult first = cutPackets(buffer.data(), std::min(split, buffer.size()), junk, sink);
    if (!first.stopped) {
        // Bytes the first cut did not consume come again ahead of the later ones, so a packet cut
        // by the split can be completed.
        std::vector<std::uint8_t> rest(buffer.begin() + std::ptrdiff_t(first.consumed), buffer.end());
        cutPackets(rest.data(), rest.size(), junk, sink);
    }
    store->endRecording(0);
    static std::vector<std::uint8_t> frame(qScopeNetBuffer::zeroFrameSize);
    for (std::int32_t i = 0; i <= store->lastReadableFrame(); ++i) {
        FrameBuffer out{frame.data(), 0};
        store->fetchFrame(i, out);
    }
    return 0;
}
