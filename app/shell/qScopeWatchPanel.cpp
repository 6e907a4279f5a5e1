/*
 * Shows a list of watched values and looks them up again each time updateForFrame runs. A row is a
 * WatchEntry owned by m_entries, while the list control holds a bare pointer to it as item data,
 * so the two have to change together. Entries arrive through addValue, addWatch, a cloned root or
 * a loaded file, and their cells stay blank until the next updateForFrame fills them. Menu
 * commands come back to onMenu as ids, which it turns into positions in the root registry or in
 * m_offeredFiles. The timeline search decodes the capture while events still run, so it works on
 * copies and checks again that its objects exist.
 */
#include "app/shell/qScopeWatchPanel.h"

#include "app/capture/qScopeConnection.h"
#include "app/capture/qScopeNetPlayback.h"
#include "app/capture/qStore.h"
#include "app/shell/qScopeAgentPictures.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeTimelineControl.h"
#include "app/shell/qScopeValueTreeHelpers.h"
#include "app/src/qScopePreferences.h"
#include "framework/app/EnvData.h"
#include "framework/app/IconPictures.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/GUIServices.h"
#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/Menu.h"
#include "platform/kvwidgets/Pictures.h"
#include "platform/kvwidgets/SaveFileDialog.h"
#include "platform/kvwidgets/Window.h"

#include <wx/filedlg.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <algorithm>
#include <fstream>

// Set by the constructor and cleared by the destructor if it still names that panel, so users have
// to test it for null.
qScopeWatchPanel* gWatchPanel = nullptr;

namespace {

wxString documentsDir()
{
    // Without environment data the folder is an empty string, and the dialogs are then given no
    // starting folder.
    return ORV::gORV.envData != nullptr ? ORV::gORV.envData->getCommonDocumentsDir() : wxString();
}

std::string choosePathWithDialog(wxWindow* parent, const wxString& message, bool save)
{
    return chooseDocumentsFile(parent, message, L"qScope3 Watch (*.wson)|*.wson", save);
}

WatchPanelUI& panelUI()
{
    // Built on first use with the real dialogs, so setWatchPanelUI can be called before a panel
    // has been made.
    static WatchPanelUI ui{choosePathWithDialog, showErrorBox};
    return ui;
}

} // namespace

std::string chooseDocumentsFile(wxWindow* parent, const wxString& message, const wxString& filter, bool save)
{
    // Both branches return the path as UTF-8 and turn a cancelled dialog into an empty string,
    // which is what callers test for.
    if (save) {
        const kvui::SaveFileDialogRequest request{
            .parent = parent, .title = message, .folder = documentsDir(), .wildcard = filter};
        wxString path;
        return kvui::showSaveFileDialog(request, path) ? path.utf8_string() : std::string();
    }
    wxFileDialog dialog(parent, message, documentsDir(), wxEmptyString, filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return {};
    return dialog.GetPath().utf8_string();
}

void showErrorBox(const std::wstring& text)
{
    const wxString caption = ORV::gORV.envData != nullptr ? ORV::gORV.envData->getAppLongDisplayName()
                                                          : wxString(L"qScope3");
    kvui::KVMessageBox(text, caption, wxOK | wxCENTRE | wxICON_ERROR);
}

void setWatchPanelUI(WatchPanelUI ui)
{
    // An empty function falls back to the real dialog, so both members can be called without a
    // test, and passing a default WatchPanelUI puts the real dialogs back.
    panelUI().choosePath = ui.choosePath ? std::move(ui.choosePath) : choosePathWithDialog;
    panelUI().showMessage = ui.showMessage ? std::move(ui.showMessage) : showErrorBox;
}

qScopeWatchPanel::qScopeWatchPanel(wxWindow* parent) : qScopeDeferredUpdatePanel(parent, L"qScopeWatchPanel")
{
    // The newest panel takes over the global. The handler below reads the global when it is called
    // instead of capturing this, so it follows that change.
    gWatchPanel = this;
    // The other panels' "Add to Watch" reach the one watch panel through this handler.
    setAddValueToWatchHandler([](qStore::Value* value) {
        if (gWatchPanel != nullptr)
            gWatchPanel->addValue(value);
    });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_list = new kvui::KVListControl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVListControl::MultipleSelection);
    if (gAppContext != nullptr && gAppContext->iconList != nullptr)
        m_list->setImageList(gAppContext->iconList);
    m_list->addColumn(L"Root", 100);
    m_list->addColumn(L"Name", 200);
    m_list->addColumn(L"Value", 200);
    m_list->setLastColumnFills(true);
    if (qScopePreferences::fixedWidth())
        m_list->setFixedWidthFont(true);
    sizer->Add(m_list, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // Adds the button to the row as well as making it, so the order of the calls below is the
    // order on screen.
    auto makeButton = [&](const wchar_t* label, const wchar_t* tip, const char* const* picture) {
        auto* button = new kvui::Button(this, wxID_ANY, label, wxNullBitmap, wxDefaultPosition, wxSize(100, -1));
        button->SetToolTip(tip);
        button->setHelpBitmap(kvui::pictureBitmap(picture));
        buttons->Add(button, 0, wxALL, 2);
        return button;
    };
    m_save = makeButton(L"Save...", L"Save the contents of the Watch to a file", ORV::Icons::SaveFile_xpm);
    buttons->AddSpacer(8);
    m_load = makeButton(L"Load...", L"Load a replacement Watch setup from a file", ORV::Icons::OpenFile_xpm);
    m_merge = makeButton(L"Merge...", L"Merge a Watch file into the current setup", ORV::Icons::ImportFile_xpm);
    sizer->Add(buttons, 0, wxEXPAND);
    sizer->AddSpacer(6);
    SetSizer(sizer);

    // One pair of attributes, owned by the panel, is shared by the rows: updateForFrame gives a
    // row the first when its value was found and the greyed one when it was not.
    m_foundAttr = std::make_unique<kvui::KVColumnItemAttr>();
    m_missingAttr = std::make_unique<kvui::KVColumnItemAttr>(kvui::GUIServices::get().getControlDisabledTextColour());

    m_save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { saveWatchFile(); });
    m_load->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { offerFiles(m_load, false); });
    m_merge->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { offerFiles(m_merge, true); });
    m_list->Bind(KVUI_EVT_LC_KEY_DOWN, &qScopeWatchPanel::onListKeyDown, this);
    m_list->Bind(KVUI_EVT_LC_ITEM_CONTEXT_MENU, &qScopeWatchPanel::onListContextMenu, this);
    m_list->Bind(KVUI_EVT_LC_INPLACE_EDITOR_REQUEST, &qScopeWatchPanel::onShowInPlaceEditor, this);
    m_list->Bind(KVUI_EVT_LC_BEGIN_DRAG, &qScopeWatchPanel::onBeginDrag, this);
    // One handler covers the whole id range, both ends included. A new menu id has to lie between
    // these two constants, or onMenu will not receive it.
    Bind(wxEVT_MENU, &qScopeWatchPanel::onMenu, this, watch::kChangeRootFirstId, watch::kBrowseMergeId);
}

qScopeWatchPanel::~qScopeWatchPanel()
{
    // If a newer panel has replaced this one, the global and the handler belong to that panel and
    // must stay.
    if (gWatchPanel == this) {
        gWatchPanel = nullptr;
        setAddValueToWatchHandler({});
    }
}

const watch::WatchEntry* qScopeWatchPanel::entry(long row) const
{
    // A row outside the list, such as -1 for "no row", gives null; the editor, the search and the
    // drag rely on this instead of checking the range themselves.
    return row >= 0 && row < m_list->getItemCount() ? static_cast<const watch::WatchEntry*>(m_list->getItemPointerData(row))
                                                     : nullptr;
}

long qScopeWatchPanel::rowCount() const
{
    return m_list->getItemCount();
}

void qScopeWatchPanel::appendRow(watch::WatchEntry entry)
{
    // The entry gets its own heap allocation because the list and open editors keep its address:
    // growing m_entries moves the unique_ptrs but not the entries. It is stored first so that the
    // address exists when the list item is made.
    m_entries.push_back(std::make_unique<watch::WatchEntry>(std::move(entry)));
    m_list->addItem(wxEmptyString, 0, m_entries.back().get());
}

void qScopeWatchPanel::addWatch(const std::wstring& rootName, const std::wstring& path, const std::wstring& name)
{
    // The row is added without being looked up. The caller has to run updateForFrame afterwards,
    // as addValue does.
    appendRow(watch::makeEntry(rootName, path, name));
}

// The frame number is not used, so the callers that pass 0 after an edit get the same refresh as a
// real frame change.
void qScopeWatchPanel::updateForFrame(int)
{
    kvui::WindowFreezer freeze(m_list);
    for (long row = 0; row < m_list->getItemCount(); ++row) {
        auto* item = static_cast<watch::WatchEntry*>(m_list->getItemPointerData(row));
        if (item == nullptr)
            continue;
        std::wstring text;
        const bool found = watch::refresh(*item, text);
        // A value that is not found leaves the Value cell as it was: the last known text stays, in
        // the disabled colour, with the missing icon beside the root.
        if (found)
            m_list->setItemText(row, 2, text);
        // Written after the refresh, which receives the entry as a mutable reference, so the cells
        // show what the entry holds once the lookup is done.
        m_list->setItemText(row, 1, item->path);
        m_list->setItemText(row, 0, item->rootName);
        m_list->setItemIcon(row, 1, item->branchImage);
        m_list->setItemIcon(row, 2, item->valueImage);
        m_list->setItemAttr(row, found ? m_foundAttr.get() : m_missingAttr.get());
        m_list->setItemIcon(row, 0, found ? watch::kFoundImage : watch::kMissingImage);
    }
    fitNameColumn();
    m_list->Refresh();
}

void qScopeWatchPanel::fitNameColumn()
{
    // Refitted only when the widest name changes, so a width the user dragged holds until
    // then; the Value column takes what is left.
    const int fitted = m_list->fittedColumnWidth(1);
    // If the names need 180 and the user drags the column to 300, later frames still measure 180
    // and leave it alone. A longer name that needs 220 sets the column to 220.
    if (fitted == m_fittedNameWidth)
        return;
    m_fittedNameWidth = fitted;
    m_list->setColumnWidth(1, fitted);
}

void qScopeWatchPanel::removeAllRows()
{
    // The list lets go of its items first, because they point at the entries that the next line
    // frees.
    m_list->deleteAllItems();
    m_entries.clear();
}

void qScopeWatchPanel::deleteSelectedRows()
{
    kvui::WindowFreezer freeze(m_list);
    std::vector<long> selection = m_list->GetSelection();
    // Highest row first, so a deletion does not shift the rows still to come. With rows 1 and 3
    // selected, deleting 1 first would turn old row 4 into row 3 and remove the wrong one.
    std::sort(selection.rbegin(), selection.rend());
    for (long row : selection) {
        // The pointer has to be read while the item exists. The entry itself is freed last, once
        // no list item refers to it, and is found by address because positions in m_entries need
        // not match rows.
        const void* data = m_list->getItemPointerData(row);
        m_list->deleteItem(row);
        std::erase_if(m_entries, [&](const std::unique_ptr<watch::WatchEntry>& e) { return e.get() == data; });
    }
}

void qScopeWatchPanel::onListKeyDown(kvui::KVListEvent& event)
{
    if (event.GetKeyCode() == WXK_DELETE)
        deleteSelectedRows();
}

void qScopeWatchPanel::changeRoot(std::size_t rootPosition, bool clone)
{
    // The registry is read again when the command runs: roots may have come and gone
    // since the menu was built.
    const kvtl::pod_vector<qStore::Root*>& roots = qStore::roots();
    if (rootPosition >= roots.size())
        return;
    // Entries refer to a root by its name and not by pointer, so a row can outlive the root it
    // names.
    const std::wstring name = roots[rootPosition]->name();
    for (long row : m_list->GetSelection()) {
        auto* item = static_cast<watch::WatchEntry*>(m_list->getItemPointerData(row));
        if (item == nullptr)
            continue;
        if (clone) {
            // The clone keeps the path and the other fields, gets the new root and goes to the end
            // of the list; the selected row keeps its own root.
            watch::WatchEntry copy = *item;
            copy.rootName = name;
            appendRow(std::move(copy));
        } else {
            item->rootName = name;
        }
    }
    updateForFrame(0);
}

void qScopeWatchPanel::onListContextMenu(kvui::KVListEvent& event)
{
    // The menu command carries just an id, so the row that was clicked is remembered here for the
    // timeline search.
    m_contextRow = event.GetIndex();
    kvui::Menu menu;
    auto* change = new kvui::Menu();
    auto* clone = new kvui::Menu();
    const kvtl::pod_vector<qStore::Root*>& roots = qStore::roots();
    // The position is encoded in the id: root 2 becomes kChangeRootFirstId + 2, and onMenu
    // subtracts the base to get 2 back. The limit bounds the ids, because a change id that reached
    // kCloneRootFirstId would be taken for a clone.
    for (std::size_t i = 0; i < roots.size() && i < std::size_t(watch::kMaxRootEntries); ++i) {
        change->add(roots[i]->name(), watch::kChangeRootFirstId + int(i));
        clone->add(roots[i]->name(), watch::kCloneRootFirstId + int(i));
    }
    menu.addSubMenu(L"Change Root To...", change);
    menu.addSubMenu(L"Clone With New Root...", clone);
    menu.addSeparator();
    auto* search = new kvui::Menu();
    search->add(L"... When Value Is Valid", watch::kTimelineSearchId);
    menu.addSubMenu(L"Timeline Search", search);
    m_list->PopupMenu(&menu, event.GetPoint());
}

void qScopeWatchPanel::onMenu(wxCommandEvent& event)
{
    const int id = event.GetId();
    // The ranges are half open and lie next to each other, so this chain depends on the constants
    // rising in the order change, clone, search, load, merge, browse.
    if (id >= watch::kChangeRootFirstId && id < watch::kCloneRootFirstId) {
        changeRoot(std::size_t(id - watch::kChangeRootFirstId), false);
    } else if (id >= watch::kCloneRootFirstId && id < watch::kTimelineSearchId) {
        changeRoot(std::size_t(id - watch::kCloneRootFirstId), true);
    } else if (id == watch::kTimelineSearchId) {
        // With no connection the playback is null, and timelineSearch then returns false without
        // doing anything.
        qScopeNetPlayback* playback =
            gAppContext != nullptr && gAppContext->connection != nullptr ? &gAppContext->connection->playback() : nullptr;
        timelineSearch(m_contextRow, playback);
    } else if (id >= watch::kLoadFileFirstId && id < watch::kBrowseLoadId) {
        const bool merge = id >= watch::kMergeFileFirstId;
        const std::size_t index = std::size_t(id - (merge ? watch::kMergeFileFirstId : watch::kLoadFileFirstId));
        // The offer is used up before the load starts. A later file command without a new offer
        // finds an empty list and fails the index test below, instead of opening a file from an
        // old menu.
        const std::vector<std::string> files = std::move(m_offeredFiles);
        m_offeredFiles.clear();
        if (index < files.size())
            loadWatchFile(files[index], merge);
    } else if (id == watch::kBrowseLoadId || id == watch::kBrowseMergeId) {
        showLoadDialog(id == watch::kBrowseMergeId);
    }
}

void qScopeWatchPanel::onShowInPlaceEditor(kvui::KVListEvent& event)
{
    // The list's own text editor never opens: the panel shows its own or none.
    event.Veto();
    showInPlaceEditor(event.GetIndex(), event.GetColumn());
}

void qScopeWatchPanel::editRow(watch::WatchEntry* edited, const std::function<void(watch::WatchEntry&)>& change)
{
    // The row is found again by its entry: rows may have been deleted or reordered while the
    // editor was open.
    const bool stillListed = std::any_of(m_entries.begin(), m_entries.end(),
                                         [&](const std::unique_ptr<watch::WatchEntry>& e) { return e.get() == edited; });
    if (!stillListed)
        return;
    change(*edited);
    updateForFrame(0);
}

bool qScopeWatchPanel::showInPlaceEditor(long row, int column)
{
    auto* edited = static_cast<watch::WatchEntry*>(const_cast<watch::WatchEntry*>(entry(row)));
    // The Value column is refused because its text is the result of the lookup and not part of
    // what the user sets.
    if (edited == nullptr || column == 2 || column < 0)
        return false;
    if (column == 1) {
        wxTextCtrl* box = m_list->popupTextBox(row, column);
        if (box == nullptr)
            return false;
        box->Bind(wxEVT_TEXT_ENTER, [this, box, edited](wxCommandEvent&) {
            // An event from a box that is no longer the list's popup is ignored, so an editor that
            // has been replaced or closed cannot change the row.
            if (m_list->getPopupWidget() != box)
                return;
            // The text is copied out before the editor is dismissed, because the box must not be
            // used after that.
            const std::wstring path = box->GetValue().ToStdWstring();
            dismissInPlaceEditor();
            editRow(edited, [&](watch::WatchEntry& e) { watch::setPath(e, path); });
        });
        return true;
    }
    auto* combo = new kvui::KVComboBox(m_list->getBodyWindow(), wxID_ANY);
    combo->setImageList(agentPanelIcons());
    // A row whose root is not registered at the moment opens with nothing chosen, and keeps its
    // root name until the user picks another.
    int selection = wxNOT_FOUND;
    for (qStore::Root* root : qStore::roots()) {
        const int index = combo->addEntry(root->name(), watch::kTopLevelBranchImage, root);
        if (edited->rootName == root->name())
            selection = index;
    }
    if (selection != wxNOT_FOUND)
        combo->SetSelection(selection);
    if (!m_list->popupWidget(row, column, combo))
        return false;
    combo->Bind(KVUI_EVT_CB_CHANGED, [this, combo, edited](wxCommandEvent&) {
        if (m_list->getPopupWidget() != combo)
            return;
        const std::wstring root = combo->GetString(std::size_t(combo->GetSelection())).ToStdWstring();
        dismissInPlaceEditor();
        // The path stays as it is; the refresh in editRow looks the same path up under the new
        // root.
        editRow(edited, [&](watch::WatchEntry& e) { e.rootName = root; });
    });
    return true;
}

bool qScopeWatchPanel::dismissInPlaceEditor()
{
    // The editors call this from inside their own event handlers, so the context is set up before
    // the popup goes and lasts until the function returns.
    kvui::PopupPanelSafeDismissContext safe(m_list);
    if (m_list->getPopupWidget() == nullptr)
        return false;
    m_list->dismissPopupWidget();
    m_list->Refresh();
    return true;
}

std::wstring qScopeWatchPanel::dragText(bool copyDrag) const
{
    std::vector<const watch::WatchEntry*> rows;
    for (long row : m_list->GetSelection())
        if (const watch::WatchEntry* item = entry(row))
            rows.push_back(item);
    return watch::dragText(rows, copyDrag);
}

void qScopeWatchPanel::onBeginDrag(kvui::KVListEvent& event)
{
    dragLookupLines(m_list, dragText(event.IsCopy()));
}

bool qScopeWatchPanel::saveWatchFileTo(const std::string& path)
{
    std::vector<watch::WatchEntry> rows;
    // Walks the list and not m_entries, so the file holds the rows in the order shown on screen.
    for (long row = 0; row < m_list->getItemCount(); ++row)
        if (const watch::WatchEntry* item = entry(row))
            rows.push_back(*item);
    if (!watch::writeFileReplacing(path, watch::documentText(rows))) {
        panelUI().showMessage(L"Failed to write Watch data to JSON file");
        return false;
    }
    return true;
}

void qScopeWatchPanel::saveWatchFile()
{
    const std::string path = panelUI().choosePath(this, L"Save Watch...", true);
    // A cancelled dialog gives an empty path, and nothing is written.
    if (!path.empty())
        saveWatchFileTo(path);
}

void qScopeWatchPanel::loadWatchFile(const std::string& path, bool merge)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        panelUI().showMessage(L"Failed to read Watch data from JSON file");
        updateForFrame(0);
        return;
    }
    // The file is read and checked before the rows change: a bad file keeps the user's
    // (perhaps unsaved) rows.
    std::vector<watch::WatchEntry> rows;
    // An empty string means success; any other text is the message for the user, and the list has
    // not been touched yet.
    const std::wstring error = watch::readDocument(file, rows);
    if (!error.empty()) {
        panelUI().showMessage(error);
        return;
    }
    kvui::WindowFreezer freeze(m_list);
    // With 3 rows listed and 2 in the file, a load leaves 2 rows and a merge leaves 5: merged rows
    // go after the present ones, and duplicates are not looked for.
    if (!merge)
        removeAllRows();
    for (watch::WatchEntry& row : rows)
        appendRow(std::move(row));
    updateForFrame(0);
}

void qScopeWatchPanel::showLoadDialog(bool merge)
{
    const std::string path = panelUI().choosePath(this, L"Load Watch...", false);
    if (!path.empty())
        loadWatchFile(path, merge);
}

void qScopeWatchPanel::offerFiles(kvui::Button* button, bool merge)
{
    // Kept in a member because the menu ids are positions in this list, and onMenu needs it to
    // turn an id back into a path.
    m_offeredFiles = watch::listWatchFiles(documentsDir().utf8_string());
    if (m_offeredFiles.empty()) {
        showLoadDialog(merge);
        return;
    }
    const std::vector<std::wstring> labels = watch::offeredFileLabels(m_offeredFiles);
    // Cut to the number of labels, so that label i and file i stay a pair: merge entry 1 has the
    // id kMergeFileFirstId + 1 and loads m_offeredFiles[1].
    m_offeredFiles.resize(labels.size());
    kvui::Menu menu;
    const int first = merge ? watch::kMergeFileFirstId : watch::kLoadFileFirstId;
    for (std::size_t i = 0; i < labels.size(); ++i)
        menu.add(labels[i], first + int(i));
    menu.addSeparator();
    menu.add(L"Browse...", merge ? watch::kBrowseMergeId : watch::kBrowseLoadId);
    button->PopupMenu(&menu, 0, button->GetSize().y);
}

bool qScopeWatchPanel::timelineSearch(long row, qScopeNetPlayback* playback)
{
    // Decoding every frame runs every observer (the console included), which may come back
    // here: a second search while one runs is refused.
    const watch::WatchEntry* target = entry(row);
    if (m_searching || target == nullptr || playback == nullptr || gTimelineControl == nullptr)
        return false;
    // Events run during the search and may delete the row, which frees its entry, so the search
    // works on a copy.
    const watch::WatchEntry searched = *target;
    m_searching = true;
    // Clears a request left from before, which would otherwise stop this search at once.
    m_cancelSearch = false;
    wxBusyCursor busy;
    // Compared with the global later on: if they differ, the timeline has gone or been replaced
    // while events ran, and this pointer must not be used.
    qScopeTimelineControl* timeline = gTimelineControl;
    timeline->clearFrameMarkers();
    const int remembered = timeline->getCurrentFrame();
    const int frames = playback->decodableFrameCount();
    const bool onScreen = IsShownOnScreen();
    // The progress dialog takes the focus; it goes back where it was when the search ends,
    // so the frame's keys work again without a click.
    const wxWeakRef<wxWindow> focused(wxWindow::FindFocus());
    {
        // The panels keep what they show while the search decodes every frame, and paint it
        // when asked; they rebuild once the remembered frame is selected again.
        kvui::RebuildHold hold;
        std::unique_ptr<wxProgressDialog> progress;
        // A hidden panel searches without a dialog, and cancelSearch is then the way to stop it.
        // The maximum is at least 1 so that an empty capture still gives the dialog a usable
        // range.
        if (onScreen)
            progress = std::make_unique<wxProgressDialog>(L"Timeline Search", L"Searching the capture...",
                                                          std::max(frames, 1), this,
                                                          wxPD_CAN_ABORT | wxPD_AUTO_HIDE | wxPD_APP_MODAL);
        watch::SearchHooks hooks;
        hooks.decodeAll = [&](const std::function<bool(std::uint32_t)>& after) {
            // The search's callback returns true to go on, while the playback asks whether to
            // stop, so the answer is inverted and held here between the two callbacks.
            bool stopped = false;
            playback->decodeAllFrames([&](std::int32_t frame) { stopped = !after(std::uint32_t(frame)); },
                                      [&] { return stopped; });
        };
        hooks.mark = [&](std::uint32_t frame) {
            if (gTimelineControl == timeline)
                timeline->markFrame(int(frame));
        };
        // The progress dialog lets events through when it updates: a few times a second is
        // enough for its bar and its button.
        wxStopWatch sinceUpdate;
        hooks.cancelled = [&](std::uint32_t frame) {
            if (progress && sinceUpdate.Time() >= 100) {
                sinceUpdate.Start();
                // Update returns false once the user has pressed the abort button. The frame is
                // capped at the dialog's maximum: with 500 frames, frame 501 is passed as 500.
                if (!progress->Update(std::min(int(frame), std::max(frames, 1))))
                    m_cancelSearch = true;
            }
            return m_cancelSearch || gTimelineControl != timeline;
        };
        watch::searchFrames(searched, hooks);
        // The modal dialog closes while the hold is still in force, so the panels rebuild after it
        // has gone.
        progress.reset();
    }
    // Frames count from 1 here: with 600 frames left, a remembered 900 becomes 600 and a 0 becomes
    // 1. An empty timeline is skipped because std::clamp needs its lower bound not to exceed the
    // upper.
    if (gTimelineControl == timeline && timeline->getFrameCount() > 0) {
        timeline->setCurrentFrame(std::clamp(remembered, 1, timeline->getFrameCount()));
        timeline->Refresh();
    }
    // The window system moves the focus on only once the dialog is gone, so it is given back
    // after that, with the window made active again.
    if (focused)
        CallAfter([focused] {
            if (!focused)
                return;
            if (wxWindow* top = wxGetTopLevelParent(focused))
                top->Raise();
            focused->SetFocus();
        });
    // Cleared last, so that observers set off by selecting the remembered frame are still refused
    // a second search.
    m_searching = false;
    return true;
}

void qScopeWatchPanel::addValue(const qStore::Value* value)
{
    // A branch has no value of its own to show, and without a root there is no name to look the
    // path up under.
    if (value == nullptr || value->type == qStore::TypeBranch || value->root == nullptr)
        return;
    {
        kvui::WindowFreezer freeze(m_list);
        // Null path or name pointers become empty strings. The row is made from strings and does
        // not keep the value's pointer, so it does not depend on the value staying alive.
        addWatch(value->root->name(), value->path ? value->path : L"", value->name ? value->name : L"");
    }
    updateForFrame(0);
}
