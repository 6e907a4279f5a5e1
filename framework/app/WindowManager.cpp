/*
 * Keeps the registry of blockable event types, the idle queue, the forwarding to global states and
 * the refreshing of windows. A block goes from wxGlobalEventBlocker or blockWxEvent to the type's
 * EventInfoWx, which counts it and calls notifyBlocked when the count leaves or returns to zero.
 * Idle work sits in two queues under m_idleLock: callIdleHandlers walks the current one and
 * releases the lock around each handler, while work added meanwhile waits in the pending one.
 * Handlers and blockers reach the manager through gORV.windowManager and skip the call when it is
 * null.
 */
#include "framework/app/WindowManager.h"

#include "framework/app/ORVglobals.h"
#include "platform/kvwidgets/FocusReliantWindow.h"
#include "platform/kvwidgets/GuiController.h"

#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>

namespace ORV {

IdleEventHandler::IdleEventHandler(bool removeOnDestroy)
    : m_removeOnDestroy(removeOnDestroy)
{
}

IdleEventHandler::~IdleEventHandler()
{
    if (m_removeOnDestroy && gORV.windowManager != nullptr)
        gORV.windowManager->removeIdleEvents(this);
}

EventInfoWx::EventInfoWx(int type, std::wstring name, WindowManager* owner)
    : m_type(type)
    , m_name(std::move(name))
    , m_owner(owner)
{
}

EventInfoWx::~EventInfoWx() = default;

void EventInfoWx::block(bool block)
{
    if (block) {
        // Blocks nest: after two blocks the count is 2, the first unblock leaves 1 and stays
        // silent, and the second reaches 0 and is announced. Without an owner the count still
        // works, but nobody is told.
        if (m_blockCount++ == 0 && m_owner != nullptr)
            m_owner->notifyBlocked(m_type, true);
        return;
    }
    // An unblock without a matching block is ignored, so the count never drops below zero and a
    // later block still takes effect.
    if (m_blockCount == 0)
        return;
    if (--m_blockCount == 0 && m_owner != nullptr)
        m_owner->notifyBlocked(m_type, false);
}

wxGlobalEventBlocker::wxGlobalEventBlocker(int type)
    : m_type(type)
{
    if (gORV.windowManager != nullptr)
        gORV.windowManager->blockWxEvent(m_type, true);
}

wxGlobalEventBlocker::~wxGlobalEventBlocker()
{
    if (gORV.windowManager != nullptr)
        gORV.windowManager->blockWxEvent(m_type, false);
}

WindowManager::WindowManager()
    : m_globalController(std::make_unique<kvui::GuiController>(L"GlobalController"))
    , m_eventTable(eventTableSize)
{
    registerLuaFunctions();
    registerEventTypes();
}

WindowManager::~WindowManager()
{
    forgetManager(gORV.windowManager, this);
    // Done in the destructor's body, while the lock and the lists still exist: each deleted
    // callback calls forgetLuaIdleEvent on this manager, which uses both.
    deleteQueuedLuaCallbacks();
}

void WindowManager::refreshAll()
{
    for (wxWindow* window : wxTopLevelWindows)
        refreshChildrenRecursively(window);
}

void WindowManager::refreshChildrenRecursively(wxWindow* window)
{
    if (window == nullptr)
        return;
    window->Refresh(true);
    for (wxWindow* child : window->GetChildren())
        refreshChildrenRecursively(child);
}

void WindowManager::refreshWindowsOfClass(wxWindow* window, const wxString& className)
{
    if (window == nullptr)
        return;
    if (const wxClassInfo* info = window->GetClassInfo(); info != nullptr) {
        // Compares the class itself and its up to two direct bases; a more distant ancestor of
        // that name does not match.
        const wxChar* names[] = {info->GetClassName(), info->GetBaseClassName1(), info->GetBaseClassName2()};
        for (const wxChar* name : names) {
            if (name != nullptr && className == name) {
                window->Refresh(true);
                break;
            }
        }
    }
    for (wxWindow* child : window->GetChildren())
        refreshWindowsOfClass(child, className);
}

void WindowManager::ensureFocusReliantChangesAreCommitted()
{
    // Climbs from the focused control, because the focus often lies in a child of the window that
    // holds the pending edit. The first match ends the search, so outer focus-reliant windows are
    // left alone.
    for (wxWindow* window = wxWindow::FindFocus(); window != nullptr; window = window->GetParent()) {
        if (auto* reliant = dynamic_cast<kvui::FocusReliantWindow*>(window)) {
            reliant->commitFocusReliantChanges();
            return;
        }
    }
}

bool WindowManager::registerGlobalState(unsigned id, kvui::FSMState* state)
{
    return m_globalController != nullptr && m_globalController->registerState(id, state);
}

bool WindowManager::setCurrentGlobalState(unsigned id, void* data)
{
    return m_globalController != nullptr && m_globalController->setCurrentState(id, data);
}

bool WindowManager::onGlobalEvent(wxEvent& event)
{
    if (m_globalController == nullptr || m_globalController->getStateCount() == 0)
        return false;
    return m_globalController->onEvent(event);
}

bool WindowManager::registerWxEvent(int type, const std::wstring& name)
{
    // The slot is the distance from wxEVT_FIRST: wxEVT_FIRST + 5 uses slot 5, and with 2000 slots
    // the last usable type is wxEVT_FIRST + 1999.
    const int slot = type - wxEVT_FIRST;
    if (slot < 0 || slot >= eventTableSize)
        return false;
    // Registering a type again replaces its record, so the block count and log flag start afresh
    // and pointers from earlier lookups are no longer valid.
    m_eventTable[static_cast<std::size_t>(slot)] = std::make_unique<EventInfoWx>(type, name, this);
    return true;
}

EventInfoWx* WindowManager::lookupWxEventInfo(int type) const
{
    const int slot = type - wxEVT_FIRST;
    if (slot < 0 || slot >= eventTableSize)
        return nullptr;
    return m_eventTable[static_cast<std::size_t>(slot)].get();
}

void WindowManager::getRegisteredWxEvents(std::vector<EventInfoWx*>& out) const
{
    for (const auto& entry : m_eventTable)
        if (entry != nullptr)
            out.push_back(entry.get());
}

void WindowManager::blockWxEvent(int type, bool block)
{
    if (EventInfoWx* info = lookupWxEventInfo(type))
        info->block(block);
}

void WindowManager::unblockAllWxEvents()
{
    for (const auto& entry : m_eventTable)
        if (entry != nullptr && entry->isBlocked())
            entry->block(false);
}

void WindowManager::enableWxEventLogging(int type, bool enable)
{
    EventInfoWx* info = lookupWxEventInfo(type);
    if (info == nullptr)
        return;
    info->enableLogging(enable);
    for (EventInfoWxObserver* observer : m_observers)
        observer->onWxEventLoggingEnabled(type, enable);
}

void WindowManager::logAllWxEvents(bool enable)
{
    for (const auto& entry : m_eventTable)
        if (entry != nullptr)
            enableWxEventLogging(entry->getType(), enable);
}

void WindowManager::registerEventInfoWxObserver(EventInfoWxObserver* observer)
{
    // A second registration is ignored, so an observer hears each change once and a single
    // unregister is enough.
    if (observer != nullptr && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void WindowManager::unregisterEventInfoWxObserver(EventInfoWxObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void WindowManager::notifyBlocked(int type, bool blocked)
{
    for (EventInfoWxObserver* observer : m_observers)
        observer->onWxEventBlocked(type, blocked);
}

void WindowManager::addIdleEvent(IdleEventHandler* handler, void* data)
{
    if (handler == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_idleLock);
    // During a pass new work goes to the pending queue, so a handler that adds itself again from
    // onIdle runs in the next pass instead of prolonging this one forever. Adding A, B and then A
    // again leaves B, A: the repeated handler moves to the end.
    std::vector<IdleEntry>& queue = m_calling ? m_pendingIdleQueue : m_currentIdleQueue;
    // At most one entry per handler and queue, carrying the latest data.
    queue.erase(std::remove_if(queue.begin(), queue.end(), [handler](const IdleEntry& e) { return e.first == handler; }),
        queue.end());
    queue.emplace_back(handler, data);
}

void WindowManager::removeIdleEvents(IdleEventHandler* handler)
{
    std::lock_guard<std::mutex> lock(m_idleLock);
    const auto matches = [handler](const IdleEntry& e) { return e.first == handler; };
    m_pendingIdleQueue.erase(std::remove_if(m_pendingIdleQueue.begin(), m_pendingIdleQueue.end(), matches),
        m_pendingIdleQueue.end());
    if (!m_calling) {
        m_currentIdleQueue.erase(std::remove_if(m_currentIdleQueue.begin(), m_currentIdleQueue.end(), matches),
            m_currentIdleQueue.end());
        return;
    }
    // The running pass keeps its positions; it skips the entry instead.
    for (IdleEntry& entry : m_currentIdleQueue)
        if (entry.first == handler)
            entry.first = nullptr;
}

void WindowManager::callIdleHandlers()
{
    std::unique_lock<std::mutex> lock(m_idleLock);
    if (m_calling)
        return; // re-entered from a handler: the running pass goes on
    m_calling = true;
    for (std::size_t i = 0; i < m_currentIdleQueue.size(); ++i) {
        // Copied under the lock, because removeIdleEvents may null the slot while the handler
        // runs.
        const IdleEntry entry = m_currentIdleQueue[i];
        if (entry.first == nullptr)
            continue;
        // The mutex is not recursive, so it must be free while onIdle runs: handlers may add or
        // remove idle work, and a LuaIdleEvent deletes itself there, which takes this lock in
        // forgetLuaIdleEvent. For the same reason the handler must not be touched after onIdle
        // returns.
        lock.unlock();
        entry.first->onIdle(entry.second);
        lock.lock();
    }
    m_currentIdleQueue.clear();
    // The current queue was just emptied, so the swap makes the waiting work the next pass's queue
    // and leaves the pending one empty.
    std::swap(m_currentIdleQueue, m_pendingIdleQueue);
    m_calling = false;
}

} // namespace ORV
