#pragma once

// The modeless "Layouts" dialog: every layout with its active, locked and unsaved state, and
// buttons to update, revert, switch to, copy, rename and delete layouts.

#include "framework/app/LayoutManager.h"
#include "framework/app/ORVCoreExport.h"

#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/Window.h"

#include <memory>

namespace ORV {

class ORVCORE_API ManageLayoutsDialog : public kvui::Dialog, public LayoutObserver
{
public:
    enum Column
    {
        NameColumn,
        ActiveColumn,
        LockedColumn,
        UnsavedColumn
    };

    ManageLayoutsDialog(LayoutManager* manager, wxWindow* parent, int id, const wxString& title,
                        const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                        long style = wxDEFAULT_DIALOG_STYLE, const wxString& name = "ManageLayoutsDialog");
    ~ManageLayoutsDialog() override;

    bool AllowsAcceleratorToPropogate() const { return true; }

    void onLayoutCreated(const wxString& name) override;
    void onLayoutDeleted(const wxString& name) override;
    void onLayoutRenamed(const wxString& oldName, const wxString& newName) override;
    void onLayoutSwitched(const wxString& oldName, const wxString& newName) override;
    void onLayoutLocked(const wxString& name, bool locked) override;
    void onCurrentLayoutChanged() override;

    kvui::KVListControl* getList() const { return m_list; }
    kvui::Button* getUpdateButton() const { return m_update; }
    kvui::Button* getRevertButton() const { return m_revert; }
    kvui::Button* getSwitchButton() const { return m_switch; }
    kvui::Button* getDeleteButton() const { return m_delete; }
    kvui::Button* getRenameButton() const { return m_rename; }
    kvui::Button* getCopyButton() const { return m_copy; }

    /// The row of a layout name, or -1.
    long findRow(const wxString& name) const;
    /// Deletes the selected layouts except the current one, after asking.
    void deleteSelectedLayouts();
    /// Opens the rename box over a row's name (nothing for -1).
    void showInPlaceRenameTextBox(long row);
    void updateUI();

protected:
    void onInitDialog(wxInitDialogEvent& event);
    void onListSelectionChanged(kvui::KVListEvent& event);
    void onListKeyDown(kvui::KVListEvent& event);
    void onListCheckBoxChanged(kvui::KVListEvent& event);
    void onUpdateLayout(wxCommandEvent& event);
    void onRevertLayout(wxCommandEvent& event);
    void onSwitchLayout(wxCommandEvent& event);
    void onCopyLayout(wxCommandEvent& event);
    void onRenameLayout(wxCommandEvent& event);
    void onDeleteLayout(wxCommandEvent& event);
    void onClose(wxCommandEvent& event);
    void onRenameEnter(wxCommandEvent& event);

private:
    kvui::Button* addButton(wxSizer* sizer, const wxString& label, const wxString& tip,
                            void (ManageLayoutsDialog::*handler)(wxCommandEvent&));
    /// The name of the first selected row; empty when none is selected.
    wxString selectedName() const;

    LayoutManager* m_manager;
    kvui::KVListControl* m_list;
    kvui::Button* m_update;
    kvui::Button* m_revert;
    kvui::Button* m_switch;
    kvui::Button* m_copy;
    kvui::Button* m_rename;
    kvui::Button* m_delete;
    std::unique_ptr<kvui::KVSimpleTextCtrlValidator> m_renameValidator;
    int m_renameBoxId = wxID_NONE;
};

} // namespace ORV
