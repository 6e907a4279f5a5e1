#pragma once

// The application's one shared Lua state: the globals app, APPHELP and EVENTS, the general
// app functions, running files and strings (observers and one debug hook are told before
// and after), chunk recording, named events, and Lua's log, alert and print output routed
// to loggers.

#include "framework/app/ORVCoreExport.h"
#include "framework/app/ObserverManager.h"
#include "framework/scripting/ScriptServices.h"

#include "platform/luaplus/LuaFunction.h"
#include "platform/luaplus/LuaObject.h"
#include "platform/luaplus/LuaState.h"

#include <wx/string.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ORV {

/// Told before and after every file and string the manager runs.
class ORVCORE_API ScriptManagerObserver
{
public:
    virtual ~ScriptManagerObserver();
    virtual void onScriptManagerDoFileBegin(const wchar_t* file);
    virtual void onScriptManagerDoFileEnd(const wchar_t* file, int status);
    virtual void onScriptManagerDoStringBegin(const wchar_t* code);
    virtual void onScriptManagerDoStringEnd(const wchar_t* code, int status);
};

/// The one debug hook: told of every broadcast and every file run.
class ORVCORE_API ScriptManagerDebugHooks
{
public:
    virtual ~ScriptManagerDebugHooks();
    virtual void onScriptManagerCallEventTable(const wchar_t* event, const wchar_t* parameter);
    virtual void onScriptManagerDoFile(const wchar_t* file);
};

/// Raises a Lua error in the state with the text (as text, never as a format); Lua puts the
/// running chunk's position in front of it. Does not return.
ORVCORE_API void reportLuaError(LuaPlus::LuaState* state, const wchar_t* text);

class ORVCORE_API ScriptManager
{
public:
    ScriptManager();
    virtual ~ScriptManager();
    ScriptManager(const ScriptManager&) = delete;
    ScriptManager& operator=(const ScriptManager&) = delete;

    /// Registers the general app functions (app, APPHELP, default dictionary), replaces
    /// loadstring and adds the framework logger to the logger list.
    void Init();

    LuaPlus::LuaState* getLuaState() const { return m_stateOwner.Get(); }
    const LuaPlus::LuaStateOwner& getLuaStateOwner() const { return m_stateOwner; }

    void initLuaIOLibrary();
    void initLuaDebugLibrary();
    bool isLuaIOLibraryInitialised() const { return m_ioLibraryOpened; }
    bool isLuaDebugLibraryInitialised() const { return m_debugLibraryOpened; }

    /// Sets the global to a new empty table.
    void createTable(const wchar_t* name);
    /// Sets APPHELP[name] to the text when APPHELP is a table.
    void setAppFuncDescription(const wchar_t* name, const wchar_t* text);

    /// A global function, or a function member of a global table. On failure a LuaObject
    /// becomes nil and a function object is left unchanged.
    bool getLuaFunction(LuaPlus::LuaObject& function, const wchar_t* name);
    bool getLuaFunction(LuaPlus::LuaObject& function, const wchar_t* table, const wchar_t* member);
    bool getLuaFunction(LuaPlus::LuaFuncNoThrowVoid& function, const wchar_t* name);
    bool getLuaFunction(LuaPlus::LuaFuncNoThrowVoid& function, const wchar_t* table, const wchar_t* member);
    template <class Result>
    bool getLuaFunction(LuaPlus::LuaFuncNoThrow<Result>& function, const wchar_t* name)
    {
        LuaPlus::LuaObject found;
        if (!getLuaFunction(found, name))
            return false;
        function = LuaPlus::LuaFuncNoThrow<Result>(found);
        return true;
    }
    template <class Result>
    bool getLuaFunction(LuaPlus::LuaFuncNoThrow<Result>& function, const wchar_t* table, const wchar_t* member)
    {
        LuaPlus::LuaObject found;
        if (!getLuaFunction(found, table, member))
            return false;
        function = LuaPlus::LuaFuncNoThrow<Result>(found);
        return true;
    }

    /// Runs a Lua file: its status (0..5), 2 with a warning for a missing file, -1 for an
    /// application exception raised while it ran.
    int doFile(const wchar_t* path);
    int doFile(const wxString& path);
    int doFile(const std::wstring& path);
    /// Runs a string under the chunk name (the code itself when none is given).
    int doString(const wchar_t* code, const wchar_t* chunkName);
    int doString(const wchar_t* code);

    /// Records every string chunk into files of the folder while on.
    void enableChunkRecording(bool enable, const wchar_t* folder);
    bool isChunkRecordingEnabled() const { return m_chunkRecording; }

    bool setDebugHook(ScriptManagerDebugHooks* hook);
    bool removeDebugHook();
    bool isDebugHookAttached() const { return m_debugHook != nullptr; }

    /// The observer list; observers added or removed while they are being told take effect
    /// afterwards.
    ObserverManager<ScriptManagerObserver>& getObservers() { return m_observers; }
    void addObserver(ScriptManagerObserver* observer) { m_observers.add(observer); }
    void removeObserver(ScriptManagerObserver* observer) { m_observers.remove(observer); }

    bool addLogger(KVutils::BasicLogger* logger);
    bool removeLogger(KVutils::BasicLogger* logger);

    // Named events.
    void createEvent(const wchar_t* event);
    int addFunctionToEvent(const wchar_t* event, const wchar_t* function);
    int addFunctionToEvent(const wchar_t* event, const wchar_t* table, const wchar_t* method);
    void removeFunctionFromEvent(const wchar_t* event, int index);
    bool callEventTableC(const wchar_t* event, const wchar_t* parameter);
    bool callEventTable(const std::wstring& event, const std::wstring& parameter);
    bool callEventTable(const std::wstring& event, int parameter);
    bool callEventTable(const std::wstring& event, float parameter);
    bool callEventTable(const std::wstring& event, const std::wstring& first, const std::wstring& second);
    bool callEventTable(const std::wstring& event, const std::wstring& first, const std::wstring& second,
                        const std::wstring& third);
    bool callEventTable(const std::wstring& event, const LuaPlus::LuaObject& parameter);

    // The general app functions.
    LuaPlus::LuaObject regEx(const wchar_t* pattern, const wchar_t* text);
    LuaPlus::LuaObject enumerateFiles(const wchar_t* folder, const wchar_t* expression);
    LuaPlus::LuaObject enumerateDirectories(const wchar_t* folder, const wchar_t* expression);
    bool directoryExists(const wchar_t* path);
    bool fileExists(const wchar_t* path);
    bool createDirectory(const wchar_t* path);
    bool removeDirectory(const wchar_t* path);
    bool moveFile(const wchar_t* source, const wchar_t* destination);
    bool copyFile(const wchar_t* source, const wchar_t* destination);
    void yield();
    void outputDebugString(const wchar_t* text);
    void setErrorLevelCmd(int level);
    void dumpState();
    /// Runs the command through /bin/sh -c: -1 when the command line would be 2048
    /// characters or longer, the system error when it cannot start, 0 without waiting, else
    /// the exit code (128 plus the signal for a command killed by one).
    int execute(const wchar_t* command, bool show, bool wait);

private:
    struct Broadcast;

    int luaLog(LuaPlus::LuaState* state);
    int luaAlert(LuaPlus::LuaState* state);
    int luaPrint(LuaPlus::LuaState* state);
    int luaLoadString(LuaPlus::LuaState* state);
    std::wstring handlerText(LuaPlus::LuaState* state, const wchar_t* prefix);

    int runFile(const std::wstring& path);
    std::wstring recordChunk(std::string_view utf8, const std::wstring& name);
    void destroyRecordingFolder();


    bool broadcast(const wchar_t* event, const Broadcast& parameters);
    void endBroadcast();
    void removeHandlerNow(const std::wstring& event, int index);
    void logError(const std::wstring& text);
    void registerAppFunctions();

    ObserverManager<ScriptManagerObserver> m_observers;

    bool m_chunkRecording = false;
    std::wstring m_chunkFolder;
    bool m_createdChunkFolder = false;
    std::vector<std::wstring> m_recordedChunks;

    LuaPlus::LuaStateOwner m_stateOwner;
    ScriptManagerDebugHooks* m_debugHook = nullptr;
    bool m_ioLibraryOpened = false;
    bool m_debugLibraryOpened = false;
    // Broadcasts running (nested ones count); removals wait until the outermost ends.
    int m_broadcastDepth = 0;
    std::vector<KVutils::BasicLogger*> m_loggers;
    std::vector<std::pair<std::wstring, int>> m_pendingRemovals;
};

} // namespace ORV
