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

/// Sets the editor command a user chose (empty: fall back to VISUAL, then EDITOR). A command
/// whose program is a terminal emulator and that names no command to run in it (one word, or
/// ending in "-e", "-x" or "--") is the terminal for an editor from VISUAL or EDITOR.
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

/// Whether a program is one of the common graphical editors, which show a window of their
/// own; any other editor is taken to need a terminal.
VSAUTOMATION_API bool isGraphicalEditor(const std::string& program);
/// Whether a program is one of the common terminal emulators.
VSAUTOMATION_API bool isTerminal(const std::string& program);

/// The argument vector that shows `path` at `line` to the user: a configured editor's own;
/// a graphical editor from VISUAL or EDITOR as it is; any other editor from them inside a
/// terminal window (the configured terminal, else "x-terminal-emulator -e"). Empty when
/// nothing can show it; `error` receives why.
VSAUTOMATION_API std::vector<std::string> openCommandLine(const std::string& path, int line,
                                                          std::string* error = nullptr);

/// True when an editor is configured and can be shown: its program, and the terminal it
/// needs, can be run.
VSAUTOMATION_API bool isEditorAvailable();

/// Runs the argument vector detached (the editor outlives the call and leaves no zombie);
/// true once the program was started. `error` receives why not.
VSAUTOMATION_API bool launchDetached(const std::vector<std::string>& arguments, std::string* error = nullptr);

} // namespace vsautomation
