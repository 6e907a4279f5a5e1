// wx is initialised once for the whole test program: with a display (xvfb-run in CI) as a
// GUI application, so the window tests can make windows; without one, the base library
// only (the logger asks it which thread is the main one; the idle tests run its loop).

#include "tests/framework/app/WxBase.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cstdlib>

namespace wxbase {

namespace {

bool gui = false;

class WxEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') {
            ASSERT_TRUE(wxInitialize());
            return;
        }
        static int argc = 1;
        static char name[] = "framework_app_tests";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
        gui = true;
    }
    void TearDown() override
    {
        if (!gui) {
            wxUninitialize();
            return;
        }
        wxTheApp->ProcessPendingEvents();
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};

[[maybe_unused]] testing::Environment* const wxEnvironment = testing::AddGlobalTestEnvironment(new WxEnvironment);

} // namespace

bool haveGui()
{
    return gui;
}

void pump()
{
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->YieldFor(wxEVT_CATEGORY_ALL);
        wxTheApp->ProcessIdle();
    }
}

} // namespace wxbase

#include "tests/support/ScreenShot.h"

namespace wxbase {

void saveScreenshot(wxWindow* window, const char* path)
{
    testsupport::screenshot(window, testsupport::Grab::whole, path);
}

} // namespace wxbase
