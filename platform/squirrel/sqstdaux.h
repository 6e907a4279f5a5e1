#pragma once
// Runtime and compiler error handlers that print the error and the call stack through the
// VM's error function.

#include "squirrel.h"

extern "C" {
SQUIRREL_API void sqstd_seterrorhandlers(HSQUIRRELVM v);
SQUIRREL_API void sqstd_printcallstack(HSQUIRRELVM v);
}
