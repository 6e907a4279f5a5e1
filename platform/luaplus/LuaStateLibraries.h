#pragma once

// The libraries a new state gets and the older-Lua behaviours on top of them. Internal.

#include <lua.hpp>

namespace LuaPlus {

/// base, table, string, math, coroutine, utf8; `print` through `_print`; `loadstring`; and
/// `load`, `loadfile`, `dofile` restricted to text chunks.
void openStandardLibraries(lua_State* L);
/// io and os, as one library.
void openIoLibraries(lua_State* L);
void openDebugLibrary(lua_State* L);

/// Hands the error object on top of the stack to `_ALERT(_G, error)` in protected mode (to
/// stderr when there is no `_ALERT` or it fails) and pops it.
void reportToAlert(lua_State* L);

} // namespace LuaPlus
