// system library: environment, commands, clocks, dates, files by name.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/kvutils/StringConversion.h"
#include "platform/squirrel/sqstdcommon.h"
#include "platform/squirrel/sqstdlib.h"

namespace {

// The C library calls below take narrow text. The returned string is a temporary that lives to the
// end of the full expression, so c_str() on it is good for the one call but must not be kept.
std::string utf8Arg(HSQUIRRELVM v, SQInteger i)
{
    const SQChar* s = L"";
    sq_getstring(v, i, &s);
    return KVutils::wideToUtf8(s);
}

SQInteger sys_getenv(HSQUIRRELVM v)
{
    const char* value = std::getenv(utf8Arg(v, 2).c_str());
    // An unset variable gives null, while one that is set but empty gives an empty string, so
    // scripts can tell them apart.
    if (!value) {
        sq_pushnull(v);
        return 1;
    }
    std::wstring w = KVutils::utf8ToWide(value);
    sq_pushstring(v, w.c_str(), static_cast<SQInteger>(w.size()));
    return 1;
}
// Running a command is the function's job: the text goes to the shell as the script wrote it.
SQInteger sys_system(HSQUIRRELVM v)
{
    sq_pushinteger(v, std::system(utf8Arg(v, 2).c_str()));
    return 1;
}
SQInteger sys_clock(HSQUIRRELVM v)
{
    // Processor time used by the program in seconds, not the time of day. Both sides are cast to
    // float first, which keeps the fraction.
    sq_pushfloat(v, static_cast<SQFloat>(std::clock()) / static_cast<SQFloat>(CLOCKS_PER_SEC));
    return 1;
}
SQInteger sys_time(HSQUIRRELVM v)
{
    sq_pushinteger(v, static_cast<SQInteger>(std::time(nullptr)));
    return 1;
}
SQInteger sys_remove(HSQUIRRELVM v)
{
    // A failure becomes a script error, and success returns no value.
    if (std::remove(utf8Arg(v, 2).c_str()) != 0)
        return sq_throwerror(v, L"remove() failed");
    return 0;
}
SQInteger sys_rename(HSQUIRRELVM v)
{
    if (std::rename(utf8Arg(v, 2).c_str(), utf8Arg(v, 3).c_str()) != 0)
        return sq_throwerror(v, L"rename() failed");
    return 0;
}
// Expects the table on top of the stack and leaves it there, so calls can follow one another.
void intSlot(HSQUIRRELVM v, const SQChar* name, SQInteger value)
{
    sq_pushstring(v, name, -1);
    sq_pushinteger(v, value);
    sq_newslot(v, -3, SQFalse);
}
SQInteger sys_date(HSQUIRRELVM v)
{
    std::time_t t = std::time(nullptr);
    SQInteger given = 0;
    // Without a time argument the current time stays in t.
    if (sq_gettop(v) > 1 && SQ_SUCCEEDED(sq_getinteger(v, 2, &given)))
        t = static_cast<std::time_t>(given);
    SQInteger format = L'l';
    if (sq_gettop(v) > 2)
        sq_getinteger(v, 3, &format);
    std::tm parts{};
    // Only 'u' selects UTC; any other value means local time. The _r forms fill the local struct
    // instead of a shared one.
    bool ok = format == L'u' ? gmtime_r(&t, &parts) != nullptr : localtime_r(&t, &parts) != nullptr;
    if (!ok)
        return sq_throwerror(v, L"crt api failure");
    sq_newtable(v);
    intSlot(v, L"sec", parts.tm_sec);
    intSlot(v, L"min", parts.tm_min);
    intSlot(v, L"hour", parts.tm_hour);
    intSlot(v, L"day", parts.tm_mday);
    // The month counts from 0, so January is 0, while the day above counts from 1. tm_year counts
    // from 1900, so 124 is stored as 2024.
    intSlot(v, L"month", parts.tm_mon);
    intSlot(v, L"year", parts.tm_year + 1900);
    intSlot(v, L"wday", parts.tm_wday);
    intSlot(v, L"yday", parts.tm_yday);
    return 1;
}

void reg(HSQUIRRELVM v, const SQChar* name, SQFUNCTION f, SQInteger n, const SQChar* mask)
{
    sq::registerFunction(v, name, f, n, mask);
}

} // namespace

extern "C" SQUIRREL_API SQRESULT sqstd_register_systemlib(HSQUIRRELVM v)
{
    reg(v, L"getenv", sys_getenv, 2, L".s");
    reg(v, L"system", sys_system, 2, L".s");
    // A count of 0 turns the argument check off, while the 1 for time allows nothing besides this.
    reg(v, L"clock", sys_clock, 0, nullptr);
    reg(v, L"time", sys_time, 1, nullptr);
    // The minimum of 1 is this alone, so both the time and the format letter may be left out.
    reg(v, L"date", sys_date, -1, L".nn");
    reg(v, L"remove", sys_remove, 2, L".s");
    reg(v, L"rename", sys_rename, 3, L".ss");
    return SQ_OK;
}
