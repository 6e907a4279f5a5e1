#pragma once

// The utilities library's code profiler as the profiling window sees it: named contexts
// with up to 32 filters, timed blocks, and per-step trees of entries. The profiler itself
// is supplied by the host (or a test); `gCodeProfilingManager` stays null without one.

#include "platform/kvutils/KVUtilsExport.h"

#include <cstdint>
#include <vector>

namespace KVutils {

class KVUTILS_API CodeProfilingContext
{
public:
    virtual ~CodeProfilingContext() = default;
    virtual const wchar_t* getName() const = 0;
    /// Index 0 to 31; null or empty for an index without a filter.
    virtual const wchar_t* getFilterName(int index) const = 0;
    virtual bool isEnabled() const = 0;
    virtual std::uint32_t getFilterMask() const = 0;
    virtual void enableProfiling(bool enable) = 0;
    virtual void enableFilter(int index, bool enable) = 0;
};

/// One timed code block.
struct KVUTILS_API CodeProfilingBlock
{
    const wchar_t* name = L"";
    CodeProfilingContext* context = nullptr;
    int filterIndex = 0;
};

/// One node of a step's tree.
struct KVUTILS_API CodeProfilingEntry
{
    CodeProfilingBlock* block = nullptr;
    int hitCount = 0;
    float totalTime = 0;
    float minTime = 0;
    float maxTime = 0;
    CodeProfilingEntry* firstChild = nullptr;
    CodeProfilingEntry* nextSibling = nullptr;
};

class KVUTILS_API CodeProfilingManager
{
public:
    virtual ~CodeProfilingManager() = default;
    virtual void enableProfilers(bool enable) = 0;
    virtual void reset() = 0;
    virtual void stepProfiling(float elapsed) = 0;
    virtual unsigned getFirstProfilingStep() const = 0;
    virtual unsigned getLastProfilingStep() const = 0;
    virtual CodeProfilingEntry* getProfilingEntryRoot(unsigned step) const = 0;
    virtual float getStepStartTime(unsigned step) const = 0;
    virtual float getStepEndTime(unsigned step) const = 0;
    virtual unsigned getStepNumRecords(unsigned step) const = 0;
    virtual float getProfilerUsagePercent(unsigned step) const = 0;
    virtual float getProfilerPoolSizeMb() const = 0;
    virtual bool hasStepOverflowedProfiler(unsigned step) const = 0;
    virtual bool hasStepOverflowedFrameBuffer(unsigned step) const = 0;
    virtual float getFrameBufferUsagePercent() const = 0;
    virtual float getFrameBufferSizeKb() const = 0;
    virtual const std::vector<CodeProfilingContext*>& getCodeProfilingContexts() const = 0;
    virtual CodeProfilingEntry* recursivelySearchForMatchingCodeBlock(const CodeProfilingBlock* block,
                                                                      CodeProfilingEntry* root) const = 0;
};

/// The process-wide profiler, or null.
KVUTILS_API extern CodeProfilingManager* gCodeProfilingManager;

} // namespace KVutils
