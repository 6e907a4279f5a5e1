#pragma once

// The toolkit for the shell's window tests: started by the first test that needs it and
// ended with the program's tests. Tests skip without a display.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>

namespace shelltest {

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
        static char name[] = "shell_tests";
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

} // namespace shelltest
