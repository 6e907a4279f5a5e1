#pragma once

// Per-frame counters and per-kind memory figures of the device.

#include "kvx2/src/KVX2Export.h"

#include <cstdint>

namespace kvx::gl {

class KVX2_API DeviceStats
{
public:
    DeviceStats() { init(); }
    /// Zeroes the whole record.
    void init();
    /// Zeroes the per-frame counters; times and memory figures stay.
    void resetFrame();
    /// The sum of the eleven memory figures.
    std::uint64_t sumMemory() const;

    // Per-frame counters.
    std::uint32_t matricesPushed;
    std::uint32_t currentMatrixModified;
    std::uint64_t drawCalls;
    std::uint64_t primitivesSent;
    std::uint64_t actualPrimitives;
    std::uint64_t verticesProcessed;
    std::uint16_t maxMatrixStackDepth;
    std::uint16_t maxBlendStateStackDepth;
    std::uint16_t maxDepthStencilStateStackDepth;
    std::uint16_t maxRasterStateStackDepth;
    std::uint32_t blendStatePushes;
    std::uint32_t depthStencilStatePushes;
    std::uint32_t rasterStatePushes;
    std::uint32_t programSets;
    std::uint32_t setVertexLayoutCalls;
    std::uint32_t setIndexBuffersCalls;
    std::uint32_t buffersBound;
    std::uint32_t setVertexBuffersCalls;
    std::uint32_t texturesBound;
    std::uint32_t setTexturesCalls;

    double renderTime;
    double totalFrameTime;
    double framesPerSecond;

    // Memory in bytes.
    std::uint64_t vertexBufferMemory;
    std::uint64_t blendStateMemory;
    std::uint64_t depthStencilStateMemory;
    std::uint64_t fontMemory;
    std::uint64_t shaderMemory;
    std::uint64_t programMemory;
    std::uint64_t rasterStateMemory;
    std::uint64_t vertexLayoutMemory;
    std::uint64_t frameBufferMemory;
    std::uint64_t textureMemory;
    std::uint64_t miscMemory;
    std::uint64_t totalMemory;
};

} // namespace kvx::gl
