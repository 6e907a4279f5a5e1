/*
 * Finds the function definitions in a script and lets a combo box jump to them. fillFunctionList
 * gets the search pattern, scans the control's text and stores each definition's line number in
 * its list entry. jumpToSelectedFunction later reads that number back, so a jump goes to the line
 * recorded at the last fill, even if the text has changed since.
 */
#include "framework/scripting/FunctionList.h"

#include "framework/app/ORVglobals.h"
#include "framework/scripting/ScriptManager.h"
#include "framework/scripting/ScriptTextSearch.h"

#include "platform/kvwidgets/Controls.h"

#include <wx/stc/stc.h>

#include <algorithm>
#include <cstdint>

namespace ORV {

// Matches "foo.bar = function(a, b)" but not an indented line, since the name must start the line.
const wchar_t* const defaultFunctionDefinitionPattern =
    L"^([a-zA-Z0-9\\.]+)[ \t]*=[ \t]*function([(][^)]*[)])(.*)$";

wxString functionDefinitionPattern()
{
    if (gORV.scriptManager != nullptr) {
        if (LuaPlus::LuaState* state = gORV.scriptManager->getLuaState()) {
            LuaPlus::LuaObject editor = state->GetGlobal(L"scriptEditor");
            // A missing table, or a value of another type, falls through to the default pattern.
            if (editor.IsTable()) {
                LuaPlus::LuaObject pattern = editor[L"autoCompleteFunctionDef"];
                if (pattern.IsString())
                    return wxString(pattern.GetString());
            }
        }
    }
    return defaultFunctionDefinitionPattern;
}

std::vector<FunctionDefinition> findFunctionDefinitions(ScriptTextTarget& text, const wxString& pattern)
{
    std::vector<FunctionDefinition> found;
    const int flags = SearchFlags::RegularExpression | SearchFlags::Posix;
    int from = 0;
    while (from <= text.getLength()) {
        int end = 0;
        const int match = text.find(from, text.getLength(), pattern, flags, end);
        if (match < 0 || match < from)
            break;
        const int line = text.lineFromPosition(match);
        wxString definition = text.getLine(line);
        // From "foo.bar = function(a)" the cut at "=" leaves "foo.bar ", and trimming gives
        // "foo.bar".
        const int equals = definition.Find('=');
        if (equals != wxNOT_FOUND)
            definition.Truncate(static_cast<size_t>(equals));
        definition.Trim(true).Trim(false);
        found.push_back({definition, line});
        // Search on after the matched line; an empty last line gives no length, so step on.
        int next = match + text.lineLength(line);
        if (next <= match) {
            if (match >= text.getLength())
                break;
            next = text.positionAfter(match);
        }
        from = next;
    }
    return found;
}

void fillFunctionList(kvui::KVComboBox* list, wxStyledTextCtrl* control)
{
    if (list == nullptr || control == nullptr)
        return;
    const wxString pattern = functionDefinitionPattern();
    list->clearEntries();
    StcTextTarget text(*control);
    std::vector<FunctionDefinition> definitions = findFunctionDefinitions(text, pattern);
    // A stable sort keeps definitions of the same name in text order.
    std::stable_sort(definitions.begin(), definitions.end(),
                     [](const FunctionDefinition& a, const FunctionDefinition& b) { return a.name < b.name; });
    for (const FunctionDefinition& definition : definitions)
        list->addEntry(definition.name, -1, reinterpret_cast<void*>(static_cast<std::intptr_t>(definition.line)));
    list->setVisibleListSize(static_cast<int>(definitions.size()));
}

void jumpToSelectedFunction(kvui::KVComboBox* list, wxStyledTextCtrl* control)
{
    if (list == nullptr || control == nullptr)
        return;
    const int selection = list->GetSelection();
    if (selection < 0 || selection >= static_cast<int>(list->GetCount()))
        return;
    // The pointer holds the line number itself, as fillFunctionList packed it, so nothing is
    // dereferenced. It must be read before clearEntries drops the entries.
    const int line = static_cast<int>(reinterpret_cast<std::intptr_t>(list->getEntryData(selection)));
    const int position = control->PositionFromLine(line + 1);
    const int caret = position < 0 ? control->GetLength() : position;
    control->SetAnchor(caret);
    control->SetCurrentPos(caret);
    control->EnsureVisibleEnforcePolicy(line);
    control->EnsureCaretVisible();
    list->clearEntries(); // the text shown goes with the entries
    control->SetFocus();
    list->Refresh();
}

} // namespace ORV
