#pragma once

// The foundation's unit classes inside the framework's namespace.

#include "kvx2/src/Collections.h"
#include "platform/kvx2foundation/Anchor.h"
#include "platform/kvx2foundation/Maths.h"
#include "platform/kvx2foundation/Units.h"
