// Arbitrary bytes as a script: compile, run under a tight budget, collect, close.
// Nothing may crash or leak, whatever the text does.

#include <cstdint>
#include <string>

#include "platform/squirrel/squirrel.h"

namespace {
void discard(HSQUIRRELVM, const SQChar*, ...) {}
void discardCompileError(HSQUIRRELVM, const SQChar*, const SQChar*, SQInteger, SQInteger) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::wstring text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        text += static_cast<wchar_t>(data[i]);
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, discard, discard);
    sq_setcompilererrorhandler(v, discardCompileError);
    sq_setexecutionlimits(v, 200000, 50, 128);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, text.c_str(), static_cast<SQInteger>(text.size()), L"fuzz", SQTrue))) {
        sq_pushroottable(v);
        sq_call(v, 1, SQFalse, SQFalse);
    }
    sq_settop(v, 0);
    sq_collectgarbage(v);
    sq_close(v);
    return 0;
}
