#include "platform/luaplus/LuaStateLibraries.h"

#include "platform/luaplus/LuaObject.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace LuaPlus {

namespace {

void require(lua_State* L, const char* name, lua_CFunction open)
{
    luaL_requiref(L, name, open, 1);
    lua_pop(L, 1);
}

void pushGlobalRaw(lua_State* L, const char* name)
{
    lua_pushglobaltable(L);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// print builds the text as the older print did (values through tostring, tab-separated)
// and hands it to _print(_G, text); without _print it goes to stdout.
int print(lua_State* L)
{
    const int count = lua_gettop(L);
    std::string text;
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            text += '\t';
        text += textForPrint(L, i);
    }
    lua_getglobal(L, "_print");
    if (lua_isfunction(L, -1)) {
        lua_pushglobaltable(L);
        lua_pushlstring(L, text.data(), text.size());
        lua_call(L, 2, 0);
        return 0;
    }
    lua_pop(L, 1);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0;
}

// loadstring (text [, chunk name]): compiles text only; nil and the message on failure.
int loadstring(lua_State* L)
{
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const char* name = luaL_optstring(L, 2, text);
    if (luaL_loadbufferx(L, text, length, name, "t") == LUA_OK)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// Calls the library function in upvalue 1 with its mode argument (at modeIndex) forced to
// text, keeping whether later arguments were given.
int callWithTextMode(lua_State* L, int modeIndex)
{
    const int given = lua_gettop(L);
    const int count = std::max(given, modeIndex);
    lua_settop(L, count);
    lua_pushliteral(L, "t");
    lua_replace(L, modeIndex);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, count, LUA_MULTRET);
    return lua_gettop(L);
}

int textLoad(lua_State* L) { return callWithTextMode(L, 3); }
int textLoadfile(lua_State* L) { return callWithTextMode(L, 2); }

int textDofile(lua_State* L)
{
    const char* file = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, file, "t") != LUA_OK)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

void wrapWithTextMode(lua_State* L, const char* name, lua_CFunction wrapper)
{
    lua_pushglobaltable(L);
    pushGlobalRaw(L, name);
    lua_pushcclosure(L, wrapper, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

} // namespace

void openStandardLibraries(lua_State* L)
{
    require(L, LUA_GNAME, luaopen_base);
    require(L, LUA_TABLIBNAME, luaopen_table);
    require(L, LUA_STRLIBNAME, luaopen_string);
    require(L, LUA_MATHLIBNAME, luaopen_math);
    require(L, LUA_COLIBNAME, luaopen_coroutine);
    require(L, LUA_UTF8LIBNAME, luaopen_utf8);
    wrapWithTextMode(L, "load", &textLoad);
    wrapWithTextMode(L, "loadfile", &textLoadfile);
    lua_register(L, "dofile", &textDofile);
    lua_register(L, "print", &print);
    lua_register(L, "loadstring", &loadstring);
}

void openIoLibraries(lua_State* L)
{
    require(L, LUA_IOLIBNAME, luaopen_io);
    require(L, LUA_OSLIBNAME, luaopen_os);
}

void openDebugLibrary(lua_State* L) { require(L, LUA_DBLIBNAME, luaopen_debug); }

void reportToAlert(lua_State* L)
{
    const int error = lua_gettop(L);
    pushGlobalRaw(L, "_ALERT");
    if (lua_isfunction(L, -1)) {
        lua_pushglobaltable(L);
        lua_pushvalue(L, error);
        if (lua_pcall(L, 2, 0, 0) == LUA_OK) {
            lua_settop(L, error - 1);
            return;
        }
    }
    // No usable _ALERT: the error (and what _ALERT raised, when it failed) goes to stderr.
    for (int i = error; i <= lua_gettop(L); ++i) {
        if (lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TNUMBER)
            std::fprintf(stderr, "%s\n", lua_tostring(L, i));
        else if (!lua_isfunction(L, i) && !lua_isnil(L, i))
            std::fprintf(stderr, "(error object is a %s value)\n", luaL_typename(L, i));
    }
    lua_settop(L, error - 1);
}

} // namespace LuaPlus
