#pragma once

// The main frame's recent-files list: one history of capture files, kept in the
// environment's configuration store (keys "file1" .. "file16" at its top) and shown by every
// recent-files menu the start-up scripts ask for.

#include "platform/kvwidgets/Menu.h"

#include <memory>

/// The environment's configuration store as the history's store; without an environment
/// nothing is read or kept.
class qScopeConfigKeyValues final : public kvui::KeyValueStore
{
public:
    bool readString(const wxString& key, wxString& out) const override;
    bool writeString(const wxString& key, const wxString& value) override;
};

/// A recent-files menu. It leaves the history when it goes, so that the history never
/// updates a destroyed menu (a menu bar may be replaced while the frame lives).
class qScopeRecentFilesMenu final : public kvui::Menu
{
public:
    /// Shows the history's files at once.
    explicit qScopeRecentFilesMenu(const std::shared_ptr<kvui::FileHistory>& history);
    ~qScopeRecentFilesMenu() override;
    qScopeRecentFilesMenu(const qScopeRecentFilesMenu&) = delete;
    qScopeRecentFilesMenu& operator=(const qScopeRecentFilesMenu&) = delete;

private:
    std::weak_ptr<kvui::FileHistory> m_history;
};

/// Command id of the newest recent file; the others follow, one id each.
inline constexpr int qScopeRecentFileBaseId = 5050;
inline constexpr int qScopeRecentFileCount = 16;

/// A history of qScopeRecentFileCount files under qScopeRecentFileBaseId, read from the store.
std::shared_ptr<kvui::FileHistory> makeRecentFilesHistory(kvui::KeyValueStore* store);
