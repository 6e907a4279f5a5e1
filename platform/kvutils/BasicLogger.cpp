#include "platform/kvutils/BasicLogger.h"

namespace KVutils {

// Defined here so the interface's type information lives in one library.
BasicLogger::~BasicLogger() = default;

} // namespace KVutils
