#pragma once

// The application's own Lua functions in the shared state: the `ui` table (layouts and
// windows) and the `qscope` table, which the application's script interface fills. The
// object also answers the decoder's eye-offset questions from the scripts' table.

#include "app/capture/qScopeSessionSeams.h"
#include "platform/luaplus/LuaObject.h"

#include <cstdint>

namespace LuaPlus {
class LuaState;
}

class qScopeLuaAPI
{
public:
    /// Registers every function; nothing is unregistered (the state outlives this object).
    explicit qScopeLuaAPI(LuaPlus::LuaState* state);
    ~qScopeLuaAPI();
    qScopeLuaAPI(const qScopeLuaAPI&) = delete;
    qScopeLuaAPI& operator=(const qScopeLuaAPI&) = delete;

    LuaPlus::LuaState* state() const { return m_state; }
    /// The global "KvHvEyeOffsetsTable" (nil when no script defined one).
    LuaPlus::LuaObject getEyeOffsetsTable() const;
    /// The entry for one body id: a table of three numbers at 1 to 3.
    qScopeSeams::EyeOffsetLookup lookupEyeOffset(std::uint32_t bodyId, float offset[3]) const;

    /// The `qscope` table, for the functions registered beside these.
    LuaPlus::LuaObject& qscopeTable() { return m_qscope; }

private:
    LuaPlus::LuaState* m_state;
    LuaPlus::LuaObject m_qscope;
};

/// Raises a Lua error with a wide printf-style text (Windows format meanings, at most
/// 4095 characters). Does not return.
[[noreturn]] void luaError(lua_State* L, const wchar_t* format, ...);
/// Raises an argument error for one argument index. Does not return.
[[noreturn]] void luaArgError(lua_State* L, int argument, const wchar_t* format, ...);
