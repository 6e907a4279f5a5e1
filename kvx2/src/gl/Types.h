#pragma once

// Codes and plain records shared by the GL device layer.

#include "kvx2/src/KVX2Export.h"

#include <cstdint>

namespace kvx {
class Viewport;
}

namespace kvx::gl {

class BlendState;
class CubeMap;
class DepthStencilState;
class Device;
class DeviceCaps;
class DeviceStats;
class Font;
class FrameBuffer;
class GeometryShader;
class Program;
class RasterState;
class RenderPass;
class SamplerState;
class Shader;
class Technique;
class Texture1d;
class Texture2d;
class Texture3d;
class VertexBuffer;
class VertexLayout;

/// The primitive of a draw; the GL primitive is in primitiveToGL.
enum PrimitiveType : int {
    kPoints = 0, kLines, kLineStrip, kTriangles, kTriangleStrip,
    kLinesAdjacency, kLineStripAdjacency, kTrianglesAdjacency, kTriangleStripAdjacency
};

/// The type of a program attribute, and the index types of indexed draws (13, 27, 28, 29).
enum AttributeType : int {
    kOther = 0, kFloatVec2, kFloatVec3, kFloatVec4, kFloatMat2, kFloatMat3, kFloatMat4,
    kFloatMat2x3, kFloatMat2x4, kFloatMat3x2, kFloatMat3x4, kFloatMat4x2, kFloatMat4x3,
    kInt, kIntVec2, kIntVec3, kIntVec4, kBool, kBoolVec2, kBoolVec3, kBoolVec4,
    kSampler1d, kSampler2d, kSampler3d, kSamplerCube, kSampler1dShadow, kSampler2dShadow,
    kUnsignedByte, kUnsignedShort, kUnsignedInt
};

enum ShaderType : int { kVertexShader = 0, kFragmentShader = 1, kGeometryShader = 2 };

enum VertexBufferTarget : int { kArrayBuffer = 0, kElementArrayBuffer, kPixelPackBuffer, kPixelUnpackBuffer };
enum BufferUsage : int { kDynamic = 0, kStatic = 1, kStream = 2 };
enum VertexBufferMapAccessType : int { kAccessRead = 0, kAccessDraw = 1, kAccessCopy = 2 };
enum VertexBufferAccess : int { kReadOnly = 0, kWriteOnly = 1, kReadWrite = 2 };

/// One attribute of a vertex layout.
struct VertexElementDesc
{
    const char* name = nullptr;
    std::int32_t code = 0; // copied, never read
    std::int32_t format = 0;
    std::uint32_t stream = 0;
    std::uint32_t offset = 0; // in 4-byte units
};

/// Marks a location as a fixed-function array: 0 vertex, 1 colour, 2 secondary colour,
/// 3 normal, 4 to 11 the texture coordinates of units 0 to 7.
constexpr int kFixedFunctionId = 0x40000000;

/// The GL primitive of a code; GL_POINTS for codes outside the table.
KVX2_API unsigned primitiveToGL(int primitive);
/// The fixed-function id of a built-in attribute name, or -1.
KVX2_API int fixedFunctionIdOfName(const char* name);

} // namespace kvx::gl
