#pragma once

// A reference to one Lua value, held in the registry so it survives stack changes. Reads of
// a missing key give nil; writes to something that is not a table do nothing. Every object
// must be released before its state is destroyed.

#include "platform/luaplus/LuaPlusExport.h"
#include "platform/luaplus/LuaState.h"

#include <lua.hpp>

#include <cstddef>
#include <string>

namespace LuaPlus {

class LUAPLUS_API LuaObject
{
public:
    LuaObject() = default;
    /// Nil in the state.
    explicit LuaObject(LuaState* state);
    /// The value at a stack index of the state's current thread.
    LuaObject(LuaState* state, int stackIndex);
    LuaObject(const LuaObject& other);
    LuaObject(LuaObject&& other) noexcept;
    LuaObject& operator=(const LuaObject& other);
    LuaObject& operator=(LuaObject&& other) noexcept;
    ~LuaObject();

    LuaState* GetState() const { return m_state; }

    int Type() const;
    std::wstring TypeName() const;
    bool IsNil() const { return Type() == LUA_TNIL || Type() == LUA_TNONE; }
    bool IsTable() const { return Type() == LUA_TTABLE; }
    bool IsFunction() const { return Type() == LUA_TFUNCTION; }
    bool IsString() const { return Type() == LUA_TSTRING; }
    bool IsNumber() const { return Type() == LUA_TNUMBER; }
    bool IsBoolean() const { return Type() == LUA_TBOOLEAN; }
    bool IsLightUserData() const { return Type() == LUA_TLIGHTUSERDATA; }
    bool IsUserData() const { return Type() == LUA_TUSERDATA || Type() == LUA_TLIGHTUSERDATA; }
    bool IsCFunction() const;
    bool IsInteger() const;

    /// Text of a string or number, empty otherwise.
    std::wstring GetString() const;
    /// The UTF-8 bytes of a string or number, empty otherwise.
    std::string GetUtf8String() const;
    double GetNumber() const;
    lua_Integer GetInteger() const;
    bool GetBoolean() const;
    void* GetLightUserData() const;
    void* GetUserData() const;
    /// What Lua's tostring gives, without metamethods that could fail.
    std::wstring ToString() const;

    LuaObject GetByName(const wchar_t* key) const;
    LuaObject GetByIndex(lua_Integer index) const;
    LuaObject GetByObject(const LuaObject& key) const;
    LuaObject operator[](const wchar_t* key) const { return GetByName(key); }
    LuaObject operator[](lua_Integer index) const { return GetByIndex(index); }

    LuaObject& SetNil(const wchar_t* key);
    LuaObject& SetBoolean(const wchar_t* key, bool value);
    LuaObject& SetNumber(const wchar_t* key, double value);
    LuaObject& SetInteger(const wchar_t* key, lua_Integer value);
    LuaObject& SetString(const wchar_t* key, const wchar_t* value);
    LuaObject& SetLightUserData(const wchar_t* key, void* value);
    LuaObject& SetObject(const wchar_t* key, const LuaObject& value);
    LuaObject& SetNil(lua_Integer key);
    LuaObject& SetBoolean(lua_Integer key, bool value);
    LuaObject& SetNumber(lua_Integer key, double value);
    LuaObject& SetInteger(lua_Integer key, lua_Integer value);
    LuaObject& SetString(lua_Integer key, const wchar_t* value);
    LuaObject& SetObject(lua_Integer key, const LuaObject& value);
    /// A new table stored under the key (nil object when this is no table).
    LuaObject CreateTable(const wchar_t* key, int arraySize = 0, int hashSize = 0);
    LuaObject CreateTable(lua_Integer key, int arraySize = 0, int hashSize = 0);

    void AssignNil(LuaState* state);
    void AssignNewTable(LuaState* state, int arraySize = 0, int hashSize = 0);
    void AssignBoolean(LuaState* state, bool value);
    void AssignNumber(LuaState* state, double value);
    void AssignInteger(LuaState* state, lua_Integer value);
    void AssignString(LuaState* state, const wchar_t* value);
    void AssignLightUserData(LuaState* state, void* value);
    /// Takes the value on top of the state's current stack and pops it.
    void AssignFromTop(LuaState* state);

    /// Pushes the value onto the state's current stack (onto L when given).
    void Push() const;
    void Push(lua_State* L) const;

    /// List length with the older Lua rule: an explicit count kept by Insert and Remove (or a
    /// numeric field "n") wins over the border, so a nil appended at the end still counts.
    int GetCount() const;
    /// The bound of a walk over the list: the same count.
    int GetTableCount() const;
    /// Appends at GetCount()+1.
    void Insert(const LuaObject& value);
    /// Inserts at pos (1 to GetCount()+1), moving the later positions up by one.
    void Insert(int pos, const LuaObject& value);
    /// Removes pos, moving the later positions down by one.
    void Remove(int pos);

    /// Registers a C function under the key.
    void Register(const wchar_t* name, lua_CFunction function);

    /// Typed direct function: every argument is checked against its C++ type (a text must be
    /// a Lua string, a flag a boolean, a number a number; a wrong type raises "bad argument"),
    /// extra arguments are ignored and the result is converted back. Scripts call it
    /// without an object argument.
    template <class Object, class Result, class... Args>
    void RegisterDirect(const wchar_t* name, Object& object, Result (Object::*member)(Args...));
    template <class Result, class... Args>
    void RegisterDirect(const wchar_t* name, Result (*function)(Args...));

    /// Raw member function bound to the object: it reads its arguments from the state.
    template <class Object>
    void Register(const wchar_t* name, Object& object, int (Object::*member)(LuaState*));

    /// Object function: the object is argument 1, a user data or a table whose field
    /// `__object` holds one; the member reads its arguments (the object included) from the state.
    template <class Object>
    void RegisterObjectFunctor(const wchar_t* name, int (Object::*member)(LuaState*));

private:
    void setFromStack(LuaState* state, lua_State* L, int index);
    bool pushTable(lua_State* L) const; // pushes this when it is a table
    static void storeAndPopTable(lua_State* L, const wchar_t* key); // table at -2, value at -1
    void release();
    template <class Read>
    auto readValue(Read read) const; // pushes the value, reads it, pops it
    template <class PushKey>
    LuaObject lookup(PushKey pushKey) const; // raw table[key], nil when this is no table

    LuaState* m_state = nullptr;
    int m_ref = LUA_NOREF;
};

/// The object argument 1 of an object function names, or null after pushing an error text
/// to raise.
LUAPLUS_API void* objectFromFirstArgument(lua_State* L, const char** error);

/// The text the global `tostring` gives for the value at the index; raises the error
/// "`tostring' must return a string to `print'" when it gives no string.
LUAPLUS_API std::string textForPrint(lua_State* L, int index);

} // namespace LuaPlus

#include "platform/luaplus/LuaCall.h"
