#pragma once

// The profiling window's logic, free of any window: the step clock that advances the
// profiler once per step period, and the CSV export of selected blocks over all steps.

#include "framework/app/ORVCoreExport.h"
#include "platform/kvutils/CodeProfiling.h"

#include <optional>
#include <string>
#include <vector>

namespace ORV {

/// Accumulates main-loop time and says when the profiler steps, carrying the remainder.
class ORVCORE_API ProfilingStepClock
{
public:
    void start(float period);
    /// The time since the last step when this tick steps the profiler, else nothing.
    std::optional<float> tick(float elapsed);

private:
    float m_period = 0;
    float m_accumulated = 0;
    float m_leftOver = 0;
};

/// The step clamped into [first, last].
ORVCORE_API unsigned clampProfilingStep(unsigned step, unsigned first, unsigned last);

/// The CSV text of the selected entries' blocks: a header of quoted "context: block" names
/// (rows without a block add none), then one line a step from the first up to but not
/// including the last, with each selected row's total time in that step (empty when
/// missing).
ORVCORE_API std::string profileCsv(const KVutils::CodeProfilingManager& manager,
                                   const std::vector<const KVutils::CodeProfilingEntry*>& selected);

} // namespace ORV
