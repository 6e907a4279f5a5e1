#include "app/shell/qScopeAppContext.h"

#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeConnection.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qStore.h"
#include "app/shell/qScopeIcons.h"
#include "app/shell/qScopeLuaAPI.h"
#include "app/shell/qScopeSCUDPanel.h"

#include <wx/imaglist.h>

qScopeAppContext* gAppContext = nullptr;

qScopeAppContext::qScopeAppContext(LuaPlus::LuaState* luaState)
{
    // Set first: the connection's and the session's constructors reach the hub through it.
    gAppContext = this;
    qStore::createRegistry();
    iconList = new wxImageList(16, 16, true, qScopeIconCount);
    fillIconList(*iconList);
    luaAPI = new qScopeLuaAPI(luaState);
    hub = new ObserverHub();
    connection = new qScopeConnection();
    // The session makes the console's VM host in its constructor.
    installConsoleHostFactory();
    session = new qScopeData();
}

qScopeAppContext::~qScopeAppContext()
{
    delete session;
    session = nullptr;
    removeConsoleHostFactory();
    delete connection;
    connection = nullptr;
    delete hub;
    hub = nullptr;
    delete luaAPI;
    luaAPI = nullptr;
    delete iconList;
    iconList = nullptr;
    qStore::destroyRegistry();
    gAppContext = nullptr;
}
