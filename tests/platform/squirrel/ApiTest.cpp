// The C interface as the binding layer and the console use it.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>

#include "tests/platform/squirrel/ScriptRunner.h"

namespace {

struct Vm {
    std::wstring out;
    HSQUIRRELVM v = sqtest::openVM(&out);
    ~Vm() { sq_close(v); }
    bool run(const std::wstring& text) { return sqtest::runScript(v, text); }
    void bindGlobal(const SQChar* name, SQFUNCTION f, SQInteger nparams = 0, const SQChar* mask = nullptr,
                    SQInteger nfree = 0)
    {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        for (SQInteger i = 0; i < nfree; ++i)
            sq_pushinteger(v, 100 + i);
        sq_newclosure(v, f, static_cast<SQUnsignedInteger>(nfree));
        if (nparams != 0 || mask)
            sq_setparamscheck(v, nparams, mask);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }
};

SQInteger returnsTop(HSQUIRRELVM v)
{
    sq_pushinteger(v, sq_gettop(v));
    return 1;
}

TEST(SquirrelApi, ParameterChecksGiveTheirMessages)
{
    struct Case {
        SQInteger nparams;
        const SQChar* mask;
        const wchar_t* call;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {2, nullptr, L"f(1)", L"2\n"},
        {2, nullptr, L"f()", L"error: wrong number of parameters\n"},
        {2, nullptr, L"f(1, 2)", L"error: wrong number of parameters\n"},
        {-2, nullptr, L"f(1, 2, 3)", L"4\n"},
        {-2, nullptr, L"f()", L"error: wrong number of parameters\n"},
        {2, L".i", L"f(\"x\")", L"error: parameter 1 has an invalid type 'string' ; expected: 'integer'\n"},
        {2, L".n", L"f(1.5)", L"2\n"},
        {2, L".n", L"f(null)", L"error: parameter 1 has an invalid type 'null' ; expected: 'integer|float'\n"},
        {3, L".s t|a", L"f(\"a\", [])", L"3\n"},
        {3, L".s t|a", L"f(\"a\", 1)", L"error: parameter 2 has an invalid type 'integer' ; expected: 'table|array'\n"},
        {2, L".o", L"f(null)", L"2\n"},
        {2, L".b", L"f(1)", L"error: parameter 1 has an invalid type 'integer' ; expected: 'bool'\n"},
        {2, L".c", L"f(print)", L"2\n"},
        {2, L".c", L"f({})", L"error: parameter 1 has an invalid type 'table' ; expected: 'function'\n"},
        {2, L".u", L"f(1)", L"error: parameter 1 has an invalid type 'integer' ; expected: 'userdata'\n"},
        {2, L".g", L"f(1)", L"error: parameter 1 has an invalid type 'integer' ; expected: 'generator'\n"},
        {2, L".p", L"f(1)", L"error: parameter 1 has an invalid type 'integer' ; expected: 'userpointer'\n"},
        {2, L".v", L"f(1)", L"error: parameter 1 has an invalid type 'integer' ; expected: 'thread'\n"},
        {2, L".x", L"f(1)", L"error: parameter 1 has an invalid type 'integer' ; expected: 'instance'\n"},
        {2, L".y", L"f(1)", L"error: parameter 1 has an invalid type 'integer' ; expected: 'class'\n"},
        {2, L".r", L"f(1)", L"error: parameter 1 has an invalid type 'integer' ; expected: 'weakref'\n"},
        {2, L".x|y", L"f(1)", L"error: parameter 1 has an invalid type 'integer' ; expected: 'class|instance'\n"},
        {2, L"..", L"f([])", L"2\n"},
        {2, L"t.", L"f(1)", L"error: parameter 0 has an invalid type 'integer' ; expected: 'table'\n"},
    };
    for (const auto& c : cases) {
        Vm vm;
        vm.bindGlobal(L"f", returnsTop, c.nparams, c.mask);
        vm.run(std::wstring(L"print(") + c.call + L" + \"\\n\")");
        if (std::wstring(c.call) == L"f(1)" && c.mask && c.mask[0] == L't') {
            vm.out.clear();
            vm.run(L"f.call(1, 2)");
        }
        EXPECT_EQ(c.expected, vm.out) << c.call << " mask " << (c.mask ? c.mask : L"(none)");
    }
}

// map and apply give a native what its parameter check asks for of (value, index, array), and
// all three when it has no check or an open one.
TEST(SquirrelApi, MapAndApplyPassANativeTheArgumentsItsCheckAsksFor)
{
    const std::pair<SQInteger, const wchar_t*> cases[] = {{0, L"4 4"}, {2, L"2 2"}, {3, L"3 3"}, {4, L"4 4"}, {-2, L"4 4"}};
    for (const auto& [nparams, expected] : cases) {
        Vm vm;
        vm.bindGlobal(L"f", returnsTop, nparams);
        vm.run(L"local a = [7]; print(a.map(f)[0] + \" \" + a.apply(f)[0])");
        EXPECT_EQ(expected, vm.out) << nparams;
    }
}

SQInteger freeVariables(HSQUIRRELVM v)
{
    // two arguments (this, x), then the two free variables
    SQInteger top = sq_gettop(v);
    SQInteger a = 0, b = 0, x = 0;
    sq_getinteger(v, 2, &x);
    sq_getinteger(v, 3, &a);
    sq_getinteger(v, 4, &b);
    sq_pushinteger(v, top * 1000000 + x * 10000 + a * 100 + (b - 100));
    return 1;
}

TEST(SquirrelApi, FreeVariablesSitAfterTheArguments)
{
    Vm vm;
    vm.bindGlobal(L"f", freeVariables, 0, nullptr, 2);
    vm.run(L"print(f(7))");
    // top 4 (this, 7, 100, 101)
    EXPECT_EQ(L"4080001", vm.out);
}

int releaseCount = 0;
SQInteger countRelease(SQUserPointer p, SQInteger)
{
    ++releaseCount;
    delete static_cast<int*>(p);
    return 1;
}
int tagA = 0, tagB = 0;

SQInteger makeThing(HSQUIRRELVM v)
{
    sq_setinstanceup(v, 1, new int(42));
    sq_setreleasehook(v, 1, countRelease);
    return 0;
}
SQInteger readThing(HSQUIRRELVM v)
{
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &p, &tagA)))
        return sq_throwerror(v, L"parameter 0 has an invalid type");
    sq_pushinteger(v, *static_cast<int*>(p));
    return 1;
}

void defineClass(HSQUIRRELVM v, const SQChar* name, void* tag, bool withReader)
{
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, tag);
    sq_pushstring(v, L"constructor", -1);
    sq_newclosure(v, makeThing, 0);
    sq_newslot(v, -3, SQFalse);
    if (withReader) {
        sq_pushstring(v, L"read", -1);
        sq_newclosure(v, readThing, 0);
        sq_newslot(v, -3, SQFalse);
    }
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

TEST(SquirrelApi, TypeTagsAndReleaseHooks)
{
    releaseCount = 0;
    {
        Vm vm;
        defineClass(vm.v, L"A", &tagA, true);
        defineClass(vm.v, L"B", &tagB, false);
        vm.run(L"local a = A(); print(a.read() + \"\\n\"); local b = B(); print(A.read.call(b))");
        EXPECT_EQ(L"42\nerror: parameter 0 has an invalid type\n", vm.out);
        EXPECT_EQ(2, releaseCount);  // both instances died with their locals
        vm.run(L"class C extends A {} ; print(C().read() + \"\\n\")");
        EXPECT_EQ(3, releaseCount);
        vm.run(L"keep <- A()");
        EXPECT_EQ(3, releaseCount);
    }
    EXPECT_EQ(4, releaseCount);  // closing the VM releases the global instance once
}

// What sq_getinstanceupoftag gives for its argument with A's tag: the int, "miss", or "raised"
// where the call left an error behind.
SQInteger upOfTagA(HSQUIRRELVM v)
{
    sq_reseterror(v);
    const SQUserPointer up = sq_getinstanceupoftag(v, 2, &tagA);
    sq_getlasterror(v);
    const bool raised = sq_gettype(v, -1) != OT_NULL;
    sq_pop(v, 1);
    if (raised)
        sq_pushstring(v, L"raised", -1);
    else if (up == nullptr)
        sq_pushstring(v, L"miss", -1);
    else
        sq_pushinteger(v, *static_cast<int*>(up));
    return 1;
}
SQInteger userDataTaggedA(HSQUIRRELVM v)
{
    sq_newuserdata(v, sizeof(int));
    sq_settypetag(v, -1, &tagA);
    return 1;
}

TEST(SquirrelApi, InstanceUpOfTagReadsOnlyInstancesOfExactlyThatTag)
{
    releaseCount = 0;
    Vm vm;
    defineClass(vm.v, L"A", &tagA, true);
    defineClass(vm.v, L"B", &tagB, false);
    // AB derives from A natively and carries a tag of its own: the bases are not searched.
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, L"AB", -1);
    sq_pushstring(vm.v, L"A", -1);
    sq_get(vm.v, -3);
    sq_newclass(vm.v, SQTrue);
    sq_settypetag(vm.v, -1, &tagB);
    sq_newslot(vm.v, -3, SQFalse);
    sq_pop(vm.v, 1);
    vm.bindGlobal(L"upOf", upOfTagA, 2, L"..");
    vm.bindGlobal(L"userData", userDataTaggedA);
    ASSERT_TRUE(vm.run(L"class C extends A {};"
                       L"foreach (x in [A(), C(), B(), AB(), A, userData(), 42, null, {}])"
                       L"  print(upOf(x) + \" \")"))
        << vm.out;
    EXPECT_EQ(L"42 42 miss miss miss miss miss miss miss ", vm.out);
}

// A constructor that keeps how many values it was given (`this` too) and returns a value of its
// own, which the call drops; given "fail" it raises.
SQInteger constructCounting(HSQUIRRELVM v)
{
    const SQInteger count = sq_gettop(v);
    const SQChar* text = nullptr;
    if (count > 1 && SQ_SUCCEEDED(sq_getstring(v, 2, &text)) && std::wstring(text) == L"fail")
        return sq_throwerror(v, L"refused");
    sq_setinstanceup(v, 1, new int(static_cast<int>(count)));
    sq_setreleasehook(v, 1, countRelease);
    sq_pushinteger(v, 99);
    return 1;
}

TEST(SquirrelApi, ANativeConstructorMakesTheInstanceItsClassCallGives)
{
    releaseCount = 0;
    Vm vm;
    defineClass(vm.v, L"A", &tagA, true);
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, L"A", -1);
    sq_get(vm.v, -2);
    sq_pushstring(vm.v, L"constructor", -1);
    sq_newclosure(vm.v, constructCounting, 0);
    sq_newslot(vm.v, -3, SQFalse);
    sq_pop(vm.v, 2);
    vm.run(L"class D extends A {}"
           L"print(A().read() + \" \" + A(1, 2).read() + \" \" + D(5).read() + \" \" + (A() instanceof A) + \" \");"
           L"try { A(\"fail\") } catch (e) { print(e + \" \") }"
           L"function f() { return A(1) }; print(f().read())");
    EXPECT_EQ(L"1 3 2 true refused 2", vm.out);
    EXPECT_EQ(5, releaseCount);  // each one made died with its last reference (the refused one has no hook)
}

TEST(SquirrelApi, PushNewInstanceSetsItsPointerAndHookWithoutTheConstructor)
{
    releaseCount = 0;
    Vm vm;
    defineClass(vm.v, L"A", &tagA, true);
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, L"A", -1);
    sq_get(vm.v, -2);
    HSQOBJECT cls;
    sq_getstackobj(vm.v, -1, &cls);
    const SQInteger top = sq_gettop(vm.v);
    HSQOBJECT notAClass;
    sq_getstackobj(vm.v, -2, &notAClass);
    EXPECT_TRUE(SQ_FAILED(sq_pushnewinstance(vm.v, &notAClass, nullptr, nullptr)));
    EXPECT_EQ(top, sq_gettop(vm.v));
    sq_pushstring(vm.v, L"made", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_pushnewinstance(vm.v, &cls, new int(5), countRelease)));
    sq_newslot(vm.v, -4, SQFalse);
    sq_pop(vm.v, 2);
    vm.run(L"print(made.read() + \" \" + (made instanceof A) + \"\\n\"); made = null");
    EXPECT_EQ(L"5 true\n", vm.out);
    EXPECT_EQ(1, releaseCount);  // the hook given, and no constructor ran (it would have set 42)
}

// A class with user data: the VM's block, zeroed, goes to the release hook and is then freed
// (the leak check at exit sees a block that is not).
int userDataTag;
std::vector<std::string> releasedUserData;
unsigned char replacementData[24] = {7};

SQInteger recordUserData(SQUserPointer p, SQInteger size)
{
    const auto* bytes = static_cast<const unsigned char*>(p);
    releasedUserData.push_back(std::to_string(size) + ":" + std::to_string(bytes[0]) + "," +
                               std::to_string(bytes[size - 1]));
    return 1;
}
SQInteger fillUserData(HSQUIRRELVM v)
{
    SQUserPointer up = nullptr;
    sq_getinstanceup(v, 1, &up, &userDataTag);
    SQInteger n = 0;
    sq_getinteger(v, 2, &n);
    std::memset(up, static_cast<int>(n), static_cast<std::size_t>(sq_getsize(v, 1)));
    return 0;
}
SQInteger constructUserData(HSQUIRRELVM v)
{
    sq_setreleasehook(v, 1, recordUserData);
    return 0;
}
SQInteger replaceUserData(HSQUIRRELVM v)
{
    sq_setinstanceup(v, 1, replacementData);
    return 0;
}

// Binds U: a class with a user data block (24 bytes unless told) whose constructor sets
// recordUserData.
void bindUserDataClass(Vm& vm, SQInteger size = 24)
{
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, L"U", -1);
    sq_newclass(vm.v, SQFalse);
    sq_settypetag(vm.v, -1, &userDataTag);
    sq_setclassudsize(vm.v, -1, size);
    sq_pushstring(vm.v, L"constructor", -1);
    sq_newclosure(vm.v, constructUserData, 0);
    sq_newslot(vm.v, -3, SQFalse);
    sq_pushstring(vm.v, L"fill", -1);
    sq_newclosure(vm.v, fillUserData, 0);
    sq_newslot(vm.v, -3, SQFalse);
    sq_pushstring(vm.v, L"replace", -1);
    sq_newclosure(vm.v, replaceUserData, 0);
    sq_newslot(vm.v, -3, SQFalse);
    sq_newslot(vm.v, -3, SQFalse);
    sq_pop(vm.v, 1);
}

TEST(SquirrelApi, ClassUserDataIsZeroedGivenToTheReleaseHookAndFreed)
{
    releasedUserData.clear();
    {
        Vm vm;
        bindUserDataClass(vm);
        sq_pushroottable(vm.v);
        sq_pushstring(vm.v, L"U", -1);
        sq_get(vm.v, -2);
        HSQOBJECT cls;
        sq_getstackobj(vm.v, -1, &cls);
        sq_pushnewinstance(vm.v, &cls, nullptr, recordUserData);  // keeps the class's own block
        sq_pop(vm.v, 3);
        vm.run(L"local a = U(); a.fill(5); a = null; local b = U(); b = null;"
               L"local c = U(); c.replace(); c = null; for (local i = 0; i < 3000; i++) U().fill(i & 255)");
        EXPECT_EQ(L"", vm.out);
    }
    ASSERT_EQ(3004u, releasedUserData.size());
    EXPECT_EQ("24:0,0", releasedUserData[0]);  // made by sq_pushnewinstance
    EXPECT_EQ("24:5,5", releasedUserData[1]);
    EXPECT_EQ("24:0,0", releasedUserData[2]);  // a new block starts zeroed
    EXPECT_EQ("24:7,0", releasedUserData[3]);  // the pointer set last, not the class's block
    EXPECT_EQ("24:255,255", releasedUserData[259]);
}

// A small block shares the instance's memory, a large one is a block of its own: either way
// it starts zeroed, reaches the hook whole and goes with the instance (the leak check sees
// one that does not).
TEST(SquirrelApi, ClassUserDataOfAnySizeIsZeroedAndFreed)
{
    for (const SQInteger size : {1, 64, 65, 200}) {
        releasedUserData.clear();
        {
            Vm vm;
            bindUserDataClass(vm, size);
            ASSERT_TRUE(vm.run(L"local a = U(); a.fill(9); a = null; local b = U(); ::kept <- U(); kept.fill(3)"));
        }
        const std::string n = std::to_string(size);
        const std::vector<std::string> expected = {n + ":9,9", n + ":0,0", n + ":3,3"};
        EXPECT_EQ(expected, releasedUserData) << size;
    }
}

// Dropping the head of a long chain frees the links no one else holds and runs their hooks
// there and then, one free after another (freeing each link inside the previous one would
// overflow the C stack).
TEST(SquirrelApi, ALongChainOfInstancesIsFreedAtOnce)
{
    releasedUserData.clear();
    Vm vm;
    bindUserDataClass(vm);
    sq_setexecutionlimits(vm.v, 0, 20000, 0);  // building the chain takes a while under the sanitizers
    ASSERT_TRUE(vm.run(L"class Node { next = null; u = null }"
                       L"local head = null;"
                       L"for (local i = 0; i < 100000; i++) { local n = Node(); n.u = U(); n.next = head; head = n }"
                       L"::kept <- head.next.next; head = null"))
        << std::string(vm.out.begin(), vm.out.end());
    EXPECT_EQ(2u, releasedUserData.size());
    ASSERT_TRUE(vm.run(L"::kept = null"));
    EXPECT_EQ(100000u, releasedUserData.size());
    EXPECT_EQ(L"", vm.out);
}

SQInteger slowMemberGet(HSQUIRRELVM v)
{
    const SQChar* key = L"";
    sq_getstring(v, 2, &key);
    sq_pushstring(v, (std::wstring(L"slow:") + key).c_str(), -1);
    return 1;
}
int memberGetterCalls = 0;
SQInteger fastMemberGet(HSQUIRRELVM v, SQUserPointer up, SQUserPointer typetag, const SQChar* name, HSQOBJECT* result)
{
    ++memberGetterCalls;
    if (std::wstring(name) == L"junk") {
        sq_pushinteger(v, 7);  // declined with a value left: it goes
        return 0;
    }
    if (std::wstring(name) == L"made") {
        // A string only the stack holds: popped once the VM has its own reference.
        sq_pushstring(v, (std::wstring(L"made") + L"-here").c_str(), -1);
        sq_getstackobj(v, -1, result);
        return 1;
    }
    if (up == nullptr || typetag != &tagA || std::wstring(name) != L"fast")
        return 0;
    result->_type = OT_INTEGER;
    result->_unVal.nInteger = *static_cast<int*>(up);
    return 1;
}

// makeHeld(n): a new A holding the int n in the instance's own memory.
HSQOBJECT heldClass;
SQInteger makeHeld(HSQUIRRELVM v)
{
    SQInteger n = 0;
    sq_getinteger(v, 2, &n);
    SQUserPointer data = nullptr;
    if (SQ_FAILED(sq_pushnewinstancedata(v, &heldClass, sizeof(int), &data)))
        return SQ_ERROR;
    *static_cast<int*>(data) = static_cast<int>(n);
    return 1;
}
std::vector<int> releasedHeld;
SQInteger recordHeld(SQUserPointer p, SQInteger)
{
    releasedHeld.push_back(*static_cast<int*>(p));
    return 1;
}
SQInteger hookHeld(HSQUIRRELVM v)
{
    sq_setreleasehook(v, 2, recordHeld);
    return 0;
}
SQInteger isAligned(HSQUIRRELVM v)
{
    SQUserPointer p = nullptr;
    sq_getinstanceup(v, 2, &p, nullptr);
    sq_pushbool(v, reinterpret_cast<std::uintptr_t>(p) % 16 == 0);
    return 1;
}

// The value lives in the instance: no constructor runs, no class hook sees it (countRelease
// would delete it), and memory reused from freed instances holds each new value.
TEST(SquirrelApi, PushNewInstanceDataKeepsTheValueInTheInstance)
{
    releaseCount = 0;
    releasedHeld.clear();
    Vm vm;
    defineClass(vm.v, L"A", &tagA, true);
    vm.bindGlobal(L"makeHeld", makeHeld, 2, L".i");
    vm.bindGlobal(L"hookHeld", hookHeld, 2, L".x");
    vm.bindGlobal(L"isAligned", isAligned, 2, L".x");
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, L"A", -1);
    sq_get(vm.v, -2);
    sq_setreleasehook(vm.v, -1, countRelease);
    sq_getstackobj(vm.v, -1, &heldClass);
    sq_addref(vm.v, &heldClass);
    sq_pop(vm.v, 2);
    ASSERT_TRUE(vm.run(L"local sum = 0; for (local i = 0; i < 3000; i++) sum += makeHeld(i).read();"
                       L"local a = makeHeld(1), b = makeHeld(2); a = null; local c = makeHeld(3);"
                       L"local w = makeHeld(4).weakref();"
                       L"print(sum + \" \" + b.read() + \" \" + c.read() + \" \" + (c instanceof A) + \" \""
                       L"  + (w.ref() == null) + \" \" + isAligned(c) + \"\\n\");"
                       L"hookHeld(c); c = null; b = null"));
    EXPECT_EQ(L"4498500 2 3 true true true\n", vm.out);
    EXPECT_EQ(0, releaseCount);
    EXPECT_EQ(std::vector<int>{3}, releasedHeld);  // a hook set on the instance still runs, given the value
    sq_release(vm.v, &heldClass);
}

TEST(SquirrelApi, PushNewInstanceDataGivesAClassWithFieldsItsFields)
{
    Vm vm;
    ASSERT_TRUE(vm.run(L"class F { x = 5; y = 6 }"));
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, L"F", -1);
    sq_get(vm.v, -2);
    HSQOBJECT cls;
    sq_getstackobj(vm.v, -1, &cls);
    for (const SQChar* name : {L"first", L"second"}) {
        sq_pushstring(vm.v, name, -1);
        SQUserPointer data = nullptr;
        ASSERT_TRUE(SQ_SUCCEEDED(sq_pushnewinstancedata(vm.v, &cls, 8, &data)));
        std::memset(data, 0, 8);
        sq_newslot(vm.v, -4, SQFalse);
    }
    sq_pop(vm.v, 2);
    ASSERT_TRUE(vm.run(L"second.x = 7; print(first.x + \" \" + first.y + \" \" + second.x + \" \" + second.y + \"\\n\")"));
    EXPECT_EQ(L"5 6 7 6\n", vm.out);
}

TEST(SquirrelApi, PushNewInstanceDataRefusesWhatDoesNotFit)
{
    Vm vm;
    bindUserDataClass(vm);
    defineClass(vm.v, L"A", &tagA, false);
    sq_pushroottable(vm.v);
    HSQOBJECT root, plain, withUserData;
    sq_getstackobj(vm.v, -1, &root);
    sq_pushstring(vm.v, L"A", -1);
    sq_get(vm.v, -2);
    sq_getstackobj(vm.v, -1, &plain);
    sq_pushstring(vm.v, L"U", -1);
    sq_get(vm.v, -3);
    sq_getstackobj(vm.v, -1, &withUserData);
    const SQInteger top = sq_gettop(vm.v);
    SQUserPointer data = nullptr;
    struct Case {
        const HSQOBJECT* cls;
        SQInteger size;
        const wchar_t* error;
    };
    const Case cases[] = {
        {&root, 4, L"the object is not a class"},
        {&plain, 65, L"a native value of 65 bytes does not fit in an instance"},
        {&plain, -1, L"a native value of -1 bytes does not fit in an instance"},
        {&withUserData, 4, L"the class has its own user data"},
    };
    // Both the pushed instance and the one made for a result.
    HSQOBJECT made{OT_NULL, {}};
    const std::function<SQRESULT(const Case&)> makers[] = {
        [&](const Case& c) { return sq_pushnewinstancedata(vm.v, c.cls, c.size, &data); },
        [&](const Case& c) { return sq_newinstancedata(vm.v, c.cls, c.size, &data, &made); },
    };
    for (const auto& make : makers)
        for (const Case& c : cases) {
            sq_reseterror(vm.v);
            EXPECT_TRUE(SQ_FAILED(make(c))) << c.error;
            EXPECT_EQ(top, sq_gettop(vm.v));
            sq_getlasterror(vm.v);
            const SQChar* error = nullptr;
            sq_getstring(vm.v, -1, &error);
            EXPECT_STREQ(c.error, error);
            sq_pop(vm.v, 1);
        }
    EXPECT_EQ(OT_NULL, made._type);
    EXPECT_TRUE(SQ_SUCCEEDED(sq_pushnewinstancedata(vm.v, &plain, 64, &data)));
    std::memset(data, 1, 64);  // all of it is the instance's
    sq_settop(vm.v, 0);
}

// Values pushed by the host past the stack's first size, then again into blocks the first ones
// left: each keeps its own value, of its class.
TEST(SquirrelApi, PushNewInstanceDataGrowsTheStackAndReusesFreedBlocks)
{
    Vm vm;
    defineClass(vm.v, L"A", &tagA, true);
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, L"A", -1);
    sq_get(vm.v, -2);
    HSQOBJECT cls;
    sq_getstackobj(vm.v, -1, &cls);
    const SQInteger base = sq_gettop(vm.v);
    const int count = 3000;  // past the stack's first size and the pool's
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < count; ++i) {
            SQUserPointer data = nullptr;
            ASSERT_TRUE(SQ_SUCCEEDED(sq_pushnewinstancedata(vm.v, &cls, sizeof(int), &data)));
            *static_cast<int*>(data) = i + round * count;
        }
        ASSERT_EQ(base + count, sq_gettop(vm.v));
        for (const int i : {0, 1, count / 2, count - 1}) {
            const auto* p = static_cast<const int*>(sq_getinstanceupoftag(vm.v, base + 1 + i, &tagA));
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(i + round * count, *p);
        }
        sq_settop(vm.v, base);
    }
    sq_settop(vm.v, 0);
}

TEST(SquirrelApi, MemberGetterShortcutsANativeGetUntilItIsReplaced)
{
    Vm vm;
    defineClass(vm.v, L"A", &tagA, false);
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, L"A", -1);
    sq_get(vm.v, -2);
    sq_pushstring(vm.v, L"_get", -1);
    sq_newclosure(vm.v, slowMemberGet, 0);
    sq_setparamscheck(vm.v, 2, L"x s");
    ASSERT_TRUE(SQ_SUCCEEDED(sq_setmembergetter(vm.v, -1, fastMemberGet)));
    sq_newslot(vm.v, -3, SQFalse);
    EXPECT_TRUE(SQ_FAILED(sq_setmembergetter(vm.v, -1, fastMemberGet)));  // the class is no native closure
    sq_pop(vm.v, 2);
    // Declined reads (another name, an instance without its native part, a non-string key) reach _get.
    vm.run(L"local a = A(); print(a.fast + \" \" + a.other + \" \" + A.instance().fast + \"\\n\");"
           L"function deep(n) { local a = A(); return n == 0 ? a.fast : deep(n - 1) }; print(deep(300) + \"\\n\");"
           L"try { a[1] } catch (e) { print(e + \"\\n\") }");
    EXPECT_EQ(L"42 slow:other slow:fast\n42\nparameter 1 has an invalid type 'integer' ; expected: 'string'\n", vm.out);
    vm.out.clear();
    // Each read asks the getter once, from a local and from a value on the stack alike, and a
    // declined read then gets _get's answer.
    memberGetterCalls = 0;
    vm.run(L"local a = A(); local s = [a.other, A().other, a.junk, A().junk, a.fast, A().fast, a.made, A().made];"
           L"foreach (x in s) print(x + \" \")");
    EXPECT_EQ(L"slow:other slow:other slow:junk slow:junk 42 42 made-here made-here ", vm.out);
    EXPECT_EQ(8, memberGetterCalls);
    vm.out.clear();
    vm.run(L"A._get <- function(k) { return \"script:\" + k }; print(A().fast)");
    EXPECT_EQ(L"script:fast", vm.out);
}

SQInteger slowAdd(HSQUIRRELVM v)
{
    sq_tostring(v, 2);
    const SQChar* text = L"";
    sq_getstring(v, -1, &text);
    sq_pushstring(v, (std::wstring(L"slow:") + text).c_str(), -1);
    return 1;
}
// The classes fastAdd's results are instances of: A, except B for `+ 97` and U (which has its
// own user data, so is refused) for `+ 98`.
HSQOBJECT sumClasses[3];
const HSQOBJECT* fastAdd(HSQUIRRELVM, SQUserPointer up, SQUserPointer typetag, const HSQOBJECT* other,
                         SQUserPointer otherUp, SQUserPointer otherTypetag, SQUserPointer out)
{
    if (up == nullptr || typetag != &tagA)
        return nullptr;
    const int self = *static_cast<int*>(up);
    if (other->_type == OT_INTEGER && other->_unVal.nInteger != 99) {
        *static_cast<int*>(out) = self + static_cast<int>(other->_unVal.nInteger);
        return &sumClasses[other->_unVal.nInteger == 97 ? 1 : (other->_unVal.nInteger == 98 ? 2 : 0)];
    }
    if (other->_type == OT_INSTANCE && otherTypetag == &tagA && otherUp != nullptr) {
        *static_cast<int*>(out) = self * 1000 + *static_cast<int*>(otherUp);
        return &sumClasses[0];
    }
    return nullptr;
}

TEST(SquirrelApi, ArithShortcutAnswersANativeMetamethodUntilItIsReplaced)
{
    Vm vm;
    bindUserDataClass(vm);
    defineClass(vm.v, L"A", &tagA, true);
    defineClass(vm.v, L"B", &tagB, true);
    sq_pushroottable(vm.v);
    const SQChar* names[] = {L"A", L"B", L"U"};
    for (int i = 0; i < 3; ++i) {
        sq_pushstring(vm.v, names[i], -1);
        sq_get(vm.v, -2);
        sq_getstackobj(vm.v, -1, &sumClasses[i]);  // the root table holds them
        sq_pop(vm.v, 1);
    }
    sq_pushstring(vm.v, L"A", -1);
    sq_get(vm.v, -2);
    sq_pushstring(vm.v, L"_add", -1);
    sq_newclosure(vm.v, slowAdd, 0);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_setarithshortcut(vm.v, -1, fastAdd)));
    sq_newslot(vm.v, -3, SQFalse);
    EXPECT_TRUE(SQ_FAILED(sq_setarithshortcut(vm.v, -1, fastAdd)));  // the class is no native closure
    sq_pop(vm.v, 2);
    sq_reseterror(vm.v);
    // Results are new instances of the class the shortcut names, holding its value; declined
    // sums (a float, a declined integer, an instance without its native part, a refused class)
    // reach _add.
    vm.run(L"local a = A(); print((a + 1).read() + \" \" + (a + A()).read() + \" \" + ((a + 97) instanceof B) + \" \" +"
           L"(a + 0.5) + \" \" + (a + 99) + \" \" + (a + null) + \" \" + (A.instance() + 1) + \" \" + (a + 98) + \"\\n\");"
           L"local b = A(); b += 8; print(b.read() + \"\\n\");"
           L"function deep(n) { local a = A(); return n == 0 ? (a + 2).read() : deep(n - 1) }; print(deep(300) + \"\\n\")");
    EXPECT_EQ(L"43 42042 true slow:0.5 slow:99 slow:null slow:1 slow:98\n50\n44\n", vm.out);
    vm.out.clear();
    vm.run(L"A._add <- function(x) { return \"script:\" + x }; print(A() + 1)");
    EXPECT_EQ(L"script:1", vm.out);
}

SQInteger slowMethod(HSQUIRRELVM v)
{
    sq_pushstring(v, (L"slow:" + std::to_wstring(sq_gettop(v))).c_str(), -1);
    return 1;
}
int methodShortcutCalls = 0;
SQInteger fastMethod(HSQUIRRELVM v, SQUserPointer up, SQUserPointer typetag, HSQOBJECT* result)
{
    ++methodShortcutCalls;
    if (up == nullptr || typetag != &tagA)
        return 0;
    const int value = *static_cast<int*>(up);
    if (value == 7) {  // a new A holding 70, made for the result
        sq_pushroottable(v);
        sq_pushstring(v, L"A", -1);
        sq_get(v, -2);
        HSQOBJECT cls;
        sq_getstackobj(v, -1, &cls);
        SQUserPointer data = nullptr;
        if (SQ_FAILED(sq_newinstancedata(v, &cls, sizeof(int), &data, result)))
            return 0;
        *static_cast<int*>(data) = 70;
        return 1;
    }
    if (value == 8) {
        sq_throwerror(v, L"declined with an error");
        return 0;
    }
    if (value == 9)
        sq_pushstring(v, L"left on the stack", -1);  // popped
    result->_type = OT_INTEGER;
    result->_unVal.nInteger = value;
    return 1;
}
SQInteger setThing(HSQUIRRELVM v)
{
    SQInteger n = 0;
    sq_getinteger(v, 2, &n);
    SQUserPointer p = nullptr;
    sq_getinstanceup(v, 1, &p, &tagA);
    *static_cast<int*>(p) = static_cast<int>(n);
    return 0;
}

TEST(SquirrelApi, MethodShortcutAnswersACallWithNoArgumentsUntilTheMethodIsReplaced)
{
    Vm vm;
    defineClass(vm.v, L"A", &tagA, false);
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, L"A", -1);
    sq_get(vm.v, -2);
    sq_pushstring(vm.v, L"set", -1);
    sq_newclosure(vm.v, setThing, 0);
    sq_newslot(vm.v, -3, SQFalse);
    sq_pushstring(vm.v, L"get", -1);
    sq_newclosure(vm.v, slowMethod, 0);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_setmethodshortcut(vm.v, -1, fastMethod)));
    sq_newslot(vm.v, -3, SQFalse);
    EXPECT_TRUE(SQ_FAILED(sq_setmethodshortcut(vm.v, -1, fastMethod)));  // the class is no native closure
    sq_pop(vm.v, 2);
    sq_reseterror(vm.v);
    // Declined calls (arguments, an instance without its native part, `this` not an instance, an
    // error set) reach the method, and leave no error behind. A new instance made for the result
    // is held once (it dies with the last reference to it), and what the shortcut leaves on the
    // stack goes.
    vm.run(L"local a = A(); print(a.get() + \" \" + a.get(1) + \" \" + A.instance().get() + \" \" + A.get.call({}) + \" \");"
           L"local b = A(); b.set(7); local c = A(); c.set(8); local d = A(); d.set(9);"
           L"local w = b.get().weakref(); print(b.get().get() + \" \" + (w.ref() == null) + \" \" + c.get() + \" \" + d.get() + \"\\n\");"
           L"function deep(n) { local a = A(); return n == 0 ? a.get() : deep(n - 1) }; print(deep(300) + \" \");"
           L"function tail() { return a.get() }; print(tail() + \"\\n\")");
    EXPECT_EQ(L"42 slow:2 slow:1 slow:1 70 true slow:1 9\n42 42\n", vm.out);
    sq_getlasterror(vm.v);
    EXPECT_EQ(OT_NULL, sq_gettype(vm.v, -1));
    sq_pop(vm.v, 1);
    vm.out.clear();
    // Each call asks the shortcut once, answered or declined (the method then runs with `this`
    // alone, as slow:1 shows).
    methodShortcutCalls = 0;
    vm.run(L"local a = A(); local b = A(); b.set(8); local c = A.instance();"
           L"local s = [a.get(), b.get(), c.get(), A().get()]; foreach (x in s) print(x + \" \");"
           L"function twice() { return b.get() + \":\" + a.get() }; print(twice())");
    EXPECT_EQ(L"42 slow:1 slow:1 42 slow:1:42", vm.out);
    EXPECT_EQ(6, methodShortcutCalls);
    vm.out.clear();
    vm.run(L"A.get <- function() { return \"script\" }; print(A().get())");
    EXPECT_EQ(L"script", vm.out);
}

SQInteger delegateGet(HSQUIRRELVM v)
{
    const SQChar* key = L"";
    sq_getstring(v, 2, &key);
    if (std::wstring(key) == L"activeAgent") {
        sq_pushstring(v, L"agent-7", -1);
        return 1;
    }
    sq_pushnull(v);
    return sq_throwobject(v);  // not ours: the missing-index error follows
}
std::vector<std::wstring> setCalls;
SQInteger delegateSet(HSQUIRRELVM v)
{
    const SQChar* key = L"";
    sq_getstring(v, 2, &key);
    setCalls.push_back(key);
    return 0;
}

TEST(SquirrelApi, PushedFloatsGrowTheStackAndKeepTheirValues)
{
    Vm vm;
    const SQInteger base = sq_gettop(vm.v);
    const SQInteger count = 100000;  // far past the stack's first size
    for (SQInteger i = 0; i < count; ++i)
        sq_pushfloat(vm.v, static_cast<SQFloat>(i) * 0.5f);
    ASSERT_EQ(base + count, sq_gettop(vm.v));
    for (const SQInteger i : {SQInteger(0), SQInteger(1), count / 2, count - 1}) {
        SQFloat f = -1;
        EXPECT_EQ(OT_FLOAT, sq_gettype(vm.v, base + 1 + i));
        ASSERT_TRUE(SQ_SUCCEEDED(sq_getfloat(vm.v, base + 1 + i, &f)));
        EXPECT_EQ(static_cast<SQFloat>(i) * 0.5f, f);
    }
    sq_settop(vm.v, base);
    EXPECT_TRUE(vm.run(L"print(1.5 + \"\\n\")"));
    EXPECT_EQ(L"1.5\n", vm.out);
}

// describeArgs(...): its arguments, each read from the bottom and checked against the same slot
// read from the top ("!" where they differ).
SQInteger describeArgs(HSQUIRRELVM v)
{
    const SQInteger n = sq_gettop(v);
    std::wstring s = std::to_wstring(n - 1) + L":";
    for (SQInteger i = 2; i <= n; ++i) {
        SQInteger fromBottom = 0, fromTop = 0;
        sq_getinteger(v, i, &fromBottom);
        sq_getinteger(v, i - n - 1, &fromTop);
        s += L" " + std::to_wstring(fromBottom) + (fromBottom == fromTop ? L"" : L"!");
    }
    sq_pushstring(v, s.c_str(), -1);
    return 1;
}
// callBetween(x, f): grows the stack, calls f (which stays on the stack with its result), and
// answers that result, x read again and the top.
SQInteger callBetween(HSQUIRRELVM v)
{
    for (int i = 0; i < 3000; ++i)
        sq_pushnull(v);
    sq_push(v, 3);
    sq_pushroottable(v);
    if (SQ_FAILED(sq_call(v, 1, SQTrue, SQTrue)))
        return SQ_ERROR;
    const SQChar* inner = nullptr;
    sq_getstring(v, -1, &inner);
    SQInteger x = 0;
    sq_getinteger(v, 2, &x);
    const std::wstring s = std::wstring(inner) + L" / " + std::to_wstring(x) + L" " +
                           std::to_wstring(sq_gettop(v));
    sq_settop(v, 3);
    sq_pushstring(v, s.c_str(), -1);
    return 1;
}

// Indices count from the innermost native call's first argument (or the stack's bottom with no
// call running) and from the top, through nested calls, a growing stack and threads.
TEST(SquirrelApi, StackIndicesFollowTheInnermostCall)
{
    Vm vm;
    vm.bindGlobal(L"describeArgs", describeArgs);
    vm.bindGlobal(L"callBetween", callBetween, 3, L".ic");
    EXPECT_EQ(0, sq_gettop(vm.v));
    sq_pushinteger(vm.v, 11);
    sq_pushinteger(vm.v, 12);
    SQInteger first = 0, last = 0;
    sq_getinteger(vm.v, 1, &first);
    sq_getinteger(vm.v, -1, &last);
    EXPECT_EQ(11, first);
    EXPECT_EQ(12, last);
    sq_settop(vm.v, 0);
    ASSERT_TRUE(vm.run(L"print(describeArgs(1, 2, 3) + \"\\n\");"
                       L"print(callBetween(7, function() { return describeArgs(4, 5) }) + \"\\n\");"
                       L"print(callBetween(8, function() {"
                       L"  return callBetween(9, function() { return describeArgs(6) }) }) + \"\\n\");"
                       L"local t = newthread(function(a) { suspend(describeArgs(a, 10));"
                       L"  return callBetween(a, function() { return describeArgs(a, a) }) });"
                       L"print(t.call(5) + \" | \" + describeArgs(20) + \" | \" + t.wakeup() + \"\\n\");"
                       L"print(describeArgs() + \"\\n\")"));
    EXPECT_EQ(L"3: 1 2 3\n"
              L"2: 4 5 / 7 3005\n"
              L"1: 6 / 9 3005 / 8 3005\n"
              L"2: 5 10 | 1: 20 | 2: 5 5 / 5 3005\n"
              L"0:\n",
              vm.out);
    EXPECT_EQ(0, sq_gettop(vm.v));
}

TEST(SquirrelApi, RootDelegateGetAndSet)
{
    setCalls.clear();
    Vm vm;
    sq_pushroottable(vm.v);
    sq_newtable(vm.v);
    sq_pushstring(vm.v, L"_get", -1);
    sq_newclosure(vm.v, delegateGet, 0);
    sq_newslot(vm.v, -3, SQFalse);
    sq_pushstring(vm.v, L"_set", -1);
    sq_newclosure(vm.v, delegateSet, 0);
    sq_newslot(vm.v, -3, SQFalse);
    sq_setdelegate(vm.v, -2);
    sq_pop(vm.v, 1);
    vm.run(L"print(activeAgent + \"\\n\"); ::watched = 3; print(nothing)");
    EXPECT_EQ(L"agent-7\nerror: the index 'nothing' does not exist\n", vm.out);
    ASSERT_EQ(1u, setCalls.size());
    EXPECT_EQ(L"watched", setCalls[0]);
}

struct HandlerSeen {
    std::vector<std::wstring> lines;
};
HandlerSeen handlerSeen;
SQInteger errorHandler(HSQUIRRELVM v)
{
    SQStackInfos si;
    for (SQInteger level = 0; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level)
        handlerSeen.lines.push_back(std::to_wstring(level) + L" " + si.funcname + L" " + si.source + L" " +
                                    std::to_wstring(si.line));
    const SQChar* msg = L"";
    sq_getstring(v, 2, &msg);
    handlerSeen.lines.push_back(msg);
    return 0;
}

TEST(SquirrelApi, ErrorHandlerSeesWhereTheErrorWasRaised)
{
    handlerSeen.lines.clear();
    Vm vm;
    sq_newclosure(vm.v, errorHandler, 0);
    sq_seterrorhandler(vm.v);
    vm.run(L"function inner() {\n  local x = null\n  return x.y\n}\ninner()\n");
    ASSERT_EQ(4u, handlerSeen.lines.size());
    EXPECT_EQ(L"0 unknown NATIVE -1", handlerSeen.lines[0]);
    EXPECT_EQ(L"1 inner test 3", handlerSeen.lines[1]);
    EXPECT_EQ(L"2 main test 5", handlerSeen.lines[2]);
    EXPECT_EQ(L"the index 'y' does not exist", handlerSeen.lines[3]);
    // a caught error does not reach the handler
    handlerSeen.lines.clear();
    vm.run(L"try { null.x } catch (e) {}");
    EXPECT_TRUE(handlerSeen.lines.empty());
}

struct CompileError {
    std::wstring desc;
    SQInteger line = 0, column = 0;
};
CompileError lastCompileError;
void onCompileError(HSQUIRRELVM, const SQChar* desc, const SQChar*, SQInteger line, SQInteger column)
{
    lastCompileError = {desc, line, column};
}

TEST(SquirrelApi, CompilerErrorsCarryLineAndColumn)
{
    Vm vm;
    sq_setcompilererrorhandler(vm.v, onCompileError);
    std::wstring text = L"local a = 1\nlocal b = (a +\n";
    EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(vm.v, text.c_str(), static_cast<SQInteger>(text.size()), L"s", SQTrue)));
    EXPECT_EQ(L"expression expected", lastCompileError.desc);
    EXPECT_EQ(3, lastCompileError.line);
    sq_getlasterror(vm.v);
    const SQChar* msg = L"";
    sq_getstring(vm.v, -1, &msg);
    EXPECT_EQ(L"expression expected", std::wstring(msg));
}

TEST(SquirrelApi, ConstAndEnumLookups)
{
    Vm vm;
    vm.run(L"enum E { A, B = 4 } const K = \"k\"");
    sq_pushconsttable(vm.v);
    sq_pushstring(vm.v, L"E", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm.v, -2)));
    sq_pushstring(vm.v, L"B", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm.v, -2)));
    SQInteger b = 0;
    sq_getinteger(vm.v, -1, &b);
    EXPECT_EQ(4, b);
    sq_pop(vm.v, 2);
    sq_pushstring(vm.v, L"K", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm.v, -2)));
    const SQChar* k = L"";
    sq_getstring(vm.v, -1, &k);
    EXPECT_EQ(L"k", std::wstring(k));
    sq_pop(vm.v, 2);
    EXPECT_EQ(0, sq_gettop(vm.v));
}

TEST(SquirrelApi, AStringNoteGoesWithItsTextWhileTheStringLives)
{
    Vm vm;
    ASSERT_TRUE(vm.run(L"::kept <- \"Parts/\" + \"Pelvis\""));
    sq_pushstring(vm.v, L"Parts/Pelvis", -1);
    const SQChar* text = nullptr;
    SQInteger length = 0;
    SQStringNote* note = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstringnote(vm.v, -1, &text, &length, &note)));
    EXPECT_EQ(std::wstring(text), L"Parts/Pelvis");
    EXPECT_EQ(length, 12);
    EXPECT_EQ(note->key, nullptr) << "a new string has no note";
    int key = 0;
    *note = SQStringNote{&key, 42};
    sq_settop(vm.v, 0);
    // The same text joined again is the same string, with its note.
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, L"kept", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm.v, -2)));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstringnote(vm.v, -1, &text, &length, &note)));
    EXPECT_EQ(note->key, &key);
    EXPECT_EQ(note->word, 42u);
    // Text with a null character in it is counted whole.
    sq_pushstring(vm.v, L"a\0b", 3);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstringnote(vm.v, -1, &text, &length, &note)));
    EXPECT_EQ(length, 3);
    sq_pushinteger(vm.v, 1);
    EXPECT_TRUE(SQ_FAILED(sq_getstringnote(vm.v, -1, &text, &length, &note)));
    sq_settop(vm.v, 0);
}

TEST(SquirrelApi, ReferencesKeepObjectsAliveUntilReleased)
{
    Vm vm;
    vm.run(L"function make() { return { v = 5 } }");
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, L"make", -1);
    sq_get(vm.v, -2);
    sq_pushroottable(vm.v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm.v, 1, SQTrue, SQTrue)));
    HSQOBJECT held;
    sq_resetobject(&held);
    sq_getstackobj(vm.v, -1, &held);
    sq_addref(vm.v, &held);
    sq_addref(vm.v, &held);
    sq_settop(vm.v, 0);
    EXPECT_EQ(2u, sq_getrefcount(vm.v, &held));
    sq_collectgarbage(vm.v);
    EXPECT_FALSE(sq_release(vm.v, &held));
    sq_pushobject(vm.v, held);
    sq_pushstring(vm.v, L"v", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm.v, -2)));
    SQInteger value = 0;
    sq_getinteger(vm.v, -1, &value);
    EXPECT_EQ(5, value);
    sq_settop(vm.v, 0);
    EXPECT_TRUE(sq_release(vm.v, &held));
    EXPECT_EQ(0u, sq_getrefcount(vm.v, &held));
}

TEST(SquirrelApi, RunawayScriptsStopAndTheVmStaysUsable)
{
    Vm vm;
    sq_setexecutionlimits(vm.v, 0, 100, 64);
    EXPECT_FALSE(vm.run(L"while (1) {}"));
    EXPECT_EQ(L"error: script exceeded time budget\n", vm.out);
    vm.out.clear();
    EXPECT_FALSE(vm.run(L"function r(n) { return 1 + r(n + 1) } r(0)"));
    EXPECT_EQ(L"error: stack overflow\n", vm.out);
    vm.out.clear();
    EXPECT_FALSE(vm.run(L"local t = { _get = 1 }; local d = {}; d.setdelegate({ _get = function(k) { return this[k] } }); d.x"));
    EXPECT_NE(std::wstring::npos, vm.out.find(L"error: "));
    vm.out.clear();
    EXPECT_TRUE(vm.run(L"print(\"alive\")"));
    EXPECT_EQ(L"alive", vm.out);
    EXPECT_EQ(0, sq_gettop(vm.v));
}

SQInteger pausePastTwoSeconds(HSQUIRRELVM)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    return 0;
}

// A host written for Squirrel 3 sets no limits: a script runs on past 2 s (in a thread too),
// only the frame limit stays, and a thread starts with its VM's limits.
TEST(SquirrelApi, APlainVmHasNoTimeBudgetAndThreadsInheritItsLimits)
{
    std::wstring out;
    HSQUIRRELVM v = sq_open(1024);
    sq_setforeignptr(v, &out);
    sq_setprintfunc(v, sqtest::printToOutput, sqtest::printToOutput);
    sq_pushroottable(v);
    sq_pushstring(v, L"pause", -1);
    sq_newclosure(v, pausePastTwoSeconds, 0);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    // The sleep is in the thread's call, inside the main call: both are past 2 s when they spin.
    EXPECT_TRUE(sqtest::runScript(v, LR"(
        local spin = function() { for (local i = 0; i < 5000; i++) {} }
        local t = newthread(function() { pause(); spin(); return "thread ran on" })
        print(t.call() + "\n")
        spin()
        print("main ran on\n")
        deepest <- 0
        function dive(n) { ::deepest = n; dive(n + 1) }
        function depthIn(t) { try { t.call(1) } catch (e) {} return deepest }
        print(depthIn(newthread(dive)) + "\n")
    )"));
    EXPECT_EQ(L"thread ran on\nmain ran on\n10000\n", out);
    out.clear();
    sq_setexecutionlimits(v, 0, 0, 64);
    EXPECT_TRUE(sqtest::runScript(v, L"print(depthIn(newthread(dive)) + \"\\n\")"));
    EXPECT_EQ(L"64\n", out);
    sq_close(v);
}

// Metamethods nest C calls; on a thread with a small stack the nesting stops with the script
// error before the stack runs out, long before the depth limit.
TEST(SquirrelApi, NestedMetamethodsStopShortOfASmallThreadStack)
{
    struct Run {
        std::wstring out;
        bool ok = true;
    } run;
    auto body = [](void* p) -> void* {
        auto* r = static_cast<Run*>(p);
        Vm vm;
        sq_setexecutionlimits(vm.v, 0, 5000, 0);
        r->ok = vm.run(L"local d = {}; d.setdelegate({ _get = function(k) { return this[k] } }); d.x");
        r->out = vm.out;
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1024 * 1024);
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(&thread, &attr, body, &run));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(L"error: stack overflow\n", run.out);
}

TEST(SquirrelApi, ScriptGlobalsPersistAcrossRunsLocalsDoNot)
{
    Vm vm;
    vm.run(L"x <- 1; local y = 2; ::z <- 3");
    vm.run(L"x++; print(x + \" \" + z + \" \" + (\"y\" in getroottable()))");
    EXPECT_EQ(L"2 3 false", vm.out);
}

TEST(SquirrelApi, NextIteratesTablesAndArrays)
{
    Vm vm;
    sq_newarray(vm.v, 0);
    for (int i = 0; i < 3; ++i) {
        sq_pushinteger(vm.v, i * 10);
        sq_arrayappend(vm.v, -2);
    }
    SQInteger sum = 0;
    sq_pushnull(vm.v);
    while (SQ_SUCCEEDED(sq_next(vm.v, -2))) {
        SQInteger value = 0;
        sq_getinteger(vm.v, -1, &value);
        sum += value;
        sq_pop(vm.v, 2);
    }
    sq_pop(vm.v, 2);
    EXPECT_EQ(30, sum);
    EXPECT_EQ(0, sq_gettop(vm.v));
}

} // namespace

namespace {

TEST(SquirrelApi, StandardErrorHandlersPrintTheErrorAndTheCallStack)
{
    Vm vm;
    sqstd_seterrorhandlers(vm.v);
    vm.run(L"function f() {\n  throw \"bad\"\n}\nf()");
    EXPECT_NE(std::wstring::npos, vm.out.find(L"\nAN ERROR HAS OCCURRED [bad]\n"));
    EXPECT_NE(std::wstring::npos, vm.out.find(L"*FUNCTION [f()] test line [2]\n"));
    EXPECT_NE(std::wstring::npos, vm.out.find(L"*FUNCTION [main()] test line [4]\n"));
    vm.out.clear();
    std::wstring text = L"local x = ;";
    sq_compilebuffer(vm.v, text.c_str(), static_cast<SQInteger>(text.size()), L"src.nut", SQTrue);
    EXPECT_EQ(L"src.nut line = (1) column = (11) : error expression expected\n", vm.out);
}

// A native called from a script reads the script's locals that are in scope, innermost first.
SQInteger collectLocals(HSQUIRRELVM v)
{
    auto* out = static_cast<std::wstring*>(sq_getforeignptr(v));
    for (SQUnsignedInteger i = 0;; ++i) {
        const SQChar* name = sq_getlocal(v, 1, i);
        if (!name)
            break;
        const SQChar* text = L"?";
        sq_tostring(v, -1);
        sq_getstring(v, -1, &text);
        *out += std::wstring(name) + L"=" + text + L" ";
        sq_pop(v, 2);
    }
    EXPECT_EQ(nullptr, sq_getlocal(v, 0, 0));  // the native frame has none
    EXPECT_EQ(nullptr, sq_getlocal(v, 99, 0));
    return 0;
}

TEST(SquirrelApi, GetLocalSeesTheLocalsInScope)
{
    Vm vm;
    vm.bindGlobal(L"probe", collectLocals);
    SQInteger top = sq_gettop(vm.v);
    EXPECT_TRUE(vm.run(L"function f(a) { local b = 2; { local gone = 3 } local c = \"x\"; probe() } f(1)"));
    EXPECT_EQ(L"c=x b=2 a=1 this=", vm.out.substr(0, 17));
    EXPECT_EQ(top, sq_gettop(vm.v));
}

} // namespace
