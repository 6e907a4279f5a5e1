#pragma once

// Which node types and component types may be selected or drawn. Node types are named
// enabled or disabled; an unnamed type follows its nearest named base.

#include "kvx2/src/Collections.h"
#include "kvx2/src/KVX2Export.h"
#include "kvtl/unique_vector.h"

namespace kvx {

class KVX2_API SelectionFilter
{
public:
    using Mode = int;

    Mode getMode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }

    /// Enables the type (and takes it out of the disabled set).
    void addNodeType(unsigned type);
    /// Disables the type (and takes it out of the enabled set).
    void removeNodeType(unsigned type);
    void setNodeType(unsigned type, bool enabled) { enabled ? addNodeType(type) : removeNodeType(type); }
    /// The type inherits again.
    void resetNodeType(unsigned type);
    void clearNodeFilter();
    void addComponentType(unsigned type) { m_components.push_back(type); }
    void removeComponentType(unsigned type) { m_components.erase(type); }
    void clearComponentFilter() { m_components.clear(); }

    /// The nearest named base decides; a tie goes to disabled; an unregistered type or one
    /// without a named base is not selected.
    bool shouldSelectNodeType(unsigned type) const;
    bool shouldSelect(const Node* node) const;
    bool shouldSelectComponent(unsigned type) const { return m_components.contains(type); }

    void getEnabledNodes(IntArray& out) const;
    void getDisabledNodes(IntArray& out) const;
    /// [mode, components..., -1, disabled..., -1, enabled...].
    void serialise(IntArray& out) const;
    /// Reads the serial form; an empty array is ignored.
    void deserialise(const IntArray& in);
    /// This filter becomes one that selects a type only when both did (mode 1, no components).
    void intersect(const SelectionFilter& other);
    /// Same mode and the same types in the same order.
    bool operator==(const SelectionFilter& other) const;

private:
    static constexpr unsigned kNone = ~0u;
    Mode m_mode = 1;
    kvtl::unique_vector<unsigned> m_enabled, m_disabled, m_components;
};

} // namespace kvx
