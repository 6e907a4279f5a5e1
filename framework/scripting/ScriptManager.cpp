#include "framework/scripting/ScriptManager.h"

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

ScriptManagerObserver::~ScriptManagerObserver() = default;
void ScriptManagerObserver::onScriptManagerDoFileBegin(const wchar_t*) {}
void ScriptManagerObserver::onScriptManagerDoFileEnd(const wchar_t*, int) {}
void ScriptManagerObserver::onScriptManagerDoStringBegin(const wchar_t*) {}
void ScriptManagerObserver::onScriptManagerDoStringEnd(const wchar_t*, int) {}

ScriptManagerDebugHooks::~ScriptManagerDebugHooks() = default;
void ScriptManagerDebugHooks::onScriptManagerCallEventTable(const wchar_t*, const wchar_t*) {}
void ScriptManagerDebugHooks::onScriptManagerDoFile(const wchar_t*) {}

void reportLuaError(LuaState* state, const wchar_t* text)
{
    const std::string message = KVutils::wideToUtf8(text ? text : L"");
    luaL_error(state->GetCState(), "%s", message.c_str());
}

ScriptManager::ScriptManager()
    : m_observerWarningLogger(scriptServices().logger)
    , m_stateOwner(true, false)
{
    LuaState* state = m_stateOwner.Get();
    LuaObject globals = state->GetGlobals();
    globals.CreateTable(L"app");
    globals.CreateTable(L"APPHELP");
    globals.CreateTable(L"EVENTS");
    globals.SetLightUserData(L"__object", this);
    globals.RegisterObjectFunctor(L"LOG", &ScriptManager::luaLog);
    globals.RegisterObjectFunctor(L"_ALERT", &ScriptManager::luaAlert);
    globals.RegisterObjectFunctor(L"_print", &ScriptManager::luaPrint);
}

ScriptManager::~ScriptManager()
{
    m_stateOwner->DoString(L"_print=nil");
    destroyRecordingFolder();
}

void ScriptManager::Init()
{
    registerAppFunctions();
    m_stateOwner->GetGlobals().Register(L"loadstring", *this, &ScriptManager::luaLoadString);
    if (ScriptLogger* logger = scriptServices().logger)
        addLogger(logger);
}

void ScriptManager::initLuaIOLibrary()
{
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

void ScriptManager::createTable(const wchar_t* name)
{
    LuaObject table;
    table.AssignNewTable(m_stateOwner.Get());
    m_stateOwner->GetGlobals().SetObject(name, table);
}

void ScriptManager::setAppFuncDescription(const wchar_t* name, const wchar_t* text)
{
    LuaObject help = m_stateOwner->GetGlobal(L"APPHELP");
    if (help.IsTable())
        help.SetString(name, text);
}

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

template <class Call>
void ScriptManager::notifyObservers(Call call)
{
    // The pass ends (and applies what it deferred) even when an observer throws.
    struct Pass {
        ScriptManager& manager;
        explicit Pass(ScriptManager& owner) : manager(owner) { ++manager.m_notifyDepth; }
        ~Pass() { manager.endObserverPass(); }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
    } pass(*this);
    // Indexed: observers added meanwhile wait in the pending list, so the list keeps its size.
    for (std::size_t i = 0; i < m_observers.size(); ++i) {
        if (m_observers[i])
            call(m_observers[i]);
    }
}

void ScriptManager::endObserverPass()
{
    if (--m_notifyDepth > 0)
        return;
    for (ScriptManagerObserver* observer : m_pendingObserverRemovals)
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
    for (ScriptManagerObserver* observer : m_pendingObserverAdds) {
        if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
            m_observers.push_back(observer);
    }
    m_pendingObserverRemovals.clear();
    m_pendingObserverAdds.clear();
}

void ScriptManager::addObserver(ScriptManagerObserver* observer)
{
    if (!observer)
        return;
    auto pending = std::find(m_pendingObserverRemovals.begin(), m_pendingObserverRemovals.end(), observer);
    if (pending != m_pendingObserverRemovals.end()) {
        m_pendingObserverRemovals.erase(pending);
        return;
    }
    if (m_notifyDepth > 0) {
        if (std::find(m_pendingObserverAdds.begin(), m_pendingObserverAdds.end(), observer) == m_pendingObserverAdds.end())
            m_pendingObserverAdds.push_back(observer);
        return;
    }
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void ScriptManager::removeObserver(ScriptManagerObserver* observer)
{
    auto pending = std::find(m_pendingObserverAdds.begin(), m_pendingObserverAdds.end(), observer);
    if (pending != m_pendingObserverAdds.end()) {
        m_pendingObserverAdds.erase(pending);
        return;
    }
    auto live = std::find(m_observers.begin(), m_observers.end(), observer);
    if (live == m_observers.end()) {
        if (m_observerWarningLogger)
            m_observerWarningLogger->log(ScriptLogger::Warning, L"Observer not found in ObserverManager::remove()");
        return;
    }
    if (m_notifyDepth > 0) {
        if (std::find(m_pendingObserverRemovals.begin(), m_pendingObserverRemovals.end(), observer)
            == m_pendingObserverRemovals.end())
            m_pendingObserverRemovals.push_back(observer);
        return;
    }
    m_observers.erase(live);
}

bool ScriptManager::setDebugHook(ScriptManagerDebugHooks* hook)
{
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

bool ScriptManager::addLogger(ScriptLogger* logger)
{
    if (std::find(m_loggers.begin(), m_loggers.end(), logger) != m_loggers.end())
        return false;
    m_loggers.push_back(logger);
    return true;
}

bool ScriptManager::removeLogger(ScriptLogger* logger)
{
    auto end = std::remove(m_loggers.begin(), m_loggers.end(), logger);
    if (end == m_loggers.end())
        return false;
    m_loggers.erase(end, m_loggers.end());
    return true;
}

// --- running code ---------------------------------------------------------------------------

int ScriptManager::doFile(const wxString& path) { return doFile(path.ToStdWstring()); }

int ScriptManager::doFile(const std::wstring& path) { return doFile(path.c_str()); }

int ScriptManager::doFile(const wchar_t* path)
{
    const std::wstring file = path ? path : L"";
    ScriptLogger* logger = scriptServices().logger;
    std::error_code error;
    if (file.empty() || !fs::is_regular_file(scriptfiles::toPath(file), error)) {
        if (logger)
            logger->logf(ScriptLogger::Warning, L"ScriptManager:: Cannot execute nonexistent file: %s", file.c_str());
        return LuaPlus::LUA_STATUS_ERRFILE;
    }
    if (logger)
        logger->logf(ScriptLogger::Info, L"ScriptManager:: Executing script: %s", file.c_str());

    int status = 0;
    std::string exceptionMessage;
    bool exception = false;
    bool knownException = false;
    try {
        status = runFile(file);
    } catch (const std::exception& thrown) {
        exception = knownException = true;
        exceptionMessage = thrown.what();
    } catch (...) {
        exception = true;
    }
    // An exception of unknown type that crossed the Lua state comes back as -1 too.
    if (exception || status == LuaPlus::LUA_STATUS_APPLICATION_EXCEPTION) {
        if (logger && knownException)
            logger->logf(ScriptLogger::Info, L"ScriptManager:: Application exception '%S' generated by script: %s",
                         exceptionMessage.c_str(), file.c_str());
        else if (logger)
            logger->logf(ScriptLogger::Info, L"ScriptManager:: Application exception generated by script: %s", file.c_str());
        return LuaPlus::LUA_STATUS_APPLICATION_EXCEPTION;
    }

    const wchar_t* outcome = nullptr;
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
        logger->log(ScriptLogger::Info, outcome);
    return status;
}

int ScriptManager::runFile(const std::wstring& path)
{
    const std::wstring file = scriptfiles::makeFilenameConsistent(path);
    notifyObservers([&](ScriptManagerObserver* observer) { observer->onScriptManagerDoFileBegin(file.c_str()); });
    if (m_debugHook)
        m_debugHook->onScriptManagerDoFile(file.c_str());
    const int status = m_stateOwner->DoFile(file.c_str());
    notifyObservers([&](ScriptManagerObserver* observer) { observer->onScriptManagerDoFileEnd(file.c_str(), status); });
    return status;
}

int ScriptManager::doString(const wchar_t* code) { return doString(code, code); }

int ScriptManager::doString(const wchar_t* code, const wchar_t* chunkName)
{
    const std::wstring text = code ? code : L"";
    notifyObservers([&](ScriptManagerObserver* observer) { observer->onScriptManagerDoStringBegin(text.c_str()); });
    std::wstring name = chunkName ? chunkName : L"";
    if (m_chunkRecording) {
        const std::wstring recorded = recordChunk(KVutils::wideToUtf8(text), name);
        name = recorded.empty() ? std::wstring() : L"@" + scriptfiles::makeFilenameConsistent(recorded);
    }
    const int status = m_stateOwner->DoBuffer(text.c_str(), text.size(), (chunkName || m_chunkRecording) ? name.c_str() : nullptr);
    notifyObservers([&](ScriptManagerObserver* observer) { observer->onScriptManagerDoStringEnd(text.c_str(), status); });
    return status;
}

// --- chunk recording ------------------------------------------------------------------------

void ScriptManager::enableChunkRecording(bool enable, const wchar_t* folder)
{
    const std::wstring target = folder ? folder : L"";
    if (enable == m_chunkRecording && target == m_chunkFolder)
        return;
    destroyRecordingFolder();
    if (!enable || target.empty())
        return;
    std::error_code error;
    const fs::path path = scriptfiles::toPath(target);
    bool created = false;
    if (!fs::is_directory(path, error)) {
        created = fs::create_directory(path, error);
        if (created)
            fs::permissions(path, fs::perms::all, fs::perm_options::replace, error);
        if (!created) {
            if (ScriptLogger* logger = scriptServices().logger)
                logger->logf(ScriptLogger::Error, L"ScriptManager::enableChunkRecording - failed to create directory %s",
                             target.c_str());
            return;
        }
    }
    m_chunkFolder = target;
    m_chunkRecording = true;
    m_createdChunkFolder = created;
}

std::wstring ScriptManager::recordChunk(std::string_view utf8, const std::wstring& name)
{
    std::error_code error;
    const fs::path folder = scriptfiles::toPath(m_chunkFolder);
    if (!fs::is_directory(folder, error))
        return {};
    const fs::path written = scriptfiles::writeNewFile(folder, scriptfiles::chunkFileName(name), utf8);
    if (written.empty())
        return {};
    std::wstring path = scriptfiles::fromPath(written);
    m_recordedChunks.push_back(path);
    return path;
}

void ScriptManager::destroyRecordingFolder()
{
    if (m_chunkFolder.empty())
        return;
    // Only what the manager wrote goes, and the folder only when the manager made it.
    std::error_code error;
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
    for (int i = 1; i <= count; ++i)
        text << KVutils::utf8ToWide(LuaPlus::textForPrint(L, i)) << L' ';
    return text.str();
}

int ScriptManager::luaLog(LuaState* state)
{
    const std::wstring text = handlerText(state, L"LUA LOG: ");
    if (ScriptLogger* logger = scriptServices().logger)
        logger->log(ScriptLogger::Info, text);
    return 0;
}

int ScriptManager::luaAlert(LuaState* state)
{
    const std::wstring text = handlerText(state, L"LUA _ALERT: ");
    const std::vector<ScriptLogger*> loggers = m_loggers; // a logger may change the list
    for (ScriptLogger* logger : loggers)
        logger->log(ScriptLogger::Error, text);
    return 0;
}

int ScriptManager::luaPrint(LuaState* state)
{
    lua_State* L = state->GetCState();
    if (lua_type(L, 2) != LUA_TSTRING)
        return luaL_argerror(L, 2, "bad argument");
    std::size_t length = 0;
    const char* utf8 = lua_tolstring(L, 2, &length);
    const std::wstring text = KVutils::utf8ToWide(std::string_view(utf8, length));
    const std::vector<ScriptLogger*> loggers = m_loggers;
    for (ScriptLogger* logger : loggers)
        logger->log(ScriptLogger::StdOut, text.c_str());
    return 0;
}

int ScriptManager::luaLoadString(LuaState* state)
{
    lua_State* L = state->GetCState();
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    std::string recordedName;
    const char* name = nullptr;
    if (!m_chunkRecording) {
        name = luaL_optlstring(L, 2, text, nullptr);
    } else {
        const std::wstring recorded = recordChunk(std::string_view(text), L"loadstring"); // up to the first zero
        if (!recorded.empty()) {
            recordedName = "@" + KVutils::wideToUtf8(scriptfiles::makeFilenameConsistent(recorded));
            name = recordedName.c_str();
        }
    }
    if (luaL_loadbufferx(L, text, length, name, "t") == LUA_OK)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

} // namespace ORV
