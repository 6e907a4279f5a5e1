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

    /// Shows the modeless "Please Wait" loading dialog over the main frame and lets it
    /// paint; false when it cannot be shown. Headless: nothing is shown.
    virtual bool showLoadingDialog() { return false; }
    /// Closes the loading dialog shown last, if any.
    virtual void closeLoadingDialog() {}
    /// One row on the session panel's "Game Log" page: level 0 to 2, the text, the source
    /// file (null for none) and line, into the "Cached / Other" list when cached is set.
    /// Headless: the row is dropped.
    virtual void addGameLogLine(int level, const wchar_t* text, const wchar_t* source, int line, bool cached)
    {
        (void)level, (void)text, (void)source, (void)line, (void)cached;
    }

    /// The registered services, or the headless ones.
    static qScopeShellServices& get();
    static void install(qScopeShellServices* services);
    /// True while registered services replace the headless ones.
    static bool isInstalled();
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
