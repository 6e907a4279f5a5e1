#pragma once

#include <wx/frame.h>

#include <functional>

namespace wxtest {

/// Runs the UI's pending work: queued events, idle handlers, deferred deletions.
void pump(int rounds = 5);

/// Pumps until `done` holds or `timeoutMs` passed; returns whether it held.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 2000);

/// A shown top-level frame for one test, destroyed with the object.
class TestFrame
{
public:
    explicit TestFrame(const wxSize& size = wxSize(500, 400), const wxPoint& position = wxPoint(0, 0));
    ~TestFrame();
    wxFrame* operator->() const { return m_frame; }
    wxFrame* get() const { return m_frame; }

private:
    wxFrame* m_frame;
};

/// Sends a mouse event of `type` at a point of `window` as the toolkit would.
void sendMouse(wxWindow* window, wxEventType type, const wxPoint& point, bool control = false, bool shift = false);
/// Sends a key-down event to `window`.
void sendKey(wxWindow* window, int keyCode, bool control = false);

} // namespace wxtest
