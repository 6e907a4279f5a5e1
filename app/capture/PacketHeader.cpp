/*
 * Looks up the name and record size of a packet id in one constant table, so both answers come
 * from the same row.
 */
#include "app/capture/PacketHeader.h"

namespace {

struct PacketTypeInfo {
    const char* name;
    std::size_t recordSize;
};

// Indexed by id - kFirstPacketType; id 28 is unused.
constexpr PacketTypeInfo kPacketTypes[] = {
    {"Ping", 12},
    {"Identity", 32},
    {"BeginStep", 12},
    {"AgentState", 38},
    {"EndStep", 6},
    {"SelectAsset", 8},
    {"SelectAgent", 8},
    {"AddStringToCache", 2056},
    {"TransformStream", 1548},
    {"DirectInvoke", 1552},
    {"Poly", 60},
    {"DynamicCollisionShape", 88},
    {"TaskDescriptor", 648},
    {"TaskBeginTask", 8},
    {"TaskVar", 28},
    {"TaskMatrixVar", 60},
    {"TaskEndTask", 8},
    {"ContactPoint", 84},
    {"LogString", 14},
    {"Feedback", 276},
    {"DebugLine", 48},
    {"TransmissionControl", 12},
    {"Scratchpad", 32},
    {"MemoryUsageRecord", 12},
    {"Profiler", 16},
    {nullptr, 0},
    {"AssetDescriptor", 32},
    {"CharacterUpdate", 92},
    {"CharacterUpdateVar", 24},
    {"GPartDescriptor", 128},
    {"GPartUpdate", 92},
    {"Effector1DofDescriptor", 144},
    {"Effector1DofUpdate", 144},
    {"Effector3DofDescriptor", 164},
    {"Effector3DofUpdate", 188},
    {"EffectorModifyLimits", 40},
};
// Requires 38 - 3 + 1 = 36 rows. It catches a missing row but not two swapped ones, so the rows
// must follow the order of PacketType.
static_assert(sizeof(kPacketTypes) / sizeof(kPacketTypes[0]) == kLastPacketType - kFirstPacketType + 1);

const PacketTypeInfo* findType(std::uint8_t id)
{
    if (id < kFirstPacketType || id > kLastPacketType)
        return nullptr;
    // Id 29 gives index 26, AssetDescriptor; the empty row at index 25 keeps the later ids
    // aligned.
    return &kPacketTypes[id - kFirstPacketType];
}

} // namespace

const char* packetTypeName(std::uint8_t id)
{
    const PacketTypeInfo* info = findType(id);
    return info ? info->name : nullptr;
}

std::size_t packetRecordSize(std::uint8_t id)
{
    // Id 28 does find a row, but its zero size gives the same answer as an id out of range.
    const PacketTypeInfo* info = findType(id);
    return info ? info->recordSize : 0;
}
