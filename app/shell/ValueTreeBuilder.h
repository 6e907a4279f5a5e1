#pragma once

// What the agent data view's value tree shows for one frame, apart from the tree control:
// the values of a root filtered by name, top-level categories with check boxes (a switched
// off one keeps its row but no children), expansion and the tracked value, all kept by the
// 64-bit path hash of a value so they follow it from frame to frame and agent to agent.

#include "kvtl/hashmap_dense_dynamic.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qStore {
class Root;
struct Value;
} // namespace qStore

/// The per-view state the tree is built from; it survives frames, agents and resets.
struct ValueTreeState
{
    ValueTreeState() : expanded(4000), unchecked(12), driveData(256) {}

    /// Path hashes of expanded value items.
    kvtl::hashmap_dense_dynamic<std::uint64_t, std::uint8_t> expanded;
    /// Path hashes of top-level categories switched off.
    kvtl::hashmap_dense_dynamic<std::uint64_t, std::uint8_t> unchecked;
    /// Path hashes of effector branches that have drive data this frame.
    kvtl::hashmap_dense_dynamic<std::uint64_t, std::uint8_t> driveData;
    /// The value marked to stay in view; 0 for none.
    std::uint64_t trackedHash = 0;

    void setExpanded(std::uint64_t hash, bool on);
    void setChecked(std::uint64_t hash, bool on);
};

/// One row of the built tree, in depth-first order.
struct ValueTreeRow
{
    const qStore::Value* value;
    /// 0 for a top-level category.
    int depth;
    bool expanded;
    /// Top-level rows only: the check box's state.
    bool checked;
    /// The effector's drive-data chart hangs under this row as its first child.
    bool driveData;
    bool tracked;
};

/// The context menu's watch entry for that many selected items.
std::wstring addToWatchLabel(std::size_t selected);

/// Builds the rows of root's values. filter empty: everything; else a value is kept when its
/// name contains the filter (case-sensitive) or one of its descendants is kept. Categories
/// always stay. Returns the index of the tracked row, or -1.
int buildValueTree(const qStore::Root& root, const std::wstring& filter, const ValueTreeState& state,
                   std::vector<ValueTreeRow>& rows);
