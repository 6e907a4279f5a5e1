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
#include <string>
#include <vector>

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

// shown (length characters) equals the terminated label, in one pass over both.
bool sameLabel(const wchar_t* shown, std::size_t length, const wchar_t* label)
{
    std::size_t i = 0;
    while (i < length && label[i] == shown[i] && label[i] != L'\0')
        ++i;
    return i == length && label[i] == L'\0';
}

// Value texts of rows being read; everything runs on the UI thread.
KVutils::StringBuilder& rowTextBuilder()
{
    static KVutils::StringBuilder builder;
    return builder;
}

// A main-tree row. It keeps a copy of its label and its picture beside the item's own, so a
// dump matches rows without reading the item's strings, and the data its value text is
// made from, so the text is formatted when it is read: a dump visits every row, but only
// the rows on screen (or asked by a test or a find) are ever read.
class StorageRow : public kvui::TreeItem
{
public:
    StorageRow(const wchar_t* label, kvui::TreeControl* tree) : kvui::TreeItem(label, tree) { keepLabel(label, std::wcslen(label)); }

    bool hasLabel(const wchar_t* label) const
    {
        if (m_labelLength <= kKeptLabel)
            return sameLabel(m_label, m_labelLength, label);
        const wxString& shown = kvui::TreeItem::getText(0);
        return sameLabel(shown.wc_str(), shown.length(), label);
    }
    void relabel(const wchar_t* label)
    {
        const std::size_t length = std::wcslen(label);
        setText(0, label, length);
        keepLabel(label, length);
    }
    void showIcon(int icon)
    {
        if (m_icon != icon) {
            m_icon = icon;
            setIcon(0, icon);
        }
    }
    /// The value's text follows from its data (a branch's from its descendants) when read;
    /// a text (a string's) is copied now, as the value's storage is reused by later frames.
    void showValue(const qStore::Value& value, int descendants)
    {
        if (value.type == qStore::TypeString) {
            KVutils::StringBuilder& text = rowTextBuilder();
            text.reset();
            value.toString(text, false);
            showText(text.text(), text.length());
            m_type = value.type;
            return;
        }
        std::uint32_t data[16] = {};
        switch (value.type) {
        case qStore::TypeBool: data[0] = value.boolValue; break;
        case qStore::TypeFloat: std::memcpy(data, &value.floatValue, sizeof value.floatValue); break;
        case qStore::TypeInt: std::memcpy(data, &value.intValue, sizeof value.intValue); break;
        case qStore::TypeUnsigned: data[0] = value.unsignedValue; break;
        case qStore::TypeVector: std::memcpy(data, value.vector, 3 * sizeof(float)); break;
        case qStore::TypeMatrix: std::memcpy(data, value.matrix, 16 * sizeof(float)); break;
        case qStore::TypeBranch: data[0] = std::uint32_t(descendants); break;
        default: break;
        }
        // Equal data, bit for bit, makes an equal text.
        if (m_type == value.type && std::memcmp(m_data, data, sizeof data) == 0)
            return;
        m_type = value.type;
        std::memcpy(m_data, data, sizeof data);
        m_textPending = true;
    }
    void showText(const wchar_t* text, std::size_t length)
    {
        m_textPending = false;
        m_type = kNoType;
        if (!sameText(kvui::TreeItem::getText(1), text, length))
            setText(1, text, length);
    }

    // Drawn as any item is, from its texts and picture.
    bool drawsItself() const override { return false; }

    const wxString& getText(int column = 0) const override
    {
        if (column == 1 && m_textPending)
            const_cast<StorageRow*>(this)->makeText();
        return kvui::TreeItem::getText(column);
    }

private:
    static constexpr std::size_t kKeptLabel = 31;
    static constexpr std::int32_t kNoType = -100;

    void keepLabel(const wchar_t* label, std::size_t length)
    {
        m_labelLength = length;
        if (length <= kKeptLabel)
            std::wmemcpy(m_label, label, length);
    }
    void makeText()
    {
        m_textPending = false;
        KVutils::StringBuilder& text = rowTextBuilder();
        text.reset();
        if (m_type == qStore::TypeBranch) {
            text.append(L'{');
            text.append(std::to_wstring(std::int32_t(m_data[0])));
            text.append(L'}');
        } else {
            // The value as it was when the row was updated.
            float numbers[16];
            std::memcpy(numbers, m_data, sizeof numbers);
            qStore::Value value(m_type, nullptr);
            value.boolValue = m_data[0];
            std::memcpy(&value.floatValue, m_data, sizeof value.floatValue);
            std::memcpy(&value.intValue, m_data, sizeof value.intValue);
            value.unsignedValue = m_data[0];
            value.vector = numbers;
            value.matrix = numbers;
            value.toString(text, false);
        }
        if (!sameText(kvui::TreeItem::getText(1), text.text(), text.length()))
            setText(1, text.text(), text.length());
    }

    std::size_t m_labelLength = 0;
    wchar_t m_label[kKeptLabel];
    int m_icon = -1;
    std::int32_t m_type = kNoType;
    std::uint32_t m_data[16] = {};
    bool m_textPending = false;
};

StorageRow* rowAt(const kvui::TreeItem* parent, std::size_t index)
{
    return static_cast<StorageRow*>(parent->getChild(index));
}

// A new row under parent just before `before` (at the end when null).
StorageRow* newRow(kvui::TreeControl& tree, kvui::TreeItem* parent, kvui::TreeItem* before, const wchar_t* label)
{
    auto* row = new StorageRow(label, &tree);
    tree.insertItemBefore(parent, before, row);
    return row;
}

// The index-th child of parent, made to carry label: the item there when it has it; a new one
// put before it when it carries one of the next few labels (this one came); a later item
// that has it, the items before it removed (they went); else the item there, relabelled
// (what the row holds changed). laterLabel(k) is the label k rows on, or null.
template <typename LaterLabel>
StorageRow* rowFor(kvui::TreeControl& tree, kvui::TreeItem* parent, std::size_t index, const wchar_t* label,
                   LaterLabel laterLabel)
{
    constexpr std::size_t kLookAhead = 4;
    StorageRow* here = rowAt(parent, index);
    if (here != nullptr && here->hasLabel(label))
        return here;
    const std::size_t count = parent->getChildCount();
    if (here != nullptr) {
        for (std::size_t k = 1; k <= kLookAhead; ++k) {
            const wchar_t* later = laterLabel(k);
            if (later == nullptr)
                break;
            if (here->hasLabel(later))
                return newRow(tree, parent, here, label);
        }
        for (std::size_t at = index + 1; at < count && at <= index + kLookAhead; ++at) {
            StorageRow* item = rowAt(parent, at);
            if (!item->hasLabel(label))
                continue;
            for (; at > index; --at)
                tree.removeItem(parent->getChild(index));
            return item;
        }
        here->relabel(label);
        return here;
    }
    return newRow(tree, parent, nullptr, label);
}

// The index-th root row, made to carry roots[index]'s name: the row that has it, moved up
// when it stands further down (roots are few, and a root's values are most like its own of
// the last dump); else a new row when the row there has the name of a later root, or that
// row relabelled.
StorageRow* rootRowFor(kvui::TreeControl& tree, kvui::TreeItem* top, std::size_t index,
                       const kvtl::pod_vector<qStore::Root*>& roots)
{
    const wchar_t* name = roots[index]->name();
    for (std::size_t at = index; at < top->getChildCount(); ++at) {
        StorageRow* row = rowAt(top, at);
        if (!row->hasLabel(name))
            continue;
        if (at != index)
            tree.moveItemBefore(row, top->getChild(index));
        return row;
    }
    StorageRow* here = rowAt(top, index);
    if (here == nullptr)
        return newRow(tree, top, nullptr, name);
    for (std::size_t later = index + 1; later < roots.size(); ++later)
        if (here->hasLabel(roots[later]->name()))
            return newRow(tree, top, here, name);
    here->relabel(name);
    return here;
}

} // namespace

void qScopeStorageDebugger::showRow(kvui::TreeItem* item, void* userData)
{
    item->setUserData(userData);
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
    StorageRow* item = rowFor(*m_tree, parent, index, value.name ? value.name : L"", laterLabel);
    // Value rows carry their number in the dump's order (from 1); root rows carry none.
    void* userData = reinterpret_cast<void*>(++m_rowCount);
    int descendants = 0;
    std::size_t children = 0;
    for (; children < value.children.size(); ++children)
        descendants += updateValueItem(value.children.begin(), value.children.size(), item, children);
    if (item->getChildCount() > children)
        m_tree->deleteChildrenFrom(item, children);
    item->showValue(value, descendants);
    item->showIcon(value.getImageIndex());
    showRow(item, userData);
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
    m_rowCount = 0;
    m_sawSelection = false;
    m_contextItem = nullptr;
    kvui::TreeItem* top = m_tree->getRoot();
    std::uint64_t total = 0;
    int done = 0;
    for (qStore::Root* root : roots) {
        StorageRow* item = rootRowFor(*m_tree, top, std::size_t(done), roots);
        int count = 0;
        std::size_t children = 0;
        const kvtl::pod_vector<qStore::Value*>& values = root->topLevelValues();
        for (; children < values.size(); ++children)
            count += updateValueItem(values.begin(), values.size(), item, children);
        m_tree->deleteChildrenFrom(item, children);
        const std::uint64_t bytes = storage::bytesUsed(*root);
        const std::wstring text = storage::rootText(count, bytes);
        item->showText(text.c_str(), text.size());
        item->showIcon(kRootIcon);
        showRow(item, nullptr);
        total += bytes;
        m_progress->setValue(++done);
    }
    m_tree->deleteChildrenFrom(top, std::size_t(done));
    if (m_sawSelection)
        m_tree->SelectExclusively(nullptr);
    // Texts changed in place: the tree repaints at the thaw when what it shows changed.
    m_tree->Refresh();
    m_progress->setValue(0);
    m_progress->setText(storage::heapText(total));
}

bool qScopeStorageDebugger::refOf(const kvui::TreeItem* item, ValueRef& ref) const
{
    if (item == nullptr || item->getUserData() == nullptr || item->getTreeControl() != m_tree)
        return false;
    // A value's path is its name under its parent's path, so the labels spell it.
    std::vector<const kvui::TreeItem*> chain; // the item up to its root's item
    for (const kvui::TreeItem* at = item; at != m_tree->getRoot(); at = at->getParent()) {
        if (at == nullptr)
            return false;
        chain.push_back(at);
    }
    if (chain.size() < 2)
        return false;
    ref.root = chain.back()->getText(0).ToStdWstring();
    ref.path.clear();
    for (std::size_t i = chain.size() - 1; i-- > 0;) {
        const wxString& label = chain[i]->getText(0);
        ref.path.append(label.wc_str(), label.length());
        if (i > 0)
            ref.path.push_back(L'/');
    }
    ref.pathHash = qStore::hashPath(ref.path.c_str(), ref.path.size());
    return true;
}

qStore::Value* qScopeStorageDebugger::valueOf(const kvui::TreeItem* item) const
{
    ValueRef ref;
    return refOf(item, ref) ? resolveValueRef(ref) : nullptr;
}

void qScopeStorageDebugger::selectItem(kvui::TreeItem* item)
{
    ValueRef ref;
    m_selectedPath = refOf(item, ref) ? std::move(ref.path) : std::wstring();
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
