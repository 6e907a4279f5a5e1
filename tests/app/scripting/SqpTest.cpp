// The binding layer over a real VM: classes over native types, member variables with their
// type checks, member functions that refuse foreign receivers, environment-bound functions.

#include <cstdarg>
#include <cstddef>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "app/scripting/sqp.h"

namespace {

using Vec = KVP::Vector3;
// A native class whose members use the vector glue.
struct Body {
    // Most expected numbers in the member function test derive from this start value:
    // `scaled(2).y` is 2 * 2 = 4, and `offsetBy` with (1, 0, 0) gives x 2 and y 2.
    Vec at{1, 2, 3, 0};
    float mass() { return 2.5f; }
    Vec offsetBy(const Vec& d) { return Vec{at.x + d.x, at.y + d.y, at.z + d.z, 0}; }
    Vec scaled(float f) { return Vec{at.x * f, at.y * f, at.z * f, 0}; }
    // Returned by const reference, yet the script must receive a copy: the test sets x to 9 on the
    // result and still reads 1 from the body.
    const Vec& where() { return at; }
    // Takes a mutable reference, so the glue must pass the script's own vector; with a temporary,
    // the caller would see no change.
    void moveInto(Vec& out) { out = at; }
};
// One member for each kind of variable the binding is tested with. Variables are bound by their
// offset in this struct, so the accessors read and write it directly.
struct Holder {
    int count = 0;
    bool flag = false;
    const wchar_t* label = nullptr;
    Vec position;
    long long big = 0;
};

// Refers to the tag the binding layer already has for vectors, while the two below are made here.
// All three live at namespace scope, because the classes of each test's VM are bound to their
// addresses.
sqp::ClassTypeTagBase& vecTag = sqp::vector3Tag();
sqp::ClassTypeTag<Holder> holderTag(L"Holder");
sqp::ClassTypeTag<Body> bodyTag(L"Body");

// The print callback is a plain function and gets no fixture pointer, so the current test's string
// is reached through this global. Null means that printed text is discarded.
std::wstring* output = nullptr;
void print(HSQUIRRELVM, const SQChar* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The argument is read as a string only when the format is exactly "%s"; for another format
    // the type would be unknown. Texts are appended with no separator.
    if (output && std::wstring(fmt) == L"%s")
        output->append(va_arg(args, const SQChar*));
    va_end(args);
}

int released = 0;
// Counterpart of `construct`: destroys the object, then returns the memory with the same
// `sizeof(T)` it was allocated with. The instantiation must match the stored type, since the
// pointer arrives untyped.
template <typename T>
SQInteger releaseNative(SQUserPointer p, SQInteger)
{
    ++released;
    static_cast<T*>(p)->~T();
    sq_vm_free(p, sizeof(T));
    return 1;
}

// Script constructor for a native type. Stack index 1 is the new instance; it gets a default-built
// T in memory from the VM's allocator, plus the hook that frees it again. Script arguments are
// ignored.
template <typename T>
SQInteger construct(HSQUIRRELVM v)
{
    void* memory = sq_vm_malloc(sizeof(T));
    sq_setinstanceup(v, 1, new (memory) T());
    sq_setreleasehook(v, 1, releaseNative<T>);
    return 0;
}

// Each test gets a fresh VM with three bound classes and starts with an empty stack. Scripts go
// through `run`, printed text gathers in `out`, and failures are read with `error`.
struct SqpFixture : ::testing::Test {
    sqp::VM vm;
    std::wstring out;
    HSQUIRRELVM v = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(vm.open(0x3e));
        v = vm.handle();
        output = &out;
        sq_setprintfunc(v, print, print);
        // The root table stays at the bottom of the stack throughout the set-up, so each class can
        // be fetched by name, given its members and popped again.
        sq_pushroottable(v);
        bindClass<Vec>(vecTag);
        sq_pushstring(v, L"Vector3", -1);
        sq_get(v, -2);
        sqp::registerVariable(v, sqp::VarFloat, offsetof(Vec, x), L"x", &vecTag);
        sqp::registerVariable(v, sqp::VarFloat, offsetof(Vec, y), L"y", &vecTag);
        sq_pop(v, 1);
        bindClass<Body>(bodyTag);
        sq_pushstring(v, L"Body", -1);
        sq_get(v, -2);
        sqp::registerMemberFunction(v, &bodyTag, &Body::mass, L"mass");
        sqp::registerMemberFunction(v, &bodyTag, &Body::offsetBy, L"offsetBy");
        sqp::registerMemberFunction(v, &bodyTag, &Body::scaled, L"scaled");
        sqp::registerMemberFunction(v, &bodyTag, &Body::where, L"where");
        sqp::registerMemberFunction(v, &bodyTag, &Body::moveInto, L"moveInto");
        sq_pop(v, 1);
        bindClass<Holder>(holderTag);
        sq_pushstring(v, L"Holder", -1);
        sq_get(v, -2);
        sqp::registerVariable(v, sqp::VarInt32, offsetof(Holder, count), L"count", &holderTag);
        sqp::registerVariable(v, sqp::VarBool, offsetof(Holder, flag), L"flag", &holderTag);
        sqp::registerVariable(v, sqp::VarString, offsetof(Holder, label), L"label", &holderTag);
        // The extra tag names the class an assigned object must have; assigning a Holder is
        // refused with "expected 'Vector3' got 'Holder'".
        sqp::registerVariable(v, sqp::VarObject, offsetof(Holder, position), L"position", &holderTag, &vecTag);
        sqp::registerVariable(v, sqp::VarInt64, offsetof(Holder, big), L"big", &holderTag);
        // Removes the last class and the root table together. Tests that check for a stack height
        // of 0 depend on this.
        sq_pop(v, 2);
    }
    // `out` is declared after `vm` and so is destroyed before it. Clearing the pointer first keeps
    // a late print from writing to a dead string.
    void TearDown() override { output = nullptr; }

    template <typename T>
    void bindClass(sqp::ClassTypeTagBase& tag)
    {
        sqp::ObjectRef cls = sqp::classDef(v, &tag, releaseNative<T>);
        cls.push();
        sqp::registerFunction(v, -1, construct<T>, L"constructor");
        sq_pop(v, 1);
    }

    SQRESULT run(const std::wstring& text)
    {
        sqp::ObjectRef fn = sqp::compileBuffer(v, text);
        // A script that does not compile yields an empty reference, reported here as an ordinary
        // failure so that callers need only one check.
        if (fn.isEmpty())
            return SQ_ERROR;
        sqp::Call call(fn);
        return call.call(false);
    }
    std::wstring error()
    {
        sq_getlasterror(v);
        // Stays an empty string if the last error is not a string, because `sq_getstring` then
        // leaves the pointer alone. The text is copied before the pop, while the VM still holds
        // it.
        const SQChar* s = L"";
        sq_getstring(v, -1, &s);
        std::wstring r = s;
        sq_pop(v, 1);
        return r;
    }
};

TEST_F(SqpFixture, OpeningTwiceKeepsTheFirstVm)
{
    // A second open is refused and leaves the running VM and its handle as they were. Closing
    // follows the same pattern: true once, then false.
    EXPECT_FALSE(vm.open(0));
    EXPECT_EQ(v, vm.handle());
    EXPECT_TRUE(sqp::compileBuffer(v, L"").isEmpty());
    EXPECT_TRUE(vm.close());
    EXPECT_FALSE(vm.close());
}

TEST_F(SqpFixture, MemberVariablesCheckTheirTypes)
{
    struct Case {
        const wchar_t* script;
        const wchar_t* result;  // printed text, or the error
    };
    // The values are chosen to expose narrowing: 70000 does not fit in 16 bits, and
    // 0x7fffffffffff, which is 140737488355327, does not fit in 32. The label is built at run time
    // and read after a collection, so the bare pointer in Holder needs its string kept alive.
    // Setting `h.position.x` and reading it back shows that the member is reached in place, not
    // through a copy.
    const Case cases[] = {
        {L"local p = Vector3(); p.x = 5.0; print(p.x)", L"5"},
        {L"local p = Vector3(); p.x = 5", L"error setting variable 'x' ; expected 'float' got 'integer'"},
        {L"local p = Vector3(); p.nope", L"the index 'nope' does not exist"},
        {L"local h = Holder(); h.count = 70000; print(h.count)", L"70000"},
        {L"local h = Holder(); h.count = 1.5", L"error setting variable 'count' ; expected 'integer' got 'float'"},
        {L"local h = Holder(); h.flag = true; print(h.flag)", L"true"},
        {L"local h = Holder(); h.flag = 1", L"error setting variable 'flag' ; expected 'bool' got 'integer'"},
        {L"local h = Holder(); h.label = \"made\" + \"here\"; collectgarbage(); print(h.label)", L"madehere"},
        {L"local h = Holder(); h.big = 0x7fffffffffff; print(h.big)", L"140737488355327"},
        {L"local h = Holder(); local p = Vector3(); p.y = 2.5; h.position = p; print(h.position.y)", L"2.5"},
        {L"local h = Holder(); h.position = Holder()", L"error setting variable 'position' ; expected 'Vector3' got 'Holder'"},
        {L"local h = Holder(); h.position.x = 3.0; print(h.position.x)", L"3"},
        {L"print(typeof Vector3())", L"Vector3"},
    };
    for (const auto& c : cases) {
        out.clear();
        SQRESULT r = run(c.script);
        // A case expects either output or an error, never both, so the script's outcome decides
        // which text is compared.
        EXPECT_EQ(c.result, SQ_SUCCEEDED(r) ? out : error()) << c.script;
    }
}

TEST_F(SqpFixture, MemberFunctionsRunTheirGlue)
{
    struct Case {
        const wchar_t* script;
        const wchar_t* result;  // printed text, or the error
    };
    // A float parameter accepts an integer, as `scaled(2)` shows, but not a string. An instance of
    // an unbound script class is named just 'instance' in the errors, because it has no tag to
    // take a name from.
    const Case cases[] = {
        {L"print(Body().mass())", L"2.5"},
        {L"local d = Vector3(); d.x = 1.0; local r = Body().offsetBy(d); print(r.x + \",\" + r.y)", L"2,2"},
        {L"print(Body().offsetBy(Holder()))", L"parameter 1 has an invalid type 'Holder' ; expected: ''"},
        {L"print(Body().offsetBy(1))", L"parameter 1 has an invalid type 'integer' ; expected: 'instance'"},
        {L"print(Body().scaled(2).y)", L"4"},
        {L"print(Body().scaled(\"x\"))", L"parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
        {L"local b = Body(); local w = b.where(); w.x = 9.0; print(b.where().x)", L"1"},
        {L"local v = Vector3(); Body().moveInto(v); print(v.y)", L"2"},
        {L"print(typeof Body().where())", L"Vector3"},
        // the receiver's tag chain is checked before its pointer is used
        {L"Body.mass.call(Holder())", L"parameter 0 has an invalid type 'Holder' ; expected: 'Body'"},
        {L"class Mine {} ; Body.mass.call(Mine())", L"parameter 0 has an invalid type 'instance' ; expected: 'Body'"},
        {L"Body.mass.call({})", L"parameter 0 has an invalid type 'table' ; expected: 'Body'"},
    };
    for (const auto& c : cases) {
        out.clear();
        SQRESULT r = run(c.script);
        EXPECT_EQ(c.result, SQ_SUCCEEDED(r) ? out : error()) << c.script;
    }
}

TEST_F(SqpFixture, TypeNamesOfBoundInstances)
{
    run(L"::a <- Vector3(); class Mine {} ::b <- Mine()");
    sq_pushroottable(v);
    sq_pushstring(v, L"a", -1);
    // `sq_get` replaces the key with the value found, so one pop returns to the root table for the
    // second lookup.
    sq_get(v, -2);
    EXPECT_EQ(L"Vector3", sqp::getTypeNameAt(v, -1));
    sq_pop(v, 1);
    sq_pushstring(v, L"b", -1);
    sq_get(v, -2);
    EXPECT_EQ(L"instance", sqp::getTypeNameAt(v, -1));
    sq_pop(v, 2);
    EXPECT_EQ(std::wstring(L"userdata"), sqp::getTypeName(OT_USERPOINTER));
}

int environmentSeen = 0;
// Returns the stack height it was called with, which lets the test count the values passed beyond
// the script's own arguments.
SQInteger withEnv(void* env, HSQUIRRELVM v)
{
    environmentSeen = *static_cast<int*>(env);
    sq_pushinteger(v, sq_gettop(v));
    return 1;
}

TEST_F(SqpFixture, EnvironmentFunctionsSeeTwoExtraValues)
{
    int env = 77;
    sq_pushroottable(v);
    EXPECT_TRUE(sqp::registerFunctionWithEnv(v, &env, withEnv, L"bound"));
    // An empty name is refused. The height check below shows that neither the accepted nor the
    // refused registration leaves anything on the stack.
    EXPECT_FALSE(sqp::registerFunctionWithEnv(v, &env, withEnv, L""));
    sq_pop(v, 1);
    EXPECT_EQ(0, sq_gettop(v));
    run(L"print(bound(1, 2))");
    EXPECT_EQ(L"5", out);  // this, 1, 2, environment, function
    EXPECT_EQ(77, environmentSeen);
}

int tableValue = 5;
TEST_F(SqpFixture, TableVariablesReachTheirAddress)
{
    sqp::ObjectRef t = vm.newTable();
    sq_pushroottable(v);
    sq_pushstring(v, L"settings", -1);
    t.push();
    // For a table the third argument is the variable's address itself, not an offset into an
    // instance. The variable therefore has static storage and outlives the VM.
    EXPECT_TRUE(sqp::registerVariable(v, sqp::VarInt32, reinterpret_cast<std::intptr_t>(&tableValue), L"value"));
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    // The `+=` both reads and writes through the binding: 5 + 2 gives 7, which must appear in the
    // script and in the native variable.
    run(L"settings.value += 2; print(settings.value)");
    EXPECT_EQ(L"7", out);
    EXPECT_EQ(7, tableValue);
}

TEST_F(SqpFixture, CallsPassArgumentsAndKeepTheResult)
{
    sqp::ObjectRef fn = sqp::compileBuffer(v, L"return vargv[0] * 10");
    ASSERT_FALSE(fn.isEmpty());
    sqp::Call call(fn);
    // Arguments go into the call's own array, not onto the stack. `sq_arrayappend` pops the 4, and
    // the pop after it removes the array, so the call starts on a clean stack and yields 4 * 10 =
    // 40.
    sq_pushobject(v, call.arguments.object());
    sq_pushinteger(v, 4);
    sq_arrayappend(v, -2);
    sq_pop(v, 1);
    EXPECT_TRUE(SQ_SUCCEEDED(call.call()));
    HSQOBJECT r = call.result.object();
    EXPECT_EQ(40, sq_objtointeger(&r));
    EXPECT_EQ(0, sq_gettop(v));
    sqp::ObjectRef copy = fn;
    HSQOBJECT o = fn.object();
    EXPECT_EQ(3u, sq_getrefcount(v, &o));  // fn, the call's copy, copy
    copy.release();
    EXPECT_EQ(2u, sq_getrefcount(v, &o));
}

TEST_F(SqpFixture, ReleaseHooksRunWhenInstancesDie)
{
    // The counter is shared by all tests in the process, so it has to start again from zero.
    released = 0;
    run(L"local a = Vector3(); local b = Holder(); local c = Body().where()");
    // Four native objects die: the vector, the holder, the temporary Body and the vector that
    // `where()` returned. The position inside Holder is part of its struct and is not counted
    // separately.
    EXPECT_EQ(4, released);
}

TEST_F(SqpFixture, ThrowErrorFormatsItsText)
{
    sq_pushroottable(v);
    // The lambda captures nothing, so it converts to the plain function pointer the VM expects.
    // Returning the result of `throwError` is what makes the native call fail in the script.
    sqp::registerFunction(v, -1, [](HSQUIRRELVM target) -> SQInteger {
        return sqp::throwError(target, L"failed creating native class instance of type '%s'", L"Value");
    }, L"fails");
    sq_pop(v, 1);
    EXPECT_TRUE(SQ_FAILED(run(L"fails()")));
    EXPECT_EQ(L"failed creating native class instance of type 'Value'", error());
}

} // namespace
