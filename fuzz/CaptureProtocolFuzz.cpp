// The runtime's byte stream is outside input: the cutter must never hand on a packet that
// leaves the run or breaks the length limits, whatever the bytes, and every record must
// convert and read without touching memory outside itself. The input is cut in two runs
// (split at its first byte) as two receives would bring it.

#include "app/capture/PacketFramer.h"
#include "app/capture/PacketRecords.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Copies a packet into its record type, converts it, and aborts if the record's own length then
// differs from the one the framer reported: a header length of 40 against a record length of 39
// fails. Packets under 6 bytes skip that comparison.
template <typename Record>
void convert(const std::uint8_t* packet, std::size_t length)
{
    Record record;
    record.copyFrom(packet, length);
    record.swapEndian();
    if (length >= 6 && record.length() != length)
        std::abort(); // the header length is converted with every record
}

// Picks the record type by the header's id. Types with text or counted elements get their own
// branch, so that their accessors run too; the others go through convert.
void readRecord(const PacketHeader& header, const std::uint8_t* packet)
{
    const std::size_t n = header.length;
    switch (static_cast<PacketType>(header.id)) {
    case PacketType::Ping: convert<PingPacket>(packet, n); break;
    case PacketType::Identity: {
        IdentityPacket r;
        r.copyFrom(packet, n);
        r.swapEndian();
        // The identifier is read whatever swapEndian did, and may hold at most 6 characters.
        if (r.gameIdentifier().size() > 6)
            std::abort();
        break;
    }
    case PacketType::BeginStep: convert<BeginStepPacket>(packet, n); break;
    case PacketType::AgentState: convert<AgentStatePacket>(packet, n); break;
    case PacketType::EndStep: convert<EndStepPacket>(packet, n); break;
    case PacketType::SelectAsset: convert<SelectAssetPacket>(packet, n); break;
    case PacketType::SelectAgent: convert<SelectAgentPacket>(packet, n); break;
    case PacketType::AddStringToCache: {
        AddStringToCachePacket r;
        r.copyFrom(packet, n);
        // The text is looked at only when swapEndian returns true; a false result is an accepted
        // outcome, not a failure. A text of exactly kMaxCachedStringLength passes, one longer
        // aborts.
        if (r.swapEndian() && r.text().size() > kMaxCachedStringLength)
            std::abort();
        break;
    }
    case PacketType::TransformStream: {
        TransformStreamPacket r;
        r.copyFrom(packet, n);
        if (r.swapEndian()) {
            // The results are thrown away: the calls exist to touch every element the record
            // claims to have, so that a count larger than the stored data shows up as a bad read
            // in a memory-checking build.
            for (std::size_t i = 0; i < r.numTms(); ++i)
                (void)r.partTransform(i);
        }
        break;
    }
    case PacketType::DirectInvoke: {
        DirectInvokePacket r;
        r.copyFrom(packet, n);
        if (r.swapEndian()) {
            for (std::size_t i = 0; i < r.params(); ++i)
                (void)r.param(i).asAddr();
        }
        break;
    }
    case PacketType::Poly: convert<PolyPacket>(packet, n); break;
    case PacketType::DynamicCollisionShape: convert<DynamicCollisionShapePacket>(packet, n); break;
    case PacketType::TaskDescriptor: {
        TaskDescriptorPacket r;
        r.copyFrom(packet, n);
        if (r.swapEndian()) {
            for (std::size_t i = 0; i < r.numTasks(); ++i)
                (void)r.taskName(i);
        }
        break;
    }
    case PacketType::TaskBeginTask: convert<TaskBeginTaskPacket>(packet, n); break;
    case PacketType::TaskVar: convert<TaskVarPacket>(packet, n); break;
    case PacketType::TaskMatrixVar: convert<TaskMatrixVarPacket>(packet, n); break;
    case PacketType::TaskEndTask: convert<TaskEndTaskPacket>(packet, n); break;
    case PacketType::ContactPoint: convert<ContactPointPacket>(packet, n); break;
    case PacketType::LogString: convert<LogStringPacket>(packet, n); break;
    case PacketType::Feedback: {
        FeedbackPacket r;
        r.copyFrom(packet, n);
        if (r.swapEndian()) {
            // Adding value and kind makes both accessors run for each index.
            for (std::size_t i = 0; i < r.params(); ++i)
                (void)(r.paramValue(i) + r.paramKind(i));
        }
        break;
    }
    case PacketType::DebugLine: convert<DebugLinePacket>(packet, n); break;
    case PacketType::TransmissionControl: convert<TransmissionControlPacket>(packet, n); break;
    case PacketType::Scratchpad: convert<ScratchpadPacket>(packet, n); break;
    case PacketType::MemoryUsageRecord: convert<MemoryUsageRecordPacket>(packet, n); break;
    case PacketType::Profiler: convert<ProfilerPacket>(packet, n); break;
    case PacketType::AssetDescriptor: {
        AssetDescriptorPacket r;
        r.copyFrom(packet, n);
        r.swapEndian();
        if (r.identifier().size() > 8)
            std::abort();
        break;
    }
    case PacketType::CharacterUpdate: convert<CharacterUpdatePacket>(packet, n); break;
    case PacketType::CharacterUpdateVar: convert<CharacterUpdateVarPacket>(packet, n); break;
    case PacketType::GPartDescriptor: convert<GPartDescriptorPacket>(packet, n); break;
    case PacketType::GPartUpdate: convert<GPartUpdatePacket>(packet, n); break;
    case PacketType::Effector1DofDescriptor: convert<Effector1DofDescriptorPacket>(packet, n); break;
    case PacketType::Effector1DofUpdate: convert<Effector1DofUpdatePacket>(packet, n); break;
    case PacketType::Effector3DofDescriptor: convert<Effector3DofDescriptorPacket>(packet, n); break;
    case PacketType::Effector3DofUpdate: convert<Effector3DofUpdatePacket>(packet, n); break;
    case PacketType::EffectorModifyLimits: convert<EffectorModifyLimitsPacket>(packet, n); break;
    // An id without a case is no error, since the input can put any value there.
    default: break;
    }
}

// Receives what cutPackets finds and aborts on whatever breaks the framing rules. The two run
// pointers must be set again before each cutPackets call, because the bounds test in onPacket
// relies on them.
class CheckingSink : public PacketSink
{
public:
    const std::uint8_t* runBegin = nullptr;
    const std::uint8_t* runEnd = nullptr;

    bool onPacket(const PacketHeader& header, const std::uint8_t* packet) override
    {
        // The order of the tests matters: the length is checked first, then that the whole packet
        // lies inside the run, and only then is its first byte read. The record readers run last,
        // on a packet that has passed all three.
        if (header.length < kPacketHeaderSize || header.length > kMaxPacketLength)
            std::abort();
        if (packet < runBegin || packet + header.length > runEnd)
            std::abort();
        if (packet[0] != kPacketMarker)
            std::abort();
        readRecord(header, packet);
        return true;
    }
    void onJunk(std::uint32_t, std::size_t) override {}
    // The counterpart of the length test in onPacket: a length within the limits must not be
    // reported as invalid. Both limits are inclusive, so kPacketHeaderSize itself aborts here and
    // one less does not.
    void onInvalidLength(unsigned length, std::uint8_t) override
    {
        if (length >= kPacketHeaderSize && length <= kMaxPacketLength)
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte only chooses the split and is never part of the stream. With size 10 and a
    // first byte of 25, 25 % 11 gives 3, so the runs are bytes 1 to 2 and 3 to 9. A split of 0 or
    // 1 leaves the first run empty, and a split equal to size leaves the second empty.
    const std::size_t split = data[0] % (size + 1);
    std::vector<std::uint8_t> buffer;
    CheckingSink sink;
    std::uint32_t junk = 0;
    for (const auto& [from, to] : {std::pair<std::size_t, std::size_t>{1, split > 1 ? split : 1}, {split > 1 ? split : 1, size}}) {
        buffer.insert(buffer.end(), data + from, data + to);
        // Taken after the insert, which may move the buffer's storage and leave earlier pointers
        // dangling.
        sink.runBegin = buffer.data();
        sink.runEnd = buffer.data() + buffer.size();
        const PacketCutResult result = cutPackets(buffer.data(), buffer.size(), junk, sink);
        // Must come before the subtraction below, which would wrap round to a huge value if more
        // were consumed than the buffer holds.
        if (result.consumed > buffer.size())
            std::abort();
        // what is kept is less than one whole packet
        if (buffer.size() - result.consumed > kMaxPacketLength)
            std::abort();
        // The unconsumed tail moves to the front, so a packet cut by the split can be completed by
        // the second run. If 60 of 100 bytes are consumed, the next bytes are appended after the
        // remaining 40.
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(result.consumed));
    }
    return 0;
}
