#pragma once

// Application-wide window concerns: the main frame, refreshing, the global state
// controller that may consume events first, a registry of wx event types that can be
// blocked or logged, and the idle queue of deferred work run once on the next idle event.

#include "framework/app/ORVCoreExport.h"
#include "platform/luaplus/LuaObject.h"

#include <wx/event.h>
#include <wx/string.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class wxFrame;
class wxMenu;
class wxWindow;

namespace kvui {
class FSMState;
class GuiController;
class KVProgressBar;
class KVStaticText;
} // namespace kvui

namespace ORV {

class WindowManager;

/// Deferred work for the idle queue.
class ORVCORE_API IdleEventHandler
{
public:
    /// With removeOnDestroy the destructor takes the handler out of the window manager's queues.
    explicit IdleEventHandler(bool removeOnDestroy = true);
    IdleEventHandler(const IdleEventHandler&) = default;
    IdleEventHandler& operator=(const IdleEventHandler&) = default;
    virtual ~IdleEventHandler();
    virtual void onIdle(void* data) = 0;

private:
    bool m_removeOnDestroy;
};

/// A Lua idle callback: calls the function once with the value, then deletes itself.
class ORVCORE_API LuaIdleEvent : public IdleEventHandler
{
public:
    LuaIdleEvent(WindowManager& owner, LuaPlus::LuaObject function, LuaPlus::LuaObject value);
    ~LuaIdleEvent() override;
    void onIdle(void* data) override;

private:
    WindowManager& m_owner;
    LuaPlus::LuaObject m_function;
    LuaPlus::LuaObject m_value;
};

/// Hears when a registered event type becomes blocked or unblocked, or its logging changes.
class ORVCORE_API EventInfoWxObserver
{
public:
    virtual ~EventInfoWxObserver() = default;
    virtual void onWxEventBlocked(int type, bool blocked) = 0;
    virtual void onWxEventLoggingEnabled(int type, bool enabled) = 0;
};

/// One registered event type: its name, a block count (blocked while above 0) and a log flag.
class ORVCORE_API EventInfoWx
{
public:
    EventInfoWx(int type, std::wstring name, WindowManager* owner = nullptr);
    virtual ~EventInfoWx();

    int getType() const { return m_type; }
    const std::wstring& getName() const { return m_name; }
    bool isBlocked() const { return m_blockCount > 0; }
    bool shouldLog() const { return m_log; }
    /// Sets the flag without telling anyone.
    void enableLogging(bool enable) { m_log = enable; }
    /// Counted: the owner's observers hear only the first block and the last unblock.
    void block(bool block);

private:
    int m_type;
    std::wstring m_name;
    int m_blockCount = 0;
    bool m_log = false;
    WindowManager* m_owner;
};

/// Blocks one event type for its lifetime (a type that is not registered is ignored).
class ORVCORE_API wxGlobalEventBlocker
{
public:
    explicit wxGlobalEventBlocker(int type);
    virtual ~wxGlobalEventBlocker();
    wxGlobalEventBlocker(const wxGlobalEventBlocker&) = delete;
    wxGlobalEventBlocker& operator=(const wxGlobalEventBlocker&) = delete;

private:
    int m_type;
};

class ORVCORE_API WindowManager
{
public:
    /// Slots in the event table: types from wxEVT_FIRST on.
    static constexpr int eventTableSize = 2000;

    WindowManager();
    virtual ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    void setMainFrame(wxFrame* frame) { m_mainFrame = frame; }
    wxFrame* getMainFrame() const { return m_mainFrame; }
    void setLastFocusWindow(wxWindow* window) { m_lastFocusWindow = window; }
    wxWindow* getLastFocusWindow() const { return m_lastFocusWindow; }
    void setHelpMenu(wxMenu* menu) { m_helpMenu = menu; }
    wxMenu* getHelpMenu() const { return m_helpMenu; }

    void setStatusTextCtrl(kvui::KVStaticText* control) { m_statusText = control; }
    void setStatusProgressBar(kvui::KVProgressBar* bar) { m_statusProgress = bar; }
    /// To field 0 of the main frame's status bar when it has one (field is not used), else
    /// to the status text control and as the progress bar's text; both repaint at once.
    void setStatusText(const wxString& text, int field = 0);
    /// Sets the maximum first unless it is -1, then the value.
    void setStatusProgress(int value, int maximum = -1);
    void incrementStatusProgress();
    void clearStatusProgressAndText();

    /// Shows the window and each ancestor, selecting notebook pages and expanding
    /// collapsible splitters on the way up.
    void bringWindowToFront(wxWindow* window);
    /// For the window and each ancestor: hides library dialogs (when asked), else collapses
    /// a collapsible splitter whose hideable pane it is.
    void sendToBack(wxWindow* window, bool hideDialogs);

    /// Repaints every top-level window of the application.
    void refreshAll();
    void refreshChildrenRecursively(wxWindow* window);
    /// Refreshes the window and its descendants whose class, or a direct base class of it,
    /// is named className.
    void refreshWindowsOfClass(wxWindow* window, const wxString& className);
    /// Commits the pending edit of the nearest focus-reliant window at or above the focus.
    void ensureFocusReliantChangesAreCommitted();

    // Global state controller.
    bool registerGlobalState(unsigned id, kvui::FSMState* state);
    bool setCurrentGlobalState(unsigned id, void* data);
    kvui::GuiController* getGlobalController() const { return m_globalController.get(); }
    /// True when a global state consumed the event.
    bool onGlobalEvent(wxEvent& event);

    // Event registry.
    bool registerWxEvent(int type, const std::wstring& name);
    EventInfoWx* lookupWxEventInfo(int type) const;
    void getRegisteredWxEvents(std::vector<EventInfoWx*>& out) const;
    void blockWxEvent(int type, bool block);
    void unblockAllWxEvents();
    void enableWxEventLogging(int type, bool enable);
    void logAllWxEvents(bool enable);
    void registerEventInfoWxObserver(EventInfoWxObserver* observer);
    void unregisterEventInfoWxObserver(EventInfoWxObserver* observer);

    // Idle queue (any thread may add and remove; passes run on the UI thread).
    void addIdleEvent(IdleEventHandler* handler, void* data);
    void removeIdleEvents(IdleEventHandler* handler);
    void callIdleHandlers();
    /// Queues a Lua function to be called with the value at the next idle pass.
    void luaIdleCall(LuaPlus::LuaObject function, LuaPlus::LuaObject value);

private:
    friend class EventInfoWx;
    friend class LuaIdleEvent;
    using IdleEntry = std::pair<IdleEventHandler*, void*>;

    void registerLuaFunctions();
    void deleteQueuedLuaCallbacks();
    void forgetLuaIdleEvent(LuaIdleEvent* event);
    void registerEventTypes();
    void notifyBlocked(int type, bool blocked);

    wxFrame* m_mainFrame = nullptr;
    std::vector<IdleEntry> m_currentIdleQueue;
    std::vector<IdleEntry> m_pendingIdleQueue;
    bool m_calling = false;
    std::unique_ptr<kvui::GuiController> m_globalController;
    std::vector<EventInfoWxObserver*> m_observers;
    std::vector<std::unique_ptr<EventInfoWx>> m_eventTable;
    wxMenu* m_helpMenu = nullptr;
    std::mutex m_idleLock;
    wxWindow* m_lastFocusWindow = nullptr;
    kvui::KVStaticText* m_statusText = nullptr;
    kvui::KVProgressBar* m_statusProgress = nullptr;
    std::vector<LuaIdleEvent*> m_luaIdleEvents; // made here and not run yet
};

} // namespace ORV
