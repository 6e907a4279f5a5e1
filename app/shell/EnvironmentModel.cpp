/*
 * Supplies the texts, sort order and menu ids for lists of contacts and dynamic objects. Contact
 * records are copied into rows, and cell texts, icons and comparisons then work from those rows
 * alone. Header clicks drive a small sort state whose column and direction fit the row comparison.
 * For dynamic objects, menu ids pack an action, a scope and a position in the level list into one
 * integer, and decoding reverses that.
 */
#include "app/shell/EnvironmentModel.h"

#include "app/capture/AgentRecord.h"
#include "app/capture/AssetRecord.h"
#include "app/capture/DynamicObjectManager.h"
#include "platform/kvutils/StringBuilder.h"

#include <algorithm>
#include <cwctype>

namespace {

std::wstring format(const wchar_t* pattern, auto... args)
{
    KVutils::StringBuilder text;
    text.appendf(pattern, args...);
    return text.string();
}

// Returns the difference at the first unequal lowercased character. A prefix sorts before the
// longer text because its terminator is 0. Neither pointer may be null.
int caseCompare(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        const wint_t x = std::towlower(wint_t(*a)), y = std::towlower(wint_t(*b));
        if (x != y || x == 0)
            return int(x) - int(y);
    }
}

} // namespace

namespace contacts {

namespace {

const wchar_t* partName(const PartRecord* part)
{
    return part && part->name ? part->name : L"";
}

std::wstring vectorText(const float v[3])
{
    return format(L"[%g, %g, %g]", double(v[0]), double(v[1]), double(v[2]));
}

} // namespace

ContactRow rowOf(const ContactRecord& contact)
{
    ContactRow row;
    row.agentA = contact.agentA ? contact.agentA->slot : 0;
    // -1 marks a missing agent B, since 0 is a real slot; the key and text functions test for it.
    row.agentB = contact.agentB ? contact.agentB->slot : -1;
    row.world = contact.isEnvironment != 0;
    row.levelIndex = contact.levelIndex;
    row.boundIndex = contact.boundIndex;
    row.partA = partName(contact.partA);
    row.partB = partName(contact.partB);
    row.depth = contact.depth;
    row.friction = contact.friction;
    row.elasticity = contact.elasticity;
    std::copy(contact.position, contact.position + 3, row.position);
    std::copy(contact.positionB, contact.positionB + 3, row.positionB);
    std::copy(contact.normal, contact.normal + 3, row.normal);
    std::copy(contact.force, contact.force + 3, row.force);
    return row;
}

int typeIcon(const ContactRow& contact)
{
    // World contacts are tested first, so their agent B is never looked at. Otherwise equal
    // indices mean an agent touching itself.
    if (contact.world)
        return 47;
    return contact.agentA == contact.agentB ? 48 : 46;
}

int agentBKey(const ContactRow& contact)
{
    // Agents 3 and 2 give 2003, so rows order by agent B and then by agent A, as long as A stays
    // below 1000.
    return contact.agentA + (contact.agentB >= 0 ? 1000 * contact.agentB : 0);
}

// World rows have no second agent, so the two agent B columns show the level and bound indices
// instead. The type column has no text and falls to the default. Vector columns stay empty unless
// decodeVectors is set.
std::wstring cellText(const ContactRow& contact, int column, bool decodeVectors)
{
    switch (column) {
    case AgentA:
        return format(L"Agent %i", contact.agentA);
    case PartA:
        return contact.partA;
    case AgentB:
        if (contact.world)
            return format(L"LevelIdx %i", contact.levelIndex);
        return contact.agentB >= 0 ? format(L"Agent %i", contact.agentB) : std::wstring();
    case PartB:
        if (contact.world)
            return format(L"Bound %i", contact.boundIndex);
        return contact.partB;
    case Depth:
        return format(L"%g", double(contact.depth));
    case Friction:
        return format(L"%g", double(contact.friction));
    case Elasticity:
        return format(L"%g", double(contact.elasticity));
    case Position:
        return decodeVectors ? vectorText(contact.position) : std::wstring();
    case PositionB:
        return decodeVectors ? vectorText(contact.positionB) : std::wstring();
    case Normal:
        return decodeVectors ? vectorText(contact.normal) : std::wstring();
    case Force:
        return decodeVectors ? vectorText(contact.force) : std::wstring();
    default:
        return {};
    }
}

bool less(const ContactRow& a, const ContactRow& b, int column, bool descending)
{
    // Descending swaps the operands instead of negating the result, so equal keys compare false
    // both ways, as the standard sort functions require.
    const ContactRow& first = descending ? b : a;
    const ContactRow& second = descending ? a : b;
    switch (column) {
    case Type:
        return typeIcon(first) < typeIcon(second);
    case AgentA:
        return first.agentA < second.agentA;
    case PartA:
        return caseCompare(first.partA.c_str(), second.partA.c_str()) < 0;
    case AgentB:
        return agentBKey(first) < agentBKey(second);
    case PartB:
        // Compares the displayed text so that world rows sort by their bound label. This is text
        // order: "Bound 10" comes before "Bound 9".
        return caseCompare(cellText(first, PartB, false).c_str(), cellText(second, PartB, false).c_str()) < 0;
    case Depth:
        return first.depth < second.depth;
    case Friction:
        return first.friction < second.friction;
    case Elasticity:
        return first.elasticity < second.elasticity;
    // Vector columns and the unsorted state -1 make all rows equal, so a stable sort would keep
    // their order.
    default:
        return false;
    }
}

// Three clicks on column 5 give ascending, descending, then unsorted with column -1. Clicking
// another column at any point starts that one ascending.
bool SortState::click(int clicked)
{
    if (clicked < 0 || clicked >= kSortableColumns)
        return false;
    if (clicked != column) {
        column = clicked;
        descending = false;
    } else if (!descending) {
        descending = true;
    } else {
        column = -1;
        descending = false;
    }
    return true;
}

int SortState::styleBits(int forColumn) const
{
    if (forColumn != column)
        return 0;
    return descending ? kDescendingBit : kAscendingBit;
}

std::wstring countText(std::uint32_t total, std::uint32_t displayed)
{
    if (displayed < total)
        return format(L"%u Contact Points (%u Displayed, Filtered)", unsigned(total), unsigned(displayed));
    return format(L"%u Contact Points", unsigned(total));
}

} // namespace contacts

namespace dynobjects {

// Each block covers 128 ids: all, selected, then 126 level entries. Id 6260 is 3 past
// kOutlineBase, so it decodes to Outline for level entry 1. Ids outside the blocks, including
// kAddToWatchId, return Action::None.
MenuCommand decodeMenuId(int id)
{
    struct Block
    {
        int base;
        Action action;
    };
    static const Block blocks[] = {
        {kHideBase, Action::Hide}, {kShowBase, Action::Show}, {kOutlineBase, Action::Outline}, {kUnOutlineBase, Action::UnOutline}};
    for (const Block& block : blocks) {
        const int offset = id - block.base;
        // The bases are 129 apart, so the ranges never overlap and the order of the blocks does
        // not matter.
        if (offset < 0 || offset >= 2 + kMaxLevelEntries)
            continue;
        MenuCommand command;
        command.action = block.action;
        command.scope = offset == 0 ? Scope::All : offset == 1 ? Scope::Selected : Scope::Level;
        command.levelEntry = offset >= 2 ? offset - 2 : -1;
        return command;
    }
    return {};
}

// The inverse of decodeMenuId. levelEntry counts only for Scope::Level and is not range-checked:
// Hide with entry 127 would give 6128, which is Show for all. Entries must stay below the count
// from shownLevelEntries.
int menuId(Action action, Scope scope, int levelEntry)
{
    int base = 0;
    switch (action) {
    case Action::Hide:
        base = kHideBase;
        break;
    case Action::Show:
        base = kShowBase;
        break;
    case Action::Outline:
        base = kOutlineBase;
        break;
    case Action::UnOutline:
        base = kUnOutlineBase;
        break;
    case Action::None:
        return -1;
    }
    return base + (scope == Scope::All ? 0 : scope == Scope::Selected ? 1 : 2 + levelEntry);
}

std::size_t shownLevelEntries(std::size_t levels)
{
    return std::min(levels, std::size_t(kMaxLevelEntries));
}

std::wstring levelLabel(std::uint32_t levelIndex)
{
    return format(L"Level Index %u", unsigned(levelIndex));
}

std::wstring classText(std::int32_t classCode)
{
    switch (classCode) {
    case 9:
        return L"Mover";
    case 15:
        return L"Vehicle";
    case 16:
        return L"Ped";
    default:
        return format(L"%i", int(classCode));
    }
}

// Both forms are zero-padded to eight uppercase hex digits, so 0x1A2B reads 00001A2B; the suffix
// tells the two kinds of id apart.
std::wstring shapeIdText(const DynamicObject& object)
{
    // Mesh objects are named by their mesh's class hash rather than the shape key.
    if (object.isMesh)
        return format(L"%08X (CID)", unsigned(object.shapeIdentity));
    return format(L"%08X", unsigned(object.shapeKey));
}

// New levels go at the end, so positions already handed out as menu level entries keep their
// meaning. The search is linear.
void noteLevel(std::vector<std::uint32_t>& levels, std::uint32_t levelIndex)
{
    if (std::find(levels.begin(), levels.end(), levelIndex) == levels.end())
        levels.push_back(levelIndex);
}

} // namespace dynobjects
