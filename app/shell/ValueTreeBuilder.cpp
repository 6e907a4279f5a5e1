/*
 * Flattens the value hierarchy into a list of rows in one recursive pass, with each parent ahead
 * of its descendants. The lookups all use path hashes held in the view state, which the build only
 * reads; the setters change that state between builds. Filtering works backwards: a row goes in
 * first and is cut off again once its whole subtree has failed to match.
 */
#include "app/shell/ValueTreeBuilder.h"

#include "app/capture/qStore.h"

#include "platform/kvutils/Format.h"

#include <cwchar>

void ValueTreeState::setExpanded(std::uint64_t hash, bool on)
{
    if (on)
        expanded.insert(hash, 1);
    else
        expanded.erase(hash);
}

void ValueTreeState::setChecked(std::uint64_t hash, bool on)
{
    // Only switched-off hashes are stored, so a category not seen before counts as checked.
    if (on)
        unchecked.erase(hash);
    else
        unchecked.insert(hash, 1);
}

namespace {

class Builder
{
public:
    Builder(const std::wstring& filter, const ValueTreeState& state, std::vector<ValueTreeRow>& rows)
        : m_filter(filter.empty() ? nullptr : filter.c_str()), m_state(state), m_rows(rows)
    {
    }

    // Kept: the value matches or something below it does. A row that is not kept is taken
    // back off the end with everything after it (its descendants), unless it is a category.
    bool add(const qStore::Value* value, int depth)
    {
        const bool topLevel = depth == 0;
        const bool matches = m_filter == nullptr || (value->name != nullptr && std::wcsstr(value->name, m_filter));
        const std::size_t start = m_rows.size();
        // The row goes in before its children to keep parents first. Later code uses the index
        // start, because pushes in the recursion can reallocate the vector and invalidate
        // references.
        m_rows.push_back({value, depth, m_state.expanded.contains(value->pathHash), true,
                          m_state.driveData.contains(value->pathHash),
                          m_state.trackedHash != 0 && value->pathHash == m_state.trackedHash});
        if (topLevel && m_state.unchecked.contains(value->pathHash)) {
            m_rows[start].checked = false;
            return matches;
        }
        bool kept = matches;
        for (const qStore::Value* child : value->children)
            kept = add(child, depth + 1) || kept;
        if (!topLevel && !kept)
            m_rows.resize(start);
        return kept;
    }

private:
    const wchar_t* m_filter;
    const ValueTreeState& m_state;
    std::vector<ValueTreeRow>& m_rows;
};

} // namespace

int buildValueTree(const qStore::Root& root, const std::wstring& filter, const ValueTreeState& state,
                   std::vector<ValueTreeRow>& rows)
{
    rows.clear();
    Builder builder(filter, state, rows);
    for (const qStore::Value* value : root.topLevelValues())
        builder.add(value, 0);
    // Only a row that survived the filter can be scrolled to.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].tracked)
            return static_cast<int>(i);
    return -1;
}

std::wstring addToWatchLabel(std::size_t selected)
{
    // 1 gives "(1 item)"; 0 and 2 give "(0 items)" and "(2 items)".
    return KVutils::formatString(L"Add to Watch (%i item%s)", int(selected), selected == 1 ? L"" : L"s");
}
