/*
 * Keeps two disjoint lists as types are added and removed, then judges a type by comparing its
 * distance to the entries of each. Selection needs the type's registered template, whose base
 * chain supplies those distances. The lists, the mode and the component types also convert to and
 * from a flat integer array.
 */
#include "kvx2/src/NodeTypeFilter.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/NodeTemplate.h"

#include <algorithm>
#include <limits>

namespace kvx {

namespace {

// Equals -1 as unsigned, the separator in the integer form; a stored one would split its list on
// reading.
constexpr unsigned kNone = 0xFFFFFFFFu;

void addOnce(std::vector<unsigned>& set, unsigned value)
{
    // Keeps insertion order, which the defaulted operator== compares.
    if (std::find(set.begin(), set.end(), value) == set.end())
        set.push_back(value);
}

void erase(std::vector<unsigned>& set, unsigned value)
{
    set.erase(std::remove(set.begin(), set.end(), value), set.end());
}

} // namespace

void NodeTypeFilter::addNodeType(unsigned typeId)
{
    if (typeId == kNone)
        return;
    addOnce(m_enabled, typeId);
    erase(m_disabled, typeId);
}

void NodeTypeFilter::removeNodeType(unsigned typeId)
{
    if (typeId == kNone)
        return;
    addOnce(m_disabled, typeId);
    erase(m_enabled, typeId);
}

void NodeTypeFilter::clearNodeFilter()
{
    // The mode and component types stay as they are.
    m_enabled.clear();
    m_disabled.clear();
}

bool NodeTypeFilter::shouldSelectNodeType(unsigned typeId) const
{
    const NodeTemplate* nodeTemplate = nullptr;
    if (typeId == kNone || !Application::lookupNodeTemplate(typeId, nodeTemplate) || nodeTemplate == nullptr)
        return false;
    unsigned best = std::numeric_limits<unsigned>::max();
    // Disabled types go first and set the distance to beat. With bases B at 1 and A at 2,
    // disabling B and enabling A gives best = 1, and 2 < 1 fails; swapped, 1 < 2 selects.
    for (unsigned disabled : m_disabled) {
        if (disabled == typeId)
            return false;
        unsigned steps = 0;
        if (nodeTemplate->isDerivedFrom(disabled, steps) && steps < best)
            best = steps;
    }
    bool result = false;
    for (unsigned enabled : m_enabled) {
        unsigned steps = 0;
        if (nodeTemplate->isDerivedFrom(enabled, steps) && steps < best) {
            result = true;
            best = steps;
        }
    }
    return result;
}

bool NodeTypeFilter::shouldSelect(const Node* node) const
{
    return node != nullptr && shouldSelectNodeType(node->getTypeId());
}

void NodeTypeFilter::serialise(IntArray& out) const
{
    out.clear();
    out.push_back(m_mode);
    for (unsigned id : m_components)
        out.push_back(int(id));
    out.push_back(-1);
    for (unsigned id : m_disabled)
        out.push_back(int(id));
    out.push_back(-1);
    for (unsigned id : m_enabled)
        out.push_back(int(id));
}

void NodeTypeFilter::deserialise(const IntArray& in)
{
    m_components.clear();
    m_disabled.clear();
    m_enabled.clear();
    // Empty input clears the lists but keeps the current mode.
    if (in.empty())
        return;
    m_mode = in[0];
    std::vector<unsigned>* sets[] = {&m_components, &m_disabled, &m_enabled};
    std::size_t set = 0;
    for (std::size_t i = 1; i < in.size(); ++i) {
        if (in[i] == -1) {
            if (++set == 3)
                break; // values after a third separator are ignored
            continue;
        }
        addOnce(*sets[set], unsigned(in[i]));
    }
}

} // namespace kvx
