#pragma once

// The program's main loop: runs the wx event loop and, every cycle, calls its timer clients
// with the milliseconds since the previous cycle, highest priority first.

#include "platform/kvwidgets/KVWidgetsExport.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kvui {

class KVWIDGETS_API AppMainLoopTimerClient
{
public:
    virtual ~AppMainLoopTimerClient() = default;
    /// One cycle of the loop: the cycle's number and the milliseconds since the last cycle.
    virtual void onAppMainLoopTick(unsigned tick, float elapsedMs) = 0;
    /// Higher priorities are called first in a cycle.
    virtual unsigned getAppMainLoopTickPriority() const { return 1; }
};

class KVWIDGETS_API AppMainLoop
{
public:
    /// `cycleMs`: how often the loop calls its timer clients while events are quiet.
    explicit AppMainLoop(int cycleMs = 10);
    ~AppMainLoop();
    AppMainLoop(const AppMainLoop&) = delete;
    AppMainLoop& operator=(const AppMainLoop&) = delete;

    /// Runs until Exit; returns the exit code. On the UI thread only.
    int Run();
    /// Ends Run with the code (from any handler or timer client).
    void Exit(int code = 0);
    bool isRunning() const { return m_running; }

    /// A client added twice is kept once. Adding and removing are safe inside a tick,
    /// also a client removing itself: a removed client is not called again.
    void addTimerClient(AppMainLoopTimerClient* client);
    void removeTimerClient(AppMainLoopTimerClient* client);
    bool hasTimerClient(const AppMainLoopTimerClient* client) const;

    /// One cycle now (Run calls it; tests may too).
    void tick();

private:
    class Driver;
    std::vector<AppMainLoopTimerClient*> m_clients;
    std::unique_ptr<Driver> m_driver;
    std::uint64_t m_lastCount = 0;
    unsigned m_tickCount = 0;
    int m_cycleMs;
    bool m_running = false;
};

} // namespace kvui
