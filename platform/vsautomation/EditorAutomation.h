#pragma once

// The developer's editor in place of an IDE's automation object: which editor is
// configured, how it is told to open a file at a line, and starting it without a shell.

#include <string>
#include <vector>

#if defined(VSAUTOMATION_BUILDING)
#define VSAUTOMATION_API __attribute__((visibility("default")))
#else
#define VSAUTOMATION_API
#endif

namespace vsautomation {

/// Sets the editor command a user chose (empty: fall back to VISUAL, then EDITOR).
VSAUTOMATION_API void setConfiguredEditor(const std::string& command);
/// The editor command in force, or empty when none is configured.
VSAUTOMATION_API std::string configuredEditor();

/// Splits an editor command at blanks; single and double quotes group, nothing expands.
VSAUTOMATION_API std::vector<std::string> splitCommand(const std::string& command);

/// The argument vector that opens `path` at `line` with `command` (line < 0: no line
/// argument). Empty when the command is empty or the path starts with '-' (an editor
/// would read it as an option).
VSAUTOMATION_API std::vector<std::string> editorCommandLine(const std::string& command, const std::string& path,
                                                            int line);

/// The program's full path: taken as given when it holds a '/', else searched in PATH.
/// Empty when it is not an executable file.
VSAUTOMATION_API std::string findProgram(const std::string& program);

/// True when an editor is configured and its program can be run.
VSAUTOMATION_API bool isEditorAvailable();

/// Runs the argument vector detached (the editor outlives the call and leaves no zombie);
/// true once the program was started. `error` receives why not.
VSAUTOMATION_API bool launchDetached(const std::vector<std::string>& arguments, std::string* error = nullptr);

} // namespace vsautomation
