/*
 * Decides what the agent cards show and how they react to keys and picks, as plain functions that
 * keep no state. Occupancy flags become a compact list of slots, one per card. Tracking steps and
 * outline changes are then worked out in card positions, not slots, from flags the caller passes
 * in. A viewport pick is first reduced to a node, and the caller supplies the matching card.
 */
#include "app/shell/AgentCardRules.h"

#include "platform/scenix/Path.h"

namespace agentcards {

std::vector<int> assignCards(const bool occupied[kCardCount])
{
    std::vector<int> slots;
    for (int slot = 0; slot < kCardCount; ++slot)
        if (occupied[slot])
            slots.push_back(slot);
    return slots;
}

// With cards 0, 2 and 5 shown and 2 tracked, forward gives 5 and backward gives 0. With 5 tracked,
// forward finds nothing after it and falls back to the first shown card, 0.
int trackStep(const std::vector<bool>& shown, const std::vector<bool>& tracked, bool forward)
{
    const int count = static_cast<int>(shown.size());
    auto at = [&](int k) { return forward ? k : count - 1 - k; };
    bool afterTracked = false;
    int first = -1;
    for (int k = 0; k < count; ++k) {
        const int card = at(k);
        // Hidden cards are skipped before their tracked flag is read, so tracking a hidden card
        // counts as tracking none.
        if (!shown[card])
            continue;
        if (first < 0)
            first = card;
        if (afterTracked)
            return card;
        if (card < static_cast<int>(tracked.size()) && tracked[card])
            afterTracked = true;
    }
    return first;
}

std::vector<OutlineChange> pickOutlines(const std::vector<bool>& shown, const std::vector<bool>& outlined, int found,
                                        bool shift)
{
    std::vector<OutlineChange> changes;
    // An unknown card yields no changes at all, so a pick that matches no card leaves the other
    // outlines alone even without Shift.
    if (found < 0 || found >= static_cast<int>(outlined.size()))
        return changes;
    if (!shift)
        for (int card = 0; card < static_cast<int>(shown.size()); ++card)
            if (card != found && shown[card])
                changes.push_back({card, false});
    changes.push_back({found, !outlined[found]});
    return changes;
}

nvsg::Node* pickedGroup(const nvsg::Path* path)
{
    if (path == nullptr || path->getLength() < 3)
        return nullptr;
    nvsg::NodeSharedPtr node = path->getFromTail(2);
    return dynamic_cast<nvsg::Group*>(node.get()) != nullptr ? node.get() : nullptr;
}

} // namespace agentcards
