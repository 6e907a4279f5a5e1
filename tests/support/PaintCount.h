#pragma once

// Counting the paints a change causes, for tests of what repaints and what does not.

#include <wx/app.h>
#include <wx/event.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <functional>

namespace testsupport {

namespace detail {

// A plain function, so that Unbind finds exactly the handler Bind added.
inline int countedPaints = 0;
inline wxStopWatch sinceLastPaint;
inline void countPaint(wxPaintEvent& event)
{
    ++countedPaints;
    sinceLastPaint.Start();
    event.Skip();
}

} // namespace detail

/// Runs `action`, then lets events run until the window has not painted for 300 ms (at most
/// 8 s); returns how often it painted. Whatever was waiting to be painted before is painted
/// first, uncounted.
inline int paintsUntilQuiet(wxWindow* window, const std::function<void()>& action = {})
{
    auto letEventsRun = [] {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    };
    window->Update();
    letEventsRun();
    detail::countedPaints = 0;
    window->Bind(wxEVT_PAINT, &detail::countPaint);
    if (action)
        action();
    window->Update();
    wxStopWatch watch;
    detail::sinceLastPaint.Start();
    while (detail::sinceLastPaint.Time() < 300 && watch.Time() < 8000) {
        letEventsRun();
        wxMilliSleep(5);
    }
    window->Unbind(wxEVT_PAINT, &detail::countPaint);
    return detail::countedPaints;
}

} // namespace testsupport
