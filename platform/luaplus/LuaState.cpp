/*
 * Creates and closes Lua states, runs text chunks in them and writes out their globals. The
 * LuaState pointer sits in Lua's extra space, which leads from a plain lua_State back to its
 * wrapper. DoFile and DoBuffer convert text to UTF-8, load it and pass the load status to
 * runLoaded, which runs the chunk, reports an error and translates the status. DumpGlobals walks
 * the tables with a Dumper, whose writeTable and writeValue call each other for nested tables.
 */
#include "platform/luaplus/LuaState.h"

#include "platform/luaplus/LuaObject.h"
#include "platform/luaplus/LuaStateLibraries.h"

#include "platform/kvutils/StringConversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace LuaPlus {

// The two sets of numbers overlap, so a raw status must not leak out: Lua 5.4 uses 2 for a run
// error, which the older codes read as a file error. Here 2 becomes 1, and the 5.4 file error, 6,
// becomes 2.
int statusFromLua(int lua54Status)
{
    switch (lua54Status) {
    case LUA_OK: return LUA_STATUS_OK;
    case LUA_YIELD: return LUA_STATUS_ERRRUN; // a yield out of a main chunk is an error there
    case LUA_ERRRUN: return LUA_STATUS_ERRRUN;
    case LUA_ERRSYNTAX: return LUA_STATUS_ERRSYNTAX;
    case LUA_ERRMEM: return LUA_STATUS_ERRMEM;
    case LUA_ERRERR: return LUA_STATUS_ERRERR;
    case LUA_ERRFILE: return LUA_STATUS_ERRFILE;
    default: return LUA_STATUS_APPLICATION_EXCEPTION; // a foreign C++ exception crossed Lua
    }
}

LuaStateOut::~LuaStateOut() = default;

void LuaStateOutWCout::write(const std::wstring& text)
{
    const std::string utf8 = KVutils::wideToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

LuaState* LuaState::Create(bool initStandardLibrary, bool /*multiThreaded*/)
{
    lua_State* L = luaL_newstate();
    if (!L)
        return nullptr;
    auto* state = new LuaState;
    state->m_main = L;
    state->m_current = L;
    *static_cast<LuaState**>(lua_getextraspace(L)) = state; // threads copy it when created
    if (initStandardLibrary)
        openStandardLibraries(L);
    return state;
}

void LuaState::Destroy(LuaState* state)
{
    if (!state)
        return;
    // Close first: finalizers run inside lua_close and may still reach this object through
    // CastState.
    lua_close(state->m_main);
    delete state;
}

LuaState* LuaState::CastState(lua_State* L)
{
    return L ? *static_cast<LuaState**>(lua_getextraspace(L)) : nullptr;
}

LuaObject LuaState::GetGlobals()
{
    lua_State* L = GetCState();
    lua_pushglobaltable(L);
    LuaObject globals;
    globals.AssignFromTop(this);
    return globals;
}

LuaObject LuaState::GetGlobal(const wchar_t* name) { return GetGlobals().GetByName(name); }

LuaObject LuaState::GetRegistry()
{
    lua_State* L = GetCState();
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    LuaObject registry;
    registry.AssignFromTop(this);
    return registry;
}

void LuaState::OpenLibrary(int library)
{
    // The flags matter because luaL_requiref sets the global again on each call: a second opening
    // would overwrite what a script had put in io, os or debug. Other library numbers are ignored.
    if (library == LIBRARY_IO && !m_ioOpened) {
        m_ioOpened = true;
        openIoLibraries(m_current);
    } else if (library == LIBRARY_DEBUG && !m_debugOpened) {
        m_debugOpened = true;
        openDebugLibrary(m_current);
    }
}

// Expects the loaded function, or the load error, on top of the stack and takes it off in either
// case.
int LuaState::runLoaded(int loadStatus)
{
    lua_State* L = GetCState();
    int status = loadStatus;
    // Clear the marker first, so a value left by an earlier run can't match this run's error.
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, detail::kApplicationErrorKey);
    if (status == LUA_OK)
        status = lua_pcall(L, 0, 0, 0);
    // A run ended by a bound function's C++ exception is the application's failure.
    bool application = false;
    if (status == LUA_ERRRUN) {
        lua_getfield(L, LUA_REGISTRYINDEX, detail::kApplicationErrorKey);
        // The nil test is needed because error(nil) would equal an empty marker. The comparison
        // rules out a marker whose error the script caught before failing with a different one.
        application = !lua_isnil(L, -1) && lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_setfield(L, LUA_REGISTRYINDEX, detail::kApplicationErrorKey);
    }
    if (status != LUA_OK)
        reportToAlert(L); // pops the error object
    return application ? LUA_STATUS_APPLICATION_EXCEPTION : statusFromLua(status);
}

int LuaState::DoFile(const wchar_t* path)
{
    lua_State* L = GetCState();
    const int top = lua_gettop(L);
    // A null path must not reach luaL_loadfilex as null, which would make it read standard input.
    const std::string file = KVutils::wideToUtf8(path ? path : L"");
    const int status = runLoaded(luaL_loadfilex(L, file.c_str(), "t"));
    lua_settop(L, top);
    return status;
}

int LuaState::DoBuffer(const wchar_t* code, std::size_t length, const wchar_t* chunkName)
{
    lua_State* L = GetCState();
    const int top = lua_gettop(L);
    // length counts wide characters, while Lua gets the UTF-8 byte count: one "é" is 1 here and 2
    // there. Null code gives an empty chunk, whatever length says.
    const std::string text = KVutils::wideToUtf8(std::wstring_view(code ? code : L"", code ? length : 0));
    std::string name;
    if (chunkName)
        name = KVutils::wideToUtf8(chunkName);
    const int status = runLoaded(luaL_loadbufferx(L, text.data(), text.size(), chunkName ? name.c_str() : nullptr, "t"));
    lua_settop(L, top);
    return status;
}

int LuaState::DoString(const wchar_t* code)
{
    const wchar_t* text = code ? code : L"";
    return DoBuffer(text, std::wcslen(text), text);
}

// Unlike the Do calls, this neither runs nor reports anything: the caller must take the function
// or message off the stack.
int LuaState::LoadBuffer(const char* utf8, std::size_t length, const char* chunkName)
{
    return statusFromLua(luaL_loadbufferx(GetCState(), utf8, length, chunkName, "t"));
}

namespace {

struct Dumper {
    lua_State* L;
    LuaStateOut& out;
    unsigned flags;
    unsigned maxIndent;
    std::set<const void*> visited;

    static std::wstring quoted(lua_State* L, int index)
    {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        std::string result = "\"";
        for (std::size_t i = 0; i < length; ++i) {
            const char c = text[i];
            if (c == '"' || c == '\\') {
                result += '\\';
                result += c;
            } else if (c == '\n') {
                result += "\\n";
            } else if (static_cast<unsigned char>(c) < 32) {
                // Three digits keep a following digit apart: byte 1 before "2" gives \0012, which
                // Lua reads back as two characters.
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\%03u", static_cast<unsigned>(static_cast<unsigned char>(c)));
                result += escape;
            } else {
                result += c;
            }
        }
        result += '"';
        return KVutils::utf8ToWide(result);
    }

    std::wstring keyText(int index) const
    {
        if (lua_type(L, index) == LUA_TSTRING)
            return KVutils::utf8ToWide(lua_tostring(L, index));
        if (lua_type(L, index) == LUA_TNUMBER) {
            // lua_tostring turns a number into a string in place, which would confuse lua_next on
            // a live key, so a copy is converted. Key 1 gives [1].
            lua_pushvalue(L, index);
            std::wstring text = L"[" + KVutils::utf8ToWide(lua_tostring(L, -1)) + L"]";
            lua_pop(L, 1);
            return text;
        }
        char text[64];
        std::snprintf(text, sizeof text, "[%s: %p]", luaL_typename(L, index), lua_topointer(L, index));
        return KVutils::utf8ToWide(text);
    }

    // Writes the table at the top of the stack; the caller pops it.
    void writeTable(unsigned indent)
    {
        const int t = lua_gettop(L);
        std::vector<std::pair<std::wstring, int>> keys; // key text, registry copy of the key
        lua_pushnil(L);
        while (lua_next(L, t) != 0) {
            // Drop the value but keep the key, which lua_next needs for its next step. luaL_ref
            // pops what it stores, hence the extra copy below.
            lua_pop(L, 1);
            std::wstring text = keyText(-1);
            lua_pushvalue(L, -1);
            keys.emplace_back(std::move(text), luaL_ref(L, LUA_REGISTRYINDEX));
        }
        // The order is that of the text, so [10] comes before [2].
        if (flags & LuaState::DUMP_ALPHABETICAL)
            std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const std::wstring pad(indent * 2, L' ');
        for (const auto& [name, ref] : keys) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            lua_rawget(L, t);
            writeValue(pad, name, indent);
            lua_pop(L, 1);
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
        }
    }

    void writeValue(const std::wstring& pad, const std::wstring& name, unsigned indent)
    {
        switch (lua_type(L, -1)) {
        case LUA_TSTRING: out.write(pad + name + L" = " + quoted(L, -1) + L"\n"); return;
        case LUA_TNUMBER:
        case LUA_TBOOLEAN: {
            luaL_tolstring(L, -1, nullptr);
            out.write(pad + name + L" = " + KVutils::utf8ToWide(lua_tostring(L, -1)) + L"\n");
            lua_pop(L, 1);
            return;
        }
        case LUA_TTABLE: {
            const void* table = lua_topointer(L, -1);
            // With maxIndent 1, a table among the globals (indent 0) is expanded, while one inside
            // it (indent 1) gets only the stub line. A table stopped by depth isn't marked, so it
            // can still be expanded if met later at a lower indent.
            if (visited.count(table) != 0 || indent >= maxIndent) {
                char text[64];
                std::snprintf(text, sizeof text, "-- table: %p", table);
                out.write(pad + name + L" = {} " + KVutils::utf8ToWide(text) + L"\n");
                return;
            }
            // Marked before the descent, so a table that holds itself meets its own mark.
            visited.insert(table);
            out.write(pad + name + L" = {\n");
            writeTable(indent + 1);
            out.write(pad + L"}\n");
            return;
        }
        default:
            if (flags & LuaState::DUMP_WRITEALL) {
                char text[64];
                std::snprintf(text, sizeof text, "%s: %p", luaL_typename(L, -1), lua_topointer(L, -1));
                out.write(pad + L"-- " + name + L" = " + KVutils::utf8ToWide(text) + L"\n");
            }
            return;
        }
    }
};

} // namespace

void LuaState::DumpGlobals(LuaStateOut& out, unsigned flags, unsigned maxIndentLevel)
{
    lua_State* L = GetCState();
    const int top = lua_gettop(L);
    Dumper dumper{L, out, flags, maxIndentLevel, {}};
    lua_pushglobaltable(L);
    // The root counts as visited, so the _G entry gives a stub, not a second copy.
    dumper.visited.insert(lua_topointer(L, -1));
    dumper.writeTable(0);
    lua_settop(L, top);
}

LuaStateOwner::LuaStateOwner(bool initStandardLibrary, bool multiThreaded)
    : m_state(LuaState::Create(initStandardLibrary, multiThreaded))
{
}

// Destroy accepts null, which m_state is when Create failed.
LuaStateOwner::~LuaStateOwner() { LuaState::Destroy(m_state); }

void ReportError(lua_State* L)
{
    reportToAlert(L);
}

} // namespace LuaPlus
