/*
 * Lists the layouts and turns buttons, keys and tick boxes into calls on the layout manager. The
 * button handlers do not edit rows themselves: the dialog is an observer of the manager, whose
 * notifications add, remove or rename rows. Each notification ends in updateUI, which works out
 * the other cells and the button states from the manager and the selection. Rows are tied to
 * layouts by name alone, since sorting moves them.
 */
#include "framework/app/ManageLayoutsDialog.h"

#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/KVSimpleMultiOptionDialog.h"

#include <wx/sizer.h>

namespace ORV {

ManageLayoutsDialog::ManageLayoutsDialog(LayoutManager* manager, wxWindow* parent, int id, const wxString& title,
                                         const wxPoint& position, const wxSize& size, long style, const wxString& name)
    : kvui::Dialog(parent, id, title, position, size, style | wxRESIZE_BORDER, name), m_manager(manager)
{
    SetMinSize(wxSize(200, -1));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* listColumn = new wxBoxSizer(wxVERTICAL);
    m_list = new kvui::KVListControl(this, wxID_ANY, wxDefaultPosition, wxSize(320, 200),
                                     kvui::KVListControl::MultipleSelection);
    // The order of these calls must match NameColumn, ActiveColumn, LockedColumn and
    // UnsavedColumn, which address the cells everywhere else.
    m_list->addColumn("Layout", 140);
    m_list->addColumn("Active", 50);
    m_list->addCheckBoxColumn("Locked", 50);
    m_list->addColumn("Unsaved Changes?", 110);
    listColumn->Add(m_list, 1, wxEXPAND);
    row->Add(listColumn, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->AddStretchSpacer();
    m_update = addButton(buttons, "Update", "Save changes to layout (locked layouts only)", &ManageLayoutsDialog::onUpdateLayout);
    m_revert = addButton(buttons, "Revert", "Revert changes to layout (locked layouts only)", &ManageLayoutsDialog::onRevertLayout);
    m_switch = addButton(buttons, "Switch", "Switch to selected layout", &ManageLayoutsDialog::onSwitchLayout);
    m_copy = addButton(buttons, "Copy", "Copies selected layout", &ManageLayoutsDialog::onCopyLayout);
    m_rename = addButton(buttons, "Rename", "Renames selected layout", &ManageLayoutsDialog::onRenameLayout);
    m_delete = addButton(buttons, "Delete", "Deletes selected layout", &ManageLayoutsDialog::onDeleteLayout);
    auto* close = new kvui::Button(this, wxID_CANCEL, "Close", wxNullBitmap, wxDefaultPosition, wxSize(74, -1));
    close->Bind(wxEVT_BUTTON, &ManageLayoutsDialog::onClose, this);
    buttons->Add(close, 0, wxEXPAND);
    row->Add(buttons, 0, wxEXPAND);
    SetSizerAndFit(row);

    // Only the names are set here; the updateUI call below fills the other columns and sorts.
    for (const wxString& layout : m_manager->getLayouts())
        m_list->addItem(layout);

    Bind(wxEVT_INIT_DIALOG, &ManageLayoutsDialog::onInitDialog, this);
    m_list->Bind(KVUI_EVT_LC_SELECTION_CHANGED, &ManageLayoutsDialog::onListSelectionChanged, this);
    m_list->Bind(KVUI_EVT_LC_KEY_DOWN, &ManageLayoutsDialog::onListKeyDown, this);
    m_list->Bind(KVUI_EVT_LC_CHECKBOX_STATE_CHANGED, &ManageLayoutsDialog::onListCheckBoxChanged, this);

    // Registered once the list and buttons exist, because any notification leads to updateUI,
    // which uses them all.
    m_manager->observers.add(this);
    updateUI();
    CentreOnParent(wxBOTH);
}

ManageLayoutsDialog::~ManageLayoutsDialog()
{
    // The manager must outlive the dialog, as it is still used here. Without this call it would
    // keep notifying a destroyed object.
    m_manager->observers.remove(this);
}

kvui::Button* ManageLayoutsDialog::addButton(wxSizer* sizer, const wxString& label, const wxString& tip,
                                             void (ManageLayoutsDialog::*handler)(wxCommandEvent&))
{
    // The button is a child of the dialog, which deletes it; the returned pointer is only for
    // enabling and disabling.
    auto* button = new kvui::Button(this, wxID_ANY, label);
    button->SetToolTip(tip);
    button->Bind(wxEVT_BUTTON, handler, this);
    sizer->Add(button, 0, wxEXPAND);
    return button;
}

// Finds a row by exact, case-sensitive name, or returns -1. Row numbers must not be kept across
// updateUI, which sorts the list.
long ManageLayoutsDialog::findRow(const wxString& name) const
{
    for (long row = 0; row < m_list->getItemCount(); ++row)
        if (m_list->getItemText(row, NameColumn) == name)
            return row;
    return -1;
}

// With several rows selected this is the first of them; with none it is empty, which the handlers
// take as nothing to do.
wxString ManageLayoutsDialog::selectedName() const
{
    const long row = m_list->getFirstSelected();
    return row >= 0 ? m_list->getItemText(row, NameColumn) : wxString();
}

void ManageLayoutsDialog::updateUI()
{
    // Setting the ticks below must not pass for a user's click, which would call lockLayout,
    // notify the observers and enter this method again. The block lasts until the method returns.
    kvui::wxEventDisabler quiet(m_list, KVUI_EVT_LC_CHECKBOX_STATE_CHANGED);
    const wxString current = m_manager->getCurrentLayout();
    bool currentSelected = false;
    for (long row = 0; row < m_list->getItemCount(); ++row) {
        const wxString name = m_list->getItemText(row, NameColumn);
        m_list->setItemChecked(row, LockedColumn, m_manager->isLayoutLocked(name));
        const bool active = name == current;
        m_list->setItemText(row, ActiveColumn, active ? "Yes" : "-");
        currentSelected = currentSelected || (active && m_list->isSelected(row));
        m_list->setItemText(row, UnsavedColumn, m_manager->hasLayoutChanged(name) ? "Yes" : "No");
    }
    const std::size_t selected = m_list->GetSelection().size();
    const wxString first = selectedName();
    // Update and Revert act on the first selected layout only, so its state alone decides whether
    // they are enabled.
    const bool pending = !first.empty() && m_manager->isLayoutLocked(first) && m_manager->hasLayoutChanged(first);
    m_update->Enable(pending);
    m_revert->Enable(pending);
    m_switch->Enable(selected == 1);
    // The current layout cannot be deleted. If it is the only one selected, Delete is off; with it
    // and one other selected, Delete is on and deleteSelectedLayouts skips the current one.
    m_delete->Enable(selected >= 2 || (selected == 1 && !currentSelected));
    m_rename->Enable(selected == 1);
    m_copy->Enable(selected == 1);
    // Sorting comes last because the loop above addresses cells by row number.
    m_list->sort(kvui::KVListItemCompareStrategyAlphabetical(NameColumn));
}

void ManageLayoutsDialog::onInitDialog(wxInitDialogEvent&)
{
    updateUI();
    m_list->SetFocus();
}

void ManageLayoutsDialog::onListSelectionChanged(kvui::KVListEvent&)
{
    updateUI();
}

void ManageLayoutsDialog::onListKeyDown(kvui::KVListEvent& event)
{
    if (event.GetKeyCode() == WXK_DELETE) {
        deleteSelectedLayouts();
        m_list->SetFocus();
    } else if (event.GetKeyCode() == WXK_F2) {
        // F2 needs exactly one selected row, the same condition that enables the Rename button.
        if (m_list->GetSelection().size() == 1)
            showInPlaceRenameTextBox(m_list->getFirstSelected());
    } else {
        // Other keys are passed on so the list's own handling, such as moving with the arrows,
        // still gets them.
        event.Skip();
    }
}

void ManageLayoutsDialog::onListCheckBoxChanged(kvui::KVListEvent& event)
{
    if (event.GetColumn() != LockedColumn || event.GetIndex() < 0)
        return;
    const long row = event.GetIndex();
    // Saves the layout with its new flag and tells every observer, this dialog too.
    m_manager->lockLayout(m_list->getItemText(row, NameColumn), m_list->isItemChecked(row, LockedColumn));
}

void ManageLayoutsDialog::onUpdateLayout(wxCommandEvent&)
{
    const wxString name = selectedName();
    if (!name.empty())
        m_manager->updateLayout(name);
}

void ManageLayoutsDialog::onRevertLayout(wxCommandEvent&)
{
    const wxString name = selectedName();
    if (!name.empty())
        m_manager->revertLayout(name);
}

void ManageLayoutsDialog::onSwitchLayout(wxCommandEvent&)
{
    const wxString name = selectedName();
    if (!name.empty())
        m_manager->switchToLayout(name, true);
    m_list->SetFocus();
}

void ManageLayoutsDialog::onCopyLayout(wxCommandEvent&)
{
    const wxString source = selectedName();
    if (!source.empty()) {
        kvui::KVSimpleMultiOptionDialog dialog(this, "New Layout", wxDEFAULT_DIALOG_STYLE);
        const kvui::KVSimpleTextCtrlValidator validator = m_manager->getLayoutNameValidator();
        dialog.addTextItem("LayoutName", wxEmptyString, wxEmptyString, &validator);
        dialog.addBoolItem("Switch", "Switch to new layout", true);
        if (dialog.ShowModal() == wxID_OK) {
            // The switch uses the name copyLayout returns, not the typed one, and an empty result
            // means there is nothing to switch to. The new row comes from onLayoutCreated.
            const wxString name = m_manager->copyLayout(source, dialog.getTextValue("LayoutName"));
            if (!name.empty() && dialog.getBoolValue("Switch"))
                m_manager->switchToLayout(name, true);
        }
    }
    m_list->SetFocus();
}

void ManageLayoutsDialog::onRenameLayout(wxCommandEvent&)
{
    showInPlaceRenameTextBox(m_list->getFirstSelected());
}

void ManageLayoutsDialog::onDeleteLayout(wxCommandEvent&)
{
    deleteSelectedLayouts();
    m_list->SetFocus();
}

// Hides the window without destroying it, so the dialog stays registered and keeps its rows
// current while hidden.
void ManageLayoutsDialog::onClose(wxCommandEvent&)
{
    Hide();
}

void ManageLayoutsDialog::showInPlaceRenameTextBox(long row)
{
    // Also covers a call with no selection, where getFirstSelected gives a negative row.
    if (row < 0 || row >= m_list->getItemCount())
        return;
    // Held in a member because the text box is still open after this method returns, and
    // onRenameEnter checks the name against it.
    m_renameValidator = std::make_unique<kvui::KVSimpleTextCtrlValidator>(m_manager->getLayoutNameValidator());
    // The row's present name is taken off the refused ones, so leaving it unchanged does not count
    // as a clash with itself.
    m_renameValidator->removeInvalidString(m_list->getItemText(row, NameColumn));
    wxTextCtrl* box = m_list->popupTextBox(row, NameColumn, m_renameValidator.get());
    if (box == nullptr)
        return;
    m_renameBoxId = box->GetId();
    box->Bind(wxEVT_TEXT_ENTER, &ManageLayoutsDialog::onRenameEnter, this);
}

void ManageLayoutsDialog::onRenameEnter(wxCommandEvent& event)
{
    kvui::PopupPanelSafeDismissContext safe(m_list);
    // Both names are read before the box is dismissed. The old one comes from the selection, so
    // the row being renamed must still be the first selected.
    const wxString newName = event.GetString();
    const wxString oldName = selectedName();
    if (!m_renameValidator || !m_renameValidator->check(newName).empty())
        return; // a taken or illegal name keeps the box open
    if (!m_list->dismissPopupWidget())
        return;
    m_renameBoxId = wxID_NONE;
    if (!oldName.empty())
        m_manager->renameLayout(oldName, newName);
    m_list->SetFocus();
}

void ManageLayoutsDialog::deleteSelectedLayouts()
{
    const wxString current = m_manager->getCurrentLayout();
    std::vector<wxString> names;
    // The names are gathered before anything is deleted, because each deletion can come back
    // through onLayoutDeleted, which removes a row, sorts and changes the selection.
    for (long row : m_list->GetSelection()) {
        const wxString name = m_list->getItemText(row, NameColumn);
        if (name != current)
            names.push_back(name);
    }
    if (names.empty())
        return;
    // No is the default button, so pressing Enter by habit deletes nothing.
    if (kvui::KVMessageBox("Are you sure you want to delete the selected layouts?", "Delete Layouts",
                           wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION | wxCENTRE, nullptr) != wxYES)
        return;
    for (const wxString& name : names)
        m_manager->deleteLayout(name);
}

void ManageLayoutsDialog::onLayoutCreated(const wxString& name)
{
    m_list->addItem(name);
    updateUI();
}

void ManageLayoutsDialog::onLayoutDeleted(const wxString& name)
{
    const long row = findRow(name);
    if (row >= 0)
        m_list->deleteItem(row);
    updateUI();
    // An empty list has no first row to select.
    if (m_list->getItemCount() > 0) {
        // Leaves the alphabetically first layout selected, as updateUI has just sorted the rows.
        // The second updateUI is needed because the first set the buttons for the old selection.
        m_list->clearSelection();
        m_list->selectItem(0);
        updateUI();
    }
}

void ManageLayoutsDialog::onLayoutRenamed(const wxString& oldName, const wxString& newName)
{
    const long row = findRow(oldName);
    // The row must carry the new name before updateUI runs, since that asks the manager about each
    // layout by the name in its row.
    if (row >= 0)
        m_list->setItemText(row, NameColumn, newName);
    updateUI();
}

void ManageLayoutsDialog::onLayoutSwitched(const wxString&, const wxString&)
{
    // The names passed in are not needed: updateUI reads the current layout from the manager and
    // rewrites the Active cell of every row.
    updateUI();
}

void ManageLayoutsDialog::onLayoutLocked(const wxString&, bool)
{
    updateUI();
}

void ManageLayoutsDialog::onCurrentLayoutChanged()
{
    updateUI();
}

} // namespace ORV
