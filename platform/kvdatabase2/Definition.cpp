/*
 * Gives a new definition a default value of its own kind, and copies definitions through a virtual
 * clone that the caller owns.
 */
#include "platform/kvdatabase2/Definition.h"

namespace db2 {

AttributeDefinition::AttributeDefinition(Kind k) : kind(k), defaultValue(k) {}

AttributeDefinition::~AttributeDefinition() = default;

AttributeDefinition* AttributeDefinition::clone() const
{
    return new AttributeDefinition(*this);
}

} // namespace db2
