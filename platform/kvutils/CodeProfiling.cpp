#include "platform/kvutils/CodeProfiling.h"

namespace KVutils {

// Starts null, so callers must check it before use.
CodeProfilingManager* gCodeProfilingManager = nullptr;

} // namespace KVutils
