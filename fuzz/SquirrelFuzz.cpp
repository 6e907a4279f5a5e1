// Arbitrary bytes as a script: compile, run under a tight budget, collect, close. The VM has
// what the console's has: the standard libraries that stay inside the process (blob, math,
// string; not io and system, which reach files and the shell) and a class bound through the
// binding layer, so scripts reach native constructors, members and release hooks. Nothing
// may crash or leak, whatever the text does.

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "app/scripting/sqp.h"
#include "platform/squirrel/sqstdlib.h"

namespace {

void discard(HSQUIRRELVM, const SQChar*, ...) {}
void discardCompileError(HSQUIRRELVM, const SQChar*, const SQChar*, SQInteger, SQInteger) {}

SQInteger releaseVector(SQUserPointer p, SQInteger)
{
    static_cast<KVP::Vector3*>(p)->~Vector3();
    sq_vm_free(p, sizeof(KVP::Vector3));
    return 1;
}

SQInteger constructVector(HSQUIRRELVM v)
{
    void* memory = sq_vm_malloc(sizeof(KVP::Vector3));
    sq_setinstanceup(v, 1, new (memory) KVP::Vector3());
    sq_setreleasehook(v, 1, releaseVector);
    return 0;
}

void bindVector(HSQUIRRELVM v)
{
    sq_pushroottable(v);
    sqp::ObjectRef cls = sqp::classDef(v, &sqp::vector3Tag(), releaseVector);
    cls.push();
    sqp::registerFunction(v, -1, constructVector, L"constructor");
    sqp::registerVariable(v, sqp::VarFloat, offsetof(KVP::Vector3, x), L"x", &sqp::vector3Tag());
    sqp::registerVariable(v, sqp::VarFloat, offsetof(KVP::Vector3, y), L"y", &sqp::vector3Tag());
    sqp::registerVariable(v, sqp::VarFloat, offsetof(KVP::Vector3, z), L"z", &sqp::vector3Tag());
    sq_pop(v, 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::wstring text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        text += static_cast<wchar_t>(data[i]);
    sqp::VM vm;
    vm.open(0x02 | 0x08 | 0x10);
    HSQUIRRELVM v = vm.handle();
    sq_setprintfunc(v, discard, discard);
    sq_setcompilererrorhandler(v, discardCompileError);
    sq_setexecutionlimits(v, 200000, 50, 128);
    bindVector(v);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, text.c_str(), static_cast<SQInteger>(text.size()), L"fuzz", SQTrue))) {
        sq_pushroottable(v);
        sq_call(v, 1, SQFalse, SQFalse);
    }
    sq_settop(v, 0);
    sq_collectgarbage(v);
    return 0;
}
