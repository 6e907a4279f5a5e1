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

SQInteger drawStub(HSQUIRRELVM)
{
    ++drawCalls;
    return 0;
}

SQInteger setText(HSQUIRRELVM) { return 0; }

// store.Lookup(agent, key): vectors for positions and bones, null for "mode".
SQInteger storeLookup(HSQUIRRELVM v)
{
    const SQChar* key = L"";
    sq_getstring(v, 3, &key);
    if (key[0] == L'm') {
        sq_pushnull(v);
        return 1;
    }
    sq_newarray(v, 0);
    for (int i = 0; i < 3; ++i) {
        sq_pushfloat(v, static_cast<SQFloat>(i + 1) * 0.5f);
        sq_arrayappend(v, -2);
    }
    return 1;
}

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
    const SQChar* fmt = L"";
    sq_getstring(v, 2, &fmt);
    sq_pushstring(v, fmt, -1);
    return 1;
}

SQInteger mathSqrt(HSQUIRRELVM v)
{
    SQFloat f = 0;
    sq_getfloat(v, 2, &f);
    sq_pushfloat(v, std::sqrt(f));
    return 1;
}

void slot(HSQUIRRELVM v, const SQChar* name, SQFUNCTION f)
{
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    sq_newslot(v, -3, SQFalse);
}

void noPrint(HSQUIRRELVM, const SQChar*, ...) {}

void BM_ConsoleFrame32Agents(benchmark::State& state)
{
    std::ifstream in(SQUIRREL_BENCH_SCRIPT);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string narrow = ss.str();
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
    sq_addref(v, &script);
    sq_pop(v, 1);
    for (auto _ : state) {
        sq_pushobject(v, script);
        sq_pushroottable(v);
        if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse))) {
            state.SkipWithError("the console script failed");
            break;
        }
        sq_pop(v, 1);
    }
    state.counters["draws/frame"] = benchmark::Counter(static_cast<double>(drawCalls) / static_cast<double>(state.iterations()));
    std::printf("reference: well under 2 ms per frame\n");
    sq_release(v, &script);
    sq_close(v);
}
BENCHMARK(BM_ConsoleFrame32Agents)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
