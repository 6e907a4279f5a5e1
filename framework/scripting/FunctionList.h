#pragma once

// The drop-down list of the functions a script defines: rebuilt from the text each time it
// opens, and choosing an entry moves the caret into that function.

#include "framework/app/ORVCoreExport.h"

#include <wx/string.h>

#include <vector>

class wxStyledTextCtrl;

namespace kvui {
class KVComboBox;
}

namespace ORV {

class ScriptTextTarget;

/// Lines of the form `name = function(...)`, the name of letters, digits and points.
ORVCORE_API extern const wchar_t* const defaultFunctionDefinitionPattern;

/// The pattern in force: the shared state's string `scriptEditor.autoCompleteFunctionDef`
/// when there is one, else the default. Read again on every call.
ORVCORE_API wxString functionDefinitionPattern();

struct FunctionDefinition
{
    wxString name; ///< the text before the first "=", trimmed
    int line = 0;  ///< zero-based line of the definition
};

/// Every line matching the pattern, in text order. Each search starts after the matched
/// line, and never where the last one did, so the scan always ends.
ORVCORE_API std::vector<FunctionDefinition> findFunctionDefinitions(ScriptTextTarget& text, const wxString& pattern);

/// Refills the drop-down with the script's definitions, sorted by name, each with its line
/// as client data. The caret stays where it was.
ORVCORE_API void fillFunctionList(kvui::KVComboBox* list, wxStyledTextCtrl* control);

/// Moves the caret to the start of the line after the chosen definition, shows that line,
/// empties the drop-down and focuses the control. Nothing for an invalid choice.
ORVCORE_API void jumpToSelectedFunction(kvui::KVComboBox* list, wxStyledTextCtrl* control);

} // namespace ORV
