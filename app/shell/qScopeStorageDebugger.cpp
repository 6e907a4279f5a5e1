#include "app/shell/qScopeStorageDebugger.h"

#include "app/capture/AgentRecord.h"
#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qStore.h"
#include "app/shell/StorageModel.h"
#include "app/shell/WatchModel.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeValueTreeHelpers.h"
#include "app/shell/qScopeWatchPanel.h"
#include "app/src/qScopePreferences.h"
#include "platform/kvutils/StringBuilder.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/Events.h"
#include "platform/kvwidgets/Menu.h"
#include "platform/kvwidgets/TreeControl.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <cstring>
#include <cwchar>

namespace {

constexpr int kRootIcon = 159;

std::string choosePathWithDialog(wxWindow* parent)
{
    return chooseDocumentsFile(parent, L"Save...", L"JSON data (*.json)|*.json", true);
}

StorageDebuggerUI& debuggerUI()
{
    static StorageDebuggerUI ui{choosePathWithDialog, showErrorBox};
    return ui;
}

} // namespace

void setStorageDebuggerUI(StorageDebuggerUI ui)
{
    debuggerUI().choosePath = ui.choosePath ? std::move(ui.choosePath) : choosePathWithDialog;
    debuggerUI().showMessage = ui.showMessage ? std::move(ui.showMessage) : showErrorBox;
}

qScopeStorageDebugger::qScopeStorageDebugger(wxWindow* parent)
    : kvui::Panel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), L"qScopeStorageDebugger")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    m_dump = new kvui::Button(this, wxID_ANY, L"Dump Root Stores...");
    m_progress = new kvui::KVProgressBar(this, wxID_ANY);
    top->Add(m_dump, 0);
    top->Add(m_progress, 1, wxEXPAND);
    sizer->Add(top, 0, wxEXPAND);
    sizer->AddSpacer(2);
    m_autoDecode = new wxCheckBox(this, wxID_ANY, L"Auto-Decode Every Frame");
    sizer->Add(m_autoDecode, 0);
    sizer->AddSpacer(2);
    m_tree = new kvui::TreeControl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   kvui::TreeControl::HideRoot | kvui::TreeControl::MultipleSelection);
    m_tree->addColumn(L"Name", 250);
    m_tree->addColumn(L"Value", 250);
    sizer->Add(m_tree, 1, wxEXPAND);
    sizer->AddSpacer(2);
    m_details = new kvui::TreeControl(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 80), kvui::TreeControl::HideRoot);
    for (int i = 0; i < 12; ++i)
        m_details->addColumn(wxEmptyString, i == 0 ? 200 : 90);
    sizer->Add(m_details, 0, wxEXPAND);
    sizer->AddSpacer(2);
    SetSizer(sizer);
    if (gAppContext != nullptr && gAppContext->iconList != nullptr)
        m_tree->setImageList(gAppContext->iconList);
    if (qScopePreferences::fixedWidth()) {
        m_tree->setFixedWidthFont(true);
        m_details->setFixedWidthFont(true);
    }

    m_dump->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { dumpRootStores(); });
    m_tree->Bind(KVUI_EVT_TREE_SEL_CHANGED, [this](kvui::KVTreeEvent& event) { selectItem(event.GetItem()); });
    m_tree->Bind(KVUI_EVT_TREE_ITEM_CONTEXT_MENU, &qScopeStorageDebugger::onContextMenu, this);
    Bind(wxEVT_MENU, &qScopeStorageDebugger::onMenu, this, storage::kAddToWatchId, storage::kExportRootId);
    if (ObserverHub* hub = g_observerHub)
        hub->addPlaybackObserver(this);
}

qScopeStorageDebugger::~qScopeStorageDebugger()
{
    if (ObserverHub* hub = g_observerHub)
        hub->removePlaybackObserver(this);
}

void qScopeStorageDebugger::setAutoDecode(bool on)
{
    m_autoDecode->SetValue(on);
}

void qScopeStorageDebugger::onFrameDecoded(std::uint32_t)
{
    // A run of frames (a search) leaves the trees as they were.
    if (!m_autoDecode->GetValue() || kvui::RebuildHold::active())
        return;
    dumpRootStores();
    rebuildAgentComparison();
}

namespace {

bool sameText(const wxString& shown, const wchar_t* text, std::size_t length)
{
    return shown.length() == length && std::wmemcmp(shown.wc_str(), text, length) == 0;
}

// shown equals the terminated label, in one pass over both (no length of label first).
bool sameLabel(const wxString& shown, const wchar_t* label)
{
    const std::size_t length = shown.length();
    const wchar_t* chars = shown.wc_str();
    std::size_t i = 0;
    while (i < length && label[i] == chars[i] && label[i] != L'\0')
        ++i;
    return i == length && label[i] == L'\0';
}

// The data a value's text is made from, bit for bit: equal data, equal text.
void valueData(const qStore::Value& value, int descendants, std::uint32_t (&out)[16])
{
    std::memset(out, 0, sizeof out);
    switch (value.type) {
    case qStore::TypeBool: out[0] = value.boolValue; break;
    case qStore::TypeFloat: std::memcpy(out, &value.floatValue, sizeof value.floatValue); break;
    case qStore::TypeInt: std::memcpy(out, &value.intValue, sizeof value.intValue); break;
    case qStore::TypeUnsigned: out[0] = value.unsignedValue; break;
    case qStore::TypeVector: std::memcpy(out, value.vector, 3 * sizeof(float)); break;
    case qStore::TypeMatrix: std::memcpy(out, value.matrix, 16 * sizeof(float)); break;
    case qStore::TypeBranch: out[0] = std::uint32_t(descendants); break;
    default: break;
    }
}

// The index-th child of parent, made to carry label: the item there when it has it; a new one
// put before it when it carries one of the next few labels (this one came); a later item
// that has it, the items before it removed (they went); else the item there, relabelled
// (what the row holds changed). laterLabel(k) is the label k rows on, or null.
template <typename LaterLabel>
kvui::TreeItem* rowFor(kvui::TreeControl& tree, kvui::TreeItem* parent, std::size_t index, const wchar_t* label,
                       LaterLabel laterLabel, bool& created)
{
    constexpr std::size_t kLookAhead = 4;
    created = false;
    kvui::TreeItem* here = parent->getChild(index);
    if (here != nullptr && sameLabel(here->getText(0), label))
        return here;
    const std::size_t count = parent->getChildCount();
    if (here != nullptr) {
        for (std::size_t k = 1; k <= kLookAhead; ++k) {
            const wchar_t* later = laterLabel(k);
            if (later == nullptr)
                break;
            if (sameLabel(here->getText(0), later)) {
                created = true;
                return tree.insertItemBefore(parent, here, new kvui::TreeItem(label, &tree));
            }
        }
        for (std::size_t at = index + 1; at < count && at <= index + kLookAhead; ++at) {
            kvui::TreeItem* item = parent->getChild(at);
            if (!sameLabel(item->getText(0), label))
                continue;
            for (; at > index; --at)
                tree.removeItem(parent->getChild(index));
            return item;
        }
        here->setText(0, label, std::wcslen(label));
        return here;
    }
    created = true;
    return tree.appendItem(parent, new kvui::TreeItem(label, &tree));
}

} // namespace

void qScopeStorageDebugger::showRow(kvui::TreeItem* item, int icon, void* userData, const wchar_t* text,
                                    std::size_t length)
{
    if (item->getIcon(0) != icon)
        item->setIcon(0, icon);
    item->setUserData(userData);
    if (text != nullptr && !sameText(item->getText(1), text, length))
        item->setText(1, text, length);
    if (item->isExpanded())
        m_tree->collapse(item);
    m_sawSelection = m_sawSelection || item->isSelected();
}

int qScopeStorageDebugger::updateValueItem(const qStore::Value* const* siblings, std::size_t siblingCount,
                                           kvui::TreeItem* parent, std::size_t index)
{
    const qStore::Value& value = *siblings[index];
    auto laterLabel = [&](std::size_t k) -> const wchar_t* {
        if (index + k >= siblingCount)
            return nullptr;
        const wchar_t* name = siblings[index + k]->name;
        return name ? name : L"";
    };
    bool created = false;
    kvui::TreeItem* item = rowFor(*m_tree, parent, index, value.name ? value.name : L"", laterLabel, created);
    const std::size_t row = m_refCount++;
    if (row == m_refs.size()) {
        m_refs.emplace_back();
        m_shown.emplace_back();
    }
    assignValueRef(m_refs[row], value);
    int descendants = 0;
    std::size_t children = 0;
    for (; children < value.children.size(); ++children)
        descendants += updateValueItem(value.children.begin(), value.children.size(), item, children);
    if (item->getChildCount() > children)
        m_tree->deleteChildrenFrom(item, children);

    // Formatting is most of the cost of a row: a row that showed the same data last time
    // (the same item in the same place, so nothing else wrote its text) keeps its text.
    ShownValue& shown = m_shown[row];
    std::uint32_t data[16];
    valueData(value, descendants, data);
    const bool sameData = !created && shown.item == item && shown.type == value.type &&
                          std::memcmp(shown.data, data, sizeof data) == 0 && value.type != qStore::TypeString;
    shown.item = item;
    shown.type = value.type;
    std::memcpy(shown.data, data, sizeof data);
    void* userData = reinterpret_cast<void*>(row + 1);
    if (sameData) {
        showRow(item, value.getImageIndex(), userData, nullptr, 0);
        return 1 + descendants;
    }
    m_text.reset();
    if (value.type == qStore::TypeBranch)
        m_text.append(storage::branchText(descendants));
    else
        value.toString(m_text, false);
    showRow(item, value.getImageIndex(), userData, m_text.text(), m_text.length());
    return 1 + descendants;
}

void qScopeStorageDebugger::dumpRootStores()
{
    // The tree ends as a rebuild from empty would leave it, every row collapsed and none
    // selected, but the rows that stay keep their items: only values that came or went
    // add or remove rows.
    kvui::WindowFreezer freeze(m_tree);
    const kvtl::pod_vector<qStore::Root*>& roots = qStore::roots();
    m_progress->setRange(int(roots.size()));
    m_refCount = 0;
    m_sawSelection = false;
    m_contextItem = nullptr;
    kvui::TreeItem* top = m_tree->getRoot();
    std::uint64_t total = 0;
    int done = 0;
    for (qStore::Root* root : roots) {
        bool created = false;
        const std::size_t index = std::size_t(done);
        kvui::TreeItem* item = rowFor(*m_tree, top, index, root->name(), [&](std::size_t k) -> const wchar_t* {
            return index + k < roots.size() ? roots[index + k]->name() : nullptr;
        }, created);
        int count = 0;
        std::size_t children = 0;
        const kvtl::pod_vector<qStore::Value*>& values = root->topLevelValues();
        for (; children < values.size(); ++children)
            count += updateValueItem(values.begin(), values.size(), item, children);
        m_tree->deleteChildrenFrom(item, children);
        const std::uint64_t bytes = storage::bytesUsed(*root);
        const std::wstring text = storage::rootText(count, bytes);
        showRow(item, kRootIcon, nullptr, text.c_str(), text.size());
        total += bytes;
        m_progress->setValue(++done);
    }
    m_tree->deleteChildrenFrom(top, std::size_t(done));
    m_refs.resize(m_refCount);
    m_shown.resize(m_refCount);
    if (m_sawSelection)
        m_tree->SelectExclusively(nullptr);
    // Texts changed in place: the tree repaints at the thaw when what it shows changed.
    m_tree->Refresh();
    m_progress->setValue(0);
    m_progress->setText(storage::heapText(total));
}

qStore::Value* qScopeStorageDebugger::valueOf(const kvui::TreeItem* item) const
{
    const auto index = item != nullptr ? reinterpret_cast<std::size_t>(item->getUserData()) : 0;
    return index > 0 && index <= m_refs.size() ? resolveValueRef(m_refs[index - 1]) : nullptr;
}

void qScopeStorageDebugger::selectItem(kvui::TreeItem* item)
{
    const auto index = item != nullptr ? reinterpret_cast<std::size_t>(item->getUserData()) : 0;
    m_selectedPath = index > 0 && index <= m_refs.size() ? m_refs[index - 1].path : std::wstring();
    rebuildAgentComparison();
}

void qScopeStorageDebugger::rebuildAgentComparison()
{
    kvui::WindowFreezer freeze(m_details);
    m_details->deleteAllItems();
    int column = 1;
    if (!m_selectedPath.empty()) {
        kvui::TreeItem* item = m_details->appendItem(m_details->getRoot(), m_selectedPath);
        std::vector<qStore::Root*> agents;
        if (gScopeData != nullptr)
            for (AgentRecord* agent : gScopeData->agents)
                agents.push_back(agent != nullptr ? agent->root.get() : nullptr);
        for (const storage::AgentColumn& found : storage::compareAgents(m_selectedPath, agents)) {
            item->setText(column, found.text);
            m_details->setColumnTitle(column, storage::agentTitle(found.agentNumber));
            ++column;
        }
    }
    for (; column < m_details->getColumnCount(); ++column)
        m_details->setColumnTitle(column, wxEmptyString);
}

void qScopeStorageDebugger::onContextMenu(kvui::KVTreeEvent& event)
{
    m_contextItem = event.GetItem();
    if (m_contextItem == nullptr || m_contextItem->getUserData() == nullptr)
        return;
    const int selected = int(m_tree->GetSelections().size());
    kvui::Menu menu;
    menu.add(storage::addToWatchLabel(selected), storage::kAddToWatchId);
    menu.addSeparator();
    menu.add(L"Copy Path for SCUD", storage::kCopyPathId);
    menu.addSeparator();
    menu.add(L"Export Root To JSON...", storage::kExportRootId, true);
    m_tree->PopupMenu(&menu);
}

void qScopeStorageDebugger::onMenu(wxCommandEvent& event)
{
    const std::vector<kvui::TreeItem*> selection = m_tree->GetSelections();
    switch (event.GetId()) {
    case storage::kAddToWatchId:
        for (kvui::TreeItem* item : selection)
            if (qStore::Value* value = valueOf(item); value != nullptr && value->type != qStore::TypeBranch)
                addValueToWatch(value);
        break;
    case storage::kCopyPathId: {
        std::vector<ValueRef> refs;
        for (kvui::TreeItem* item : selection)
            if (const qStore::Value* value = valueOf(item))
                refs.push_back(makeValueRef(*value));
        copyPathsForConsole(refs);
        break;
    }
    case storage::kExportRootId:
        exportRootOf(m_contextItem);
        break;
    default:
        break;
    }
}

bool qScopeStorageDebugger::exportRootOf(kvui::TreeItem* item)
{
    wxBusyCursor busy;
    const qStore::Value* value = valueOf(item);
    if (value == nullptr || value->root == nullptr)
        return false;
    const std::string text = storage::exportText(*value->root);
    const std::string path = debuggerUI().choosePath(this);
    if (path.empty())
        return false;
    if (!watch::writeFileReplacing(path, text)) {
        debuggerUI().showMessage(L"Failed to write data to JSON file");
        return false;
    }
    return true;
}
