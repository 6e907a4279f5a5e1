#include "kvx2/src/gl/DeviceStats.h"

namespace kvx::gl {

void DeviceStats::init()
{
    resetFrame();
    renderTime = totalFrameTime = framesPerSecond = 0.0;
    vertexBufferMemory = blendStateMemory = depthStencilStateMemory = fontMemory = shaderMemory = programMemory = 0;
    rasterStateMemory = vertexLayoutMemory = frameBufferMemory = textureMemory = miscMemory = totalMemory = 0;
}

void DeviceStats::resetFrame()
{
    matricesPushed = currentMatrixModified = 0;
    drawCalls = primitivesSent = actualPrimitives = verticesProcessed = 0;
    maxMatrixStackDepth = maxBlendStateStackDepth = maxDepthStencilStateStackDepth = maxRasterStateStackDepth = 0;
    blendStatePushes = depthStencilStatePushes = rasterStatePushes = programSets = 0;
    setVertexLayoutCalls = setIndexBuffersCalls = buffersBound = setVertexBuffersCalls = 0;
    texturesBound = setTexturesCalls = 0;
}

std::uint64_t DeviceStats::sumMemory() const
{
    return vertexBufferMemory + blendStateMemory + depthStencilStateMemory + fontMemory + shaderMemory +
           programMemory + rasterStateMemory + vertexLayoutMemory + frameBufferMemory + textureMemory + miscMemory;
}

} // namespace kvx::gl
