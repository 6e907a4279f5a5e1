/*
 * Runs script text in a Squirrel VM and gathers everything it prints into one wide string. The
 * string travels as the VM's foreign pointer, which the print, error and compiler-error callbacks
 * read back to append to it. openVM sets this up and must come first; runScript then compiles and
 * calls the text, and the caller closes the VM. The UTF-8 converters bridge byte files and the
 * VM's wide text.
 */
#pragma once
// Test support: runs script text in a fresh VM and collects what it prints.

#include <cstdarg>
#include <cwchar>
#include <string>

// Only the standard C interface headers, found as a host program finds them.
#include <sqstdaux.h>
#include <sqstdblob.h>
#include <sqstdio.h>
#include <sqstdmath.h>
#include <sqstdstring.h>
#include <sqstdsystem.h>
#include <squirrel.h>

namespace sqtest {

// Output of the VM whose foreign pointer is a std::wstring.
inline void appendOutput(HSQUIRRELVM v, const SQChar* fmt, va_list args)
{
    auto* out = static_cast<std::wstring*>(sq_getforeignptr(v));
    if (!out)
        return;
    // Standard vswprintf reads %s as a narrow string, so this exact format bypasses it, which also
    // keeps printed text free of the buffer size below.
    if (std::wcscmp(fmt, L"%s") == 0) {
        // print and error pass one wide string, Windows-style "%s"
        out->append(va_arg(args, const SQChar*));
        return;
    }
    wchar_t buf[2048];
    std::vswprintf(buf, 2048, fmt, args);
    out->append(buf);
}

inline void printToOutput(HSQUIRRELVM v, const SQChar* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    appendOutput(v, fmt, args);
    va_end(args);
}

inline void compilerErrorToOutput(HSQUIRRELVM v, const SQChar* desc, const SQChar* source, SQInteger line, SQInteger column)
{
    auto* out = static_cast<std::wstring*>(sq_getforeignptr(v));
    if (out)
        *out += std::wstring(source) + L":" + std::to_wstring(line) + L":" + std::to_wstring(column) + L": " + desc + L"\n";
}

// Runs `text` as a script; an uncaught error is appended as "error: <message>\n".
inline bool runScript(HSQUIRRELVM v, const std::wstring& text, const wchar_t* source = L"test")
{
    SQInteger top = sq_gettop(v);
    // SQTrue reports a syntax error through the compiler error handler, so this path adds no text
    // of its own.
    if (SQ_FAILED(sq_compilebuffer(v, text.c_str(), static_cast<SQInteger>(text.size()), source, SQTrue))) {
        sq_settop(v, top);
        return false;
    }
    sq_pushroottable(v);
    // The one argument is the root table, serving as the script's `this`. The call leaves the
    // closure on the stack, so the saved top is restored below.
    bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
    if (!ok) {
        auto* out = static_cast<std::wstring*>(sq_getforeignptr(v));
        sq_getlasterror(v);
        // Stays in use if the error can't be turned into a string; an integer error 5 reads
        // "error: 5".
        const SQChar* msg = L"(non-string error)";
        sq_tostring(v, -1);
        sq_getstring(v, -1, &msg);
        if (out)
            *out += std::wstring(L"error: ") + msg + L"\n";
    }
    sq_settop(v, top);
    return ok;
}

// Script files are UTF-8; the VM's text is wide.
inline std::wstring fromUtf8(const std::string& in)
{
    std::wstring out;
    for (std::size_t i = 0; i < in.size();) {
        auto c = static_cast<unsigned char>(in[i]);
        // The lead byte gives the count of continuation bytes. For C3 A9, C3 >> 5 is 6, so one
        // follows: (3 << 6) | 0x29 = 0xE9.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : 3;
        wchar_t ch = extra == 0 ? c : static_cast<wchar_t>(c & (0x3f >> extra));
        // The size check ends a sequence cut off by the end of input.
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < in.size(); ++k)
            ch = static_cast<wchar_t>((ch << 6) | (static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]) & 0x3f));
        out += ch;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

inline std::string toUtf8(const std::wstring& in)
{
    std::string out;
    for (wchar_t w : in) {
        auto c = static_cast<std::uint32_t>(w);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// A VM printing into `out`.
inline HSQUIRRELVM openVM(std::wstring* out)
{
    HSQUIRRELVM v = sq_open(1024);
    // The VM keeps only the pointer, so the string must outlive it.
    sq_setforeignptr(v, out);
    sq_setprintfunc(v, printToOutput, printToOutput);
    sq_setcompilererrorhandler(v, compilerErrorToOutput);
    sq_setexecutionlimits(v, 0, 300, 0);
    // The library registrations add their functions to the table on top of the stack.
    sq_pushroottable(v);
    sqstd_register_bloblib(v);
    sqstd_register_iolib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sqstd_register_systemlib(v);
    sq_pop(v, 1);
    return v;
}

} // namespace sqtest
