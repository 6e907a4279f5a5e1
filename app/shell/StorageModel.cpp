/*
 * Counts the values and memory of a storage root, formats the labels built from those numbers,
 * looks one path up across agent roots and exports a root as JSON. The counts and the export walk
 * the same tree: top-level values first, then children recursively. exportText builds the whole
 * JSON tree in memory through exportRootToJson and exportValueToJson, and only then hands it to
 * the writer. No state is kept between calls.
 */
#include "app/shell/StorageModel.h"

#include "app/capture/qStore.h"
#include "app/shell/JsonWriter.h"
#include "platform/kvutils/StringBuilder.h"
#include "platform/kvutils/StringConversion.h"

#include <sstream>

namespace storage {

int descendantCount(const qStore::Value& value)
{
    int count = 0;
    // Each child counts once plus all below it: two children, one of them with three leaves, give
    // 1 + (1 + 3) = 5.
    for (const qStore::Value* child : value.children)
        count += 1 + descendantCount(*child);
    return count;
}

int valueCount(const qStore::Root& root)
{
    int count = 0;
    for (const qStore::Value* value : root.topLevelValues())
        count += 1 + descendantCount(*value);
    return count;
}

namespace {

std::uint64_t arenaBytes(const PageArena& arena)
{
    std::uint64_t bytes = 0;
    // Sums what is used in the blocks, not what they could hold.
    for (std::uint32_t i = 0; i < arena.blockCount(); ++i)
        bytes += arena.block(i)->used;
    return bytes;
}

// The arguments pass straight to a printf-style call, so their types must match the pattern, as
// the casts to unsigned do for %u.
std::wstring format(const wchar_t* pattern, auto... args)
{
    KVutils::StringBuilder text;
    text.appendf(pattern, args...);
    return text.string();
}

} // namespace

std::uint64_t bytesUsed(qStore::Root& root)
{
    return arenaBytes(root.valuePool()) + arenaBytes(root.pathPool());
}

std::wstring rootText(int values, std::uint64_t bytes)
{
    // Whole kilobytes, rounded down: 2047 bytes show as 1 KB.
    return format(L"%i -- %u KB", values, unsigned(std::uint32_t(bytes / 1024)));
}

std::wstring branchText(int descendants)
{
    // "{%i}": written for every branch of every frame the storage debugger dumps.
    return L"{" + std::to_wstring(descendants) + L"}";
}

std::wstring heapText(std::uint64_t bytes)
{
    return format(L"Heap: %u KB", unsigned(std::uint32_t(bytes / 1024)));
}

std::wstring addToWatchLabel(int selected)
{
    return format(L"Add to Watch (%i item%ls)", selected, selected == 1 ? L"" : L"s");
}

std::wstring agentTitle(int agentNumber)
{
    return format(L"Agent %i", agentNumber);
}

std::vector<AgentColumn> compareAgents(const std::wstring& path, const std::vector<qStore::Root*>& agentRoots)
{
    std::vector<AgentColumn> columns;
    if (path.empty())
        return columns;
    // The hash is the lookup key and is the same for all the roots, so it is computed once before
    // the loop.
    const std::uint64_t hash = qStore::hashPath(path.c_str(), path.size());
    for (std::size_t slot = 0; slot < agentRoots.size() && columns.size() < std::size_t(kAgentColumns); ++slot) {
        if (!agentRoots[slot])
            continue;
        if (const qStore::Value* value = agentRoots[slot]->findEntry(hash)) {
            KVutils::StringBuilder text;
            value->toString(text, false);
            // The slot index is stored, not the column's position: if slots 0 and 3 hold the path,
            // the numbers are 0 and 3.
            columns.push_back({int(slot), text.string()});
        }
    }
    return columns;
}

json::Object exportValueToJson(const qStore::Value& value)
{
    json::Object object;
    object["Name"] = json::String(KVutils::wideToUtf8(value.name ? value.name : L""));
    // The type is written as its enumerator's number, so renumbering the enumeration changes the
    // meaning of exported files.
    object["Type"] = json::Number(double(value.type));
    switch (value.type) {
    case qStore::TypeBranch:
        object["Image"] = json::Number(double(std::uint32_t(value.getImageIndex())));
        break;
    case qStore::TypeBool:
        object["Value"] = json::Boolean(value.boolValue != 0);
        break;
    case qStore::TypeFloat:
        object["Value"] = json::Number(double(value.floatValue));
        break;
    case qStore::TypeInt:
        object["Value"] = json::Number(double(value.intValue));
        break;
    case qStore::TypeUnsigned:
        object["Value"] = json::Number(double(value.unsignedValue));
        break;
    case qStore::TypeString:
        object["Value"] = json::String(KVutils::wideToUtf8(value.text ? value.text : L""));
        break;
    case qStore::TypeVector: {
        json::Array numbers;
        for (int i = 0; i < 3; ++i)
            numbers.append(json::Number(double(value.vector[i])));
        object["Value"] = numbers;
        break;
    }
    case qStore::TypeMatrix: {
        // The three axes then the translation, x, y and z of each row.
        json::Array numbers;
        // The matrix is stored four to a row and the fourth is skipped, so indices 0-2, 4-6, 8-10
        // and 12-14 give twelve numbers.
        for (int row = 0; row < 4; ++row)
            for (int i = 0; i < 3; ++i)
                numbers.append(json::Number(double(value.matrix[row * 4 + i])));
        object["Value"] = numbers;
        break;
    }
    // Other types get no Value member, but still their Name, Type and Children.
    default:
        break;
    }
    json::Array children;
    for (const qStore::Value* child : value.children)
        children.append(exportValueToJson(*child));
    object["Children"] = children;
    return object;
}

json::Object exportRootToJson(const qStore::Root& root)
{
    json::Object object;
    object["Name"] = json::String(KVutils::wideToUtf8(root.name()));
    json::Array children;
    for (const qStore::Value* value : root.topLevelValues())
        children.append(exportValueToJson(*value));
    object["Children"] = children;
    return object;
}

std::string exportText(const qStore::Root& root)
{
    std::ostringstream out;
    json::Writer::write(exportRootToJson(root), out);
    return out.str();
}

} // namespace storage
