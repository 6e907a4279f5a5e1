/*
 * Builds the dropdown's rows from a session and translates between rows and agent slots. Present
 * agents are gathered first, then turned into entries behind a fixed "[ None ]" row, with either a
 * row to select or a substitute text. A user's pick goes back through the same entries to a slot,
 * and the icons can then be refreshed without rebuilding the list.
 */
#include "app/shell/AgentDropdownModel.h"

#include "app/capture/AgentRecord.h"
#include "app/capture/AssetRecord.h"
#include "app/capture/qScopeData.h"
#include "platform/kvutils/Format.h"

namespace agentdropdown {

std::vector<Agent> presentAgents(const qScopeData* session)
{
    std::vector<Agent> agents;
    if (session == nullptr)
        return agents;
    for (std::uint32_t slot = 0; slot < kAssetSlotCount; ++slot) {
        AgentRecord* agent = session->agents[slot];
        if (agent == nullptr)
            continue;
        // An agent without an asset is still listed, with an empty name and id 0.
        const AssetRecord* asset = agent->asset;
        agents.push_back({int(slot), asset != nullptr ? asset->name : std::wstring(),
                          asset != nullptr ? int(asset->bodyId) : 0, agent});
    }
    return agents;
}

Contents contents(const std::vector<Agent>& agents, int chosen)
{
    Contents out;
    out.entries.push_back({L"[ None ]", kNoneIcon, -1, nullptr});
    int found = -1;
    for (const Agent& agent : agents) {
        // The size before the push is the index this entry will get. For slots 3 and 7 with 7
        // chosen, the entries are none, 3, 7 and found becomes 2.
        if (agent.slot == chosen)
            found = int(out.entries.size());
        out.entries.push_back({KVutils::formatString(L"Agent-%02i (%s [%i])", agent.slot, agent.identity.c_str(),
                                                     agent.identityId),
                               agent.slot == chosen ? kChosenIcon : kAgentIcon, agent.slot, agent.record});
    }
    if (found >= 0)
        out.selection = found;
    else if (chosen == -1)
        out.selection = 0;
    else {
        // With slot 5 chosen but absent, no row is selected and the text reads "Agent-05", so the
        // choice stays visible.
        out.selection = -1;
        out.overrideText = KVutils::formatString(L"Agent-%02i", chosen);
    }
    return out;
}

int choiceForEntry(const std::vector<Entry>& entries, int index)
{
    // Row 0 and any index outside the list, such as -1 for no selection, mean no agent.
    if (index <= 0 || index >= int(entries.size()))
        return -1;
    return entries[std::size_t(index)].slot;
}

void markChosen(std::vector<Entry>& entries, int chosen)
{
    // Starting at 1 keeps the icon of the "[ None ]" row.
    for (std::size_t i = 1; i < entries.size(); ++i)
        entries[i].icon = entries[i].slot == chosen ? kChosenIcon : kAgentIcon;
}

} // namespace agentdropdown
