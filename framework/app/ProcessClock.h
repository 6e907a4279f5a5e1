#pragma once

// The process clock: milliseconds since the process started, on the monotonic clock
// (Linux clock() counts processor time, not elapsed time).

#include "framework/app/ORVCoreExport.h"

namespace ORV {

ORVCORE_API long processClockMilliseconds();

/// Test support: moves the process start earlier by the milliseconds given.
ORVCORE_API void advanceProcessClockForTesting(long milliseconds);

} // namespace ORV
