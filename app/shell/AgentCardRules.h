#pragma once

// The rules of the agent control panel, apart from its windows: which card shows which
// agent, which card the tracking keys move to, and what a pick in the viewport outlines.

#include <cstdint>
#include <vector>

namespace nvsg {
class Node;
class Path;
} // namespace nvsg

namespace agentcards {

inline constexpr int kCardCount = 32;

/// The slot shown by each card, card 0 first: the occupied slots in slot order. Cards are
/// reused by position, so card 0 always shows the first present agent.
std::vector<int> assignCards(const bool occupied[kCardCount]);

/// The card the tracking camera moves to from the cards' shown and tracked flags (one per
/// card), forwards or backwards in card order with wrap-around; -1 when no card is shown.
int trackStep(const std::vector<bool>& shown, const std::vector<bool>& tracked, bool forward);

struct OutlineChange
{
    int card;
    bool outlined;
};

/// What a pick of `found`'s agent changes: without Shift every other shown card loses its
/// outline; the found card's outline toggles.
std::vector<OutlineChange> pickOutlines(const std::vector<bool>& shown, const std::vector<bool>& outlined, int found,
                                        bool shift);

/// The node a pick names an agent by: the grandparent of the picked node when it is a
/// group, else null (also for paths of fewer than three nodes).
nvsg::Node* pickedGroup(const nvsg::Path* path);

} // namespace agentcards
