#pragma once

// What the capture side asks of the main frame and its panels: the title, a repaint, the
// recent-files list, the timeline's selected slice, message boxes and the busy cursor. The
// main frame registers itself; without one (headless runs, tests) titles and repaints are
// dropped, messages go to standard error and there is no slice.

#include <string>

class qScopeShellServices
{
public:
    virtual ~qScopeShellServices() = default;

    virtual void setMainFrameTitle(const std::wstring& title) = 0;
    /// Repaints the main frame without erasing.
    virtual void repaintMainFrame() = 0;
    virtual void addRecentFile(const std::wstring& path) = 0;
    /// The timeline's selected slice (0 when unset).
    virtual void getSelectedSlice(int& start, int& end) = 0;
    /// A message box captioned with the long display name; error style unless `information`.
    virtual void showMessage(const std::wstring& text, bool information) = 0;
    virtual void beginBusy() = 0;
    virtual void endBusy() = 0;

    /// The registered services, or the headless ones.
    static qScopeShellServices& get();
    static void install(qScopeShellServices* services);
};

/// Shows the busy cursor for its lifetime.
class qScopeBusyScope
{
public:
    qScopeBusyScope() { qScopeShellServices::get().beginBusy(); }
    ~qScopeBusyScope() { qScopeShellServices::get().endBusy(); }
    qScopeBusyScope(const qScopeBusyScope&) = delete;
    qScopeBusyScope& operator=(const qScopeBusyScope&) = delete;
};
