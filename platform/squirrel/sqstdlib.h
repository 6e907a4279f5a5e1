#pragma once
// All standard libraries: each registers its functions and classes into the table on top of
// the stack (usually the root table).

#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"
