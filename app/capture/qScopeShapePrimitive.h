#pragma once

// The shape record of part descriptors and dynamic collision shapes: a type byte and
// three dimensions whose meaning depends on the type.

#include "app/capture/PacketBytes.h"

#include <array>
#include <cstddef>
#include <cstdint>

/// Shape types, as the type byte carries them.
enum qScopeShapeType : std::uint8_t {
    eShapeInvalid = 0,
    eShapeSphere = 1,
    eShapeBox = 2,
    eShapeCapsule = 3,
    eShapeCapsuleVertical = 4,
    eShapeCylinder = 5,
    eShapeCylinderVertical = 6,
    eShapeMeshRef = 7,
};

/// A 16-byte shape record; dimensions read in host order once swapEndian has run.
struct qScopeShapePrimitive {
    static constexpr std::size_t kSize = 16;

    std::array<std::uint8_t, kSize> bytes{};

    /// The 16 bytes at at, as they are (no conversion).
    static qScopeShapePrimitive fromBytes(const std::uint8_t* at);

    std::uint8_t type() const { return bytes[0]; }
    /// Sphere: radius; Box: x extent; capsules and cylinders: length.
    float dimension0() const { return packetbytes::load<float>(&bytes[4]); }
    /// Box: y extent; capsules and cylinders: radius.
    float dimension1() const { return packetbytes::load<float>(&bytes[8]); }
    /// Box: z extent.
    float dimension2() const { return packetbytes::load<float>(&bytes[12]); }

    /// Converts the three dimensions.
    void swapEndian() { packetbytes::swap32s(&bytes[4], 3); }

    /// The type name shown to the user; "invalid" for 0 and for unknown values.
    static const char* typeName(std::uint8_t type);
};
