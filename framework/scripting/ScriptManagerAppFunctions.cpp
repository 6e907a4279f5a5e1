// The general app functions every script of the shared state gets.

#include "framework/app/ORVglobals.h"
#include "framework/scripting/AutoCompleteManager.h"
#include "framework/scripting/ScriptFiles.h"
#include "framework/scripting/ScriptManager.h"

#include "platform/kvutils/StringConversion.h"

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/regex.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable; spawn passes it on so that a command
// started by execute sees the application's own environment.
extern char** environ;

namespace ORV {

namespace fs = std::filesystem;
using LuaPlus::LuaObject;

namespace {

// Supplies the help text and the auto-complete entry of each app function. The binding to C++ is a
// separate list in registerAppFunctions, so a new function needs an entry in both, under the same
// name.
struct AppFunction {
    const wchar_t* name;
    const wchar_t* help;
};

// In registration order, with their help texts.
constexpr AppFunction kAppFunctions[] = {
    {L"event", L"Raise named event. Pass (eventname, param)."},
    {L"dump", L"Dump Lua state. No params."},
    {L"regex", L"Performs a regular expression match"},
    {L"enumerateFiles",
     L"returns a list of all files in the given directory that match an expression. pass (directory, expression).  "
     L"Leave expression nil for all files. "},
    {L"enumerateDirectories",
     L"returns a list of all sub directories in the given directory that match an expression. pass (directory, "
     L"expression). "},
    {L"directoryExists", L"returns true if the given directory exists"},
    {L"fileExists", L"returns true if the given file exists"},
    {L"createDirectory", L"creates a directory with the given name. pass (directoryName)"},
    {L"removeDirectory", L"removes a directory with the given name. pass (directoryName)"},
    {L"moveFile", L"moves a file from source to dest. returns true if successful. pass (source, dest)"},
    {L"copyFile", L"copies a file from source to dest. returns true if successful. pass (source, dest)"},
    {L"yield",
     L"Yield application control to pending window messages; useful for updating the user interface during long "
     L"script operations that appear to lock the application."},
    {L"setErrorLevel", L"Sets the error level returned by the application on exit"},
    {L"execute", L"Execute a system OS command"},
    {L"outputDebugString", L"Send text to current debug text handler (Debugger / DbgView)"},
};

// Runs argv without a shell of its own; descriptors other than 0 to 2 are closed in the child.
int spawn(char* const argv[], pid_t& pid)
{
    // Returns 0 or the error number itself, since posix_spawnp reports failure through its result
    // and not through errno. The argument list must end with a null pointer, and pid holds a
    // usable value only when the result is 0.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without this the command would inherit whatever files and sockets the application has open
    // and could keep them open after the application closes them.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

// Blocks until the child has ended and reaps it. A normal exit gives its own code; a child ended
// by a signal gives 128 plus the signal number, so SIGKILL (9) gives 137. When waiting fails the
// answer is -1.
int waitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal that arrives during the wait interrupts waitpid although the child is still
        // running, so the wait starts again; any other error ends it.
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

// Binds the functions to this manager when the global app is a table. Help texts and auto-complete
// entries are handled outside that check, so they are set up even when nothing could be bound.
void ScriptManager::registerAppFunctions()
{
    LuaObject app = m_stateOwner->GetGlobal(L"app");
    if (app.IsTable()) {
        // Scripts reach broadcasts through callEventTableC, which takes exactly one text. The
        // overloaded callEventTable could not be named here without a cast that selects one
        // overload.
        app.RegisterDirect(L"event", *this, &ScriptManager::callEventTableC);
        app.RegisterDirect(L"dump", *this, &ScriptManager::dumpState);
        app.RegisterDirect(L"regex", *this, &ScriptManager::regEx);
        app.RegisterDirect(L"enumerateFiles", *this, &ScriptManager::enumerateFiles);
        app.RegisterDirect(L"enumerateDirectories", *this, &ScriptManager::enumerateDirectories);
        app.RegisterDirect(L"directoryExists", *this, &ScriptManager::directoryExists);
        app.RegisterDirect(L"fileExists", *this, &ScriptManager::fileExists);
        app.RegisterDirect(L"createDirectory", *this, &ScriptManager::createDirectory);
        app.RegisterDirect(L"removeDirectory", *this, &ScriptManager::removeDirectory);
        app.RegisterDirect(L"moveFile", *this, &ScriptManager::moveFile);
        app.RegisterDirect(L"copyFile", *this, &ScriptManager::copyFile);
        app.RegisterDirect(L"yield", *this, &ScriptManager::yield);
        app.RegisterDirect(L"setErrorLevel", *this, &ScriptManager::setErrorLevelCmd);
        app.RegisterDirect(L"execute", *this, &ScriptManager::execute);
        app.RegisterDirect(L"outputDebugString", *this, &ScriptManager::outputDebugString);
    }
    AutoCompleteManager* autoComplete = gORV.autoCompleteManager;
    for (const AppFunction& function : kAppFunctions) {
        setAppFuncDescription(function.name, function.help);
        // The auto-complete manager is optional; without it the functions still work and keep
        // their APPHELP text.
        if (autoComplete)
            autoComplete->registerAppFunctionToDefaultDictionary(function.name, L"()", L"nil", function.help);
    }
}

// Answers nil for a bad pattern or no match, otherwise a table of the captured groups. Matching
// "(\d+)-(\d+)" against "12-34" gives {"12", "34"}. A pattern without groups gives an empty table
// on a match, so a script tests for nil and not for an empty table.
LuaObject ScriptManager::regEx(const wchar_t* pattern, const wchar_t* text)
{
    wxLogNull quiet; // a bad pattern answers nil, not a message box
    wxRegEx expression;
    if (!expression.Compile(pattern, wxRE_ADVANCED) || !expression.Matches(text))
        return LuaObject(m_stateOwner.Get());
    LuaObject groups;
    groups.AssignNewTable(m_stateOwner.Get());
    const wxString subject(text);
    // Match 0 is the whole matched text and is left out. With two groups the count is 3, so the
    // loop stores 1 and 2, which also suits Lua's numbering from 1.
    for (std::size_t i = 1; i < expression.GetMatchCount(); ++i)
        groups.SetString(static_cast<lua_Integer>(i), expression.GetMatch(subject, i).wc_str());
    return groups;
}

LuaObject ScriptManager::enumerateFiles(const wchar_t* folder, const wchar_t* expression)
{
    LuaObject files;
    files.AssignNewTable(m_stateOwner.Get());
    wxLogNull quiet;
    // A folder that does not exist gives an empty table, not nil, so scripts can loop over the
    // result without a check.
    if (!wxDir::Exists(folder))
        return files;
    wxArrayString found;
    // wxDIR_FILES without wxDIR_DIRS keeps the listing to this one folder; subfolders are not
    // entered. The names come back with the folder in front.
    wxDir::GetAllFiles(folder, &found, expression, wxDIR_FILES);
    for (std::size_t i = 0; i < found.size(); ++i)
        files.SetString(static_cast<lua_Integer>(i + 1), found[i].wc_str());
    return files;
}

LuaObject ScriptManager::enumerateDirectories(const wchar_t* folder, const wchar_t* expression)
{
    LuaObject folders;
    folders.AssignNewTable(m_stateOwner.Get());
    wxLogNull quiet;
    if (!wxDir::Exists(folder))
        return folders;
    // The folder can exist and still not open, for instance for lack of permission; this too ends
    // in the empty table.
    wxDir dir(folder);
    if (!dir.IsOpened())
        return folders;
    wxString name;
    lua_Integer index = 1;
    for (bool more = dir.GetFirst(&name, expression, wxDIR_DIRS); more; more = dir.GetNext(&name)) {
        // Each entry is the folder, the name and a closing slash: "sub" found in "/data" becomes
        // "/data/sub/". A script can append a file name directly.
        const wxString entry = dir.GetName() + L"/" + name + L"/";
        folders.SetString(index++, entry.wc_str());
    }
    return folders;
}

bool ScriptManager::directoryExists(const wchar_t* path)
{
    // The overload taking an error code makes a failed lookup count as false instead of throwing a
    // filesystem exception into the running script.
    std::error_code error;
    return fs::is_directory(scriptfiles::toPath(path), error);
}

bool ScriptManager::fileExists(const wchar_t* path)
{
    std::error_code error;
    // Links are followed, and only a regular file counts: a directory, pipe or device answers
    // false.
    return fs::is_regular_file(scriptfiles::toPath(path), error);
}

bool ScriptManager::createDirectory(const wchar_t* path)
{
    std::error_code error;
    const fs::path folder = scriptfiles::toPath(path);
    // A directory that is already there counts as success, so scripts may call this repeatedly.
    // Missing parents are created too.
    if (fs::is_directory(folder, error))
        return true;
    fs::create_directories(folder, error);
    return !error && fs::is_directory(folder, error);
}

bool ScriptManager::removeDirectory(const wchar_t* path)
{
    // rmdir removes only an empty directory; one that still has entries stays untouched and the
    // answer is false.
    return ::rmdir(KVutils::wideToUtf8(path).c_str()) == 0;
}

bool ScriptManager::copyFile(const wchar_t* source, const wchar_t* destination)
{
    return scriptfiles::copyOver(scriptfiles::toPath(source), scriptfiles::toPath(destination));
}

// Tries a plain rename first, which also replaces an existing destination file. Only when source
// and destination lie on different file systems does it go through a staged copy: copy, delete the
// source, then rename the copy into place.
bool ScriptManager::moveFile(const wchar_t* source, const wchar_t* destination)
{
    const fs::path from = scriptfiles::toPath(source);
    const fs::path to = scriptfiles::toPath(destination);
    std::error_code error;
    if (!fs::is_regular_file(from, error))
        return false;
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // errno still belongs to the rename above, so no other call may come between the two. Errors
    // other than EXDEV would not be cured by copying.
    if (errno != EXDEV)
        return false;
    // Across file systems: the copy waits beside the destination until the source is gone,
    // so a source that cannot be removed leaves the destination as it was.
    fs::path folder = to.parent_path();
    // A destination given as a bare file name has no parent path, so the staged copy goes into the
    // current directory.
    if (folder.empty())
        folder = ".";
    // Staying in the destination's folder keeps the last rename within one file system. For
    // "/data/a.txt" and process 42 the copy is "/data/.qscope-move-42-a.txt".
    const fs::path staged = folder / (".qscope-move-" + std::to_string(::getpid()) + "-" + to.filename().native());
    if (!scriptfiles::copyOver(from, staged))
        return false;
    // The source is still intact here, so dropping the staged copy restores the state before the
    // call.
    if (::unlink(from.c_str()) != 0) {
        fs::remove(staged, error);
        return false;
    }
    if (::rename(staged.c_str(), to.c_str()) != 0) {
        // Put the file back where it came from rather than lose it.
        if (scriptfiles::copyOver(staged, from))
            fs::remove(staged, error);
        // If copying back failed as well, the staged file is kept, because it is then the only
        // copy of the content.
        return false;
    }
    return true;
}

void ScriptManager::yield()
{
    // Only when nothing is yielding already, so a script cannot recurse into the event loop.
    if (wxAppConsole* application = wxAppConsole::GetInstance())
        application->Yield(true);
}

void ScriptManager::outputDebugString(const wchar_t* text)
{
    const std::string utf8 = KVutils::wideToUtf8(text);
    // Written by length, not as a format, so percent signs in a script's text come out unchanged.
    // No line end is added.
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

void ScriptManager::setErrorLevelCmd(int level)
{
    // Without an installed service the call does nothing.
    if (scriptServices().setExitErrorLevel)
        scriptServices().setExitErrorLevel(level);
}

void ScriptManager::dumpState()
{
    LuaPlus::LuaStateOutWCout out;
    m_stateOwner->DumpGlobals(out, 2, 4294967295u);
}

int ScriptManager::execute(const wchar_t* command, bool /*show: no windows to show or hide here*/, bool wait)
{
    const std::wstring text = command ? command : L"";
    // Built only to measure the length. The prefix has 11 characters, so a command of 2036
    // characters (2047 in all) is the longest accepted. Wide characters are counted, not UTF-8
    // bytes.
    const std::wstring commandLine = L"/bin/sh -c " + text;
    if (commandLine.size() >= 2048)
        return -1;
    std::string utf8 = KVutils::wideToUtf8(text);
    pid_t pid = 0;
    int result = 0;
    if (wait) {
        // The command is a single argument that the shell parses itself. The array points into
        // utf8, which therefore has to outlive the spawn call.
        char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), utf8.data(), nullptr};
        result = spawn(argv, pid);
    } else {
        // A shell that starts the command in the background and ends at once: it is reaped
        // here, and the command, left to init, leaves no zombie behind.
        char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>("/bin/sh -c \"$1\" &"),
                        const_cast<char*>("sh"), utf8.data(), nullptr};
        // "sh" becomes $0 and the command $1. Quoted as "$1", the command reaches the inner shell
        // in one piece, without being parsed by the outer one.
        result = spawn(argv, pid);
    }
    // No child exists in this case and pid was not set, so returning here also keeps waitForExit
    // from being called on it.
    if (result != 0) {
        if (KVutils::BasicLogger* logger = frameworkLogger())
            logger->log(KVutils::BasicLogger::Error, L"Unable to invoke /bin/sh");
        return result;
    }
    // Both cases wait: for the command itself, or for the short-lived outer shell, whose exit code
    // says nothing about the command and is replaced by 0.
    const int exitCode = waitForExit(pid);
    return wait ? exitCode : 0;
}

} // namespace ORV
