#pragma once

// Per-frame counters and per-kind memory figures of the device.

#include "kvx2/src/KVX2Export.h"
#include "platform/kvx2foundation/Types.h"

#include <cstdint>
#include <vector>

namespace kvx::gl {

class Font;

/// One line of the statistics report: its section's vertical offset, the raster position
/// within the section, whether it is the section's heading, and its text.
struct StatsLine
{
    float offset;
    int x;
    int y;
    bool heading;
    String text;
};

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
    /// The report's lines, section by section, each heading before its lines; refreshes the
    /// total memory.
    std::vector<StatsLine> reportLines() const;
    /// Draws the report in the font, headings in light yellow and lines in cyan; nothing
    /// without a font.
    void renderText(const Font* font) const;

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
    /// Refreshed by the report, which is drawn from a const record.
    mutable std::uint64_t totalMemory;
};

} // namespace kvx::gl
