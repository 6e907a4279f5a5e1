#pragma once

// What the panels' window tests share: one shown top-level frame (frames made after a first
// one was deleted are not shown by the X server here), synthetic mouse events, waiting
// for the toolkit, and screenshots of what the X server shows.

#include "tests/support/GuiEnvironment.h"
#include "tests/support/ScreenShot.h"

#include "platform/scenix/Nodes.h"

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <functional>

namespace panelwindows {

using testsupport::pump;

inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const wxLongLong end = wxGetLocalTimeMillis() + timeoutMs;
    while (!done()) {
        if (wxGetLocalTimeMillis() > end)
            return false;
        pump();
        wxMilliSleep(5);
    }
    return true;
}

// A mouse event at a point of a window, as the toolkit sends it.
inline void sendMouse(wxWindow* window, wxEventType type, const wxPoint& point, bool control = false)
{
    wxMouseEvent event(type);
    event.SetEventObject(window);
    event.SetPosition(point);
    event.m_x = point.x;
    event.m_y = point.y;
    event.SetControlDown(control);
    event.m_leftDown = type == wxEVT_LEFT_DOWN;
    window->GetEventHandler()->ProcessEvent(event);
}

// A window for one test, filling the one shown top-level frame all the tests share (frames
// made after a first one was deleted are not shown by the X server here).
class TestFrame
{
public:
    explicit TestFrame(const wxSize& size)
    {
        wxFrame*& shared = sharedFrame();
        if (shared == nullptr) {
            shared = new wxFrame(nullptr, wxID_ANY, L"agents", wxPoint(0, 0), size);
            shared->SetSizer(new wxBoxSizer(wxVERTICAL));
            shared->Show();
        }
        shared->SetSize(size);
        m_host = new wxPanel(shared, wxID_ANY);
        shared->GetSizer()->Add(m_host, 1, wxEXPAND);
        shared->Layout();
        pump();
    }
    ~TestFrame()
    {
        m_host->GetParent()->GetSizer()->Detach(m_host);
        m_host->Destroy();
        pump();
    }
    wxWindow* get() const { return m_host; }

private:
    static wxFrame*& sharedFrame()
    {
        static wxFrame* shared = nullptr;
        return shared;
    }

    wxPanel* m_host;
};

inline unsigned maskOf(const nvsg::NodeSharedPtr& node)
{
    nvutil::ReadLock<nvsg::Node> lock(*node);
    return node->getTraversalMask();
}

// The window's pixels as the X server shows them, saved under the test's artefacts folder.
inline wxImage screenshot(wxWindow* window, const char* name)
{
    return testsupport::screenshot(window, testsupport::Grab::client, wxString(QSCOPE_TEST_ARTEFACTS "/") + name);
}

} // namespace panelwindows
