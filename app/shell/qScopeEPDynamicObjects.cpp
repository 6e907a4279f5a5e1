/*
 * Shows one tree row per active dynamic object and lets the user hide, show, outline, watch or
 * drag what the rows stand for. rebuild() reads the objects from the manager and files each row
 * under a 64-bit key in two maps, one for each direction. The handlers go from row to key and ask
 * the manager again, so a row whose object has gone is skipped. A change is made on the scene
 * object first and then read back into the row by updateIcons(). A picked scene path arrives
 * through onSelection() and toggles an outline in the same way.
 */
#include "app/shell/qScopeEnvironmentPanel.h"

#include "app/capture/DynamicObjectManager.h"
#include "app/capture/ObserverHub.h"
#include "app/capture/SceneNodeFlags.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qStore.h"
#include "app/shell/ConsoleLookup.h"
#include "app/shell/qScopeAgentPictures.h"
#include "app/shell/qScopeFrame.h"
#include "app/shell/qScopeValueTreeHelpers.h"
#include "app/src/qScopePreferences.h"
#include "app/viewport/qScopeViewportNVSG.h"
#include "platform/kvutils/StringBuilder.h"
#include "platform/kvwidgets/Menu.h"
#include "platform/kvwidgets/PanelBuilder.h"
#include "platform/kvwidgets/TreeControl.h"
#include "platform/scenix/Path.h"

namespace {

constexpr int kOutlinedIcon = 103;
constexpr int kNotOutlinedIcon = 105;
constexpr int kTransformIcon = 130;

// The values are used as column numbers, so their order must match the addColumn() calls in the
// constructor. Outline is 1, the narrow column without a title.
enum Column { Visibility, Outline, AgentId, LevelIndex, ShapeId, Class, Transform };

// Packs level and shape key into one map key: level 2 with shape key 5 gives 0x200000005.
// objectByKey() takes it apart again, so the two must change together.
std::uint64_t keyOf(const DynamicObject& object)
{
    return (std::uint64_t(object.levelIndex) << 32) | object.shapeKey;
}

// Null while there is no session, so callers test the result before using it.
DynamicObjectManager* manager()
{
    return gScopeData != nullptr ? gScopeData->dynamicObjects.get() : nullptr;
}

DynamicObject* objectByKey(std::uint64_t key)
{
    DynamicObjectManager* objects = manager();
    return objects != nullptr ? objects->findObject(std::uint32_t(key >> 32), std::uint32_t(key)) : nullptr;
}

// An object without a transform node counts as hidden. The mask is read under the node's read
// lock, which is held until the function returns.
bool nodeVisible(const DynamicObject& object)
{
    if (!object.transform)
        return false;
    nvutil::ReadLock<nvsg::Node> lock(*object.transform);
    return (object.transform->getTraversalMask() & kNodeVisibleBit) != 0;
}

/// The object's matrix in the "Frame" tree, or null when that tree has moved on since.
qStore::Value* transformValue(const DynamicObject& object)
{
    const qStore::Root* frame = qStore::hasRegistry() ? qStore::findRoot(L"Frame") : nullptr;
    // The stored entry is handed out only while both the root and its generation are the ones it
    // was recorded with. An entry noted at generation 7 is refused once the root stands at 8,
    // because the pointer may no longer lead to a live value.
    if (frame == nullptr || object.frameEntry == nullptr || object.frameEntryRoot != frame ||
        object.frameEntryGeneration != frame->generation)
        return nullptr;
    return object.frameEntry;
}

// Titles, actions and icons are parallel arrays: index 0 is Hide in each of them. The menu loops
// run to a fixed 4, so another action needs an entry in each array and a new bound.
const wchar_t* const kActionTitles[] = {L"Hide", L"Show", L"Outline", L"UnOutline"};
const dynobjects::Action kActions[] = {dynobjects::Action::Hide, dynobjects::Action::Show, dynobjects::Action::Outline,
                                       dynobjects::Action::UnOutline};
// Pictures of the four sub-menus and "Add to Watch", from the application's icon list.
const int kActionIcons[] = {kNotOutlinedIcon, kOutlinedIcon, kOutlinedIcon, kNotOutlinedIcon};

} // namespace

qScopeEPDynamicObjects::qScopeEPDynamicObjects(wxWindow* parent)
    : qScopeDeferredUpdatePanel(parent, L"qScopeEPDynamicObjects")
{
    // Multiple selection is what gives the "Selected" menu scope and dragText() more than one row
    // to work on.
    m_tree = new kvui::TreeControl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   kvui::TreeControl::HideRoot | kvui::TreeControl::MultipleSelection);
    m_tree->addColumn(L"Visibility", 90);
    m_tree->addColumn(L"", 24);
    m_tree->addColumn(L"Agent ID", 70);
    m_tree->addColumn(L"LevelIndex", 90);
    m_tree->addColumn(L"Shape ID", 130);
    m_tree->addColumn(L"Class", 70);
    m_tree->addColumn(L"Transform", 360);
    if (qScopePreferences::fixedWidth())
        m_tree->setFixedWidthFont(true);
    m_tree->setImageList(agentPanelIcons());
    m_tree->getRoot()->setText(0, L"root");
    m_tree->SetClientData(this);

    kvui::PanelBuilder builder(this);
    builder.add(m_tree, 1, wxEXPAND);
    builder.finish();

    m_tree->Bind(KVUI_EVT_TREE_ITEM_CLICKED, &qScopeEPDynamicObjects::onItemClicked, this);
    m_tree->Bind(KVUI_EVT_TREE_CHECKBOX_STATE_CHANGED, &qScopeEPDynamicObjects::onCheckBoxChanged, this);
    m_tree->Bind(KVUI_EVT_TREE_ITEM_CONTEXT_MENU, &qScopeEPDynamicObjects::onContextMenu, this);
    m_tree->Bind(KVUI_EVT_TREE_BEGIN_DRAG, &qScopeEPDynamicObjects::onBeginDrag, this);
    // One binding covers the whole id range, so an id made by menuId() has to lie between these
    // two bounds to reach onMenu(). The menu pops up over the tree, and its command events travel
    // up to this panel.
    Bind(wxEVT_MENU, &qScopeEPDynamicObjects::onMenu, this, dynobjects::kHideBase, dynobjects::kAddToWatchId);

    if (g_observerHub != nullptr)
        g_observerHub->addScenegraphObserver(this);
}

// Undoes the scene graph registration made in the constructor, so the hub is not left with a
// pointer to a dead panel; the base class removes its own two registrations afterwards.
qScopeEPDynamicObjects::~qScopeEPDynamicObjects()
{
    if (g_observerHub != nullptr)
        g_observerHub->removeScenegraphObserver(this);
    m_tree->deleteAllItems();
}

// Both maps hold item pointers, so they must be emptied together with the tree. m_levels goes too,
// since rebuild() collects it anew from the rows.
void qScopeEPDynamicObjects::clearRows()
{
    kvui::WindowFreezer freeze(m_tree);
    m_tree->deleteAllItems();
    m_itemKeys.clear();
    m_keyItems.clear();
    m_levels.clear();
}

// Null for an item that has no entry in the map as well as for an object the manager no longer
// finds.
DynamicObject* qScopeEPDynamicObjects::objectOf(const kvui::TreeItem* item) const
{
    const auto found = m_itemKeys.find(item);
    return found != m_itemKeys.end() ? objectByKey(found->second) : nullptr;
}

kvui::TreeItem* qScopeEPDynamicObjects::itemOf(const DynamicObject* object) const
{
    if (object == nullptr)
        return nullptr;
    const auto found = m_keyItems.find(keyOf(*object));
    return found != m_keyItems.end() ? found->second : nullptr;
}

// Makes all rows anew, so item pointers from before the call are dead afterwards; keys stay
// usable. Without a manager the tree is left empty.
void qScopeEPDynamicObjects::rebuild()
{
    kvui::WindowFreezer freeze(m_tree);
    clearRows();
    DynamicObjectManager* objects = manager();
    if (objects == nullptr)
        return;
    KVutils::StringBuilder text;
    for (DynamicObject* object : objects->active) {
        auto* item = new kvui::TreeItem(wxEmptyString, m_tree);
        item->setHasCheckBox(true);
        item->setChecked(false);
        item->setIcon(Visibility, object->imageIndex);
        item->setText(AgentId, std::to_wstring(object->agent));
        item->setText(LevelIndex, std::to_wstring(object->levelIndex));
        item->setText(ShapeId, dynobjects::shapeIdText(*object));
        item->setText(Class, dynobjects::classText(object->shapeClass));
        // The builder is shared by the rows, so it is reset each time or a row would also show the
        // matrices before it. When the "Frame" tree has moved on, the text stays empty.
        text.reset();
        if (const qStore::Value* transform = transformValue(*object))
            transform->toString(text, false);
        item->setText(Transform, text.string());
        item->setIcon(Transform, kTransformIcon);
        dynobjects::noteLevel(m_levels, object->levelIndex);
        updateIcons(item, *object);
        m_itemKeys.emplace(item, keyOf(*object));
        m_keyItems.emplace(keyOf(*object), item);
        m_tree->appendItem(nullptr, item);
    }
}

// Takes outline and visibility from the scene and not from the click, so the row shows what really
// happened. Call it after the change, never before.
void qScopeEPDynamicObjects::updateIcons(kvui::TreeItem* item, const DynamicObject& object)
{
    item->setIcon(Outline, object.isOutlined() ? kOutlinedIcon : kNotOutlinedIcon);
    item->setChecked(nodeVisible(object));
    m_tree->Refresh();
}

void qScopeEPDynamicObjects::requestViewportRedraw() const
{
    qScopeViewportNVSG* viewport = gMainFrame != nullptr ? gMainFrame->viewport.get() : nullptr;
    if (viewport != nullptr)
        viewport->requestRepaint();
}

// Clicks in other columns do nothing here. In the outline column the state is flipped: an outlined
// object loses its outline and its icon goes from 103 to 105.
void qScopeEPDynamicObjects::onItemClicked(kvui::KVTreeEvent& event)
{
    if (event.GetColumn() != Outline)
        return;
    if (DynamicObject* object = objectOf(event.GetItem())) {
        setNodeOutlined(object->transform, !object->isOutlined());
        updateIcons(event.GetItem(), *object);
    }
    requestViewportRedraw();
}

void qScopeEPDynamicObjects::onCheckBoxChanged(kvui::KVTreeEvent& event)
{
    // The node decides, not the box: the two may disagree after the scene changed.
    if (DynamicObject* object = objectOf(event.GetItem())) {
        object->setVisible(!nodeVisible(*object));
        updateIcons(event.GetItem(), *object);
    }
    requestViewportRedraw();
}

// Remembers the key and not the item, because a rebuild while the menu is open deletes the items.
// The separate flag is needed since 0 is also a real key, that of level 0 with shape key 0.
void qScopeEPDynamicObjects::setContextItem(const kvui::TreeItem* item)
{
    const auto found = m_itemKeys.find(item);
    m_hasContext = found != m_itemKeys.end();
    m_contextKey = m_hasContext ? found->second : 0;
}

// Lists the ids and labels of the menu that onContextMenu() builds, flattened, with id 0 and an
// empty label for a separator; keep the two in step. With two levels shown, each action gives five
// entries, and the last separator and "Add to Watch" make 22.
std::vector<std::pair<int, std::wstring>> qScopeEPDynamicObjects::menuEntries() const
{
    std::vector<std::pair<int, std::wstring>> entries;
    for (std::size_t a = 0; a < 4; ++a) {
        entries.emplace_back(dynobjects::menuId(kActions[a], dynobjects::Scope::All), L"All");
        entries.emplace_back(dynobjects::menuId(kActions[a], dynobjects::Scope::Selected), L"Selected");
        entries.emplace_back(0, L"");
        for (std::size_t k = 0; k < dynobjects::shownLevelEntries(m_levels.size()); ++k)
            entries.emplace_back(dynobjects::menuId(kActions[a], dynobjects::Scope::Level, int(k)),
                                 dynobjects::levelLabel(m_levels[k]));
    }
    entries.emplace_back(0, L"");
    entries.emplace_back(dynobjects::kAddToWatchId, L"Add to Watch");
    return entries;
}

void qScopeEPDynamicObjects::onContextMenu(kvui::KVTreeEvent& event)
{
    if (event.GetItem() == nullptr)
        return;
    setContextItem(event.GetItem());
    wxImageList* icons = agentPanelIcons();
    kvui::Menu menu;
    for (std::size_t a = 0; a < 4; ++a) {
        // The sub-menu passes to its menu item and that item to the menu, so the heap objects go
        // when the local menu is destroyed at the end of the function.
        auto* sub = new kvui::Menu();
        sub->add(L"All", dynobjects::menuId(kActions[a], dynobjects::Scope::All));
        sub->add(L"Selected", dynobjects::menuId(kActions[a], dynobjects::Scope::Selected));
        sub->addSeparator();
        for (std::size_t k = 0; k < dynobjects::shownLevelEntries(m_levels.size()); ++k)
            sub->add(dynobjects::levelLabel(m_levels[k]), dynobjects::menuId(kActions[a], dynobjects::Scope::Level, int(k)));
        auto* item = new wxMenuItem(&menu, wxID_ANY, kActionTitles[a], wxEmptyString, wxITEM_NORMAL, sub);
        item->SetBitmap(icons->GetBitmap(kActionIcons[a]));
        menu.Append(item);
    }
    menu.addSeparator();
    auto* watch = new wxMenuItem(&menu, dynobjects::kAddToWatchId, L"Add to Watch");
    watch->SetBitmap(icons->GetBitmap(kTransformIcon));
    menu.Append(watch);
    m_tree->PopupMenu(&menu, event.GetPoint());
}

void qScopeEPDynamicObjects::onMenu(wxCommandEvent& event)
{
    if (event.GetId() == dynobjects::kAddToWatchId) {
        // The object is looked up again: frames may have been decoded while the menu was open.
        if (const DynamicObject* object = m_hasContext ? objectByKey(m_contextKey) : nullptr)
            addValueToWatch(transformValue(*object));
        return;
    }
    {
        // The freeze spares a repaint for each changed row, as updateIcons() refreshes the tree
        // every time. The block ends it before the viewport is asked to redraw.
        kvui::WindowFreezer freeze(m_tree);
        applyMenuAction(event.GetId());
    }
    requestViewportRedraw();
}

// Works on the rows in the tree, so "All" means the objects listed at the last rebuild that still
// exist.
void qScopeEPDynamicObjects::applyMenuAction(int id)
{
    const dynobjects::MenuCommand command = dynobjects::decodeMenuId(id);
    if (command.action == dynobjects::Action::None)
        return;
    // A level command carries a position in m_levels, not a level number: with levels 0 and 3
    // listed, entry 1 means level 3. The list may have become shorter since the menu was built,
    // hence the bounds check.
    if (command.scope == dynobjects::Scope::Level && std::size_t(command.levelEntry) >= m_levels.size())
        return;
    for (const auto& [item, key] : m_itemKeys) {
        DynamicObject* object = objectOf(item);
        if (object == nullptr)
            continue;
        const bool inScope = command.scope == dynobjects::Scope::All ||
                             (command.scope == dynobjects::Scope::Selected && item->isSelected()) ||
                             (command.scope == dynobjects::Scope::Level &&
                              object->levelIndex == m_levels[std::size_t(command.levelEntry)]);
        if (!inScope)
            continue;
        switch (command.action) {
        case dynobjects::Action::Hide: object->setVisible(false); break;
        case dynobjects::Action::Show: object->setVisible(true); break;
        case dynobjects::Action::Outline: setNodeOutlined(object->transform, true); break;
        case dynobjects::Action::UnOutline: setNodeOutlined(object->transform, false); break;
        case dynobjects::Action::None: break;
        }
        // The map's keys are const pointers so that const callers can search it; the items
        // themselves were created non-const in rebuild().
        updateIcons(const_cast<kvui::TreeItem*>(item), *object);
    }
}

void qScopeEPDynamicObjects::addToWatch(const kvui::TreeItem* item)
{
    if (const DynamicObject* object = objectOf(item))
        addValueToWatch(transformValue(*object));
}

// Selected rows without a live object or a current matrix are left out, so the text can cover
// fewer rows than are selected.
std::wstring qScopeEPDynamicObjects::dragText() const
{
    std::vector<ValueRef> refs;
    for (const kvui::TreeItem* item : m_tree->GetSelections())
        if (const DynamicObject* object = objectOf(item))
            if (const qStore::Value* value = transformValue(*object))
                refs.push_back(makeValueRef(*value));
    return consoleLookupText(refs);
}

void qScopeEPDynamicObjects::onBeginDrag(kvui::KVTreeEvent&)
{
    dragLookupLines(m_tree, dragText());
}

// Toggles the outline of the object whose transform is the parent of the picked path's last node.
// Other picks change nothing, and the three flags are ignored.
void qScopeEPDynamicObjects::onSelection(const nvsg::Path* picked, bool, bool, bool)
{
    // getFromTail(1) needs a node before the last one, so a path of one node is turned away first.
    if (picked == nullptr || picked->getLength() < 2)
        return;
    const nvsg::NodeSharedPtr parent = picked->getFromTail(1);
    if (dynamic_cast<nvsg::Transform*>(parent.get()) == nullptr)
        return;
    DynamicObjectManager* objects = manager();
    DynamicObject* object = objects != nullptr ? objects->findByNode(parent) : nullptr;
    if (object == nullptr)
        return;
    setNodeOutlined(object->transform, !object->isOutlined());
    // The outline is already set by now; an object that has no row yet only misses the icon
    // update.
    if (kvui::TreeItem* item = itemOf(object))
        updateIcons(item, *object);
}
