#pragma once

// A value copy of a tree of attributes: what snapshots, undo steps, copies and files hold.

#include "platform/kvdatabase/Definitions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace db {

struct KVDATABASE_API Image
{
    AttributeKind kind = AttributeKind::Int;
    std::wstring name; // the attribute's name
    int index = 0;
    std::int64_t intValue = 0;
    double realValue = 0;
    std::wstring text;
    bool boolValue = false;
    // Compound members, array elements or container nodes, in order.
    std::vector<Image> children;

    // A node: its class and name; its children are its attributes.
    bool isNode = false;
    std::wstring nodeNamespace;
    std::wstring nodeClass;
    std::wstring nodeName;

    // A dynamic attribute carries its own declaration.
    bool dynamic = false;
    std::int64_t intDefault = 0, intMin = 0, intMax = 0;
    double realDefault = 0, realMin = 0, realMax = 0;
    std::wstring stringDefault;
    bool boolDefault = false;

    /// The declaration a dynamic attribute of this image has.
    AttributeDecl dynamicDeclaration() const;
};

KVDATABASE_API bool operator==(const Image& a, const Image& b);
inline bool operator!=(const Image& a, const Image& b) { return !(a == b); }

/// Deterministic bytes of an image (equal images give equal bytes).
KVDATABASE_API std::vector<std::uint8_t> imageToBytes(const Image& image);

} // namespace db
