#pragma once
// The system library.

#include "squirrel.h"

extern "C" {
SQUIRREL_API SQRESULT sqstd_register_systemlib(HSQUIRRELVM v);
}
