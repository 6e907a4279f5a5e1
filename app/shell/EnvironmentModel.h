#pragma once

// The environment pages without their windows: the contact list's keys, texts, header
// cycle and count line, and the dynamic-objects page's texts and menu ids.

#include <cstdint>
#include <string>
#include <vector>

struct ContactRecord;
struct DynamicObject;

namespace contacts {

inline constexpr int kColumnCount = 12;
inline constexpr int kSortableColumns = 8;
/// Column header style bits for the two sort directions.
inline constexpr int kAscendingBit = 0x40;
inline constexpr int kDescendingBit = 0x80;

enum Column { Type, AgentA, PartA, AgentB, PartB, Depth, Friction, Elasticity, Position, PositionB, Normal, Force };

/// What the list shows of one contact, copied out of its record.
struct ContactRow
{
    int agentA = 0;
    /// -1 without agent B.
    int agentB = -1;
    bool world = false;
    int levelIndex = 0;
    int boundIndex = 0;
    std::wstring partA;
    std::wstring partB;
    float depth = 0, friction = 0, elasticity = 0;
    float position[3] = {}, positionB[3] = {}, normal[3] = {}, force[3] = {};
};
ContactRow rowOf(const ContactRecord& contact);

int typeIcon(const ContactRow& contact);
/// Agent A's index plus 1000 times agent B's (0 without agent B).
int agentBKey(const ContactRow& contact);
std::wstring cellText(const ContactRow& contact, int column, bool decodeVectors);

/// Whether a's key in column is below b's, or above it when descending.
bool less(const ContactRow& a, const ContactRow& b, int column, bool descending);

/// The sort state the header clicks step through: none, ascending, descending, none.
struct SortState
{
    int column = -1;
    bool descending = false;

    /// One click on column; false when the column cannot sort (nothing changes).
    bool click(int clicked);
    /// The header style bits column shows.
    int styleBits(int forColumn) const;
};

std::wstring countText(std::uint32_t total, std::uint32_t displayed);

} // namespace contacts

namespace dynobjects {

inline constexpr int kHideBase = 5999;
inline constexpr int kShowBase = 6128;
inline constexpr int kOutlineBase = 6257;
inline constexpr int kUnOutlineBase = 6386;
inline constexpr int kAddToWatchId = 6515;
/// Level entries each sub-menu has ids for (base + 2 to base + 127).
inline constexpr int kMaxLevelEntries = 126;

enum class Action { None, Hide, Show, Outline, UnOutline };
enum class Scope { All, Selected, Level };

struct MenuCommand
{
    Action action = Action::None;
    Scope scope = Scope::All;
    /// Position in the level list, for Scope::Level.
    int levelEntry = -1;
};

MenuCommand decodeMenuId(int id);
int menuId(Action action, Scope scope, int levelEntry = 0);
/// The level entries a sub-menu lists: the first kMaxLevelEntries.
std::size_t shownLevelEntries(std::size_t levels);
std::wstring levelLabel(std::uint32_t levelIndex);

std::wstring classText(std::int32_t classCode);
std::wstring shapeIdText(const DynamicObject& object);

/// Appends levelIndex to levels (first-seen order) unless already there.
void noteLevel(std::vector<std::uint32_t>& levels, std::uint32_t levelIndex);

} // namespace dynobjects
