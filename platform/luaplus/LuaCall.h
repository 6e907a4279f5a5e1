/*
 * Wraps C++ functions and members as Lua closures. Registration packs the target into the
 * closure's upvalues and stores the closure in the object's table; when Lua calls it, the
 * binding's static call unpacks the target, so the order of the pushes and the upvalue numbers
 * must agree. Typed bindings go through invoke, which converts the arguments with Argument, calls
 * the target and hands its result to pushResult; raw ones receive the LuaState and do their own
 * stack work. On both paths a std::exception is caught and raised again as a Lua error by
 * raiseApplicationError.
 */
#pragma once

// How bound C++ functions are called from Lua: argument checks and conversions, result
// pushing, and turning a C++ exception into a Lua error. Included by LuaObject.h.

#include "platform/kvutils/StringConversion.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace LuaPlus {
namespace detail {

// luaL_argerror is declared to return int, so the terminate call is what lets this function keep
// its noreturn promise.
[[noreturn]] inline void badArgument(lua_State* L, int index)
{
    luaL_argerror(L, index, "bad argument");
    std::terminate(); // luaL_argerror does not return
}

inline std::wstring checkText(lua_State* L, int index)
{
    // Numbers are refused too: lua_tolstring would accept one and turn the stack value itself into
    // a string.
    if (lua_type(L, index) != LUA_TSTRING)
        badArgument(L, index);
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return KVutils::utf8ToWide(std::string_view(text, length));
}

/// Where the message of the latest C++ exception turned into a Lua error is kept, so a run
/// that ends with that very error can be told apart from a script's own failure.
inline constexpr const char* kApplicationErrorKey = "LuaPlus.applicationError";

/// Raises a C++ exception's message as a Lua error (position prefixed, like luaL_error) and
/// remembers it as the application's.
inline int raiseApplicationError(lua_State* L, const std::string& message)
{
    luaL_where(L, 1);
    lua_pushlstring(L, message.data(), message.size());
    lua_concat(L, 2);
    // lua_setfield pops this copy, which leaves the message on top as the value lua_error raises.
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kApplicationErrorKey);
    return lua_error(L);
}

// Left undefined, so binding a function with an unsupported parameter type fails to compile. In a
// specialisation, Holder owns the converted value, get checks and converts, and pass hands the
// holder over in the form the parameter needs.
template <class T, class = void>
struct Argument;

template <>
struct Argument<const wchar_t*> {
    using Holder = std::wstring;
    static Holder get(LuaState*, lua_State* L, int index) { return checkText(L, index); }
    // Points into the holder, which lives until invoke returns; a function that keeps the text
    // must copy it.
    static const wchar_t* pass(Holder& holder) { return holder.c_str(); }
};

template <>
struct Argument<std::wstring> {
    using Holder = std::wstring;
    static Holder get(LuaState*, lua_State* L, int index) { return checkText(L, index); }
    static Holder& pass(Holder& holder) { return holder; }
};
template <>
struct Argument<const std::wstring&> : Argument<std::wstring> {};

template <>
struct Argument<bool> {
    using Holder = bool;
    static Holder get(LuaState*, lua_State* L, int index)
    {
        // Only true and false pass; nil and 0 are errors and are not judged by Lua's rules of
        // truth.
        if (lua_type(L, index) != LUA_TBOOLEAN)
            badArgument(L, index);
        return lua_toboolean(L, index) != 0;
    }
    static bool pass(Holder holder) { return holder; }
};

template <class T>
struct Argument<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    using Holder = T;
    static Holder get(LuaState*, lua_State* L, int index)
    {
        if (lua_type(L, index) != LUA_TNUMBER)
            badArgument(L, index);
        if constexpr (std::is_floating_point_v<T>) {
            return static_cast<T>(lua_tonumber(L, index));
        } else {
            if (lua_isinteger(L, index)) {
                const lua_Integer value = lua_tointeger(L, index);
                // Out-of-range integers are clamped, not wrapped: for unsigned char, -5 gives 0
                // and 300 gives 255.
                if (value < static_cast<lua_Integer>(std::numeric_limits<T>::min()))
                    return std::numeric_limits<T>::min();
                // Compared as unsigned because the largest unsigned 64-bit value would turn
                // negative as a lua_Integer; the value > 0 test keeps out negatives, which become
                // huge when unsigned.
                if (static_cast<unsigned long long>(value) > static_cast<unsigned long long>(std::numeric_limits<T>::max())
                    && value > 0)
                    return std::numeric_limits<T>::max();
                return static_cast<T>(value);
            }
            // A float is truncated towards zero and clamped to the type's range (NaN is 0).
            const double value = lua_tonumber(L, index);
            if (std::isnan(value))
                return 0;
            if (value <= static_cast<double>(std::numeric_limits<T>::min()))
                return std::numeric_limits<T>::min();
            // The >= matters for 64-bit types: their maximum rounds up to a power of two as a
            // double, and casting that double back would overflow.
            if (value >= static_cast<double>(std::numeric_limits<T>::max()))
                return std::numeric_limits<T>::max();
            return static_cast<T>(value);
        }
    }
    static T pass(Holder holder) { return holder; }
};

template <>
struct Argument<LuaObject> {
    using Holder = LuaObject;
    static Holder get(LuaState* state, lua_State* L, int index)
    {
        // A value left off at the end of the call is nil, as in a Lua function.
        if (lua_type(L, index) == LUA_TNONE)
            return LuaObject(state);
        return LuaObject(state, lua_absindex(L, index));
    }
    static LuaObject& pass(Holder& holder) { return holder; }
};
template <>
struct Argument<const LuaObject&> : Argument<LuaObject> {};

inline void pushResult(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
inline void pushResult(lua_State* L, const wchar_t* value)
{
    if (!value) {
        lua_pushnil(L);
        return;
    }
    const std::string text = KVutils::wideToUtf8(value);
    lua_pushlstring(L, text.data(), text.size());
}
inline void pushResult(lua_State* L, const std::wstring& value) { pushResult(L, value.c_str()); }
inline void pushResult(lua_State* L, const LuaObject& value) { value.Push(L); }
// Floating-point results become Lua floats even when whole, so 2.0 stays a float; integer types
// become Lua integers.
template <class T>
std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>> pushResult(lua_State* L, T value)
{
    if constexpr (std::is_floating_point_v<T>)
        lua_pushnumber(L, static_cast<lua_Number>(value));
    else
        lua_pushinteger(L, static_cast<lua_Integer>(value));
}

/// Calls `call(args...)` with the checked arguments 1..n of L and pushes its result. A C++
/// exception becomes a Lua error with its message; a Lua error raised inside passes through.
template <class Result, class... Args, class Call, std::size_t... I>
int invoke(lua_State* L, Call&& call, std::index_sequence<I...>)
{
    LuaState* state = LuaState::CastState(L);
    LuaState::CurrentThread current(state, L);
    // The braces make the conversions run left to right, so the first wrong argument is the one
    // reported. Arguments beyond the last parameter are not looked at; a missing one has type
    // none, which the text, boolean and number specialisations refuse.
    std::tuple<typename Argument<Args>::Holder...> holders{
        Argument<Args>::get(state, L, static_cast<int>(I) + 1)...};
    std::string failure;
    try {
        if constexpr (std::is_void_v<Result>) {
            call(Argument<Args>::pass(std::get<I>(holders))...);
            return 0;
        } else {
            pushResult(L, call(Argument<Args>::pass(std::get<I>(holders))...));
            return 1;
        }
    } catch (const std::exception& exception) {
        // Copied because the text of what() may die with the exception object at the end of the
        // handler.
        failure = exception.what();
    }
    // Raised outside the handler, so the exception object is gone before Lua unwinds.
    return raiseApplicationError(L, failure);
}

template <class Object, class Result, class... Args>
struct MemberBinding {
    using Member = Result (Object::*)(Args...);

    static int call(lua_State* L)
    {
        // The object is held by bare address, so it must outlive the closure.
        auto* object = static_cast<Object*>(lua_touserdata(L, lua_upvalueindex(1)));
        Member member;
        // A member pointer cannot be cast to a void pointer, so its bytes are copied back into a
        // variable of the same type that pushBytes took them from.
        std::memcpy(&member, lua_touserdata(L, lua_upvalueindex(2)), sizeof member);
        return invoke<Result, Args...>(
            L, [object, member](auto&&... args) -> Result { return (object->*member)(std::forward<decltype(args)>(args)...); },
            std::index_sequence_for<Args...>{});
    }
};

template <class Result, class... Args>
struct FunctionBinding {
    using Function = Result (*)(Args...);

    static int call(lua_State* L)
    {
        Function function;
        std::memcpy(&function, lua_touserdata(L, lua_upvalueindex(1)), sizeof function);
        return invoke<Result, Args...>(
            L, [function](auto&&... args) -> Result { return function(std::forward<decltype(args)>(args)...); },
            std::index_sequence_for<Args...>{});
    }
};

/// Calls a raw member with the state, turning a C++ exception into a Lua error.
template <class Object>
int invokeRaw(lua_State* L, Object* object, int (Object::*member)(LuaState*))
{
    LuaState* state = LuaState::CastState(L);
    LuaState::CurrentThread current(state, L);
    std::string failure;
    try {
        // The member pushes its own results and returns their number, which goes straight to Lua.
        return (object->*member)(state);
    } catch (const std::exception& exception) {
        failure = exception.what();
    }
    return raiseApplicationError(L, failure);
}

template <class Object>
struct RawBinding {
    using Member = int (Object::*)(LuaState*);

    static int call(lua_State* L)
    {
        auto* object = static_cast<Object*>(lua_touserdata(L, lua_upvalueindex(1)));
        Member member;
        std::memcpy(&member, lua_touserdata(L, lua_upvalueindex(2)), sizeof member);
        return invokeRaw(L, object, member);
    }
};

template <class Object>
struct ObjectBinding {
    using Member = int (Object::*)(LuaState*);

    static int call(lua_State* L)
    {
        const char* error = nullptr;
        // The object comes from the call's first argument, not from an upvalue, so one closure can
        // serve many objects. static_cast checks nothing at run time: the argument must stand for
        // an Object of this type.
        auto* object = static_cast<Object*>(objectFromFirstArgument(L, &error));
        if (!object)
            return luaL_error(L, "%s", error);
        Member member;
        std::memcpy(&member, lua_touserdata(L, lua_upvalueindex(1)), sizeof member);
        return invokeRaw(L, object, member);
    }
};

// Leaves a full userdata on the stack for lua_pushcclosure to take as an upvalue, which keeps it
// alive as long as the closure. No destructor runs on the copy, so T must be plain bytes, as
// function and member pointers are.
template <class T>
void pushBytes(lua_State* L, const T& value)
{
    void* block = lua_newuserdatauv(L, sizeof value, 0);
    std::memcpy(block, &value, sizeof value);
}

} // namespace detail

template <class Object, class Result, class... Args>
void LuaObject::RegisterDirect(const wchar_t* name, Object& object, Result (Object::*member)(Args...))
{
    lua_State* L = m_state ? m_state->GetCState() : nullptr;
    // Without a Lua state, or when pushTable reports failure, the function returns with nothing
    // registered.
    if (!L || !pushTable(L))
        return;
    // Pushed first, so it becomes upvalue 1 and the member's bytes upvalue 2, as
    // MemberBinding::call reads them. lua_pushcclosure pops both and leaves the closure on top for
    // storeAndPopTable.
    lua_pushlightuserdata(L, &object);
    detail::pushBytes(L, member);
    lua_pushcclosure(L, &detail::MemberBinding<Object, Result, Args...>::call, 2);
    storeAndPopTable(L, name);
}

template <class Result, class... Args>
void LuaObject::RegisterDirect(const wchar_t* name, Result (*function)(Args...))
{
    lua_State* L = m_state ? m_state->GetCState() : nullptr;
    if (!L || !pushTable(L))
        return;
    // A free function has no object, so its bytes are upvalue 1 here.
    detail::pushBytes(L, function);
    lua_pushcclosure(L, &detail::FunctionBinding<Result, Args...>::call, 1);
    storeAndPopTable(L, name);
}

template <class Object>
void LuaObject::Register(const wchar_t* name, Object& object, int (Object::*member)(LuaState*))
{
    lua_State* L = m_state ? m_state->GetCState() : nullptr;
    if (!L || !pushTable(L))
        return;
    // RawBinding::call expects the object as upvalue 1 and the member as upvalue 2.
    lua_pushlightuserdata(L, &object);
    detail::pushBytes(L, member);
    lua_pushcclosure(L, &detail::RawBinding<Object>::call, 2);
    storeAndPopTable(L, name);
}

template <class Object>
void LuaObject::RegisterObjectFunctor(const wchar_t* name, int (Object::*member)(LuaState*))
{
    lua_State* L = m_state ? m_state->GetCState() : nullptr;
    if (!L || !pushTable(L))
        return;
    // No object is bound: the member is the sole upvalue, and ObjectBinding::call finds the object
    // anew on each call.
    detail::pushBytes(L, member);
    lua_pushcclosure(L, &detail::ObjectBinding<Object>::call, 1);
    storeAndPopTable(L, name);
}

} // namespace LuaPlus
