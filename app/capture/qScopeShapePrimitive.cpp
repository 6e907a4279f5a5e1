/*
 * Copies shape records out of raw bytes, aligned or not, and names their types for display.
 */
#include "app/capture/qScopeShapePrimitive.h"

#include <cstring>

qScopeShapePrimitive qScopeShapePrimitive::fromBytes(const std::uint8_t* at)
{
    qScopeShapePrimitive shape;
    std::memcpy(shape.bytes.data(), at, kSize);
    return shape;
}

const char* qScopeShapePrimitive::typeName(std::uint8_t type)
{
    // Indexed by the type byte, so the order must follow qScopeShapeType: 7 gives "MeshRef", 8 is
    // past the end.
    static const char* const kNames[] = {"invalid", "Sphere", "Box", "Capsule", "CapsuleVertical",
                                         "Cylinder", "CylinderVertical", "MeshRef"};
    return type < sizeof(kNames) / sizeof(kNames[0]) ? kNames[type] : "invalid";
}
