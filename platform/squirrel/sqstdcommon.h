#pragma once
// Shared by the standard libraries: registering a native function into the table on top.

#include "platform/squirrel/squirrel.h"

namespace sq {

inline void registerFunction(HSQUIRRELVM v, const SQChar* name, SQFUNCTION f, SQInteger nparams, const SQChar* mask)
{
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    sq_setparamscheck(v, nparams, mask);
    sq_setnativeclosurename(v, -1, name);
    sq_newslot(v, -3, SQFalse);
}

} // namespace sq
