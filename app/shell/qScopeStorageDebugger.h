#pragma once

// The storage debugger: every value tree of the session with its counts and memory use, one
// path compared across the agents, "Add to Watch", console lookup lines and the JSON export
// of a root.

#include "app/capture/qScopePlaybackObserver.h"
#include "app/shell/ConsoleLookup.h"
#include "platform/kvutils/StringBuilder.h"
#include "platform/kvwidgets/Window.h"

#include <cstdint>

#include <functional>
#include <string>

namespace kvui {
class Button;
class KVProgressBar;
class KVTreeEvent;
class TreeControl;
class TreeItem;
} // namespace kvui
class wxCheckBox;
namespace qStore {
struct Value;
}

/// The save dialog and message box the export asks; tests replace them.
struct StorageDebuggerUI
{
    std::function<std::string(wxWindow* parent)> choosePath;
    std::function<void(const std::wstring& text)> showMessage;
};
void setStorageDebuggerUI(StorageDebuggerUI ui);

class qScopeStorageDebugger : public kvui::Panel, public qScopePlaybackObserver
{
public:
    explicit qScopeStorageDebugger(wxWindow* parent);
    ~qScopeStorageDebugger() override;

    void onFrameBegin(std::uint32_t) override {}
    void onFrameDecoded(std::uint32_t frame) override;
    void onFrameDecodedLate(std::uint32_t) override {}

    void dumpRootStores();
    void rebuildAgentComparison();
    /// Remembers the path of the item's value (empty for a root item) and compares it.
    void selectItem(kvui::TreeItem* item);
    /// Writes the root of the item's value to the chosen file; false when nothing was written.
    bool exportRootOf(kvui::TreeItem* item);
    void setAutoDecode(bool on);

    kvui::TreeControl* mainTree() const { return m_tree; }
    kvui::TreeControl* detailsTree() const { return m_details; }
    kvui::KVProgressBar* progressBar() const { return m_progress; }

private:
    /// Makes the index-th child of parent show siblings[index] and its children, all levels,
    /// as a new collapsed item would; the number of values it shows.
    int updateValueItem(const qStore::Value* const* siblings, std::size_t siblingCount, kvui::TreeItem* parent,
                        std::size_t index);
    /// Gives an item the rest of what a new one would have: user data, collapsed and not
    /// selected.
    void showRow(kvui::TreeItem* item, void* userData);
    /// What names the item's value (its root's label and the labels down to it); false for
    /// a root item or none.
    bool refOf(const kvui::TreeItem* item, ValueRef& ref) const;
    /// The item's value in the current trees (looked up again), or null.
    qStore::Value* valueOf(const kvui::TreeItem* item) const;
    void onContextMenu(kvui::KVTreeEvent& event);
    void onMenu(wxCommandEvent& event);

    kvui::Button* m_dump = nullptr;
    kvui::KVProgressBar* m_progress = nullptr;
    wxCheckBox* m_autoDecode = nullptr;
    kvui::TreeControl* m_tree = nullptr;
    kvui::TreeControl* m_details = nullptr;
    kvui::TreeItem* m_contextItem = nullptr;
    std::wstring m_selectedPath;
    // Scratch of a dump: value rows visited so far, value texts.
    std::size_t m_rowCount = 0;
    KVutils::StringBuilder m_text;
    bool m_sawSelection = false;
};
