/*
 * Checks how C++ functions are bound into Lua and how LuaObject reads, writes and counts Lua
 * values. Most tests register a member of Bound, run a short script through run() and compare the
 * text that comes back, where a failure starts with "error: ". The others call the object
 * interface directly and then look at the Lua stack, which has to be empty again. Each test gets
 * its own Lua state and its own Bound.
 */
#include "platform/luaplus/LuaFunction.h"
#include "platform/luaplus/LuaObject.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace LuaPlus;

namespace {

// Counts live instances, so a test can see destructors run when Lua unwinds.
struct Tracked {
    static int live;
    Tracked() { ++live; }
    ~Tracked() { --live; }
    // Without copies each counted construction has one matching destructor, so the count comes
    // back to zero only if every instance was destroyed.
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
};
int Tracked::live = 0;

struct Bound {
    std::wstring lastText;
    int calls = 0;

    // Puts all three arguments into the result, so one comparison shows each conversion: ('a',
    // true, 7) gives "a+7".
    std::wstring join(const wchar_t* a, bool flag, int number)
    {
        ++calls;
        return std::wstring(a) + (flag ? L"+" : L"-") + std::to_wstring(number);
    }
    void store(const wchar_t* text) { lastText = text; }
    // LuaObject parameters take a value of any type, so their type names tell what arrived.
    std::wstring kinds(const wchar_t* key, const LuaObject& a, const LuaObject& b)
    {
        return std::wstring(key) + L":" + a.TypeName() + L"," + b.TypeName();
    }
    // Throws with a local object and a heap string alive. The percent signs in the message would
    // show if it were ever used as a format.
    int fail(const wchar_t*)
    {
        Tracked guard;
        std::wstring held(1000, L'x'); // must be freed on the way out
        throw std::runtime_error("native failure %s %d");
    }
    // Before anything is pushed the stack top equals the number of arguments. The returned 1 tells
    // Lua how many results lie on the stack.
    int raw(LuaState* state)
    {
        lua_State* L = state->GetCState();
        lua_pushinteger(L, lua_gettop(L));
        return 1;
    }
    int self(LuaState* state)
    {
        lua_pushboolean(state->GetCState(), 1);
        return 1;
    }
};

double half(double value) { return value / 2; }

struct LuaObjectTest : testing::Test {
    LuaStateOwner owner;
    Bound bound;

    // Runs a chunk and returns its first result as text. lua_pcall is asked for exactly one
    // result, so a chunk that returns nothing gives "nil".
    std::wstring run(const wchar_t* code)
    {
        lua_State* L = owner->GetCState();
        const std::string text = KVutils::wideToUtf8(code);
        if (luaL_loadbufferx(L, text.data(), text.size(), "test", "t") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
            // The text is copied out before the stack is cleared, since Lua may free a string that
            // is no longer on it.
            std::wstring message = L"error: " + LuaObject(owner, -1).ToString();
            lua_settop(L, 0);
            return message;
        }
        std::wstring result = LuaObject(owner, -1).ToString();
        lua_settop(L, 0);
        return result;
    }
};

} // namespace

TEST_F(LuaObjectTest, DirectFunctionsCheckArgumentTypesStrictly)
{
    LuaObject app = owner->GetGlobals().CreateTable(L"app");
    app.RegisterDirect(L"join", bound, &Bound::join);
    app.RegisterDirect(L"half", &half);
    EXPECT_EQ(run(L"return app.join('a', true, 7, 'extra ignored')"), L"a+7");
    // A fraction is cut off for an int parameter, not rounded: 7.9 arrives as 7.
    EXPECT_EQ(run(L"return app.join('a', false, 7.9)"), L"a-7");
    EXPECT_EQ(run(L"return app.half(3)"), L"1.5");
    // Lua's usual coercions do not apply: a number is no text, 1 is no boolean and '1' is no
    // number. A missing argument is refused with the same message.
    const std::pair<const wchar_t*, const wchar_t*> refused[] = {
        {L"return app.join(12, true, 1)", L"bad argument #1 to 'join' (bad argument)"},
        {L"return app.join('a', 1, 1)", L"bad argument #2 to 'join' (bad argument)"},
        {L"return app.join('a', true, '1')", L"bad argument #3 to 'join' (bad argument)"},
        {L"return app.join('a', true)", L"bad argument #3 to 'join' (bad argument)"},
    };
    for (const auto& [code, message] : refused)
        EXPECT_NE(run(code).find(message), std::wstring::npos) << code << " gave " << run(code);
    // Only the two good calls reached join(); the refused ones stopped at the argument check.
    EXPECT_EQ(bound.calls, 2);
}

// A value argument left off at the end arrives as nil; a text or number still must be given.
TEST_F(LuaObjectTest, MissingTrailingValueArgumentsAreNil)
{
    owner->GetGlobals().RegisterDirect(L"kinds", bound, &Bound::kinds);
    EXPECT_EQ(run(L"return kinds('k', 1, {})"), L"k:number,table");
    EXPECT_EQ(run(L"return kinds('k', 1)"), L"k:number,nil");
    EXPECT_EQ(run(L"return kinds('k')"), L"k:nil,nil");
    EXPECT_NE(run(L"return kinds()").find(L"bad argument #1"), std::wstring::npos);
}

TEST_F(LuaObjectTest, CppExceptionBecomesLuaErrorAndUnwinds)
{
    owner->GetGlobals().RegisterDirect(L"fail", bound, &Bound::fail);
    const std::wstring result = run(L"return fail('x')");
    // The message is passed as text, never as a format.
    EXPECT_NE(result.find(L"native failure %s %d"), std::wstring::npos) << result;
    // Lua built as C raises errors with longjmp, which skips destructors. Zero shows that the C++
    // frames were left before the error was raised.
    EXPECT_EQ(Tracked::live, 0);
    // A Lua error raised by a check also unwinds the converted arguments already held.
    owner->GetGlobals().RegisterDirect(L"join", bound, &Bound::join);
    EXPECT_NE(run(L"return join(string.rep('y', 5000), 'no')").find(L"bad argument #2"), std::wstring::npos);
}

TEST_F(LuaObjectTest, RawAndObjectFunctions)
{
    LuaObject globals = owner->GetGlobals();
    // A function registered this way gets the state itself and reads its arguments from the stack,
    // with no type checks before it.
    globals.Register(L"raw", bound, &Bound::raw);
    EXPECT_EQ(run(L"return raw(1, 2, 3)"), L"3");

    // No object is given here: it is looked up at call time in the __object member of the first
    // argument.
    globals.RegisterObjectFunctor(L"self", &Bound::self);
    LuaObject holder = globals.CreateTable(L"holder");
    // Light userdata is a bare pointer that Lua neither owns nor frees, so the object has to
    // outlive its use by scripts.
    holder.SetLightUserData(L"__object", &bound);
    holder.RegisterObjectFunctor(L"self", &Bound::self);
    globals.CreateTable(L"empty");
    // The colon call passes holder as the first argument, which makes it equal to self(holder)
    // below.
    EXPECT_EQ(run(L"return holder:self()"), L"true");
    EXPECT_EQ(run(L"return self(holder)"), L"true");
    // A table with a missing or wrong __object and an argument that is no table at all get
    // different messages.
    const std::pair<const wchar_t*, const wchar_t*> refused[] = {
        {L"return self(empty)", L"The table does not have a userdata member called __object."},
        {L"return self({__object = 5})", L"The table does not have a userdata member called __object."},
        {L"return self(5)", L"must be userdata or a table with a userdata member called __object"},
        {L"return self()", L"must be userdata or a table with a userdata member called __object"},
    };
    for (const auto& [code, message] : refused)
        EXPECT_NE(run(code).find(message), std::wstring::npos) << code;
}

TEST_F(LuaObjectTest, NonAsciiTextRoundTrips)
{
    // Holds characters of one, two, three and four UTF-8 bytes. The words take 7, 6 and 4 bytes
    // and the two spaces 2, which makes 19.
    const wchar_t* text = L"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600";
    LuaObject globals = owner->GetGlobals();
    globals.SetString(L"greeting", text);
    EXPECT_EQ(globals[L"greeting"].GetString(), text);
    EXPECT_EQ(run(L"return #greeting"), L"19"); // UTF-8 bytes inside Lua
    globals.RegisterDirect(L"store", bound, &Bound::store);
    EXPECT_EQ(run(L"store(greeting .. '\u00e9')"), L"nil");
    EXPECT_EQ(bound.lastText, std::wstring(text) + L"\u00e9");
    // Keys are converted as well as values, or the script would not find this one.
    globals.SetInteger(L"\u00e4key", 5);
    EXPECT_EQ(run(L"return _G['\u00e4key']"), L"5");
}

TEST_F(LuaObjectTest, ListCountsKeepTrailingNil)
{
    LuaObject list;
    list.AssignNewTable(owner);
    LuaObject nil(owner);
    LuaObject one;
    one.AssignInteger(owner, 1);
    LuaObject two;
    two.AssignInteger(owner, 2);
    list.Insert(one);
    list.Insert(nil);
    EXPECT_EQ(list.GetCount(), 2); // the appended nil counts, as the older getn did
    // The explicit position 3 lies just after the counted nil, so the list is now 1, nil, 2.
    list.Insert(list.GetCount() + 1, two);
    list.Insert(nil);
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetTableCount(), 4);
    EXPECT_EQ(list[3].GetInteger(), 2);
    list.Insert(1, two); // 2, 1, nil, 2, nil
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list[2].GetInteger(), 1);
    EXPECT_EQ(list[4].GetInteger(), 2);
    list.Remove(1); // 1, nil, 2, nil
    list.Remove(1); // nil, 2, nil
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_TRUE(list[1].IsNil());
    EXPECT_EQ(list[2].GetInteger(), 2);
    list.Remove(9); // out of range: nothing
    EXPECT_EQ(list.GetCount(), 3);
    // A plain Lua list without an explicit count uses its border.
    LuaObject plain;
    plain.AssignNewTable(owner);
    // The setters return the object, so writes can be chained.
    plain.SetInteger(1, 10).SetInteger(2, 20);
    EXPECT_EQ(plain.GetCount(), 2);
}

TEST_F(LuaObjectTest, ReadsAndWritesOnWrongKindsAreHarmless)
{
    LuaObject number;
    number.AssignNumber(owner, 3.5);
    // Writing a member into a number does nothing and raises no error; reading it back gives nil.
    number.SetString(L"x", L"y");
    EXPECT_TRUE(number[L"x"].IsNil());
    EXPECT_EQ(number.GetString(), L"3.5");
    EXPECT_EQ(number.GetInteger(), 3);
    // A default-constructed object belongs to no state, yet can still be asked.
    EXPECT_TRUE(LuaObject().IsNil());
    EXPECT_EQ(LuaObject().GetCount(), 0);
    EXPECT_EQ(lua_gettop(owner->GetCState()), 0);
}

TEST_F(LuaObjectTest, NoThrowFunctionsReportFailureAsValues)
{
    run(L"function add(a, b) return a + b end function bad() error('nope') end");
    // The second argument is the value returned when the call fails.
    LuaFuncNoThrow<double> add(owner->GetGlobal(L"add"), -1.0);
    EXPECT_EQ(add(2, 3), 5.0);
    LuaFuncNoThrowVoid bad(owner->GetGlobal(L"bad"));
    EXPECT_FALSE(bad());
    EXPECT_NE(bad.GetErrorMessage().find(L"nope"), std::wstring::npos);
    // An undefined global is nil, so there is nothing to call and the fallback comes back.
    LuaFuncNoThrow<double> missing(owner->GetGlobal(L"missing"), -1.0);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing(1), -1.0);
    EXPECT_EQ(lua_gettop(owner->GetCState()), 0);
}

TEST_F(LuaObjectTest, BoundFunctionsWorkInsideCoroutines)
{
    LuaObject globals = owner->GetGlobals();
    globals.RegisterDirect(L"join", bound, &Bound::join);
    globals.Register(L"raw", bound, &Bound::raw);
    // Inside the coroutine the functions run on another lua_State. join gives "c+1" and raw counts
    // 2 arguments, so the yielded text is "c+12".
    EXPECT_EQ(run(L"local co = coroutine.wrap(function(a) coroutine.yield(join(a, true, 1) .. raw(1, 2)) end) "
                  L"return co('c')"),
              L"c+12");
    // After the yield the owner must point at the main thread again, not at the suspended
    // coroutine.
    EXPECT_EQ(owner->GetCState(), owner->GetMainCState());
}
