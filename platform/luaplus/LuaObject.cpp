/*
 * Holds Lua values for C++ as registry references and works on them by pushing the value onto the
 * Lua stack, acting on it and popping it again, so public members other than Push and
 * AssignFromTop leave the stack height unchanged. Stack values become references through
 * setFromStack. Table access goes through pushTable with raw gets and sets, so metamethods do not
 * run. List operations share a count that lives in the table's own field "n" or in a registry
 * table. The free functions at the end work on a raw lua_State instead.
 */
#include "platform/luaplus/LuaObject.h"

#include "platform/kvutils/StringConversion.h"

#include <cstdio>

namespace LuaPlus {

namespace {

// Explicit list counts (the older Lua "setn") live in a weak-keyed registry table, so a nil
// stored at the end of a list still counts and tables are not kept alive by it.
const char kListSizesKey = 0;

// Leaves exactly one value on the stack, the size table, and builds it on first use. The registry
// key is the address of kListSizesKey, so string and integer keys in the registry cannot clash
// with it.
void pushListSizes(lua_State* L)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kListSizesKey) == LUA_TTABLE)
        return;
    lua_pop(L, 1);
    lua_createtable(L, 0, 0);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    // lua_rawsetp pops what it stores, so this extra copy is what remains for the caller.
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kListSizesKey);
}

// Count of the table at index t: field "n", else the stored size, else the border.
int listCount(lua_State* L, int t)
{
    // A negative index would point elsewhere after the pushes below, so it is made absolute first.
    t = lua_absindex(L, t);
    lua_pushliteral(L, "n");
    lua_rawget(L, t);
    if (lua_type(L, -1) == LUA_TNUMBER) {
        const auto n = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        // A negative "n" is ignored, and the search goes on to the stored size.
        if (n >= 0)
            return n;
    } else {
        lua_pop(L, 1);
    }
    pushListSizes(L);
    lua_pushvalue(L, t);
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TNUMBER) {
        const auto n = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 2);
        if (n >= 0)
            return n;
    } else {
        lua_pop(L, 2);
    }
    return static_cast<int>(lua_rawlen(L, t));
}

// Writes the count where listCount looks first: a numeric field "n" is updated in place, because a
// stored size would be hidden behind it. Otherwise the size goes into the registry table and the
// list itself gains no extra field.
void setListCount(lua_State* L, int t, int n)
{
    t = lua_absindex(L, t);
    lua_pushliteral(L, "n");
    lua_rawget(L, t);
    const bool hasField = lua_type(L, -1) == LUA_TNUMBER;
    lua_pop(L, 1);
    if (hasField) {
        lua_pushliteral(L, "n");
        lua_pushinteger(L, n);
        lua_rawset(L, t);
        return;
    }
    pushListSizes(L);
    lua_pushvalue(L, t);
    lua_pushinteger(L, n);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Null text is pushed as an empty string, for keys and values alike. lua_pushlstring copies the
// bytes, so the local buffer may go out of scope.
void pushWide(lua_State* L, const wchar_t* text)
{
    const std::string utf8 = KVutils::wideToUtf8(text ? text : L"");
    lua_pushlstring(L, utf8.data(), utf8.size());
}

} // namespace

// Nil with a state differs from a default object: Push() puts a nil on the stack for this one, but
// pushes nothing when there is no state.
LuaObject::LuaObject(LuaState* state) : m_state(state), m_ref(LUA_REFNIL) {}

LuaObject::LuaObject(LuaState* state, int stackIndex)
{
    if (state)
        setFromStack(state, state->GetCState(), stackIndex);
}

// Takes a registry slot of its own, so the copy and the source can be released independently.
// Copying an object without a state leaves the default members in place.
LuaObject::LuaObject(const LuaObject& other)
{
    if (other.m_state) {
        lua_State* L = other.m_state->GetCState();
        other.Push(L);
        setFromStack(other.m_state, L, -1);
        lua_pop(L, 1);
    }
}

LuaObject::LuaObject(LuaObject&& other) noexcept : m_state(other.m_state), m_ref(other.m_ref)
{
    // The source has to give up the slot, or both destructors would free the same reference.
    other.m_state = nullptr;
    other.m_ref = LUA_NOREF;
}

LuaObject& LuaObject::operator=(const LuaObject& other)
{
    // The temporary takes its own reference before the move assignment drops the old one.
    if (this != &other)
        *this = LuaObject(other);
    return *this;
}

LuaObject& LuaObject::operator=(LuaObject&& other) noexcept
{
    // Moving an object onto itself would release the very reference it is about to keep.
    if (this != &other) {
        release();
        m_state = other.m_state;
        m_ref = other.m_ref;
        other.m_state = nullptr;
        other.m_ref = LUA_NOREF;
    }
    return *this;
}

LuaObject::~LuaObject() { release(); }

// Frees the registry slot but keeps m_state. LUA_REFNIL and LUA_NOREF occupy no slot, and the
// reset to LUA_NOREF makes a second call do nothing.
void LuaObject::release()
{
    if (m_state && m_ref != LUA_NOREF && m_ref != LUA_REFNIL)
        luaL_unref(m_state->GetCState(), LUA_REGISTRYINDEX, m_ref);
    m_ref = LUA_NOREF;
}

// release() has to come before m_state changes, since it frees the old slot through the old state.
// The value is duplicated because luaL_ref pops what it stores; the original stays at index, and
// removing it is left to the caller.
void LuaObject::setFromStack(LuaState* state, lua_State* L, int index)
{
    release();
    m_state = state;
    lua_pushvalue(L, index);
    m_ref = luaL_ref(L, LUA_REGISTRYINDEX); // LUA_REFNIL for nil, without a slot
}

// The state must not be null here; the Assign methods that end in this call test it before they
// push.
void LuaObject::AssignFromTop(LuaState* state)
{
    lua_State* L = state->GetCState();
    setFromStack(state, L, -1);
    lua_pop(L, 1);
}

void LuaObject::Push() const
{
    if (m_state)
        Push(m_state->GetCState());
}

// Pushes exactly one value in every case, so callers can pop without looking. The reference is
// looked up in L's registry, so L must belong to the same Lua state as m_state, though it may be
// another thread of it.
void LuaObject::Push(lua_State* L) const
{
    if (m_ref == LUA_NOREF || m_ref == LUA_REFNIL || !m_state)
        lua_pushnil(L);
    else
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
}

// An object without a state reports nil, so a type check such as IsNumber() in front of readValue
// also rules out a null m_state.
int LuaObject::Type() const
{
    if (!m_state || m_ref == LUA_NOREF || m_ref == LUA_REFNIL)
        return LUA_TNIL;
    lua_State* L = m_state->GetCState();
    const int type = lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
    lua_pop(L, 1);
    return type;
}

std::wstring LuaObject::TypeName() const
{
    if (!m_state)
        return L"nil";
    return KVutils::utf8ToWide(lua_typename(m_state->GetCState(), Type()));
}

// Needs a non-null m_state. The reader must return something that outlives the pop, such as a
// copied string, because a pointer to Lua's text may dangle once the value has left the stack.
template <class Read>
auto LuaObject::readValue(Read read) const
{
    lua_State* L = m_state->GetCState();
    Push(L);
    auto value = read(L);
    lua_pop(L, 1);
    return value;
}

bool LuaObject::IsCFunction() const
{
    return IsFunction() && readValue([](lua_State* L) { return lua_iscfunction(L, -1) != 0; });
}

bool LuaObject::IsInteger() const
{
    return IsNumber() && readValue([](lua_State* L) { return lua_isinteger(L, -1) != 0; });
}

std::string LuaObject::GetUtf8String() const
{
    const int type = Type();
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return {};
    return readValue([](lua_State* L) {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length); // converts our own copy only
        return std::string(text, length);
    });
}

std::wstring LuaObject::GetString() const { return KVutils::utf8ToWide(GetUtf8String()); }

double LuaObject::GetNumber() const
{
    return IsNumber() ? readValue([](lua_State* L) { return lua_tonumber(L, -1); }) : 0.0;
}

lua_Integer LuaObject::GetInteger() const
{
    if (!IsNumber())
        return 0;
    return readValue([](lua_State* L) -> lua_Integer {
        if (lua_isinteger(L, -1))
            return lua_tointeger(L, -1);
        const double number = lua_tonumber(L, -1);
        // Floats are cut toward zero: 3.7 gives 3 and -3.7 gives -3. NaN fails number == number,
        // and 1e19 fails the range test; both give 0, because the cast would be undefined for
        // them. The bounds lie just inside the 64-bit limit of about 9.223e18.
        return (number == number && number > -9.2e18 && number < 9.2e18) ? static_cast<lua_Integer>(number) : 0;
    });
}

// Follows Lua's idea of truth and checks no type: anything except nil and false is true, so the
// number 0 gives true.
bool LuaObject::GetBoolean() const
{
    return m_state && readValue([](lua_State* L) { return lua_toboolean(L, -1) != 0; });
}

void* LuaObject::GetLightUserData() const
{
    return IsLightUserData() ? readValue([](lua_State* L) { return lua_touserdata(L, -1); }) : nullptr;
}

// For full user data this is the address of its memory block, for light user data the stored
// pointer itself.
void* LuaObject::GetUserData() const
{
    return IsUserData() ? readValue([](lua_State* L) { return lua_touserdata(L, -1); }) : nullptr;
}

std::wstring LuaObject::ToString() const
{
    if (!m_state)
        return L"nil";
    lua_State* L = m_state->GetCState();
    Push(L);
    std::wstring result;
    switch (lua_type(L, -1)) {
    case LUA_TNIL: result = L"nil"; break;
    case LUA_TBOOLEAN: result = lua_toboolean(L, -1) ? L"true" : L"false"; break;
    case LUA_TNUMBER:
    case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        result = KVutils::utf8ToWide(std::string_view(text, length));
        break;
    }
    // Tables, functions, user data and threads come out as type name and address. A __tostring
    // metamethod is not consulted, so no script code runs here.
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "%s: %p", luaL_typename(L, -1), lua_topointer(L, -1));
        result = KVutils::utf8ToWide(text);
        break;
    }
    }
    lua_pop(L, 1);
    return result;
}

// On true the table stays on the stack and the caller must pop it; on false nothing is left
// behind.
bool LuaObject::pushTable(lua_State* L) const
{
    Push(L);
    if (lua_type(L, -1) == LUA_TTABLE)
        return true;
    lua_pop(L, 1);
    return false;
}

void LuaObject::storeAndPopTable(lua_State* L, const wchar_t* key)
{
    pushWide(L, key);
    // The value was already on top, so the key is slid beneath it to give the table, key, value
    // order lua_rawset expects.
    lua_insert(L, -2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// pushKey must push exactly one value. When this is not a table, the answer is a nil that still
// carries the state, so lookups can be chained: a missing key gives nil, and a lookup on that nil
// gives nil again.
template <class PushKey>
LuaObject LuaObject::lookup(PushKey pushKey) const
{
    if (!m_state)
        return {};
    lua_State* L = m_state->GetCState();
    if (!pushTable(L))
        return LuaObject(m_state);
    pushKey(L);
    lua_rawget(L, -2);
    LuaObject result;
    result.setFromStack(m_state, L, -1);
    lua_pop(L, 2);
    return result;
}

LuaObject LuaObject::GetByName(const wchar_t* key) const
{
    return lookup([key](lua_State* L) { pushWide(L, key); });
}

LuaObject LuaObject::GetByIndex(lua_Integer index) const
{
    return lookup([index](lua_State* L) { lua_pushinteger(L, index); });
}

LuaObject LuaObject::GetByObject(const LuaObject& key) const
{
    // No Lua table can hold a nil key, so the answer is known without a lookup.
    if (key.IsNil())
        return LuaObject(m_state);
    return lookup([&key](lua_State* L) { key.Push(L); });
}

// Shared body of the setters. Both expressions push one value each, which leaves the table at -3
// for lua_rawset; a nil value removes the entry. The size table is not touched, so a count stored
// there by Insert or Remove stays as it was. Returning *this allows chaining even when nothing was
// written.
#define LUAPLUS_SETTER_BODY(pushKey, pushValue)                                                \
    if (!m_state)                                                                              \
        return *this;                                                                          \
    lua_State* L = m_state->GetCState();                                                       \
    if (!pushTable(L))                                                                         \
        return *this;                                                                          \
    pushKey;                                                                                   \
    pushValue;                                                                                 \
    lua_rawset(L, -3);                                                                         \
    lua_pop(L, 1);                                                                             \
    return *this;

LuaObject& LuaObject::SetNil(const wchar_t* key) { LUAPLUS_SETTER_BODY(pushWide(L, key), lua_pushnil(L)) }
LuaObject& LuaObject::SetBoolean(const wchar_t* key, bool value)
{
    LUAPLUS_SETTER_BODY(pushWide(L, key), lua_pushboolean(L, value ? 1 : 0))
}
LuaObject& LuaObject::SetNumber(const wchar_t* key, double value)
{
    LUAPLUS_SETTER_BODY(pushWide(L, key), lua_pushnumber(L, value))
}
LuaObject& LuaObject::SetInteger(const wchar_t* key, lua_Integer value)
{
    LUAPLUS_SETTER_BODY(pushWide(L, key), lua_pushinteger(L, value))
}
LuaObject& LuaObject::SetString(const wchar_t* key, const wchar_t* value)
{
    LUAPLUS_SETTER_BODY(pushWide(L, key), pushWide(L, value))
}
LuaObject& LuaObject::SetLightUserData(const wchar_t* key, void* value)
{
    LUAPLUS_SETTER_BODY(pushWide(L, key), lua_pushlightuserdata(L, value))
}
LuaObject& LuaObject::SetObject(const wchar_t* key, const LuaObject& value)
{
    LUAPLUS_SETTER_BODY(pushWide(L, key), value.Push(L))
}
LuaObject& LuaObject::SetNil(lua_Integer key) { LUAPLUS_SETTER_BODY(lua_pushinteger(L, key), lua_pushnil(L)) }
LuaObject& LuaObject::SetBoolean(lua_Integer key, bool value)
{
    LUAPLUS_SETTER_BODY(lua_pushinteger(L, key), lua_pushboolean(L, value ? 1 : 0))
}
LuaObject& LuaObject::SetNumber(lua_Integer key, double value)
{
    LUAPLUS_SETTER_BODY(lua_pushinteger(L, key), lua_pushnumber(L, value))
}
LuaObject& LuaObject::SetInteger(lua_Integer key, lua_Integer value)
{
    LUAPLUS_SETTER_BODY(lua_pushinteger(L, key), lua_pushinteger(L, value))
}
LuaObject& LuaObject::SetString(lua_Integer key, const wchar_t* value)
{
    LUAPLUS_SETTER_BODY(lua_pushinteger(L, key), pushWide(L, value))
}
LuaObject& LuaObject::SetObject(lua_Integer key, const LuaObject& value)
{
    LUAPLUS_SETTER_BODY(lua_pushinteger(L, key), value.Push(L))
}

#undef LUAPLUS_SETTER_BODY

// The new table is made first and stored only if this is a table; otherwise it is left to the
// garbage collector. The result and the stored entry refer to the same Lua table, so filling one
// fills the other.
LuaObject LuaObject::CreateTable(const wchar_t* key, int arraySize, int hashSize)
{
    LuaObject table;
    table.AssignNewTable(m_state, arraySize, hashSize);
    if (!IsTable())
        return LuaObject(m_state);
    SetObject(key, table);
    return table;
}

LuaObject LuaObject::CreateTable(lua_Integer key, int arraySize, int hashSize)
{
    LuaObject table;
    table.AssignNewTable(m_state, arraySize, hashSize);
    if (!IsTable())
        return LuaObject(m_state);
    SetObject(key, table);
    return table;
}

// Unlike the other Assign methods, a null state is accepted here and detaches the object. The old
// slot is released first, while m_state still names its state.
void LuaObject::AssignNil(LuaState* state)
{
    release();
    m_state = state;
    m_ref = LUA_REFNIL;
}

// A null state leaves the object with its former value, as in the Assign methods below.
void LuaObject::AssignNewTable(LuaState* state, int arraySize, int hashSize)
{
    if (!state)
        return;
    lua_createtable(state->GetCState(), arraySize, hashSize);
    AssignFromTop(state);
}

void LuaObject::AssignBoolean(LuaState* state, bool value)
{
    if (!state)
        return;
    lua_pushboolean(state->GetCState(), value ? 1 : 0);
    AssignFromTop(state);
}

void LuaObject::AssignNumber(LuaState* state, double value)
{
    if (!state)
        return;
    lua_pushnumber(state->GetCState(), value);
    AssignFromTop(state);
}

void LuaObject::AssignInteger(LuaState* state, lua_Integer value)
{
    if (!state)
        return;
    lua_pushinteger(state->GetCState(), value);
    AssignFromTop(state);
}

void LuaObject::AssignString(LuaState* state, const wchar_t* value)
{
    if (!state)
        return;
    pushWide(state->GetCState(), value);
    AssignFromTop(state);
}

void LuaObject::AssignLightUserData(LuaState* state, void* value)
{
    if (!state)
        return;
    lua_pushlightuserdata(state->GetCState(), value);
    AssignFromTop(state);
}

int LuaObject::GetCount() const
{
    if (!m_state)
        return 0;
    lua_State* L = m_state->GetCState();
    if (!pushTable(L))
        return 0;
    const int count = listCount(L, -1);
    lua_pop(L, 1);
    return count;
}

int LuaObject::GetTableCount() const { return GetCount(); }

// For something that is not a table, GetCount() gives 0 and the positioned Insert returns without
// a change.
void LuaObject::Insert(const LuaObject& value) { Insert(GetCount() + 1, value); }

void LuaObject::Insert(int pos, const LuaObject& value)
{
    if (!m_state)
        return;
    lua_State* L = m_state->GetCState();
    if (!pushTable(L))
        return;
    const int t = lua_gettop(L);
    // This is the length after the insertion, which is also the highest position allowed, meaning
    // an append.
    const int count = listCount(L, t) + 1;
    if (pos < 1 || pos > count) {
        lua_pop(L, 1);
        return;
    }
    setListCount(L, t, count);
    // Runs from the end down, so a value is copied before its slot is overwritten. Inserting x at
    // 2 into a, b, c makes count 4: slot 4 gets c, slot 3 gets b, and x then goes into slot 2.
    for (int i = count; i > pos; --i) {
        lua_rawgeti(L, t, i - 1);
        lua_rawseti(L, t, i);
    }
    value.Push(L);
    lua_rawseti(L, t, pos);
    lua_pop(L, 1);
}

void LuaObject::Remove(int pos)
{
    if (!m_state)
        return;
    lua_State* L = m_state->GetCState();
    if (!pushTable(L))
        return;
    const int t = lua_gettop(L);
    const int count = listCount(L, t);
    // An empty list has count 0, so no position passes this test.
    if (pos < 1 || pos > count) {
        lua_pop(L, 1);
        return;
    }
    setListCount(L, t, count - 1);
    // Runs upward, the reverse of Insert. Removing 2 from a, b, c copies c into slot 2, then
    // clears slot 3, with a count of 2. When pos equals count the loop does not run and only the
    // last slot is cleared.
    for (int i = pos; i < count; ++i) {
        lua_rawgeti(L, t, i + 1);
        lua_rawseti(L, t, i);
    }
    lua_pushnil(L);
    lua_rawseti(L, t, count);
    lua_pop(L, 1);
}

void LuaObject::Register(const wchar_t* name, lua_CFunction function)
{
    if (!m_state)
        return;
    lua_State* L = m_state->GetCState();
    if (!pushTable(L))
        return;
    lua_pushcfunction(L, function);
    storeAndPopTable(L, name);
}

void* objectFromFirstArgument(lua_State* L, const char** error)
{
    const int type = lua_type(L, 1);
    if (type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA)
        return lua_touserdata(L, 1);
    if (type == LUA_TTABLE) {
        // The raw read sees only a field of the table itself, not one inherited through __index.
        lua_pushliteral(L, "__object");
        lua_rawget(L, 1);
        const int fieldType = lua_type(L, -1);
        void* object = (fieldType == LUA_TUSERDATA || fieldType == LUA_TLIGHTUSERDATA) ? lua_touserdata(L, -1) : nullptr;
        lua_pop(L, 1);
        // A light user data that holds a null pointer is treated like a missing field.
        if (object)
            return object;
        *error = "The table does not have a userdata member called __object.";
        return nullptr;
    }
    *error = "must be userdata or a table with a userdata member called __object";
    return nullptr;
}

std::string textForPrint(lua_State* L, int index)
{
    index = lua_absindex(L, index);
    // The global is looked up on each call, so a script's replacement of tostring takes effect.
    // The call is unprotected, and an error inside it passes on to the caller.
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, index);
    lua_call(L, 1, 1);
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // A number passes too, since lua_tolstring converts it. The error is raised before the
    // std::string below exists, so a long jump out of here skips no destructor of this function.
    if (!text)
        luaL_error(L, "%s", "`tostring' must return a string to `print'");
    std::string result(text, length);
    lua_pop(L, 1);
    return result;
}

} // namespace LuaPlus
