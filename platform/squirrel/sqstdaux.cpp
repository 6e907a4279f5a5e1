// Error handlers that print the error and the call stack.

#include <string>

#include "platform/squirrel/sqstdlib.h"

namespace {

void printError(HSQUIRRELVM v, const std::wstring& text)
{
    SQPRINTFUNCTION pf = sq_geterrorfunc(v);
    if (pf)
        pf(v, L"%s", text.c_str());
}

SQInteger runtimeErrorHandler(HSQUIRRELVM v)
{
    std::wstring message = L"unknown";
    if (sq_gettop(v) >= 2) {
        const SQChar* s = nullptr;
        if (SQ_SUCCEEDED(sq_getstring(v, 2, &s)))
            message = s;
    }
    printError(v, L"\nAN ERROR HAS OCCURRED [" + message + L"]\n");
    sqstd_printcallstack(v);
    return 0;
}

void compilerErrorHandler(HSQUIRRELVM v, const SQChar* desc, const SQChar* source, SQInteger line, SQInteger column)
{
    printError(v, std::wstring(source) + L" line = (" + std::to_wstring(line) + L") column = (" +
                      std::to_wstring(column) + L") : error " + desc + L"\n");
}

} // namespace

extern "C" {

SQUIRREL_API void sqstd_printcallstack(HSQUIRRELVM v)
{
    std::wstring text = L"\nCALLSTACK\n";
    SQStackInfos si;
    for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level)
        text += L"*FUNCTION [" + std::wstring(si.funcname) + L"()] " + si.source + L" line [" +
                std::to_wstring(si.line) + L"]\n";
    printError(v, text);
}

SQUIRREL_API void sqstd_seterrorhandlers(HSQUIRRELVM v)
{
    sq_setcompilererrorhandler(v, compilerErrorHandler);
    sq_newclosure(v, runtimeErrorHandler, 0);
    sq_seterrorhandler(v);
}

}
