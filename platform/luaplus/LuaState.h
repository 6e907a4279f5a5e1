#pragma once

// The Lua state and its owner. Text is wide at this interface and UTF-8 inside Lua. The
// run calls answer with the older Lua status codes below and report an error to the
// global _ALERT; only text chunks are ever loaded, never precompiled bytecode.

#include "platform/luaplus/LuaPlusExport.h"

#include <lua.hpp>

#include <cstddef>
#include <string>

namespace LuaPlus {

class LuaObject;

/// Results of the run and load calls (the older Lua codes), plus ApplicationException for a
/// C++ exception of unknown type that crossed the Lua state.
enum LuaStatus : int {
    LUA_STATUS_OK = 0,
    LUA_STATUS_ERRRUN = 1,
    LUA_STATUS_ERRFILE = 2,
    LUA_STATUS_ERRSYNTAX = 3,
    LUA_STATUS_ERRMEM = 4,
    LUA_STATUS_ERRERR = 5,
    LUA_STATUS_APPLICATION_EXCEPTION = -1,
};

/// Maps a status of the Lua 5.4 library to the codes above.
LUAPLUS_API int statusFromLua(int lua54Status);

/// Where DumpGlobals writes.
class LUAPLUS_API LuaStateOut
{
public:
    virtual ~LuaStateOut();
    virtual void write(const std::wstring& text) = 0;
};

/// Writes to the process's standard output (UTF-8).
class LUAPLUS_API LuaStateOutWCout : public LuaStateOut
{
public:
    void write(const std::wstring& text) override;
};

/// Collects everything written, for callers that want the text.
class LUAPLUS_API LuaStateOutString : public LuaStateOut
{
public:
    void write(const std::wstring& text) override { m_text += text; }
    const std::wstring& text() const { return m_text; }

private:
    std::wstring m_text;
};

class LUAPLUS_API LuaState
{
public:
    /// Libraries OpenLibrary knows.
    enum Library : int {
        LIBRARY_IO = 0, ///< io and os together
        LIBRARY_DEBUG = 2,
    };

    /// DumpGlobals flags.
    enum DumpFlags : unsigned {
        DUMP_ALPHABETICAL = 1, ///< keys sorted by their text
        DUMP_WRITEALL = 2,     ///< functions, user data and threads too, as comments
    };

    /// A new state. With the standard libraries it has base, table, string, math, coroutine
    /// and utf8 (io, os and debug come through OpenLibrary), `print` routed to `_print` and a
    /// text-only `loadstring`, `load`, `loadfile` and `dofile`. Null when Lua has no memory.
    static LuaState* Create(bool initStandardLibrary = true, bool multiThreaded = false);
    /// Closes the state. Every LuaObject of it must be gone before.
    static void Destroy(LuaState* state);
    /// The LuaState that owns a Lua thread of ours, null for a foreign one.
    static LuaState* CastState(lua_State* L);

    /// The Lua thread our code runs on: the caller of a bound function while it runs, else
    /// the main thread.
    lua_State* GetCState() const { return m_current; }
    lua_State* GetMainCState() const { return m_main; }

    LuaObject GetGlobals();
    LuaObject GetGlobal(const wchar_t* name);
    LuaObject GetRegistry();

    /// Opens a library once; later calls do nothing.
    void OpenLibrary(int library);

    /// Runs a file, a buffer (the first `length` characters of code) or a string; the chunk's
    /// results are dropped. On failure the error goes to _ALERT (or stderr without one).
    int DoFile(const wchar_t* path);
    int DoBuffer(const wchar_t* code, std::size_t length, const wchar_t* chunkName);
    int DoString(const wchar_t* code);

    /// Compiles text and pushes the function, or the error message on failure.
    int LoadBuffer(const char* utf8, std::size_t length, const char* chunkName);

    /// Writes every global (and the tables under them, to maxIndentLevel levels).
    void DumpGlobals(LuaStateOut& out, unsigned flags, unsigned maxIndentLevel);

    /// While a bound function runs on another Lua thread, our calls use that thread.
    class CurrentThread
    {
    public:
        CurrentThread(LuaState* state, lua_State* L) : m_state(state), m_saved(state->m_current)
        {
            state->m_current = L;
        }
        ~CurrentThread() { m_state->m_current = m_saved; }
        CurrentThread(const CurrentThread&) = delete;
        CurrentThread& operator=(const CurrentThread&) = delete;

    private:
        LuaState* m_state;
        lua_State* m_saved;
    };

private:
    LuaState() = default;
    ~LuaState() = default;
    int runLoaded(int loadStatus);

    lua_State* m_main = nullptr;
    lua_State* m_current = nullptr;
    bool m_ioOpened = false;
    bool m_debugOpened = false;
};

/// Hands the error object on top of L's stack to `_ALERT`, as the run calls do, and pops
/// it: for callers that run Lua functions in protected mode themselves.
LUAPLUS_API void ReportError(lua_State* L);

/// Owns one state for its lifetime.
class LUAPLUS_API LuaStateOwner
{
public:
    explicit LuaStateOwner(bool initStandardLibrary = true, bool multiThreaded = false);
    ~LuaStateOwner();
    LuaStateOwner(const LuaStateOwner&) = delete;
    LuaStateOwner& operator=(const LuaStateOwner&) = delete;

    LuaState* Get() const { return m_state; }
    LuaState* operator->() const { return m_state; }
    operator LuaState*() const { return m_state; }

private:
    LuaState* m_state;
};

} // namespace LuaPlus
