#pragma once

#include "platform/kvx2foundation/KVX2FoundationExport.h"

#include <chrono>

namespace kvx {

/// Measures elapsed wall time on the monotonic clock.
class KVX2FOUNDATION_API Timer
{
public:
    void start() { m_start = std::chrono::steady_clock::now(); }
    /// Seconds since start.
    double elapsed() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count(); }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace kvx
