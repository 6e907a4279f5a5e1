#pragma once

// The "Environment" panel: a notebook of two pages about the world the agents move in.
// "Contact Points" lists every contact of the decoded frame (sortable, filtered by agent;
// selected contacts are highlighted in the viewport); "Dynamic Objects" lists the runtime's
// collision objects with their visibility and outline, which the user switches one by one,
// by selection, by level index or all at once.

#include "app/capture/qScopeScenegraphObserver.h"
#include "app/shell/EnvironmentModel.h"
#include "app/shell/qScopeDeferredUpdatePanel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class wxHeaderCtrlEvent;
class AgentRecord;
class qScopeAgentDropdown;
struct DynamicObject;
namespace kvui {
class KVCheckBox;
struct KVColumnItemAttr;
class KVListControl;
class KVListEvent;
class KVStaticText;
class KVTreeEvent;
class Notebook;
class TreeControl;
class TreeItem;
} // namespace kvui

class qScopeEPContactPoints : public qScopeDeferredUpdatePanel
{
public:
    /// A row's contact: where it lives (looked up again on selection) and what it shows.
    struct Row
    {
        int agentSlot = -1;
        std::uint32_t contactIndex = 0;
        contacts::ContactRow contact;
    };

    explicit qScopeEPContactPoints(wxWindow* parent);
    ~qScopeEPContactPoints() override;

    void updateForFrame(int) override { rebuild(false); }
    using qScopeDeferredUpdatePanel::onBufferReset;
    void onBufferReset() override;

    /// Lists the contacts of the session's agents again. A user's rebuild (filter or
    /// check box) first clears the selection, so highlighted lines return to normal.
    void rebuild(bool userInitiated);
    /// A click on a column title: ascending, descending, then unsorted.
    void clickHeader(int column);
    void setAgentFilter(int agent);

    kvui::KVListControl* list() const { return m_list; }
    qScopeAgentDropdown* dropdown() const { return m_dropdown; }
    kvui::KVCheckBox* decodeCheckBox() const { return m_decode; }
    wxString countText() const;
    const contacts::SortState& sortState() const { return m_sort; }
    int agentFilter() const { return m_agentFilter; }

private:
    void onHeaderClick(wxHeaderCtrlEvent& event);
    void onSelection(kvui::KVListEvent& event, bool selected);
    /// Sets or clears the highlight bit of a row's contact; its agent A, or null.
    AgentRecord* highlight(long item, bool on);
    void sortRows();

    kvui::KVListControl* m_list = nullptr;
    qScopeAgentDropdown* m_dropdown = nullptr;
    kvui::KVStaticText* m_count = nullptr;
    kvui::KVCheckBox* m_decode = nullptr;
    std::unique_ptr<kvui::KVColumnItemAttr> m_emphasis;
    std::vector<std::unique_ptr<Row>> m_rows;
    contacts::SortState m_sort;
    int m_agentFilter = -1;
};

class qScopeEPDynamicObjects : public qScopeDeferredUpdatePanel, public qScopeScenegraphObserver
{
public:
    explicit qScopeEPDynamicObjects(wxWindow* parent);
    ~qScopeEPDynamicObjects() override;

    void updateForFrame(int) override { rebuild(); }
    using qScopeDeferredUpdatePanel::onBufferReset;
    void onBufferReset() override { clearRows(); }

    void onSelection(const nvsg::Path* picked, bool shiftDown, bool controlDown, bool altDown) override;
    void onTrackingTarget(const nvsg::Path*) override {}
    void onSceneChanged(nvsg::Node*) override {}

    void rebuild();
    void clearRows();
    /// One of the Hide, Show, Outline and UnOutline commands (ids of the context menu).
    void applyMenuAction(int id);
    /// "Add to Watch" for the object of item: its transform joins the watch list.
    void addToWatch(const kvui::TreeItem* item);
    /// The console lookup lines of the selected objects' transforms.
    std::wstring dragText() const;
    /// The context menu's entries (id, label), sub-menus flattened in order; 0 for a separator.
    std::vector<std::pair<int, std::wstring>> menuEntries() const;

    kvui::TreeControl* tree() const { return m_tree; }
    /// The object a row shows, looked up again in the session (null when it is gone).
    DynamicObject* objectOf(const kvui::TreeItem* item) const;
    kvui::TreeItem* itemOf(const DynamicObject* object) const;
    const std::vector<std::uint32_t>& levels() const { return m_levels; }
    /// Where the last context menu was opened (null on none).
    void setContextItem(const kvui::TreeItem* item);

private:
    void updateIcons(kvui::TreeItem* item, const DynamicObject& object);
    void onItemClicked(kvui::KVTreeEvent& event);
    void onCheckBoxChanged(kvui::KVTreeEvent& event);
    void onContextMenu(kvui::KVTreeEvent& event);
    void onBeginDrag(kvui::KVTreeEvent& event);
    void onMenu(wxCommandEvent& event);
    void requestViewportRedraw() const;

    // Rows name their objects by level index and shape key, never by pointer: the
    // session may have dropped the objects since the rows were made.
    kvui::TreeControl* m_tree = nullptr;
    std::unordered_map<const kvui::TreeItem*, std::uint64_t> m_itemKeys;
    std::unordered_map<std::uint64_t, kvui::TreeItem*> m_keyItems;
    std::vector<std::uint32_t> m_levels;
    /// The object the last context menu was opened on.
    std::uint64_t m_contextKey = 0;
    bool m_hasContext = false;
};

class qScopeEnvironmentPanel : public kvui::Panel
{
public:
    qScopeEnvironmentPanel() = default;
    ~qScopeEnvironmentPanel() override;
    /// False when the window cannot be made.
    bool Create(wxWindow* parent);
    /// Makes the two pages, once (start-up calls it after the layout is built).
    void addPages();

    kvui::Notebook* notebook() const { return m_notebook; }
    qScopeEPDynamicObjects* dynamicObjects() const { return m_dynamicObjects; }
    qScopeEPContactPoints* contactPoints() const { return m_contactPoints; }

private:
    kvui::Notebook* m_notebook = nullptr;
    qScopeEPDynamicObjects* m_dynamicObjects = nullptr;
    qScopeEPContactPoints* m_contactPoints = nullptr;
};

/// The environment panel the layout made; null while none exists.
extern qScopeEnvironmentPanel* gEnvironmentPanel;
