#include "tests/platform/kvwidgets/WxTestSupport.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/stopwatch.h>

#include <cstdlib>

namespace wxtest {

namespace {

// wx is started once for the whole test program, with an event loop kept active so
// yields and timers work between tests.
class WxEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "kvwidgets_tests";
        static char* argv[] = {name, nullptr};
        // Overlay scroll bars fade in and out on timers of their own and repaint what lies
        // under them meanwhile; tests that count paints get plain scroll bars.
        setenv("GTK_OVERLAY_SCROLLING", "0", 1);
        wxApp::SetInstance(new wxApp());
        // Counted, so a test's own wxInitializer (a headless session's) leaves wx running.
        ASSERT_TRUE(wxInitialize(argc, argv)) << "no display (run under xvfb-run)";
        ASSERT_TRUE(wxTheApp->CallOnInit());
        m_loop = new wxGUIEventLoop();
        wxEventLoopBase::SetActive(m_loop);
    }

    void TearDown() override
    {
        pump();
        wxEventLoopBase::SetActive(nullptr);
        delete m_loop;
        wxTheApp->OnExit();
        wxUninitialize();
    }

private:
    wxGUIEventLoop* m_loop = nullptr;
};

[[maybe_unused]] testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new WxEnvironment);

} // namespace

void pump(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->YieldFor(wxEVT_CATEGORY_ALL);
        wxTheApp->ProcessIdle();
    }
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > timeoutMs)
            return false;
        pump(1);
        wxMilliSleep(5);
    }
    return true;
}

TestFrame::TestFrame(const wxSize& size, const wxPoint& position)
    : m_frame(new wxFrame(nullptr, wxID_ANY, "test", position, size))
{
    m_frame->Show();
    pump();
}

TestFrame::~TestFrame()
{
    m_frame->Destroy();
    pump();
}

void sendMouse(wxWindow* window, wxEventType type, const wxPoint& point, bool control, bool shift)
{
    wxMouseEvent event(type);
    event.SetEventObject(window);
    event.SetPosition(point);
    event.m_controlDown = control;
    event.m_shiftDown = shift;
    event.m_leftDown = (type == wxEVT_LEFT_DOWN || type == wxEVT_MOTION || type == wxEVT_LEFT_DCLICK);
    window->HandleWindowEvent(event);
}

void sendKey(wxWindow* window, int keyCode, bool control)
{
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.SetEventObject(window);
    event.m_keyCode = keyCode;
    event.m_controlDown = control;
    window->HandleWindowEvent(event);
}

} // namespace wxtest
