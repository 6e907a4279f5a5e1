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
    if (!m_autoDecode->GetValue())
        return;
    dumpRootStores();
    rebuildAgentComparison();
}

int qScopeStorageDebugger::addValueItem(const qStore::Value& value, kvui::TreeItem* parent)
{
    m_refs.push_back(makeValueRef(value));
    kvui::TreeItem* item =
        m_tree->appendItem(parent, value.name ? value.name : L"", value.getImageIndex(), reinterpret_cast<void*>(m_refs.size()));
    KVutils::StringBuilder text;
    value.toString(text, false);
    item->setText(1, text.string());
    int descendants = 0;
    for (const qStore::Value* child : value.children)
        descendants += addValueItem(*child, item);
    if (value.type == qStore::TypeBranch)
        item->setText(1, storage::branchText(descendants));
    return 1 + descendants;
}

void qScopeStorageDebugger::dumpRootStores()
{
    kvui::WindowFreezer freeze(m_tree);
    const kvtl::pod_vector<qStore::Root*>& roots = qStore::roots();
    m_progress->setRange(int(roots.size()));
    m_tree->deleteAllItems();
    m_refs.clear();
    m_contextItem = nullptr;
    std::uint64_t total = 0;
    int done = 0;
    for (qStore::Root* root : roots) {
        kvui::TreeItem* item = m_tree->appendItem(m_tree->getRoot(), root->name(), kRootIcon, nullptr);
        int count = 0;
        for (const qStore::Value* value : root->topLevelValues())
            count += addValueItem(*value, item);
        const std::uint64_t bytes = storage::bytesUsed(*root);
        item->setText(1, storage::rootText(count, bytes));
        total += bytes;
        m_progress->setValue(++done);
    }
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
