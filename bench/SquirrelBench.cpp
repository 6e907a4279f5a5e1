// Runs a console-like script over 32 agents per frame: store lookups, vector maths and draw
// calls into a native stub. Reference: well under 2 ms a frame.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/squirrel/squirrel.h"

namespace {

int drawCalls = 0;

// A native function tells the VM by its return value how many results it leaves on the stack: 0
// means none, 1 means the value on top. The stubs here all follow this.
SQInteger drawStub(HSQUIRRELVM)
{
    ++drawCalls;
    return 0;
}

SQInteger setText(HSQUIRRELVM) { return 0; }

// store.Lookup(agent, key): vectors for positions and bones, null for "mode".
SQInteger storeLookup(HSQUIRRELVM v)
{
    // Index 1 is the table the function was called on, so the agent is at 2 and the key at 3. The
    // pointer is set beforehand because sq_getstring leaves it untouched when the argument is not
    // a string.
    const SQChar* key = L"";
    sq_getstring(v, 3, &key);
    // Only the first letter is compared, so any key starting with m gets null, not just "mode".
    if (key[0] == L'm') {
        sq_pushnull(v);
        return 1;
    }
    // The array stays on the stack while each number is pushed above it. Appending at -2 pops the
    // number and leaves the array on top, ready to be returned as [0.5, 1.0, 1.5].
    sq_newarray(v, 0);
    for (int i = 0; i < 3; ++i) {
        sq_pushfloat(v, static_cast<SQFloat>(i + 1) * 0.5f);
        sq_arrayappend(v, -2);
    }
    return 1;
}

// Ignores its arguments and returns four arrays of three numbers. Row c holds c * i * 0.1, so the
// last row is about [0, 0.3, 0.6].
SQInteger storeQuery(HSQUIRRELVM v)
{
    sq_newarray(v, 0);
    for (int c = 0; c < 4; ++c) {
        sq_newarray(v, 0);
        for (int i = 0; i < 3; ++i) {
            sq_pushfloat(v, static_cast<SQFloat>(c * i) * 0.1f);
            sq_arrayappend(v, -2);
        }
        sq_arrayappend(v, -2);
    }
    return 1;
}

// A small format(fmt, ...) stand-in: the bench measures the VM, not the string library.
SQInteger formatStub(HSQUIRRELVM v)
{
    // The format text comes back unchanged and further arguments are ignored. The length of -1
    // makes the VM measure the string up to its terminator.
    const SQChar* fmt = L"";
    sq_getstring(v, 2, &fmt);
    sq_pushstring(v, fmt, -1);
    return 1;
}

SQInteger mathSqrt(HSQUIRRELVM v)
{
    // Stays 0 if the argument is not a number, in which case the script gets 0 back instead of an
    // error.
    SQFloat f = 0;
    sq_getfloat(v, 2, &f);
    sq_pushfloat(v, std::sqrt(f));
    return 1;
}

// Adds a native function to the table on top of the stack. After the name and closure are pushed,
// that table is at -3; sq_newslot pops both, so the table is on top again and calls can follow one
// another.
void slot(HSQUIRRELVM v, const SQChar* name, SQFUNCTION f)
{
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    sq_newslot(v, -3, SQFalse);
}

// Takes both the print and the error output of the VM, so that writing to the console does not
// enter the timings.
void noPrint(HSQUIRRELVM, const SQChar*, ...) {}

// Sets up a VM with the natives and tables the script uses, compiles the script once, and then
// times only the calls. The setup depends on stack order: each table is filled while on top, then
// stored under the name pushed before it.
void BM_ConsoleFrame32Agents(benchmark::State& state)
{
    std::ifstream in(SQUIRREL_BENCH_SCRIPT);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string narrow = ss.str();
    // Widens byte by byte without decoding, so the script file has to stay plain ASCII.
    std::wstring text(narrow.begin(), narrow.end());

    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, noPrint, noPrint);
    sq_pushroottable(v);
    slot(v, L"format", formatStub);
    slot(v, L"sqrt", mathSqrt);
    slot(v, L"setOnScreenText", setText);
    sq_pushstring(v, L"store", -1);
    sq_newtable(v);
    slot(v, L"Lookup", storeLookup);
    slot(v, L"Query", storeQuery);
    // The stack is now root table, "store", new table. This stores the table in the root and
    // leaves the root on top for the next entry.
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, L"Draw", -1);
    sq_newtable(v);
    for (const SQChar* n : {L"Line", L"Point", L"Circle", L"Sphere", L"Box"})
        slot(v, n, drawStub);
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, L"agents", -1);
    sq_newarray(v, 0);
    for (int i = 0; i < 32; ++i) {
        std::wstring name = L"agent" + std::to_wstring(i);
        sq_pushstring(v, name.c_str(), -1);
        sq_arrayappend(v, -2);
    }
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, L"activeAgent", -1);
    sq_pushstring(v, L"", -1);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    // The compiler looks up constants while it compiles, so Colours has to be in the const table
    // before sq_compilebuffer is called.
    sq_pushconsttable(v);
    sq_pushstring(v, L"Colours", -1);
    sq_newtable(v);
    for (const SQChar* n : {L"Red", L"Green", L"Blue", L"Yellow", L"White"}) {
        sq_pushstring(v, n, -1);
        sq_pushinteger(v, 1);
        sq_newslot(v, -3, SQFalse);
    }
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);

    if (SQ_FAILED(sq_compilebuffer(v, text.c_str(), static_cast<SQInteger>(text.size()), L"console", SQTrue))) {
        state.SkipWithError("the console script does not compile");
        sq_close(v);
        return;
    }
    HSQOBJECT script;
    sq_getstackobj(v, -1, &script);
    // sq_getstackobj does not take a reference. Without this one, the pop below could free the
    // compiled closure before the loop calls it.
    sq_addref(v, &script);
    sq_pop(v, 1);
    for (auto _ : state) {
        sq_pushobject(v, script);
        // The root table is passed as the script's "this", which is the one parameter counted in
        // sq_call.
        sq_pushroottable(v);
        if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse))) {
            state.SkipWithError("the console script failed");
            break;
        }
        // The call removes its parameter but leaves the closure, and no result was asked for, so
        // one pop restores the stack for the next iteration.
        sq_pop(v, 1);
    }
    state.counters["draws/frame"] = benchmark::Counter(static_cast<double>(drawCalls) / static_cast<double>(state.iterations()));
    std::printf("reference: well under 2 ms per frame; before the second rework: 1318 us (first: 1244 us)\n");
    // The reference has to be given back while the VM still exists, so this comes before sq_close.
    sq_release(v, &script);
    sq_close(v);
}
BENCHMARK(BM_ConsoleFrame32Agents)->Unit(benchmark::kMicrosecond);

// Classic workloads: each compiles a script once and runs it per iteration. Beside each run
// are the figures before the VM's second rework (loop tests at the bottom, fused local reads,
// direct calls, small tables), measured best of three beside it on the same shared machine,
// and the goal; the first figure is from before the first rework.
const wchar_t* kMatrixScript = LR"(
local n = 400
function mk(n, seed) {
    local m = array(n)
    for (local i = 0; i < n; i++) {
        local row = array(n)
        for (local j = 0; j < n; j++) row[j] = ((i * j + seed) % 7).tofloat()
        m[i] = row
    }
    return m
}
local a = mk(n, 1), b = mk(n, 2)
local c = array(n)
for (local i = 0; i < n; i++) {
    local ai = a[i]
    local ci = array(n, 0.0)
    for (local k = 0; k < n; k++) {
        local aik = ai[k]
        local bk = b[k]
        for (local j = 0; j < n; j++) ci[j] += aik * bk[j]
    }
    c[i] = ci
}
return c[n - 1][n - 1]
)";

// Builds 200 lists of 1000 tables by adding at the head, then walks each one. A list sums to
// 499500, so the script returns 99900000.
const wchar_t* kListsScript = LR"(
local total = 0
for (local l = 0; l < 200; l++) {
    local head = null
    for (local i = 0; i < 1000; i++) head = { value = i, next = head }
    local sum = 0
    for (local p = head; p != null; p = p.next) sum += p.value
    total += sum
}
return total
)";

// The inner loop makes 500000 * 4 = 2000000 method calls. Each object is called once per round, so
// the result is 500000.
const wchar_t* kMethodsScript = LR"(
class Counter {
    count = 0
    step = 1
    function add(x) { count += x * step; return count }
}
local objs = [Counter(), Counter(), Counter(), Counter()]
local r = 0
for (local i = 0; i < 500000; i++) {
    foreach (o in objs) r = o.add(1)
}
return r
)";

// String keys made with + from integers: a table filled four times over 5,000 keys, read back
// through every key, the keys appended to an array and sorted.
const wchar_t* kTableStringsScript = LR"(
local t = {}
for (local i = 0; i < 20000; i++) t["k" + (i % 5000)] <- i
local keys = [], sum = 0
foreach (k, v in t) {
    sum += t[k]
    keys.append(k)
}
keys.sort()
return sum + keys.len() + keys[0].len()
)";

// Compiles the script once in a VM of its own and times the calls. The text in today is only
// printed beside the result; nothing compares it with the measured time.
void runClassic(benchmark::State& state, const wchar_t* script, const char* today)
{
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, noPrint, noPrint);
    sq_setexecutionlimits(v, 0, 600000, 0);
    std::wstring text(script);
    if (SQ_FAILED(sq_compilebuffer(v, text.c_str(), static_cast<SQInteger>(text.size()), L"classic", SQTrue))) {
        state.SkipWithError("the script does not compile");
        sq_close(v);
        return;
    }
    HSQOBJECT fn;
    sq_getstackobj(v, -1, &fn);
    sq_addref(v, &fn);
    sq_pop(v, 1);
    for (auto _ : state) {
        sq_pushobject(v, fn);
        sq_pushroottable(v);
        if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) {
            state.SkipWithError("the script failed");
            break;
        }
        // This call asks for the script's result, so both the result and the closure are popped,
        // where the console bench pops only the closure.
        sq_pop(v, 2);
    }
    std::printf("before the rework: %s\n", today);
    sq_release(v, &fn);
    sq_close(v);
}

void BM_MatrixMultiply400(benchmark::State& state) { runClassic(state, kMatrixScript, "1986 ms, goal 2x faster (first: 5852 ms)"); }
// Three fixed iterations, since one multiplication runs 400 * 400 * 400 = 64 million inner steps.
BENCHMARK(BM_MatrixMultiply400)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LinkedLists200(benchmark::State& state) { runClassic(state, kListsScript, "29.9 ms, goal 2x faster (first: 64.7 ms)"); }
BENCHMARK(BM_LinkedLists200)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MethodCalls2e6(benchmark::State& state) { runClassic(state, kMethodsScript, "235 ms, goal 1.2x faster (first: 437 ms)"); }
BENCHMARK(BM_MethodCalls2e6)->Unit(benchmark::kMillisecond)->Iterations(5);

// Key k0 is written with 0, 5000, 10000 and finally 15000, so the table ends with the values 15000
// to 19999.
void BM_TableStringKeys5000(benchmark::State& state) { runClassic(state, kTableStringsScript, "7.5 ms (median of five beside the new build), goal 0.7x of it"); }
// With no fixed count the library chooses the iterations itself and may enter runClassic several
// times, each with a new VM and another printed line.
BENCHMARK(BM_TableStringKeys5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
