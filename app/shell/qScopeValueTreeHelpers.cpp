/*
 * Links tree views to the clipboard, drag and drop, a text search and the watch panel. Copying
 * turns the items' user data into value references and those into text lines. Both searches meet
 * in findFrom, which looks for the one shared text and moves the selection to the match, so
 * repeating a search walks on through the tree. The find dialog and the watch handler are
 * replaceable functions held in function-local statics.
 */
#include "app/shell/qScopeValueTreeHelpers.h"

#include "app/capture/qStore.h"
#include "platform/kvwidgets/KVSimpleMultiOptionDialog.h"
#include "platform/kvwidgets/TreeControl.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/textbuf.h>

namespace {

constexpr int dialogOkId = 5100;

bool askWithDialog(wxWindow* parent, wxString& text, bool& startFromSelected)
{
    kvui::KVSimpleMultiOptionDialog dialog(parent, L"Find Item:", wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    dialog.addTextItem(L"string", L"Find :", text);
    dialog.addBoolItem(L"full", L"Start From Selected Item", startFromSelected);
    // Any other result leaves the caller's text and flag as they were.
    if (dialog.ShowModal() != dialogOkId)
        return false;
    text = dialog.getTextValue(L"string");
    startFromSelected = dialog.getBoolValue(L"full");
    return true;
}

FindDialog& findDialog()
{
    // Made on first use and returned by reference, so setFindDialog can assign to it.
    static FindDialog dialog = askWithDialog;
    return dialog;
}

std::function<void(qStore::Value*)>& watchHandler()
{
    static std::function<void(qStore::Value*)> handler;
    return handler;
}

void findFrom(kvui::TreeControl* tree, kvui::TreeItem* start)
{
    kvui::TreeItem* found = tree->FindItem(lastSearchText(), kvui::TreeControl::FindExact, start);
    // A miss leaves the selection alone.
    if (found == nullptr)
        return;
    tree->EnsureVisible(found);
    tree->SelectExclusively(found);
    tree->EnsureWholeSelectionVisible();
}

} // namespace

std::vector<ValueRef> valueRefsOf(const std::vector<kvui::TreeItem*>& items)
{
    std::vector<ValueRef> refs;
    // User data must be null or a qStore::Value, since the cast is unchecked. Null ones are
    // skipped, so the result can be shorter than items.
    for (const kvui::TreeItem* item : items)
        if (const auto* value = static_cast<const qStore::Value*>(item->getUserData()))
            refs.push_back(makeValueRef(*value));
    return refs;
}

void copyPathsForConsole(const std::vector<ValueRef>& values)
{
    const std::wstring text = consoleLookupText(values);
    if (text.empty())
        return;
    // Holds the clipboard open until the function returns.
    wxClipboardLocker locker;
    if (!locker)
        return;
    // The clipboard takes ownership of the data object.
    wxTheClipboard->SetData(new wxTextDataObject(wxTextBuffer::Translate(text)));
}

void copyPathsForConsole(const std::vector<kvui::TreeItem*>& selection)
{
    copyPathsForConsole(valueRefsOf(selection));
}

void dragLookupLines(wxWindow* source, const std::wstring& text)
{
    if (text.empty())
        return;
    wxTextDataObject data(text);
    wxDropSource drag(data, source);
    // Blocks until the drag ends, so data can live on the stack.
    drag.DoDragDrop(wxDrag_AllowMove);
}

wxString& lastSearchText()
{
    static wxString text;
    return text;
}

void setFindDialog(FindDialog dialog)
{
    // An empty function brings the built-in dialog back.
    findDialog() = dialog ? std::move(dialog) : FindDialog(askWithDialog);
}

void findTreeItem(kvui::TreeControl* tree, FindOptions& options, bool ask)
{
    if (tree == nullptr)
        return;
    if (ask) {
        // The dialog edits copies, so cancelling changes neither the shared text nor the options.
        wxString text = lastSearchText();
        bool fromSelected = options.startFromSelected;
        if (!findDialog()(tree->GetParent(), text, fromSelected))
            return;
        lastSearchText() = text;
        options.startFromSelected = fromSelected;
    }
    // The tree's search starts after the item it is given, so the selected item itself
    // makes the search begin at the item after it.
    findFrom(tree, options.startFromSelected ? tree->GetSelection() : nullptr);
}

void findNextTreeItem(kvui::TreeControl* tree)
{
    if (tree == nullptr)
        return;
    findFrom(tree, tree->GetSelection());
}

void addValueToWatch(qStore::Value* value)
{
    // Calling an empty std::function would throw, hence the handler test.
    if (value != nullptr && watchHandler())
        watchHandler()(value);
}

void setAddValueToWatchHandler(std::function<void(qStore::Value*)> handler)
{
    watchHandler() = std::move(handler);
}
