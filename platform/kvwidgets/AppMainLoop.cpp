/*
 * Runs a wx event loop beside a periodic timer whose notifications lead to tick. Run creates a
 * Driver holding both and destroys it once the loop ends, so Exit has an effect only in between.
 * Clients are held as plain pointers and not owned, so each must be removed before it is
 * destroyed.
 */
#include "platform/kvwidgets/AppMainLoop.h"

#include "platform/kvutils/HighResTimer.h"

#include <wx/evtloop.h>
#include <wx/timer.h>

#include <algorithm>

namespace kvui {

// Owns the event loop of one Run and the timer that wakes it for the clients.
class AppMainLoop::Driver : public wxTimer
{
public:
    explicit Driver(AppMainLoop& owner) : m_owner(owner) {}
    void Notify() override { m_owner.tick(); }

    wxGUIEventLoop loop;

private:
    AppMainLoop& m_owner;
};

AppMainLoop::AppMainLoop(int cycleMs) : m_cycleMs(std::max(1, cycleMs)) {}

// Defined here because destroying m_driver needs the complete Driver type, which the header only
// declares.
AppMainLoop::~AppMainLoop() = default;

int AppMainLoop::Run()
{
    if (m_running)
        return -1; // one loop at a time
    m_driver = std::make_unique<Driver>(*this);
    m_running = true;
    // Restarts the clock, so the first tick does not count time spent before Run.
    m_lastCount = HighResTimer::queryCounter();
    m_driver->Start(m_cycleMs);
    int code = 0;
    {
        // Makes this loop the active one and restores the previous one at the end of the scope,
        // while the driver's loop still exists.
        wxEventLoopActivator activate(&m_driver->loop);
        code = m_driver->loop.Run();
    }
    m_driver->Stop();
    m_driver.reset();
    m_running = false;
    return code;
}

void AppMainLoop::Exit(int code)
{
    if (m_driver && m_driver->loop.IsRunning())
        m_driver->loop.Exit(code);
}

void AppMainLoop::addTimerClient(AppMainLoopTimerClient* client)
{
    if (client != nullptr && !hasTimerClient(client))
        m_clients.push_back(client);
}

void AppMainLoop::removeTimerClient(AppMainLoopTimerClient* client)
{
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
}

bool AppMainLoop::hasTimerClient(const AppMainLoopTimerClient* client) const
{
    return std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end();
}

void AppMainLoop::tick()
{
    const std::uint64_t now = HighResTimer::queryCounter();
    // A zero count means no Run or tick came before, so there is no interval to report yet.
    const float elapsedMs = m_lastCount == 0 ? 0.0f : HighResTimer::ticksToMilliseconds(now - m_lastCount);
    m_lastCount = now;
    ++m_tickCount;

    // A snapshot, so clients may add or remove clients (themselves too) while being called.
    std::vector<AppMainLoopTimerClient*> clients = m_clients;
    // The stable sort keeps clients of equal priority in the order they were added.
    std::stable_sort(clients.begin(), clients.end(), [](const AppMainLoopTimerClient* a, const AppMainLoopTimerClient* b) {
        return a->getAppMainLoopTickPriority() > b->getAppMainLoopTickPriority();
    });
    for (AppMainLoopTimerClient* client : clients) {
        // An earlier client may have removed, and even destroyed, this one, so the live list is
        // checked before the pointer is used. A client added during this tick waits for the next.
        if (hasTimerClient(client))
            client->onAppMainLoopTick(m_tickCount, elapsedMs);
    }
}

} // namespace kvui
