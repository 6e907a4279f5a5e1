/*
 * Decides by inheritance distance whether a node type may be selected: the enabled and disabled
 * sets form one rule, in which the closest named base of the queried type wins. The editing
 * methods move a type from one set to the other, so a query never has to settle a conflict they
 * made. All state flattens into one integer array, which is used for storage and also for
 * equality.
 */
#include "kvx2/src/SelectionFilter.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Node.h"

#include <climits>

namespace kvx {

void SelectionFilter::addNodeType(unsigned type)
{
    if (type == kNone)
        return;
    m_enabled.push_back(type);
    m_disabled.erase(type);
}

void SelectionFilter::removeNodeType(unsigned type)
{
    if (type == kNone)
        return;
    m_disabled.push_back(type);
    m_enabled.erase(type);
}

void SelectionFilter::resetNodeType(unsigned type)
{
    m_enabled.erase(type);
    m_disabled.erase(type);
}

void SelectionFilter::clearNodeFilter()
{
    m_enabled.clear();
    m_disabled.clear();
}

bool SelectionFilter::shouldSelectNodeType(unsigned type) const
{
    const NodeTemplate* t = nullptr;
    if (type == kNone || !Application::lookupNodeTemplate(type, t) || t == nullptr)
        return false;
    unsigned best = UINT_MAX;
    // The disabled pass runs first and leaves its shortest distance in best, which an enabled base
    // must then beat strictly. With a disabled base 2 steps up, an enabled one 1 step up gives
    // true and one 2 steps up gives false. UINT_MAX stands for no disabled base found.
    for (unsigned d : m_disabled) {
        if (d == type)
            return false;
        unsigned steps = 0;
        if (t->isDerivedFrom(d, steps) && steps < best)
            best = steps;
    }
    bool result = false;
    for (unsigned e : m_enabled) {
        unsigned steps = 0;
        if (t->isDerivedFrom(e, steps) && steps < best) {
            best = steps;
            result = true;
        }
    }
    return result;
}

bool SelectionFilter::shouldSelect(const Node* node) const
{
    return node != nullptr && shouldSelectNodeType(node->getTypeId());
}

void SelectionFilter::getEnabledNodes(IntArray& out) const
{
    out.assign(m_enabled.begin(), m_enabled.end());
}

void SelectionFilter::getDisabledNodes(IntArray& out) const
{
    out.assign(m_disabled.begin(), m_disabled.end());
}

void SelectionFilter::serialise(IntArray& out) const
{
    out.clear();
    out.push_back(m_mode);
    out.insert(out.end(), m_components.begin(), m_components.end());
    // The separators are unambiguous for node types because addNodeType and removeNodeType refuse
    // ~0u, which would become -1 here.
    out.push_back(-1);
    out.insert(out.end(), m_disabled.begin(), m_disabled.end());
    out.push_back(-1);
    out.insert(out.end(), m_enabled.begin(), m_enabled.end());
}

void SelectionFilter::deserialise(const IntArray& in)
{
    // A stored filter from a file may be empty; there is no mode to read then.
    if (in.empty())
        return;
    m_mode = in[0];
    m_components.clear();
    m_disabled.clear();
    m_enabled.clear();
    // The order must match serialise. [1, 5, -1, 7, -1, 9] gives mode 1, component 5, disabled 7
    // and enabled 9. A short array leaves the later sets empty, and values after a third -1 are
    // ignored.
    kvtl::unique_vector<unsigned>* sets[3] = {&m_components, &m_disabled, &m_enabled};
    std::size_t section = 0;
    for (std::size_t i = 1; i < in.size() && section < 3; ++i) {
        if (in[i] == -1) {
            ++section;
            continue;
        }
        sets[section]->push_back(unsigned(in[i]));
    }
}

bool SelectionFilter::operator==(const SelectionFilter& other) const
{
    IntArray mine, theirs;
    serialise(mine);
    other.serialise(theirs);
    return mine == theirs;
}

void SelectionFilter::intersect(const SelectionFilter& other)
{
    // The result is built apart because both filters are still being queried. If one side enables
    // a base and the other a type derived from it, just the derived type ends up enabled.
    SelectionFilter r;
    for (unsigned d : other.m_disabled)
        r.removeNodeType(d);
    for (unsigned d : m_disabled)
        r.removeNodeType(d);
    for (unsigned e : other.m_enabled)
        if (shouldSelectNodeType(e))
            r.addNodeType(e);
    for (unsigned e : m_enabled)
        if (other.shouldSelectNodeType(e))
            r.addNodeType(e);
    *this = r;
}

} // namespace kvx
