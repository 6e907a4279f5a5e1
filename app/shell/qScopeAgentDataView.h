#pragma once

// One page of the agent inspector: the value tree of one agent ("Agent-%02i") for the
// decoded frame with its filter, category check boxes, tracked value and drive-data charts
// (what is shown is decided by ValueTreeBuilder), and below it the agent's three activity
// headlines. Values go to the watch panel, the clipboard or a drag as console lookup lines;
// the agent's messages can be exported.

#include "app/shell/ConsoleLookup.h"
#include "app/shell/ValueTreeBuilder.h"
#include "app/shell/qScopeDeferredUpdatePanel.h"
#include "app/shell/qScopeValueTreeHelpers.h"
#include "platform/kvwidgets/Events.h"

#include <wx/timer.h>

#include <memory>
#include <vector>

class AgentRecord;
class qScopeAgentDropdown;
namespace kvui {
class Button;
class KVFilterCtrl;
class Notebook;
class TreeControl;
class TreeItem;
} // namespace kvui

class qScopeAgentDataView : public qScopeDeferredUpdatePanel
{
public:
    enum MenuId { TrackId = 5999, AddToWatchId = 6000, CopyPathId = 6001, CollapseAllId = 6002, ExportId = 6003 };
    static constexpr int trackedIcon = 174;
    static constexpr int driveDataIcon = 61;

    explicit qScopeAgentDataView(wxWindow* parent);
    ~qScopeAgentDataView() override;

    void setAgent(int index);
    void rebuild();

    void updateForFrame(int) override { rebuild(); }
    using qScopeDeferredUpdatePanel::onBufferReset;
    void onBufferReset() override { onCleared(); }
    void onBufferLoaded(qScopeNetBuffer*) override;

    /// The context menu's entries for an item, as (id, text) pairs; records what the
    /// actions will act on.
    std::vector<std::pair<int, wxString>> prepareContextMenu(kvui::TreeItem* item);
    /// Runs a context-menu or utilities command on what prepareContextMenu recorded.
    void runCommand(int id);
    /// The lookup lines a drag of the selection carries.
    std::wstring dragText(bool copy) const;
    /// Ctrl+F and F3; false for keys the view leaves to the tree.
    bool handleKey(int keyCode, bool control);
    /// Whether "Export Messages..." can run.
    bool canExport() const;

    int agent() const { return m_agent; }
    int rememberedChoice() const { return m_rememberedChoice; }
    const wxString& rootName() const { return m_rootName; }
    kvui::TreeControl* valueTree() const { return m_valueTree; }
    kvui::TreeControl* headlinesTree() const { return m_headlines; }
    kvui::KVFilterCtrl* filterControl() const { return m_filter; }
    qScopeAgentDropdown* dropdown() const { return m_dropdown; }
    kvui::TreeItem* trackedItem() const { return m_trackedItem; }
    ValueTreeState& treeState() { return m_state; }
    /// Shared by every data view for the life of the program.
    static FindOptions findOptions;

private:
    void onCleared();
    void clearTrees();
    AgentRecord* shownAgent() const;
    void fillHeadlines();
    void onCollapseState(kvui::KVTreeEvent& event);
    void onCheckBox(kvui::KVTreeEvent& event);
    void onContextMenu(kvui::KVTreeEvent& event);
    void onBeginDrag(kvui::KVTreeEvent& event);
    void onKey(wxKeyEvent& event);
    void onUtilities(wxCommandEvent& event);
    void onMenu(wxCommandEvent& event);
    void rebuildLater();

    kvui::Notebook* m_notebook = nullptr;
    int m_agent = -1;
    int m_rememberedChoice = -1;
    wxString m_rootName = L"[ None ]";
    kvui::KVFilterCtrl* m_filter = nullptr;
    std::unique_ptr<wxTimer> m_filterTimer;
    qScopeAgentDropdown* m_dropdown = nullptr;
    kvui::Button* m_utilities = nullptr;
    kvui::TreeControl* m_valueTree = nullptr;
    kvui::TreeControl* m_headlines = nullptr;
    kvui::TreeItem* m_trackedItem = nullptr;
    ValueTreeState m_state;
    std::vector<ValueTreeRow> m_rows;
    // What the open context menu acts on, by address: the tree may be rebuilt meanwhile.
    bool m_contextHasValue = false;
    ValueRef m_contextValue;
    std::vector<ValueRef> m_contextSelection;
};
