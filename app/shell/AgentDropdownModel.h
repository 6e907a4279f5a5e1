#pragma once

// The entries of the agent dropdown, apart from the combo box: "[ None ]" and the agents
// present in the frame, and how the chosen agent is shown, also while it is absent.

#include <string>
#include <vector>

class AgentRecord;
class qScopeData;

namespace agentdropdown {

inline constexpr int kNoneIcon = 28;
inline constexpr int kAgentIcon = 27;
inline constexpr int kChosenIcon = 29;

struct Agent
{
    int slot;
    std::wstring identity;
    int identityId;
    AgentRecord* record = nullptr;
};

struct Entry
{
    std::wstring text;
    int icon;
    /// -1 for "[ None ]".
    int slot;
    AgentRecord* record;
};

struct Contents
{
    std::vector<Entry> entries;
    /// The entry to select; -1 leaves the selection as it is (the chosen agent is absent).
    int selection = 0;
    /// Shown in the alternative font in place of the selection while the chosen agent is absent.
    std::wstring overrideText;
};

/// The agents of the session's occupied slots, in slot order.
std::vector<Agent> presentAgents(const qScopeData* session);

Contents contents(const std::vector<Agent>& agents, int chosen);

/// The choice after the user picks entry index.
int choiceForEntry(const std::vector<Entry>& entries, int index);

/// Every agent entry's icon for that choice.
void markChosen(std::vector<Entry>& entries, int chosen);

} // namespace agentdropdown
