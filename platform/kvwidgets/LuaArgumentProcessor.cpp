/*
 * Reads the arguments of a Lua call into a map from name to text, and separately expands macros in
 * a text. Names are declared first, process then fills the map by position or from the fields of
 * one table, and getArgAsString looks up what the latest process call read. The macro tool shares
 * no state with this: it keeps its own list of replacements and scans the text from left to right.
 */
#include "platform/kvwidgets/LuaArgumentProcessor.h"

#include "platform/kvutils/StringConversion.h"

#include <lua.hpp>

namespace kvui {

namespace {

bool readText(lua_State* L, int index, wxString& out)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return false;
    size_t length = 0;
    // lua_tolstring on a number converts the stack slot; work on a copy.
    lua_pushvalue(L, index);
    const char* text = lua_tolstring(L, -1, &length);
    // The characters belong to Lua and are sure to live only while the copy is on the stack, so
    // the conversion comes before the pop.
    out = wxString(KVutils::utf8ToWide(std::string_view(text, length)));
    lua_pop(L, 1);
    return true;
}

} // namespace

LuaArgumentProcessor::LuaArgumentProcessor(bool allowSurplus, bool allowTable)
    : m_allowSurplus(allowSurplus), m_allowTable(allowTable)
{
}

void LuaArgumentProcessor::addRequiredArgument(const wxString& name)
{
    // The order of declaration is the positional order: the second name added takes stack slot 2.
    m_names.push_back(name);
}

// After a failure the values read before it stay in the map, so the result must be checked before
// values are fetched.
bool LuaArgumentProcessor::process(lua_State* L)
{
    m_values.clear();
    if (L == nullptr)
        return false;
    const int count = lua_gettop(L);
    if (m_allowTable && count == 1 && lua_istable(L, 1) && !m_names.empty()) {
        for (const wxString& name : m_names) {
            lua_getfield(L, 1, name.utf8_str().data());
            wxString value;
            const bool read = readText(L, -1, value);
            // Popped before the result is looked at, so the early return leaves the stack balanced
            // too; a missing field was pushed as nil and readText refuses it.
            lua_pop(L, 1);
            if (!read)
                return false;
            m_values[name] = value;
        }
        return true;
    }
    if (count < static_cast<int>(m_names.size()))
        return false;
    if (count > static_cast<int>(m_names.size()) && !m_allowSurplus)
        return false;
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        wxString value;
        if (!readText(L, static_cast<int>(i) + 1, value))
            return false;
        m_values[m_names[i]] = value;
    }
    return true;
}

bool LuaArgumentProcessor::getArgAsString(const wxString& name, wxString& out) const
{
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return false;
    out = found->second;
    return true;
}

KVMacroReplacementTool::KVMacroReplacementTool(bool ignoreCase, bool) : m_ignoreCase(ignoreCase) {}

void KVMacroReplacementTool::addMacroReplacement(const wxString& macro, const wxString& replacement, bool recursive, bool)
{
    // An empty macro would match at every position without moving forward, and the scan would
    // never end.
    if (!macro.empty())
        m_replacements.push_back({macro, replacement, recursive});
}

wxString KVMacroReplacementTool::changeMacrosToReplacements(const wxString& text, int) const
{
    return replaceOnce(text, 0);
}

// One left-to-right pass; a recursive replacement is expanded before it is inserted, at most
// a few levels deep so macros that name each other cannot loop.
wxString KVMacroReplacementTool::replaceOnce(const wxString& text, int depth) const
{
    wxString result;
    const wxString folded = m_ignoreCase ? text.Lower() : text;
    std::size_t at = 0;
    while (at < text.length()) {
        bool replaced = false;
        // The first match in order of addition wins: with "ab" added before "abc", the text "abc"
        // has its "ab" replaced and keeps the "c".
        for (const Replacement& replacement : m_replacements) {
            const wxString macro = m_ignoreCase ? replacement.macro.Lower() : replacement.macro;
            if (folded.compare(at, macro.length(), macro) != 0)
                continue;
            // At depth 8 the replacement goes in unexpanded, which ends a cycle. The inserted text
            // is not scanned again at this level.
            result += (replacement.recursive && depth < 8) ? replaceOnce(replacement.text, depth + 1) : replacement.text;
            at += macro.length();
            replaced = true;
            break;
        }
        if (!replaced)
            result += text[at++];
    }
    return result;
}

} // namespace kvui
