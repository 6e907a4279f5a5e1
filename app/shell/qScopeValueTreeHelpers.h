#pragma once

// Helpers of every tree view of qStore values: copying the selected values as console
// lookup lines, finding an item by text (Ctrl+F asks, F3 repeats), and handing a value to
// the watch panel.

#include "app/shell/ConsoleLookup.h"

#include <wx/string.h>

#include <functional>
#include <vector>

class wxWindow;

namespace kvui {
class TreeControl;
class TreeItem;
} // namespace kvui

/// The references of the items whose user data is a value, in order.
std::vector<ValueRef> valueRefsOf(const std::vector<kvui::TreeItem*>& items);

/// Puts one lookup line per value on the clipboard (platform line ends); an empty list
/// leaves the clipboard untouched.
void copyPathsForConsole(const std::vector<ValueRef>& values);
void copyPathsForConsole(const std::vector<kvui::TreeItem*>& selection);

/// Drags lookup lines from source as plain text (the console's editor takes them); an
/// empty text starts no drag.
void dragLookupLines(wxWindow* source, const std::wstring& text);

struct FindOptions
{
    bool startFromSelected = true;
};

/// The text the last search asked for (one for the whole program).
wxString& lastSearchText();

/// Searches the tree for the last search text, after asking for it when ask is set, from
/// the item after the selected one when the options say so, else from the top; selects the
/// match and scrolls to it. The dialog is replaceable for tests: it gets the text and the
/// option to edit and answers whether OK was pressed.
void findTreeItem(kvui::TreeControl* tree, FindOptions& options, bool ask);
using FindDialog = std::function<bool(wxWindow* parent, wxString& text, bool& startFromSelected)>;
void setFindDialog(FindDialog dialog);
/// From the item after the selected one (the top when none), whatever the options: F3.
void findNextTreeItem(kvui::TreeControl* tree);

/// Hands a value to the watch panel; does nothing while no watch panel has installed its
/// handler.
void addValueToWatch(qStore::Value* value);
void setAddValueToWatchHandler(std::function<void(qStore::Value*)> handler);
