#pragma once

// Which node types a scene, a merge or a cut accepts: types named enabled or disabled, and
// every other type decided by its nearest named base. The integer-array form is the one
// stored in merge information: mode, component types, -1, disabled types, -1, enabled types.

#include "kvx2/src/Collections.h"
#include "kvx2/src/KVX2Export.h"

#include <vector>

namespace kvx {

class Node;

class KVX2_API NodeTypeFilter
{
public:
    /// Enables the type (and stops disabling it); -1 is ignored.
    void addNodeType(unsigned typeId);
    /// Disables the type (and stops enabling it); -1 is ignored.
    void removeNodeType(unsigned typeId);
    void clearNodeFilter();
    bool empty() const { return m_enabled.empty() && m_disabled.empty(); }

    /// The nearest named base of the type decides; a tie goes to disabled; false for -1, an
    /// unregistered type or a type with no named base.
    bool shouldSelectNodeType(unsigned typeId) const;
    /// False for null.
    bool shouldSelect(const Node* node) const;

    void serialise(IntArray& out) const;
    void deserialise(const IntArray& in);

    bool operator==(const NodeTypeFilter& other) const = default;

private:
    int m_mode = 1;
    std::vector<unsigned> m_components;
    std::vector<unsigned> m_disabled;
    std::vector<unsigned> m_enabled;
};

} // namespace kvx
