/*
 * Owns a Lua state, binds the logging functions into it and runs files and strings there. A file
 * is checked and its outcome logged by doFile, while runFile tells the observers and the debug
 * hook and executes it; doString does the same for text without those checks. While chunk
 * recording is on, strings run by doString or compiled by a script's loadstring are also written
 * to a folder, and they take their chunk names from those files. Init has to follow construction
 * before scripts find the recording loadstring, and the framework logger gets _ALERT and _print
 * output only from then on.
 */
#include "framework/scripting/ScriptManager.h"

#include "framework/app/ORVglobals.h"
#include "framework/scripting/ScriptFiles.h"

#include "platform/kvutils/StringConversion.h"

#include <algorithm>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <sstream>

namespace ORV {

namespace fs = std::filesystem;
using LuaPlus::LuaObject;
using LuaPlus::LuaState;

// The empty bodies let an observer override only the notifications it needs.
ScriptManagerObserver::~ScriptManagerObserver() = default;
void ScriptManagerObserver::onScriptManagerDoFileBegin(const wchar_t*) {}
void ScriptManagerObserver::onScriptManagerDoFileEnd(const wchar_t*, int) {}
void ScriptManagerObserver::onScriptManagerDoStringBegin(const wchar_t*) {}
void ScriptManagerObserver::onScriptManagerDoStringEnd(const wchar_t*, int) {}

ScriptManagerDebugHooks::~ScriptManagerDebugHooks() = default;
void ScriptManagerDebugHooks::onScriptManagerCallEventTable(const wchar_t*, const wchar_t*) {}
void ScriptManagerDebugHooks::onScriptManagerDoFile(const wchar_t*) {}

// Raises a Lua error, so control does not come back to the caller. The text goes through "%s" so
// that a percent sign in it is not taken for a format; null gives an empty message.
void reportLuaError(LuaState* state, const wchar_t* text)
{
    const std::string message = KVutils::wideToUtf8(text ? text : L"");
    luaL_error(state->GetCState(), "%s", message.c_str());
}

ScriptManager::ScriptManager()
    : m_observers(frameworkLogger())
    , m_stateOwner(true, false)
{
    LuaState* state = m_stateOwner.Get();
    LuaObject globals = state->GetGlobals();
    globals.CreateTable(L"app");
    globals.CreateTable(L"APPHELP");
    globals.CreateTable(L"EVENTS");
    // Marks this manager as the holder of the state. ScriptEditor overwrites the value while it is
    // attached and compares it with its own address after a run.
    globals.SetLightUserData(L"__object", this);
    globals.RegisterObjectFunctor(L"LOG", &ScriptManager::luaLog);
    globals.RegisterObjectFunctor(L"_ALERT", &ScriptManager::luaAlert);
    globals.RegisterObjectFunctor(L"_print", &ScriptManager::luaPrint);
}

ScriptManager::~ScriptManager()
{
    forgetManager(gORV.scriptManager, this);
    // The function is bound to this object, so it is taken out while both the object and the state
    // still exist.
    m_stateOwner->DoString(L"_print=nil");
    destroyRecordingFolder();
}

void ScriptManager::Init()
{
    registerAppFunctions();
    // Puts luaLoadString in place of any loadstring already there, so that chunks compiled by
    // scripts can be recorded as well.
    m_stateOwner->GetGlobals().Register(L"loadstring", *this, &ScriptManager::luaLoadString);
    if (KVutils::BasicLogger* logger = frameworkLogger())
        addLogger(logger);
}

void ScriptManager::initLuaIOLibrary()
{
    // The flag makes later calls do nothing, so library tables that scripts have changed since are
    // not set up again.
    if (m_ioLibraryOpened)
        return;
    m_ioLibraryOpened = true;
    m_stateOwner->OpenLibrary(LuaState::LIBRARY_IO);
}

void ScriptManager::initLuaDebugLibrary()
{
    if (m_debugLibraryOpened)
        return;
    m_debugLibraryOpened = true;
    m_stateOwner->OpenLibrary(LuaState::LIBRARY_DEBUG);
}

// Whatever the global held before is replaced by a new empty table.
void ScriptManager::createTable(const wchar_t* name)
{
    LuaObject table;
    table.AssignNewTable(m_stateOwner.Get());
    m_stateOwner->GetGlobals().SetObject(name, table);
}

void ScriptManager::setAppFuncDescription(const wchar_t* name, const wchar_t* text)
{
    LuaObject help = m_stateOwner->GetGlobal(L"APPHELP");
    // A script may have put something else under this name; the description is then dropped
    // without an error.
    if (help.IsTable())
        help.SetString(name, text);
}

// On failure the output becomes nil, so a function left in it from an earlier lookup cannot be
// called by mistake.
bool ScriptManager::getLuaFunction(LuaObject& function, const wchar_t* name)
{
    LuaObject found = m_stateOwner->GetGlobal(name);
    if (!found.IsFunction()) {
        function.AssignNil(m_stateOwner.Get());
        return false;
    }
    function = found;
    return true;
}

bool ScriptManager::getLuaFunction(LuaObject& function, const wchar_t* table, const wchar_t* member)
{
    LuaObject found = m_stateOwner->GetGlobal(table).GetByName(member);
    if (!found.IsFunction()) {
        function.AssignNil(m_stateOwner.Get());
        return false;
    }
    function = found;
    return true;
}

// Unlike the LuaObject overload, this one leaves the caller's wrapper untouched when the lookup
// fails, so the return value has to be checked.
bool ScriptManager::getLuaFunction(LuaPlus::LuaFuncNoThrowVoid& function, const wchar_t* name)
{
    LuaObject found;
    if (!getLuaFunction(found, name))
        return false;
    function = LuaPlus::LuaFuncNoThrowVoid(found);
    return true;
}

bool ScriptManager::getLuaFunction(LuaPlus::LuaFuncNoThrowVoid& function, const wchar_t* table, const wchar_t* member)
{
    LuaObject found;
    if (!getLuaFunction(found, table, member))
        return false;
    function = LuaPlus::LuaFuncNoThrowVoid(found);
    return true;
}

// --- observers, hook, loggers -------------------------------------------------------------

bool ScriptManager::setDebugHook(ScriptManagerDebugHooks* hook)
{
    // There is room for one hook. A second is refused, not swapped in, until removeDebugHook has
    // been called.
    if (m_debugHook)
        return false;
    m_debugHook = hook;
    return true;
}

bool ScriptManager::removeDebugHook()
{
    if (!m_debugHook)
        return false;
    m_debugHook = nullptr;
    return true;
}

bool ScriptManager::addLogger(KVutils::BasicLogger* logger)
{
    // A logger listed twice would write each alert and print twice.
    if (std::find(m_loggers.begin(), m_loggers.end(), logger) != m_loggers.end())
        return false;
    m_loggers.push_back(logger);
    return true;
}

bool ScriptManager::removeLogger(KVutils::BasicLogger* logger)
{
    // std::remove only moves the kept pointers forward; getting the old end back means the logger
    // was not in the list.
    auto end = std::remove(m_loggers.begin(), m_loggers.end(), logger);
    if (end == m_loggers.end())
        return false;
    m_loggers.erase(end, m_loggers.end());
    return true;
}

// --- running code ---------------------------------------------------------------------------

int ScriptManager::doFile(const wxString& path) { return doFile(path.ToStdWstring()); }

int ScriptManager::doFile(const std::wstring& path) { return doFile(path.c_str()); }

// Turns every outcome into a status. A null, empty or missing path returns the file error before
// any observer hears of it, and an exception thrown during the run becomes
// LUA_STATUS_APPLICATION_EXCEPTION instead of leaving this method.
int ScriptManager::doFile(const wchar_t* path)
{
    const std::wstring file = path ? path : L"";
    KVutils::BasicLogger* logger = frameworkLogger();
    std::error_code error;
    // The overload with an error code makes an unreadable path count as missing instead of
    // throwing.
    if (file.empty() || !fs::is_regular_file(scriptfiles::toPath(file), error)) {
        if (logger)
            logger->logf(KVutils::BasicLogger::Warning, L"ScriptManager:: Cannot execute nonexistent file: %s", file.c_str());
        return LuaPlus::LUA_STATUS_ERRFILE;
    }
    if (logger)
        logger->logf(KVutils::BasicLogger::Info, L"ScriptManager:: Executing script: %s", file.c_str());

    int status = 0;
    std::string exceptionMessage;
    bool exception = false;
    bool knownException = false;
    try {
        status = runFile(file);
    } catch (const std::exception& thrown) {
        // Only exceptions derived from std::exception carry a message, so the log line below has a
        // form with the text and one without.
        exception = knownException = true;
        exceptionMessage = thrown.what();
    } catch (...) {
        exception = true;
    }
    // An exception of unknown type that crossed the Lua state comes back as -1 too.
    if (exception || status == LuaPlus::LUA_STATUS_APPLICATION_EXCEPTION) {
        if (logger && knownException)
            logger->logf(KVutils::BasicLogger::Info, L"ScriptManager:: Application exception '%S' generated by script: %s",
                         exceptionMessage.c_str(), file.c_str());
        else if (logger)
            logger->logf(KVutils::BasicLogger::Info, L"ScriptManager:: Application exception generated by script: %s", file.c_str());
        return LuaPlus::LUA_STATUS_APPLICATION_EXCEPTION;
    }

    const wchar_t* outcome = nullptr;
    // The number serves only to pick the log text; the caller gets the status unchanged, even one
    // not listed here.
    switch (status) {
    case 0: outcome = L"ScriptManager:: Execution complete: Success."; break;
    case 1: outcome = L"ScriptManager:: Execution complete: RUN error."; break;
    case 2: outcome = L"ScriptManager:: Execution complete: FILE error."; break;
    case 3: outcome = L"ScriptManager:: Execution complete: SYNTAX error."; break;
    case 4: outcome = L"ScriptManager:: Execution complete: MEMORY error."; break;
    case 5: outcome = L"ScriptManager:: Execution complete: Error-Handler Error!."; break;
    default: outcome = L"ScriptManager:: Script execution failed for an unknown reason."; break;
    }
    if (logger)
        logger->log(KVutils::BasicLogger::Info, outcome);
    return status;
}

// Begin, hook and end all receive the same normalised path, so an observer can match them. An
// exception from DoFile skips the end notification and is caught in doFile.
int ScriptManager::runFile(const std::wstring& path)
{
    const std::wstring file = scriptfiles::makeFilenameConsistent(path);
    m_observers.notify(&ScriptManagerObserver::onScriptManagerDoFileBegin, file.c_str());
    if (m_debugHook)
        m_debugHook->onScriptManagerDoFile(file.c_str());
    const int status = m_stateOwner->DoFile(file.c_str());
    m_observers.notify(&ScriptManagerObserver::onScriptManagerDoFileEnd, file.c_str(), status);
    return status;
}

// The code doubles as its own chunk name, so Lua messages quote its beginning.
int ScriptManager::doString(const wchar_t* code) { return doString(code, code); }

int ScriptManager::doString(const wchar_t* code, const wchar_t* chunkName)
{
    const std::wstring text = code ? code : L"";
    m_observers.notify(&ScriptManagerObserver::onScriptManagerDoStringBegin, text.c_str());
    std::wstring name = chunkName ? chunkName : L"";
    if (m_chunkRecording) {
        const std::wstring recorded = recordChunk(KVutils::wideToUtf8(text), name);
        // A leading "@" tells Lua that the chunk comes from a file, so messages show the path of
        // the recorded copy. If recording failed the name is empty, but the code still runs.
        name = recorded.empty() ? std::wstring() : L"@" + scriptfiles::makeFilenameConsistent(recorded);
    }
    // Null is passed only when the caller gave no name and recording is off; with recording on,
    // the name set above is used even if it is empty.
    const int status = m_stateOwner->DoBuffer(text.c_str(), text.size(), (chunkName || m_chunkRecording) ? name.c_str() : nullptr);
    m_observers.notify(&ScriptManagerObserver::onScriptManagerDoStringEnd, text.c_str(), status);
    return status;
}

// --- chunk recording ------------------------------------------------------------------------

void ScriptManager::enableChunkRecording(bool enable, const wchar_t* folder)
{
    const std::wstring target = folder ? folder : L"";
    // Repeating the current setting must stop here, because going on would delete the chunks
    // recorded so far.
    if (enable == m_chunkRecording && target == m_chunkFolder)
        return;
    // Any real change, whether of folder or of switch, first ends the old recording and removes
    // its files.
    destroyRecordingFolder();
    if (!enable || target.empty())
        return;
    std::error_code error;
    const fs::path path = scriptfiles::toPath(target);
    bool created = false;
    if (!fs::is_directory(path, error)) {
        // Only the last part of the path is created, so the parent folder must already exist.
        created = fs::create_directory(path, error);
        if (created)
            fs::permissions(path, fs::perms::all, fs::perm_options::replace, error);
        if (!created) {
            if (KVutils::BasicLogger* logger = frameworkLogger())
                logger->logf(KVutils::BasicLogger::Error, L"ScriptManager::enableChunkRecording - failed to create directory %s",
                             target.c_str());
            return;
        }
    }
    // Set only now that the folder is known to exist, so a failure above leaves recording off.
    m_chunkFolder = target;
    m_chunkRecording = true;
    // Remembered for the clean-up: a folder that was there before is never removed.
    m_createdChunkFolder = created;
}

std::wstring ScriptManager::recordChunk(std::string_view utf8, const std::wstring& name)
{
    std::error_code error;
    const fs::path folder = scriptfiles::toPath(m_chunkFolder);
    // Checked for each chunk, since the folder may have gone after recording was switched on.
    if (!fs::is_directory(folder, error))
        return {};
    // Equal names do not collide: three chunks named "loadstring" become "loadstring",
    // "loadstring1" and "loadstring2".
    const fs::path written = scriptfiles::writeNewFile(folder, scriptfiles::chunkFileName(name), utf8);
    if (written.empty())
        return {};
    std::wstring path = scriptfiles::fromPath(written);
    // destroyRecordingFolder deletes exactly the files in this list, so a file missing from it
    // would stay behind and keep the folder from being removed.
    m_recordedChunks.push_back(path);
    return path;
}

void ScriptManager::destroyRecordingFolder()
{
    // An empty folder name means that nothing is being recorded, which lets the destructor call
    // this in any case.
    if (m_chunkFolder.empty())
        return;
    // Only what the manager wrote goes, and the folder only when the manager made it.
    std::error_code error;
    // Errors are ignored, so a file someone already deleted does not stop the others from being
    // removed.
    for (const std::wstring& file : m_recordedChunks)
        fs::remove(scriptfiles::toPath(file), error);
    m_recordedChunks.clear();
    if (m_createdChunkFolder)
        fs::remove(scriptfiles::toPath(m_chunkFolder), error); // fails while anything else is inside
    m_chunkFolder.clear();
    m_chunkRecording = false;
    m_createdChunkFolder = false;
}

// --- Lua handlers ---------------------------------------------------------------------------

std::wstring ScriptManager::handlerText(LuaState* state, const wchar_t* prefix)
{
    lua_State* L = state->GetCState();
    const int count = lua_gettop(L);
    std::wostringstream text;
    text << prefix;
    // A space follows each value, the last one included: "a" and "b" after the LOG prefix give
    // "LUA LOG: a b ".
    for (int i = 1; i <= count; ++i)
        text << KVutils::utf8ToWide(LuaPlus::textForPrint(L, i)) << L' ';
    return text.str();
}

// Writes to the framework logger alone; the loggers added through addLogger receive only _ALERT
// and _print output.
int ScriptManager::luaLog(LuaState* state)
{
    const std::wstring text = handlerText(state, L"LUA LOG: ");
    if (KVutils::BasicLogger* logger = frameworkLogger())
        logger->log(KVutils::BasicLogger::Info, text);
    return 0;
}

int ScriptManager::luaAlert(LuaState* state)
{
    const std::wstring text = handlerText(state, L"LUA _ALERT: ");
    const std::vector<KVutils::BasicLogger*> loggers = m_loggers; // a logger may change the list
    for (KVutils::BasicLogger* logger : loggers)
        logger->log(KVutils::BasicLogger::Error, text);
    return 0;
}

int ScriptManager::luaPrint(LuaState* state)
{
    lua_State* L = state->GetCState();
    // Numbers are refused as well, although Lua could convert them; the calling script has to pass
    // a string.
    if (lua_type(L, 2) != LUA_TSTRING)
        return luaL_argerror(L, 2, "bad argument");
    std::size_t length = 0;
    const char* utf8 = lua_tolstring(L, 2, &length);
    const std::wstring text = KVutils::utf8ToWide(std::string_view(utf8, length));
    // Copied for the same reason as in luaAlert.
    const std::vector<KVutils::BasicLogger*> loggers = m_loggers;
    for (KVutils::BasicLogger* logger : loggers)
        logger->log(KVutils::BasicLogger::StdOut, text.c_str());
    return 0;
}

// Compiles the text without running it and follows the Lua convention: the function on success, or
// nil and a message on failure.
int ScriptManager::luaLoadString(LuaState* state)
{
    lua_State* L = state->GetCState();
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    // Declared out here because name points into it until the chunk has been loaded.
    std::string recordedName;
    const char* name = nullptr;
    if (!m_chunkRecording) {
        // Without a second argument the text itself is the chunk name. While recording, that
        // argument is not read and the name comes from the recorded file.
        name = luaL_optlstring(L, 2, text, nullptr);
    } else {
        const std::wstring recorded = recordChunk(std::string_view(text), L"loadstring"); // up to the first zero
        if (!recorded.empty()) {
            recordedName = KVutils::wideToUtf8(L"@" + scriptfiles::makeFilenameConsistent(recorded));
            name = recordedName.c_str();
        }
    }
    // Mode "t" accepts source text only; a precompiled chunk is refused with an error message.
    if (luaL_loadbufferx(L, text, length, name, "t") == LUA_OK)
        return 1;
    lua_pushnil(L);
    // The message is on top of the stack and nil was pushed above it; the insert swaps them, so
    // the script receives nil first and then the message.
    lua_insert(L, -2);
    return 2;
}

} // namespace ORV
