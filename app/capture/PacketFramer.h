#pragma once

// Cuts a run of received bytes into packets: skips damaged bytes up to the next valid
// start, refuses lengths outside 6-4096 and keeps an incomplete packet for the next read.

#include "app/capture/PacketHeader.h"

#include <cstddef>
#include <cstdint>

/// Text logged for a header whose length is outside 6-4096 (length, id byte).
inline constexpr const char* kInvalidPacketLengthMessage =
    "[qScopeReadThread] Packet received with invalid length specified (or damaged data) (len=%i) (id=%i)";

/// What the cutter finds in a run, one call per event.
class PacketSink
{
public:
    virtual ~PacketSink() = default;

    /// A whole packet: its header (length in host order) and its bytes as received.
    /// Returning false stops the cutting at once.
    virtual bool onPacket(const PacketHeader& header, const std::uint8_t* packet) = 0;

    /// A valid start was found after junkBytes skipped bytes; offset is that start's
    /// position in the run.
    virtual void onJunk(std::uint32_t junkBytes, std::size_t offset) = 0;

    /// A header announced a length outside 6-4096; the search resumes at the next byte.
    virtual void onInvalidLength(unsigned length, std::uint8_t id) = 0;
};

/// Result of cutting one run.
struct PacketCutResult {
    /// Bytes of the run used up; the rest (run + consumed .. end) is the start of a
    /// packet, to be kept in front of the next receive.
    std::size_t consumed = 0;
    /// The sink asked to stop.
    bool stopped = false;
};

/// Cuts run[0, size) into packets. junk carries the count of skipped bytes not yet
/// reported across calls (a run may end inside junk).
PacketCutResult cutPackets(const std::uint8_t* run, std::size_t size, std::uint32_t& junk, PacketSink& sink);
