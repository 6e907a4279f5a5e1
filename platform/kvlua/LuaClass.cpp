/*
 * Ties C++ objects to Lua tables and finds the object again when a script calls a method. One
 * registry table holds class metatables by name, another each object's table by address, and the
 * set of live objects decides whether an address found in a table may be used. pushLuaObject
 * registers an object and makes or reuses its table, fromLua goes the other way, and
 * unregisterClass cuts the link. init must come first, and class metatables must exist before
 * objects are pushed, as a table gets its metatable only when it is made.
 */
#include "platform/kvlua/LuaClass.h"

#include "platform/kvutils/StringConversion.h"

#include <unordered_set>

namespace kvlua {

namespace {

// Registry fields: class metatables by name, object tables by object address.
constexpr const char* classesKey = "kvlua.classes";
constexpr const char* objectsKey = "kvlua.objects";
constexpr const char* objectField = "__object";

LuaPlus::LuaState* gState = nullptr;
std::unordered_set<const LuaClass*> gLive;

lua_State* mainState()
{
    return gState != nullptr ? gState->GetCState() : nullptr;
}

// Pushes registry[key], a table made on first use.
void pushRegistryTable(lua_State* L, const char* key)
{
    if (lua_getfield(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE)
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
}

std::string utf8(const wxString& text)
{
    return KVutils::wideToUtf8(text.ToStdWstring());
}

} // namespace

// Runs after the derived destructors, so unregisterClass may use the object's address but call
// none of its derived methods.
LuaClass::~LuaClass()
{
    LuaClassManager::unregisterClass(this);
}

LuaPlus::LuaObject LuaClass::getLuaMetatable() const
{
    return LuaClassManager::getClassMetatable(getLuaClassName());
}

void LuaClass::pushLuaObject(lua_State* L)
{
    if (gState == nullptr || L == nullptr) {
        if (L != nullptr)
            lua_pushnil(L);
        return;
    }
    LuaClassManager::registerClass(this);
    pushRegistryTable(L, objectsKey);
    lua_pushlightuserdata(L, this);
    if (lua_rawget(L, -2) == LUA_TTABLE) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    // The address is that of the LuaClass part, which can differ from the derived object's under
    // multiple inheritance; fromLua casts back to the same type.
    lua_pushlightuserdata(L, this);
    lua_setfield(L, -2, objectField);
    getLuaMetatable().Push(L);
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
    lua_pushlightuserdata(L, this);
    lua_pushvalue(L, -2);
    // The stack holds objects table, object table, key, value, so -4 is the objects table.
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

bool LuaClassManager::init(LuaPlus::LuaState* state)
{
    if (state == nullptr)
        return false;
    gState = state;
    return true;
}

void LuaClassManager::term()
{
    // Done while gState is still set, since unregisterClass needs it to clear the tables. Each
    // call erases its object, which ends the loop.
    while (!gLive.empty())
        unregisterClass(const_cast<LuaClass*>(*gLive.begin()));
    if (lua_State* L = mainState()) {
        lua_pushnil(L);
        lua_setfield(L, LUA_REGISTRYINDEX, objectsKey);
        lua_pushnil(L);
        lua_setfield(L, LUA_REGISTRYINDEX, classesKey);
    }
    gState = nullptr;
}

LuaPlus::LuaState* LuaClassManager::getState()
{
    return gState;
}

LuaPlus::LuaObject LuaClassManager::createClassMetatable(const wxString& name, const wxString& parentName)
{
    lua_State* L = mainState();
    if (L == nullptr)
        return LuaPlus::LuaObject();
    LuaPlus::LuaObject existing = getClassMetatable(name);
    if (existing.IsTable())
        return existing;

    lua_newtable(L);
    lua_pushstring(L, utf8(name).c_str());
    lua_setfield(L, -2, "__name");
    // The parent must exist by now: with an unknown name the class gets no parent, and creating it
    // later does not link the two.
    LuaPlus::LuaObject parent = parentName.empty() ? LuaPlus::LuaObject(gState) : getClassMetatable(parentName);
    if (parent.IsTable()) {
        // Methods the class does not define come from the parent's metatable.
        lua_newtable(L);
        parent.Push(L);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
    }
    pushRegistryTable(L, classesKey);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, utf8(name).c_str());
    lua_pop(L, 1);
    LuaPlus::LuaObject metatable;
    metatable.AssignFromTop(gState);
    return metatable;
}

LuaPlus::LuaObject LuaClassManager::getClassMetatable(const wxString& name)
{
    lua_State* L = mainState();
    if (L == nullptr)
        return LuaPlus::LuaObject();
    pushRegistryTable(L, classesKey);
    lua_getfield(L, -1, utf8(name).c_str());
    lua_remove(L, -2);
    LuaPlus::LuaObject metatable;
    metatable.AssignFromTop(gState);
    return metatable;
}

void LuaClassManager::buildMetatable_simpleTableNoGC(LuaPlus::LuaObject& metatable)
{
    if (!metatable.IsTable())
        return;
    metatable.SetObject(L"__index", metatable);
    // Scripts cannot swap the metatable of an object's table and so reach foreign methods.
    metatable.SetBoolean(L"__metatable", false);
}

void LuaClassManager::registerClass(LuaClass* object)
{
    if (object != nullptr)
        gLive.insert(object);
}

void LuaClassManager::unregisterClass(LuaClass* object)
{
    // Clears only __object and the registry entry: a table a script kept still has its methods,
    // but fromLua then yields null. Dropping the entry also gives a later object at the same
    // address a fresh table. Objects not in the set are ignored, so a destructor may run after
    // term.
    if (gLive.erase(object) == 0)
        return;
    lua_State* L = mainState();
    if (L == nullptr)
        return;
    pushRegistryTable(L, objectsKey);
    lua_pushlightuserdata(L, object);
    if (lua_rawget(L, -2) == LUA_TTABLE) {
        lua_pushnil(L);
        lua_setfield(L, -2, objectField);
    }
    lua_pop(L, 1);
    lua_pushlightuserdata(L, object);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

bool LuaClassManager::isRegistered(const LuaClass* object)
{
    return gLive.count(object) != 0;
}

LuaClass* LuaClassManager::fromLua(lua_State* L, int index)
{
    if (gState == nullptr || lua_type(L, index) != LUA_TTABLE)
        return nullptr;
    // Made absolute before the key is pushed: -1 would then mean the key and not the table.
    const int table = lua_absindex(L, index);
    lua_pushstring(L, objectField);
    // Raw access, so the field must be in the table itself and no __index is consulted.
    lua_rawget(L, table);
    auto* object = static_cast<LuaClass*>(lua_islightuserdata(L, -1) ? lua_touserdata(L, -1) : nullptr);
    lua_pop(L, 1);
    // A script can write any address into __object: only objects we know are live count.
    if (object == nullptr || gLive.count(object) == 0)
        return nullptr;
    return object;
}

void setMethod(LuaPlus::LuaObject& metatable, const char* name, lua_CFunction function)
{
    lua_State* L = mainState();
    if (L == nullptr || !metatable.IsTable())
        return;
    metatable.Push(L);
    lua_pushcfunction(L, function);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

} // namespace kvlua
