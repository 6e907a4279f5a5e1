#pragma once

// The two packets the tool itself sends, Ping (the heartbeat) and TransmissionControl
// (which stream categories the runtime is to send). Both are 12 bytes on the wire.

#include <array>
#include <cstddef>
#include <cstdint>

/// Size of both tool packets.
inline constexpr std::size_t kToolPacketSize = 12;

/// A tool packet as it travels.
using ToolPacketBytes = std::array<std::uint8_t, kToolPacketSize>;

/// Wire bytes of a Ping carrying counter.
ToolPacketBytes makePingPacket(std::uint32_t counter);

/// Wire bytes of a TransmissionControl carrying flags.
ToolPacketBytes makeTransmissionControlPacket(std::uint32_t flags);

/// The heartbeat counter after counter: one more, and 0 after 0xFFFFFFFE, so 0xFFFFFFFF
/// is never sent.
inline std::uint32_t nextHeartbeatCounter(std::uint32_t counter)
{
    return counter >= 0xFFFFFFFEu ? 0u : counter + 1u;
}

/// Stream categories of the transmission flags, one bit each (bit set = send).
enum TransmissionCategory : std::uint32_t {
    eTransmitTransformStreams = 1u << 0,
    eTransmitCollisionContactData = 1u << 1,
    eTransmitStaticMeshData = 1u << 2,
    eTransmitLogData = 1u << 3,
    eTransmitDebugDraw = 1u << 4,
    eTransmitDynamicCollisionShapes = 1u << 5,
    eTransmitScratchpad = 1u << 6,
    eTransmitTasks = 1u << 7,
};

/// Number of stream categories.
inline constexpr std::size_t kTransmissionCategoryCount = 8;

/// Flags that ask for every category.
inline constexpr std::uint32_t kTransmitEverything = 0xFFFFFFFFu;

/// Names of the categories, bit 0 first.
inline constexpr const char* kTransmissionCategoryNames[kTransmissionCategoryCount] = {
    "Transform Streams", "Collision Contact Data", "Static Mesh Data", "Log Data",
    "Debug Draw", "Dynamic Collision Shapes", "Scratchpad", "Tasks"};
