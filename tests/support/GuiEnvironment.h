#pragma once

// The toolkit for window tests: started by the first test that needs it and ended with the
// program's tests. Tests skip when start() is false (no display).

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace testsupport {

class GuiEnvironment : public testing::Environment
{
public:
    static bool start()
    {
        if (started)
            return true;
        if (std::getenv("DISPLAY") == nullptr)
            return false;
        static int argc = 1;
        static char name[] = "gui_tests";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
        return started;
    }

    void TearDown() override
    {
        if (!started)
            return;
        wxTheApp->OnExit();
        wxEntryCleanup();
        started = false;
    }

    static inline bool started = false;
};

inline testing::Environment* const guiEnvironment = testing::AddGlobalTestEnvironment(new GuiEnvironment);

inline bool startGui()
{
    return GuiEnvironment::start();
}

/// Lets pending events (paints, shows, deferred deletions) run.
inline void pump()
{
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

/// Runs the event loop until condition holds (true) or the seconds are up (false).
inline bool pumpUntil(const std::function<bool()>& condition, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace testsupport
