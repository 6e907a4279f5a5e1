#pragma once

// The watch panel: a list of watched values (a root and a path each) showing their value in
// every decoded frame, saved and loaded as ".wson" files, and searched for across the
// whole capture.

#include "app/shell/WatchModel.h"
#include "app/shell/qScopeDeferredUpdatePanel.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvui {
class Button;
struct KVColumnItemAttr;
class KVListControl;
class KVListEvent;
} // namespace kvui
namespace qStore {
struct Value;
}
class qScopeNetPlayback;

/// A save or open dialog starting in the common documents folder: the path, or empty.
std::string chooseDocumentsFile(wxWindow* parent, const wxString& message, const wxString& filter, bool save);
/// The panels' error box: the application's long name as caption, OK and the error icon.
void showErrorBox(const std::wstring& text);

/// The dialogs the panel asks; tests replace them.
struct WatchPanelUI
{
    /// The chosen path, or empty when cancelled. save: a save dialog.
    std::function<std::string(wxWindow* parent, const wxString& message, bool save)> choosePath;
    std::function<void(const std::wstring& text)> showMessage;
};
void setWatchPanelUI(WatchPanelUI ui);

class qScopeWatchPanel : public qScopeDeferredUpdatePanel
{
public:
    explicit qScopeWatchPanel(wxWindow* parent);
    ~qScopeWatchPanel() override;

    void addWatch(const std::wstring& rootName, const std::wstring& path, const std::wstring& name);
    /// "Add to Watch": a leaf value joins the list and shows at once; branches do nothing.
    void addValue(const qStore::Value* value);
    void updateForFrame(int frame) override;
    using qScopeDeferredUpdatePanel::onBufferReset;
    void onBufferReset() override {}

    void saveWatchFile();
    bool saveWatchFileTo(const std::string& path);
    void loadWatchFile(const std::string& path, bool merge);
    void showLoadDialog(bool merge);

    /// Rows of the selection become that root's (position in the registry); cloned: copies.
    void changeRoot(std::size_t rootPosition, bool clone);
    void deleteSelectedRows();
    /// Marks every frame of the capture in which the row's value exists; false when a search
    /// is already running or nothing can be searched.
    bool timelineSearch(long row, qScopeNetPlayback* playback);
    void cancelSearch() { m_cancelSearch = true; }
    bool searching() const { return m_searching; }

    /// Pops the row's own editor up over a cell (refused for the "Value" column): a text box
    /// for the path, a combo box of the registered roots for the root. False when refused.
    bool showInPlaceEditor(long row, int column);
    /// Closes a shown cell editor and refreshes the list; false when none was shown.
    bool dismissInPlaceEditor();
    /// Console lookup lines of the selected rows; a copy drag names agent roots by activeAgent.
    std::wstring dragText(bool copyDrag) const;

    kvui::KVListControl* list() const { return m_list; }
    const watch::WatchEntry* entry(long row) const;
    long rowCount() const;

private:
    void onListKeyDown(kvui::KVListEvent& event);
    void onListContextMenu(kvui::KVListEvent& event);
    void onShowInPlaceEditor(kvui::KVListEvent& event);
    void onBeginDrag(kvui::KVListEvent& event);
    void editRow(watch::WatchEntry* edited, const std::function<void(watch::WatchEntry&)>& change);
    void onMenu(wxCommandEvent& event);
    void offerFiles(kvui::Button* button, bool merge);
    void removeAllRows();
    void appendRow(watch::WatchEntry entry);
    void fitNameColumn();

    kvui::KVListControl* m_list = nullptr;
    std::unique_ptr<kvui::KVColumnItemAttr> m_foundAttr;
    std::unique_ptr<kvui::KVColumnItemAttr> m_missingAttr;
    kvui::Button* m_save = nullptr;
    kvui::Button* m_load = nullptr;
    kvui::Button* m_merge = nullptr;
    std::vector<std::unique_ptr<watch::WatchEntry>> m_entries;
    std::vector<std::string> m_offeredFiles;
    long m_contextRow = -1;
    int m_fittedNameWidth = -1; // the Name column's width when its names were last fitted
    bool m_searching = false;
    bool m_cancelSearch = false;
};

extern qScopeWatchPanel* gWatchPanel;
