/*
 * Scans a run from front to back for a marker and kind byte, reporting skipped bytes, bad lengths
 * and whole packets to the sink in the order they occur.
 */
#include "app/capture/PacketFramer.h"

namespace {

bool isKind(std::uint8_t byte)
{
    return byte == kPacketKindFrame || byte == kPacketKindPersistent;
}

} // namespace

PacketCutResult cutPackets(const std::uint8_t* run, std::size_t size, std::uint32_t& junk, PacketSink& sink)
{
    std::size_t p = 0;
    while (p < size) {
        const std::size_t n = size - p;
        const std::uint8_t* start = run + p;
        if (n < kPacketHeaderSize) {
            // Not even a whole header: keep a plausible start for the next read. A whole
            // header may already be a whole packet (EndStep is header-only).
            if (start[0] == kPacketMarker && (n == 1 || isKind(start[1])))
                return {p, false};
            ++junk;
            ++p;
            continue;
        }
        if (start[0] != kPacketMarker || !isKind(start[1])) {
            ++junk;
            ++p;
            continue;
        }
        if (junk != 0) {
            sink.onJunk(junk, p);
            junk = 0;
        }
        // The length is big-endian and includes the header: bytes 01 0C give 268.
        const unsigned length = (unsigned(start[4]) << 8) | start[5];
        if (length < kPacketHeaderSize || length > kMaxPacketLength) {
            sink.onInvalidLength(length, start[2]);
            // Stepping one byte instead of the announced length still finds a packet that begins
            // inside the damaged one.
            ++p;
            continue;
        }
        if (length > n)
            return {p, false};
        PacketHeader header = PacketHeader::read(start);
        // Advancing before the call counts a packet as consumed even when the sink stops on it.
        p += length;
        if (!sink.onPacket(header, start))
            return {p, true};
    }
    return {p, false};
}
