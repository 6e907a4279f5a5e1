/*
 * Holds the profiler panel's logic that needs no controls: the clock that decides when to step,
 * the range clamp for a chosen step, and the CSV text of an export. The clock keeps its remainder
 * between ticks, so a new run must begin with start to drop the old one.
 */
#include "framework/app/ProfilingModel.h"

#include "platform/kvutils/StringConversion.h"

#include <locale>
#include <sstream>

namespace ORV {

namespace {

// Doubles inner quotes as CSV needs, so a"b becomes "a""b".
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string utf8(const wchar_t* text)
{
    return text != nullptr ? KVutils::wideToUtf8(text) : std::string();
}

} // namespace

void ProfilingStepClock::start(float period)
{
    m_period = period;
    m_accumulated = 0;
    m_leftOver = 0;
}

std::optional<float> ProfilingStepClock::tick(float elapsed)
{
    m_accumulated += elapsed;
    if (!(m_accumulated > m_period))
        return std::nullopt;
    // With period 500 and ticks of 300, the second tick returns 600 and carries 100 over; the
    // fourth reaches 700 and returns 700 - 100 = 600.
    const float sinceLastStep = m_accumulated - m_leftOver;
    m_accumulated -= m_period;
    m_leftOver = m_accumulated;
    return sinceLastStep;
}

unsigned clampProfilingStep(unsigned step, unsigned first, unsigned last)
{
    if (step < first)
        return first;
    if (step > last)
        return last;
    return step;
}

std::string profileCsv(const KVutils::CodeProfilingManager& manager,
                       const std::vector<const KVutils::CodeProfilingEntry*>& selected)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "Step, Time";
    for (const KVutils::CodeProfilingEntry* entry : selected) {
        if (entry == nullptr || entry->block == nullptr)
            continue;
        const KVutils::CodeProfilingBlock& block = *entry->block;
        const std::string context = block.context != nullptr ? utf8(block.context->getName()) : std::string();
        out << ", " << quoted(context + ": " + utf8(block.name));
    }
    out << "\n";
    for (unsigned step = manager.getFirstProfilingStep(); step < manager.getLastProfilingStep(); ++step) {
        out << step << ", " << manager.getStepStartTime(step);
        KVutils::CodeProfilingEntry* root = manager.getProfilingEntryRoot(step);
        for (const KVutils::CodeProfilingEntry* entry : selected) {
            out << ", ";
            if (entry == nullptr || entry->block == nullptr || root == nullptr)
                continue;
            // The selected entry belongs to one step, so its counterpart here is found by block. A
            // block that did not run in this step leaves the cell empty.
            if (const KVutils::CodeProfilingEntry* found = manager.recursivelySearchForMatchingCodeBlock(entry->block, root))
                out << found->totalTime;
        }
        out << "\n";
    }
    return out.str();
}

} // namespace ORV
