// Error handlers that print the error and the call stack.

#include <cwchar>
#include <string>

#include "platform/squirrel/sqstdlib.h"

namespace {

void printError(HSQUIRRELVM v, const std::wstring& text)
{
    SQPRINTFUNCTION pf = sq_geterrorfunc(v);
    // The text goes in as an argument and not as the format, so a percent sign in a script's
    // message is printed as it is. With no error function set, nothing is printed.
    if (pf)
        pf(v, L"%s", text.c_str());
}

// A local's value as the call stack printout shows it.
std::wstring describe(HSQUIRRELVM v)
{
    switch (sq_gettype(v, -1)) {
    case OT_NULL: return L"NULL\n";
    case OT_INTEGER: {
        SQInteger i = 0;
        sq_getinteger(v, -1, &i);
        return std::to_wstring(i) + L"\n";
    }
    case OT_FLOAT: {
        SQFloat f = 0;
        sq_getfloat(v, -1, &f);
        wchar_t buf[64];
        // Up to 14 significant digits without trailing zeros, so 2.0 prints as 2 and looks like an
        // integer.
        std::swprintf(buf, 64, L"%.14g\n", static_cast<double>(f));
        return buf;
    }
    case OT_USERPOINTER: return L"USERPOINTER\n";
    case OT_STRING: {
        const SQChar* s = L"";
        sq_getstring(v, -1, &s);
        return L"\"" + std::wstring(s) + L"\"\n";
    }
    case OT_TABLE: return L"TABLE\n";
    case OT_ARRAY: return L"ARRAY\n";
    case OT_CLOSURE: return L"CLOSURE\n";
    case OT_NATIVECLOSURE: return L"NATIVECLOSURE\n";
    case OT_GENERATOR: return L"GENERATOR\n";
    case OT_USERDATA: return L"USERDATA\n";
    case OT_THREAD: return L"THREAD\n";
    case OT_CLASS: return L"CLASS\n";
    case OT_INSTANCE: return L"INSTANCE\n";
    case OT_WEAKREF: return L"WEAKREF\n";
    case OT_BOOL: {
        SQBool b = SQFalse;
        sq_getbool(v, -1, &b);
        return b ? L"true\n" : L"false\n";
    }
    default: return L"\n";
    }
}

SQInteger runtimeErrorHandler(HSQUIRRELVM v)
{
    std::wstring message = L"unknown";
    // Slot 1 is the handler's this and slot 2 the thrown value. A value that sq_getstring does not
    // accept leaves the message as "unknown".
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
    // Level 0 is the function now running, which is the handler itself when called from
    // runtimeErrorHandler, so the listing starts with its caller.
    for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level)
        text += L"*FUNCTION [" + std::wstring(si.funcname) + L"()] " + si.source + L" line [" +
                std::to_wstring(si.line) + L"]\n";
    text += L"\nLOCALS\n";
    // Locals are listed for levels 0 to 9 only, while the call list above runs until sq_stackinfos
    // fails.
    for (SQUnsignedInteger level = 0; level < 10; ++level) {
        const SQChar* name;
        // A successful sq_getlocal pushes the value and returns its name, so each pass must pop
        // once to keep the stack balanced. A null name pushes nothing and ends the level.
        for (SQUnsignedInteger seq = 0; (name = sq_getlocal(v, level, seq)) != nullptr; ++seq) {
            text += L"[" + std::wstring(name) + L"] " + describe(v);
            sq_pop(v, 1);
        }
    }
    printError(v, text);
}

SQUIRREL_API void sqstd_seterrorhandlers(HSQUIRRELVM v)
{
    sq_setcompilererrorhandler(v, compilerErrorHandler);
    // The runtime handler is called as a closure, so it is pushed first and sq_seterrorhandler
    // then takes it off the stack. The compiler handler is a plain C function pointer and needs no
    // stack slot.
    sq_newclosure(v, runtimeErrorHandler, 0);
    sq_seterrorhandler(v);
}

}
