#pragma once

// Checking the arguments of the application's Lua functions: named required arguments,
// given in order or as one table of named fields.

#include "platform/kvwidgets/KVWidgetsExport.h"

#include <wx/string.h>

#include <map>
#include <vector>

struct lua_State;

namespace kvui {

class KVWIDGETS_API LuaArgumentProcessor
{
public:
    /// `allowSurplus`: more arguments than declared are accepted. `allowTable`: the
    /// arguments may come as one table whose fields carry the names.
    LuaArgumentProcessor(bool allowSurplus, bool allowTable);

    void addRequiredArgument(const wxString& name);
    /// Reads the call's arguments from the stack; false when a declared one is missing or
    /// not a string or number, or surplus ones were given without leave.
    bool process(lua_State* L);
    /// The argument's text (numbers in their Lua text form); false when it was not read.
    bool getArgAsString(const wxString& name, wxString& out) const;

private:
    bool m_allowSurplus;
    bool m_allowTable;
    std::vector<wxString> m_names;
    std::map<wxString, wxString> m_values;
};

/// Replaces "$(Name)"-style macros in a text.
class KVWIDGETS_API KVMacroReplacementTool
{
public:
    /// `ignoreCase`: macros match whatever their letter case. `keepUnknown`: is ignored;
    /// unknown macros always stay as they are.
    KVMacroReplacementTool(bool ignoreCase, bool keepUnknown);

    /// `recursive`: the replacement's own macros are replaced too (to a bounded depth).
    /// `wholeOnly`: is accepted for callers; a macro is always matched as a whole.
    void addMacroReplacement(const wxString& macro, const wxString& replacement, bool recursive, bool wholeOnly);
    /// The text with every macro replaced; `flags` is reserved (0).
    wxString changeMacrosToReplacements(const wxString& text, int flags) const;

private:
    struct Replacement
    {
        wxString macro, text;
        bool recursive;
    };
    wxString replaceOnce(const wxString& text, int depth) const;

    std::vector<Replacement> m_replacements;
    bool m_ignoreCase;
};

} // namespace kvui
