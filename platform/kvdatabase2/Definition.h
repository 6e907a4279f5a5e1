#pragma once

// Attribute metadata definition: kind, default, limits, unit, names, flags, choices and the
// framework's setter functions (kept as opaque function pointers; the framework casts them
// back to the signature of the kind). Definitions own every text they hold.

#include "platform/kvdatabase2/Value.h"

namespace db2 {

using OpaqueFunction = void (*)();

class KVDATABASE2_API AttributeDefinition
{
public:
    explicit AttributeDefinition(Kind kind);
    AttributeDefinition(const AttributeDefinition&) = default;
    AttributeDefinition& operator=(const AttributeDefinition&) = default;
    virtual ~AttributeDefinition();

    /// A deep copy; the database keeps one per attribute it adds.
    virtual AttributeDefinition* clone() const;

    Kind kind;
    bool isArray = false;        // an attribute array of elements of this kind
    Value defaultValue;
    double minimum = 0.0;
    double maximum = 0.0;
    unsigned limitFlags = 0;     // bit 0 minimum on, bit 1 maximum on
    unsigned unitType = 0;       // 0 none, 1 angle, 2 distance, 4 time
    bool hasDisplayName = false;
    String displayName;
    String docString;
    unsigned metaDataFlags = 0;
    OpaqueFunction setter = nullptr;
    OpaqueFunction connectionSetter = nullptr;
    kvx::StringArray choices;    // enum choice names, index order
    int computeSetIndex = -1;    // compute set that outputs the attribute, -1 when none
};

} // namespace db2
