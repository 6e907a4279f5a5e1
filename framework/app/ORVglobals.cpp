#include "framework/app/ORVglobals.h"

namespace ORV {

ORVglobals gORV;

} // namespace ORV
