#pragma once
// The string library (format, strip, split, escape, startswith, endswith, regexp).

#include "squirrel.h"

extern "C" {
SQUIRREL_API SQRESULT sqstd_register_stringlib(HSQUIRRELVM v);
}
