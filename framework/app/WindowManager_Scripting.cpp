#include "framework/app/WindowManager.h"

#include "framework/app/AppFunctionRegistry.h"

#include "platform/luaplus/LuaFunction.h"

#include <algorithm>

namespace ORV {

LuaIdleEvent::LuaIdleEvent(WindowManager& owner, LuaPlus::LuaObject function, LuaPlus::LuaObject value)
    : IdleEventHandler(false)
    , m_owner(owner)
    , m_function(std::move(function))
    , m_value(std::move(value))
{
}

LuaIdleEvent::~LuaIdleEvent()
{
    m_owner.forgetLuaIdleEvent(this);
}

void LuaIdleEvent::onIdle(void*)
{
    // An error in the callback is dropped; the handlers after it still run.
    if (m_function.IsFunction()) {
        LuaPlus::LuaFuncNoThrowVoid call(m_function);
        call(m_value);
    }
    delete this;
}

void WindowManager::luaIdleCall(LuaPlus::LuaObject function, LuaPlus::LuaObject value)
{
    auto* event = new LuaIdleEvent(*this, std::move(function), std::move(value));
    {
        std::lock_guard<std::mutex> lock(m_idleLock);
        m_luaIdleEvents.push_back(event);
    }
    addIdleEvent(event, nullptr);
}

void WindowManager::registerLuaFunctions()
{
    registerAppFunction(L"idleCallBack",
        L"Request an idle callback. First parameter is function to be called. Second parameter is data to be passed to "
        L"the function.",
        [this](LuaPlus::LuaObject& app) { app.RegisterDirect(L"idleCallBack", *this, &WindowManager::luaIdleCall); });
    registerAppFunction(L"refreshWindows", L"Refreshes all windows.",
        [this](LuaPlus::LuaObject& app) { app.RegisterDirect(L"refreshWindows", *this, &WindowManager::refreshAll); });
}

// Lua callbacks still queued at exit were made here and hold references into the Lua
// state, which outlives this manager: release them now rather than leak them.
void WindowManager::deleteQueuedLuaCallbacks()
{
    std::vector<LuaIdleEvent*> events;
    {
        std::lock_guard<std::mutex> lock(m_idleLock);
        m_currentIdleQueue.clear();
        m_pendingIdleQueue.clear();
        events.swap(m_luaIdleEvents);
    }
    for (LuaIdleEvent* event : events)
        delete event;
}

void WindowManager::forgetLuaIdleEvent(LuaIdleEvent* event)
{
    std::lock_guard<std::mutex> lock(m_idleLock);
    m_luaIdleEvents.erase(std::remove(m_luaIdleEvents.begin(), m_luaIdleEvents.end(), event), m_luaIdleEvents.end());
}

} // namespace ORV
