#pragma once
// The math library.

#include "squirrel.h"

extern "C" {
SQUIRREL_API SQRESULT sqstd_register_mathlib(HSQUIRRELVM v);
}
