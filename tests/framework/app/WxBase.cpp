// Every test gets the base library (the logger asks it which thread is the main one; the
// idle tests run its loop). The GUI application - a toolkit start, a display connection,
// themes and fonts, the dearest part of a case under the sanitizers - starts only when a
// window test first asks for it, and only with a display (xvfb-run in CI).

#include "tests/framework/app/WxBase.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cstdlib>

namespace wxbase {

namespace {

bool base = false;
bool gui = false;
bool guiTried = false;

class WxEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(wxInitialize());
        base = true;
    }
    void TearDown() override
    {
        if (gui) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->OnExit();
            wxEntryCleanup();
            gui = false;
        } else if (base) {
            wxUninitialize();
        }
        base = false;
    }
};

[[maybe_unused]] testing::Environment* const wxEnvironment = testing::AddGlobalTestEnvironment(new WxEnvironment);

} // namespace

bool haveGui()
{
    if (gui || guiTried)
        return gui;
    guiTried = true;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        return false;
    // The console application of the base library makes way for the GUI one.
    if (base)
        wxUninitialize();
    base = false;
    static int argc = 1;
    static char name[] = "framework_app_tests";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    gui = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    if (!gui)
        ADD_FAILURE() << "the toolkit did not start on display " << display;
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
