#pragma once

#include <cstdint>

/// Told whenever the current frame changes.
class qScopeTimelineObserver
{
public:
    virtual void onFrameSelected(std::uint32_t frame) = 0;

protected:
    ~qScopeTimelineObserver() = default;
};
