#pragma once

// The storage debugger without its window: the value and memory counts of each root, the
// texts they show, the comparison of one path across the agents and the JSON export of a
// root.

#include "app/shell/JsonElements.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qStore {
class Root;
struct Value;
} // namespace qStore

namespace storage {

/// The details tree's agent columns (1 to 11); more agents holding a path are left out.
inline constexpr int kAgentColumns = 11;
inline constexpr int kAddToWatchId = 5999;
inline constexpr int kCopyPathId = 6000;
inline constexpr int kExportRootId = 6001;

/// Every value under value, all levels.
int descendantCount(const qStore::Value& value);
/// Every value of the root, all levels.
int valueCount(const qStore::Root& root);
/// Bytes in use in the root's two pools.
std::uint64_t bytesUsed(qStore::Root& root);

std::wstring rootText(int values, std::uint64_t bytes);
std::wstring branchText(int descendants);
std::wstring heapText(std::uint64_t bytes);
std::wstring addToWatchLabel(int selected);

/// One filled column of the agent comparison.
struct AgentColumn
{
    int agentNumber;
    std::wstring text;
};
/// The path's value text in each agent root that holds it, in slot order, at most
/// kAgentColumns of them. agentRoots: one entry per slot, null for an empty slot.
std::vector<AgentColumn> compareAgents(const std::wstring& path, const std::vector<qStore::Root*>& agentRoots);
std::wstring agentTitle(int agentNumber);

json::Object exportValueToJson(const qStore::Value& value);
json::Object exportRootToJson(const qStore::Root& root);
std::string exportText(const qStore::Root& root);

} // namespace storage
