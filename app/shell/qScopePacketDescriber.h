#pragma once

// What the packet debugger shows of a recorded frame: every packet's name, size and a
// one-line description of its fields, the filter applied to the names, and a summary per
// frame. Pure functions over the frame's bytes as recorded (big-endian), so the walk can
// be tested and fuzzed without windows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class StringCache;

namespace packetdebugger {

/// Images of the tree: a frame, a protocol packet (ids 3 to 27), any other packet.
enum Image : int { FrameImage = 0, ProtocolImage = 1, CharacterImage = 2 };

/// How the filter acts on packets whose name contains the filter text.
enum FilterMode : int { FilterRemoves = 0, FilterHighlights = 1 };

/// The smallest length (header included) whose fields the description reads; 0 for ids
/// without fields. A shorter packet is described as too short, never read past its end.
std::size_t minimumPacketSize(std::uint8_t id);

/// The tree image of an id.
int packetImage(std::uint8_t id);

/// Name and description of one whole packet: length bytes from the marker on, in wire
/// order. Tokens become text through cache (null: every token is missing).
void describePacket(const std::uint8_t* packet, std::size_t length, const StringCache* cache, std::wstring& name,
                    std::wstring& description);

/// One row under a frame.
struct PacketItem
{
    std::wstring name;
    std::uint32_t size = 0;
    std::wstring payload;
    int image = ProtocolImage;
    bool highlighted = false;
    /// The rest of the frame from a length that cannot be a packet.
    bool malformed = false;
};

/// The packets of one frame as the tree lists them.
struct FrameListing
{
    std::vector<PacketItem> items;
    /// Whole packets in the frame (listed or not).
    std::uint32_t packets = 0;
    std::uint32_t matches = 0;
    std::uint32_t matchedBytes = 0;
    /// Some packet matched in highlight mode.
    bool highlighted = false;
    /// The frame item's "Payload".
    std::wstring summary;
};

/// Walks data[0, length) packet by packet. An empty pattern matches nothing; a match is
/// case-sensitive. The walk ends at a length below 6 or past the end, and the rest of the
/// frame becomes one malformed item.
FrameListing listFrame(const std::uint8_t* data, std::uint32_t length, const StringCache* cache,
                       const std::wstring& pattern, int mode);

/// The frames a run lists for a range typed by the user, given the last frame: start
/// and end ordered, start at least 0, end at most last; frames start to end - 1.
void clampRange(long& start, long& end, long last);

} // namespace packetdebugger
