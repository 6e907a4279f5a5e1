/*
 * Wraps one Lua function value for C++ callers: a call pushes the held function and its arguments,
 * runs them through lua_pcall and then puts the stack back at its former height. One class
 * discards the results, while the other turns the first result into a C++ value through
 * resultFromTop. Both clear their error message when a call starts, so it must be read before the
 * same object is called again.
 */
#pragma once

// Function objects over a Lua function that never raise: a failed call answers false (or
// the default result) and leaves the error message readable.

#include "platform/luaplus/LuaObject.h"

#include <string>
#include <type_traits>

namespace LuaPlus {

namespace detail {

// Reads the top value without popping it; the caller restores the stack. Types are matched without
// Lua's coercions: the string "5" gives the fallback for a number, and the number 1 gives it for a
// bool. The number 2.9 read as int gives 2.
template <class Result>
Result resultFromTop(lua_State* L, const Result& fallback)
{
    if constexpr (std::is_same_v<Result, bool>) {
        return lua_isboolean(L, -1) ? lua_toboolean(L, -1) != 0 : fallback;
    } else if constexpr (std::is_arithmetic_v<Result>) {
        return lua_type(L, -1) == LUA_TNUMBER ? static_cast<Result>(lua_tonumber(L, -1)) : fallback;
    } else if constexpr (std::is_same_v<Result, std::wstring>) {
        if (lua_type(L, -1) != LUA_TSTRING)
            return fallback;
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        return KVutils::utf8ToWide(std::string_view(text, length));
    } else {
        static_assert(std::is_same_v<Result, LuaObject>, "unsupported result type");
        // Any value is taken here, nil included, so a function that returns nothing yields a nil
        // object and not the fallback.
        return LuaObject(LuaState::CastState(L), -1);
    }
}

} // namespace detail

class LuaFuncNoThrowVoid
{
public:
    LuaFuncNoThrowVoid() = default;
    explicit LuaFuncNoThrowVoid(const LuaObject& function) : m_function(function) {}

    bool IsValid() const { return m_function.IsFunction(); }
    const LuaObject& GetFunction() const { return m_function; }
    /// The message of the last failed call.
    const std::wstring& GetErrorMessage() const { return m_error; }

    template <class... Args>
    bool operator()(const Args&... args)
    {
        m_error.clear();
        LuaState* state = m_function.GetState();
        // With no function to call, the answer is false with an empty message, since no Lua error
        // took place.
        if (!state || !IsValid())
            return false;
        lua_State* L = state->GetCState();
        const int top = lua_gettop(L);
        m_function.Push(L);
        (detail::pushResult(L, args), ...);
        const bool ok = lua_pcall(L, static_cast<int>(sizeof...(Args)), 0, 0) == LUA_OK;
        // An error value can be of any Lua type, so ToString makes text of it while it is still on
        // the stack.
        if (!ok)
            m_error = LuaObject(state, -1).ToString();
        lua_settop(L, top);
        return ok;
    }

private:
    LuaObject m_function;
    std::wstring m_error;
};

template <class Result>
class LuaFuncNoThrow
{
public:
    LuaFuncNoThrow() = default;
    explicit LuaFuncNoThrow(const LuaObject& function, Result fallback = Result())
        : m_function(function), m_fallback(fallback)
    {
    }

    bool IsValid() const { return m_function.IsFunction(); }
    const LuaObject& GetFunction() const { return m_function; }
    const std::wstring& GetErrorMessage() const { return m_error; }

    /// The function's first result, or the fallback when the call fails or gives another type.
    template <class... Args>
    Result operator()(const Args&... args)
    {
        m_error.clear();
        LuaState* state = m_function.GetState();
        if (!state || !IsValid())
            return m_fallback;
        lua_State* L = state->GetCState();
        const int top = lua_gettop(L);
        m_function.Push(L);
        (detail::pushResult(L, args), ...);
        Result result = m_fallback;
        if (lua_pcall(L, static_cast<int>(sizeof...(Args)), 1, 0) == LUA_OK)
            result = detail::resultFromTop<Result>(L, m_fallback);
        else
            m_error = LuaObject(state, -1).ToString();
        lua_settop(L, top);
        return result;
    }

private:
    LuaObject m_function;
    Result m_fallback{};
    std::wstring m_error;
};

} // namespace LuaPlus
