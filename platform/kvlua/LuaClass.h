#pragma once

// C++ objects seen from Lua: each live object is one Lua table (field __object) with its
// class's metatable, made on first push and kept until the object dies, when its table
// is emptied so a script that kept it gets an error instead of a dangling pointer.
// GUI thread only.

#include "platform/kvlua/KVLuaExport.h"
#include "platform/luaplus/LuaObject.h"

#include <wx/string.h>

namespace kvlua {

/// An object that Lua scripts may hold and call.
class KVLUA_API LuaClass
{
public:
    LuaClass() = default;
    virtual ~LuaClass();
    LuaClass(const LuaClass&) = delete;
    LuaClass& operator=(const LuaClass&) = delete;

    /// Names the class metatable (made by LuaClassManager::createClassMetatable).
    virtual wxString getLuaClassName() const = 0;
    /// The class metatable; by default the one registered under the class name.
    virtual LuaPlus::LuaObject getLuaMetatable() const;

    /// Pushes this object's table onto L (nil without a class manager).
    void pushLuaObject(lua_State* L);
};

class KVLUA_API LuaClassManager
{
public:
    /// Starts on the state (not owned); false for a null state.
    static bool init(LuaPlus::LuaState* state);
    /// Empties every object table and forgets the state.
    static void term();
    static LuaPlus::LuaState* getState();

    /// A new class metatable under `name`, inheriting the methods of `parentName`'s when
    /// that exists; an existing one of that name is returned as it is.
    static LuaPlus::LuaObject createClassMetatable(const wxString& name, const wxString& parentName);
    /// The metatable of `name`, nil when there is none.
    static LuaPlus::LuaObject getClassMetatable(const wxString& name);
    /// Finishes a metatable for objects that are plain tables: methods are looked up in it
    /// (and its parents), and Lua's collector has nothing to release.
    static void buildMetatable_simpleTableNoGC(LuaPlus::LuaObject& metatable);

    /// Makes the object reachable from Lua; repeated calls do nothing.
    static void registerClass(LuaClass* object);
    /// Empties the object's table; the destructor of LuaClass calls it.
    static void unregisterClass(LuaClass* object);
    static bool isRegistered(const LuaClass* object);

    /// The live object whose table is at the index, or null.
    static LuaClass* fromLua(lua_State* L, int index);
};

/// The object of type T passed as argument 1 (a method called with ':'); raises an
/// argument error naming `className` otherwise.
template <class T>
T* checkSelf(lua_State* L, const char* className)
{
    T* object = dynamic_cast<T*>(LuaClassManager::fromLua(L, 1));
    if (object == nullptr)
        luaL_argerror(L, 1, lua_pushfstring(L, "%s expected (call methods with ':'; the window may be gone)", className));
    return object;
}

/// A method for a class metatable: checks the object, then calls the member.
template <class T, int (T::*Member)(lua_State*)>
int method(lua_State* L)
{
    LuaPlus::LuaState* state = LuaPlus::LuaState::CastState(L);
    if (state == nullptr)
        return luaL_error(L, "%s: not a state of this program", T::luaClassNameUtf8);
    // Objects made from stack indices inside the member read this thread's stack.
    LuaPlus::LuaState::CurrentThread current(state, L);
    return (checkSelf<T>(L, T::luaClassNameUtf8)->*Member)(L);
}

/// Registers a C function into a metatable under the name.
KVLUA_API void setMethod(LuaPlus::LuaObject& metatable, const char* name, lua_CFunction function);

} // namespace kvlua
