#include "framework/app/WindowManager.h"

#include "framework/app/AppFunctionRegistry.h"

#include "platform/luaplus/LuaFunction.h"

namespace ORV {

LuaIdleEvent::LuaIdleEvent(LuaPlus::LuaObject function, LuaPlus::LuaObject value)
    : IdleEventHandler(false)
    , m_function(std::move(function))
    , m_value(std::move(value))
{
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
    addIdleEvent(new LuaIdleEvent(std::move(function), std::move(value)), nullptr);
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
    std::vector<IdleEntry> entries;
    {
        std::lock_guard<std::mutex> lock(m_idleLock);
        entries = m_currentIdleQueue;
        entries.insert(entries.end(), m_pendingIdleQueue.begin(), m_pendingIdleQueue.end());
        m_currentIdleQueue.clear();
        m_pendingIdleQueue.clear();
    }
    for (const IdleEntry& entry : entries)
        delete dynamic_cast<LuaIdleEvent*>(entry.first);
}

} // namespace ORV
