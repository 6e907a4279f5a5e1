/*
 * Gives the recent-files history its storage and its menus: reads and writes go through the global
 * environment, and a menu joins the history when it is made and leaves it when destroyed.
 */
#include "app/shell/qScopeRecentFiles.h"

#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"

bool qScopeConfigKeyValues::readString(const wxString& key, wxString& out) const
{
    return ORV::gORV.envData != nullptr && ORV::gORV.envData->configRead(key.wc_str(), out);
}

bool qScopeConfigKeyValues::writeString(const wxString& key, const wxString& value)
{
    return ORV::gORV.envData != nullptr && ORV::gORV.envData->configWrite(key.wc_str(), value.wc_str());
}

qScopeRecentFilesMenu::qScopeRecentFilesMenu(const std::shared_ptr<kvui::FileHistory>& history)
    : m_history(history)
{
    history->setMenu(this, true);
}

qScopeRecentFilesMenu::~qScopeRecentFilesMenu()
{
    // Only a weak reference is held, so a history that is gone before its menu needs no removal:
    // lock() then yields null.
    if (std::shared_ptr<kvui::FileHistory> history = m_history.lock())
        history->removeMenu(this);
}

std::shared_ptr<kvui::FileHistory> makeRecentFilesHistory(kvui::KeyValueStore* store)
{
    return std::make_shared<kvui::FileHistory>(store, wxString(), qScopeRecentFileCount, qScopeRecentFileBaseId);
}
