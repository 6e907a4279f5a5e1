// Named events: EVENTS[name] is a list of (handler function, context) pairs, the context
// being the handler's table for a method handler and nil for a plain one. A removed pair
// becomes (false, false) and stays in place, so indices handed out earlier stay right.

#include "framework/scripting/ScriptManager.h"

#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringConversion.h"

#include <algorithm>
#include <cwchar>

namespace ORV {

using LuaPlus::LuaObject;

/// The parameters of one broadcast: texts, or one Lua value.
struct ScriptManager::Broadcast {
    // pushTexts pushes the texts in this order, followed by the value if there is one. The callers
    // below fill one or the other.
    std::vector<std::wstring> texts;
    // Points at the caller's object, which must stay alive until the broadcast returns; nothing is
    // copied here.
    const LuaObject* value = nullptr;
};

// Creating an event that already exists replaces its list with an empty one, so its handlers are
// gone and indices handed out for it no longer apply.
void ScriptManager::createEvent(const wchar_t* event)
{
    LuaObject events = m_stateOwner->GetGlobal(L"EVENTS");
    if (!events.IsTable())
        return;
    LuaObject list;
    list.AssignNewTable(m_stateOwner.Get());
    events.SetObject(event, list);
}

// The handler is looked up once, by its global name, and the function itself is stored. Assigning
// a new function to that global later does not change the event. A missing list or a name that is
// no function gives -1.
int ScriptManager::addFunctionToEvent(const wchar_t* event, const wchar_t* function)
{
    LuaObject list = m_stateOwner->GetGlobal(L"EVENTS").GetByName(event);
    LuaObject handler = m_stateOwner->GetGlobal(function);
    if (!list.IsTable() || !handler.IsFunction())
        return -1;
    list.Insert(list.GetCount() + 1, handler);
    list.Insert(list.GetCount() + 1, LuaObject(m_stateOwner.Get()));
    return list.GetCount() - 1;
}

// Stores the method together with its table, which broadcast later passes as the first argument.
// All three lookups must succeed before anything is inserted, so a failure (-1) leaves the list as
// it was.
int ScriptManager::addFunctionToEvent(const wchar_t* event, const wchar_t* table, const wchar_t* method)
{
    LuaObject list = m_stateOwner->GetGlobal(L"EVENTS").GetByName(event);
    LuaObject context = m_stateOwner->GetGlobal(table);
    LuaObject handler = context.GetByName(method);
    if (!list.IsTable() || !context.IsTable() || !handler.IsFunction())
        return -1;
    list.Insert(list.GetCount() + 1, handler);
    list.Insert(list.GetCount() + 1, context);
    // The index is the handler's position, one before its context: in an empty list the handler
    // goes to 1, the table to 2, and 1 is returned.
    return list.GetCount() - 1;
}

void ScriptManager::removeFunctionFromEvent(const wchar_t* event, int index)
{
    if (!m_stateOwner->GetGlobal(L"EVENTS").IsTable())
        return;
    const std::wstring name = event ? event : L"";
    // Trimming the list while broadcast walks it would move its end, so the removal is queued.
    // Until the outermost broadcast ends, a handler removed this way can still be called.
    if (m_broadcastDepth > 0) {
        const std::pair<std::wstring, int> removal(name, index);
        // The same removal asked for twice during a broadcast is queued once.
        if (std::find(m_pendingRemovals.begin(), m_pendingRemovals.end(), removal) == m_pendingRemovals.end())
            m_pendingRemovals.push_back(removal);
        return;
    }
    removeHandlerNow(name, index);
}

void ScriptManager::removeHandlerNow(const std::wstring& event, int index)
{
    LuaObject list = m_stateOwner->GetGlobal(L"EVENTS").GetByName(event.c_str());
    // Only a position that holds a function is accepted, so the index of a context or of an
    // already removed pair changes nothing.
    if (!list.IsTable() || index < 1 || !list[index].IsFunction())
        return;
    // Take two method handlers at 1 and 3. Removing 1 leaves (false, false) in front and 3 still
    // valid; removing 3 then makes both pairs false, and the loop below takes them off in two
    // rounds, leaving an empty list.
    list.SetBoolean(index, false);
    list.SetBoolean(index + 1, false);
    // Pairs removed at the end go for good; no index handed out points past them.
    int count = list.GetCount();
    while (count >= 2 && list[count].IsBoolean() && !list[count].GetBoolean() && list[count - 1].IsBoolean()
           && !list[count - 1].GetBoolean()) {
        // The higher position goes first; removing the handler first would shift its context down,
        // and the second call would miss it.
        list.Remove(count);
        list.Remove(count - 1);
        count -= 2;
    }
}

void ScriptManager::logError(const std::wstring& text)
{
    if (KVutils::BasicLogger* logger = frameworkLogger())
        logger->log(KVutils::BasicLogger::Error, text);
}

void ScriptManager::endBroadcast()
{
    // A nested broadcast only lowers the depth, because an outer one may still be walking the same
    // list.
    if (--m_broadcastDepth > 0)
        return;
    if (!m_stateOwner->GetGlobal(L"EVENTS").IsTable())
        return; // the removals wait for a broadcast that finds the events again
    // Taken out of the member first, so the queue is already empty while the removals are applied
    // in the order they were asked for.
    std::vector<std::pair<std::wstring, int>> removals;
    removals.swap(m_pendingRemovals);
    for (const auto& [name, index] : removals)
        removeHandlerNow(name, index);
}

bool ScriptManager::broadcast(const wchar_t* event, const Broadcast& parameters)
{
    // The broadcast ends (and applies the removals it deferred) even when a hook throws.
    struct Walk {
        ScriptManager& manager;
        explicit Walk(ScriptManager& owner) : manager(owner) { ++manager.m_broadcastDepth; }
        ~Walk() { manager.endBroadcast(); }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;
    } walk(*this);
    // The hook is told before EVENTS is looked at, so it also hears of events nobody handles. It
    // sees only the first text, or an empty one when a Lua value is sent.
    if (m_debugHook)
        m_debugHook->onScriptManagerCallEventTable(event, parameters.texts.empty() ? L"" : parameters.texts[0].c_str());

    // The answer is that of the last plain handler returning a boolean: false followed by true
    // gives true, while false followed by nil stays false. Results of method handlers are ignored,
    // and without handlers the answer is true.
    bool result = true;
    LuaObject events = m_stateOwner->GetGlobal(L"EVENTS");
    if (!events.IsTable())
        return true;

    lua_State* L = m_stateOwner->GetCState();
    // The stack is cut back to this height after each handler, which drops results and error
    // messages before the next call.
    const int top = lua_gettop(L);
    auto pushTexts = [&](bool asNumbers) {
        for (const std::wstring& text : parameters.texts) {
            if (asNumbers) {
                // Reads the leading integer only: "12" gives 12, "3.7" gives 3 and "abc" gives 0.
                lua_pushinteger(L, std::wcstol(text.c_str(), nullptr, 10));
            } else {
                const std::string utf8 = KVutils::wideToUtf8(text);
                lua_pushlstring(L, utf8.data(), utf8.size());
            }
        }
        if (parameters.value)
            parameters.value->Push(L);
        return static_cast<int>(parameters.texts.size()) + (parameters.value ? 1 : 0);
    };
    // Reads the message lua_pcall left on top of the stack, so it must run before the stack is cut
    // back.
    auto errorText = [&]() { return LuaObject(m_stateOwner.Get(), -1).ToString(); };

    LuaObject list = events.GetByName(event);
    if (list.IsTable()) {
        // The count is asked again after every position, so handlers added meanwhile run.
        for (int p = 1; p <= list.GetTableCount(); ++p) {
            // Positions are visited one by one, and whatever is not a function is passed over:
            // contexts as well as the false entries of removed pairs.
            LuaObject handler = list[p];
            if (!handler.IsFunction())
                continue;
            LuaObject context = list[p + 1];
            if (context.IsTable()) {
                handler.Push(L);
                context.Push(L);
                // The parameters are pushed while the argument count is being worked out, so
                // function and context must already lie on the stack. The extra 1 counts the
                // context, which arrives as self.
                if (lua_pcall(L, 1 + pushTexts(false), 1, 0) != LUA_OK) {
                    if (!parameters.value) {
                        // Handlers written for numbers get the texts read as integers.
                        lua_settop(L, top);
                        handler.Push(L);
                        context.Push(L);
                        if (lua_pcall(L, 1 + pushTexts(true), 1, 0) != LUA_OK)
                            logError(errorText());
                    } else {
                        logError(errorText());
                    }
                }
            } else {
                handler.Push(L);
                if (lua_pcall(L, pushTexts(false), 1, 0) != LUA_OK) {
                    logError(errorText());
                } else if (lua_isboolean(L, -1)) {
                    result = lua_toboolean(L, -1) != 0;
                } else if (!lua_isnil(L, -1)) {
                    // Any result other than a boolean or nil, such as the number 1, is logged and
                    // counts as false.
                    logError(L"Unknown return value in event handler function");
                    result = false;
                }
            }
            lua_settop(L, top);
        }
    }
    return result;
}

bool ScriptManager::callEventTableC(const wchar_t* event, const wchar_t* parameter)
{
    Broadcast parameters;
    // A null parameter is sent as an empty text, so handlers still receive one argument.
    parameters.texts.emplace_back(parameter ? parameter : L"");
    return broadcast(event, parameters);
}

bool ScriptManager::callEventTable(const std::wstring& event, const std::wstring& parameter)
{
    return callEventTableC(event.c_str(), parameter.c_str());
}

bool ScriptManager::callEventTable(const std::wstring& event, int parameter)
{
    wchar_t text[64];
    // The number travels as text: 5 arrives as "5". A method handler that fails on the text is
    // called again with the integer 5.
    KVutils::format(text, 64, L"%d", parameter);
    return callEventTableC(event.c_str(), text);
}

bool ScriptManager::callEventTable(const std::wstring& event, float parameter)
{
    wchar_t text[64];
    // Six decimals are written, so 1.5 arrives as "1.500000"; the integer retry for method
    // handlers would read that as 1.
    KVutils::format(text, 64, L"%f", static_cast<double>(parameter));
    return callEventTableC(event.c_str(), text);
}

bool ScriptManager::callEventTable(const std::wstring& event, const std::wstring& first, const std::wstring& second)
{
    Broadcast parameters;
    parameters.texts = {first, second};
    return broadcast(event.c_str(), parameters);
}

bool ScriptManager::callEventTable(const std::wstring& event, const std::wstring& first, const std::wstring& second,
                                   const std::wstring& third)
{
    Broadcast parameters;
    parameters.texts = {first, second, third};
    return broadcast(event.c_str(), parameters);
}

bool ScriptManager::callEventTable(const std::wstring& event, const LuaObject& parameter)
{
    Broadcast parameters;
    // Sent as it is, with no second attempt as an integer if a handler fails.
    parameters.value = &parameter;
    return broadcast(event.c_str(), parameters);
}

} // namespace ORV
