#pragma once

// The one owner of the application's long-lived services: the value-tree registry, the
// icon list, the Lua interface object, the observer hub, the connection (with its frame
// store and decoder) and the session. Panels, Lua functions and the console reach them
// through gAppContext.

#include <memory>

class ObserverHub;
class qScopeConnection;
class qScopeData;
class qScopeLuaAPI;
class wxImageList;

namespace LuaPlus {
class LuaState;
}

class qScopeAppContext
{
public:
    /// Builds everything in order; gAppContext is set before the first member exists.
    explicit qScopeAppContext(LuaPlus::LuaState* luaState);
    /// Deletes everything in reverse order; gAppContext is cleared last.
    ~qScopeAppContext();
    qScopeAppContext(const qScopeAppContext&) = delete;
    qScopeAppContext& operator=(const qScopeAppContext&) = delete;

    qScopeLuaAPI* luaAPI = nullptr;
    ObserverHub* hub = nullptr;
    qScopeConnection* connection = nullptr;
    wxImageList* iconList = nullptr;
    qScopeData* session = nullptr;
};

extern qScopeAppContext* gAppContext;
