/*
 * Lets the user edit colour schemes, display item colours and gamma correction through the shared
 * colour manager. Handlers write to the manager, and the observer callback onColourSchemeChanged
 * then brings the controls up to date and saves the preferences, which covers undo and redo too.
 * The selected group and item are remembered as row numbers, while the manager is asked by the
 * text of those rows. A small dialog names new and renamed schemes, and a modeless dialog can host
 * the whole panel.
 */
#include "framework/scripting/ColourEditor.h"

#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"

#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/Extras.h"
#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/PanelBuilder.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace ORV {

namespace {

// Read from the global at each call rather than cached, so callers notice when there is no manager
// and must test for null.
ColourManager* manager()
{
    return gORV.colourManager;
}

wxSize fixedButtonSize(wxWindow* button)
{
    return button->GetBestSize();
}

} // namespace

// Without this the manager would keep a pointer to a destroyed panel. It is skipped if init never
// registered the panel or the manager has already gone.
ColourEditor::~ColourEditor()
{
    if (m_observing && manager() != nullptr)
        manager()->getObservers().remove(this);
}

bool ColourEditor::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                          const kvui::KVStyle& style, const wxString& name)
{
    if (!kvui::Panel::Create(parent, id, pos, size, style, name))
        return false;
    // Without a manager the slider starts at 1.0, so the panel can still be built.
    const float gamma = manager() != nullptr ? manager()->getGammaCorrection() : 1.0f;
    kvui::PanelBuilder builder(this);
    builder.addStaticText("Active scheme:", 0, 0, 0);
    builder.beginHorizontal(0, wxEXPAND);
    m_schemes = new kvui::KVComboBox(this, wxID_ANY);
    builder.add(m_schemes, 1, wxEXPAND);
    builder.end();

    builder.beginHorizontal(0, wxEXPAND);
    m_add = new kvui::Button(this, wxID_ANY, "Add...");
    m_remove = new kvui::Button(this, wxID_ANY, "Remove...");
    m_rename = new kvui::Button(this, wxID_ANY, "Rename...");
    for (kvui::Button* button : {m_add, m_remove, m_rename}) {
        button->SetMinSize(fixedButtonSize(button));
        builder.add(button, 0, 0, 0);
    }
    builder.end();

    builder.addSpacer(4);
    builder.addStaticText("Groups:", 0, 0, 0);
    builder.beginHorizontal(1, wxEXPAND);
    m_groups = new kvui::KVListControl(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 100));
    m_groups->addColumn("Group", 280);
    builder.add(m_groups, 1, wxEXPAND);
    builder.end();

    builder.addSpacer(4);
    builder.addStaticText("Display items:", 0, 0, 0);
    builder.beginHorizontal(2, wxEXPAND);
    m_items = new kvui::KVListControl(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 200));
    m_items->addColumn("Display item", 230);
    builder.add(m_items, 1, wxEXPAND);
    m_swatch = new kvui::KVColourSwatch(this, wxID_ANY);
    builder.add(m_swatch, 0, 0, 0);
    builder.end();

    builder.addSpacer(2);
    builder.beginHorizontal(0, wxEXPAND);
    builder.addStaticText("Gamma Correction");
    m_gamma = new kvui::KVFloatSlider(this, wxID_ANY, gamma, 0.8f, 2.0f);
    builder.add(m_gamma, 1, wxEXPAND);
    builder.end();

    builder.beginHorizontal(0, wxEXPAND);
    m_undo = new kvui::Button(this, wxID_ANY, "Undo");
    m_redo = new kvui::Button(this, wxID_ANY, "Redo");
    m_reset = new kvui::Button(this, wxID_ANY, "Reset All...");
    for (kvui::Button* button : {m_undo, m_redo, m_reset}) {
        button->SetMinSize(fixedButtonSize(button));
        builder.add(button, 0, 0, 0);
    }
    builder.end();
    builder.finish();

    // Handlers are connected once all the controls exist, because they reach into each other's
    // controls. Filling them with data comes last, in init.
    m_schemes->Bind(KVUI_EVT_CB_CHANGED, &ColourEditor::onCurrentColourSchemeChanged, this);
    m_groups->Bind(KVUI_EVT_LC_ITEM_SELECTED, &ColourEditor::onCurrentDisplayItemGroupChanged, this);
    m_items->Bind(KVUI_EVT_LC_ITEM_SELECTED, &ColourEditor::onCurrentDisplayItemChanged, this);
    m_items->Bind(KVUI_EVT_LC_ITEM_ACTIVATED, &ColourEditor::onCurrentDisplayItemDoubleClick, this);
    m_swatch->Bind(KVUI_EVT_COLOURCHANGED, &ColourEditor::onCurrentDisplayItemColourChanged, this);
    m_add->Bind(wxEVT_BUTTON, &ColourEditor::onAddColourScheme, this);
    m_remove->Bind(wxEVT_BUTTON, &ColourEditor::onRemoveColourScheme, this);
    m_rename->Bind(wxEVT_BUTTON, &ColourEditor::onRenameColourScheme, this);
    m_undo->Bind(wxEVT_BUTTON, &ColourEditor::onUndo, this);
    m_redo->Bind(wxEVT_BUTTON, &ColourEditor::onRedo, this);
    m_reset->Bind(wxEVT_BUTTON, &ColourEditor::onResetToFactoryDefaults, this);
    // Reacting to the release of the thumb makes a whole drag one change instead of one for each
    // position passed.
    m_gamma->Bind(wxEVT_SCROLL_THUMBRELEASE, &ColourEditor::onGammaSliderChanged, this);
    init();
    return true;
}

// The lists are filled before anything is selected in them, and the group is shown before the
// colour, because the colour is looked up from the selected group and item. The flag keeps a
// repeated call from registering the observer twice.
void ColourEditor::init()
{
    if (manager() != nullptr && !m_observing) {
        manager()->getObservers().add(this);
        m_observing = true;
    }
    loadColourSchemes();
    loadDisplayItemGroups();
    showActiveScheme();
    showCurrentDisplayItemGroup();
    showCurrentDisplayItemColour();
    setupSwatchCustomColours();
    // Testing one button is enough, as Create makes Undo and Redo together.
    if (m_undo != nullptr && manager() != nullptr) {
        m_undo->Enable(manager()->canUndo());
        m_redo->Enable(manager()->canRedo());
    }
    initUserInterface();
}

void ColourEditor::initUserInterface()
{
    if (m_items != nullptr)
        m_items->SetFocus();
}

// The text of the first selected row, which serves as the key for asking the manager. No list or
// no selection gives an empty string.
wxString ColourEditor::selectedText(const kvui::KVListControl* list) const
{
    if (list == nullptr)
        return wxString();
    const long row = list->getFirstSelected();
    return row < 0 ? wxString() : list->getItemText(row, 0);
}

// Entries are added in the manager's order and left unsorted, so an entry's position is also the
// scheme's index. Other methods depend on that.
void ColourEditor::loadColourSchemes()
{
    if (m_schemes == nullptr || manager() == nullptr)
        return;
    m_schemes->clearEntries();
    for (int i = 0; i < manager()->getColourSchemeCount(); ++i)
        m_schemes->addEntry(manager()->getColourSchemeName(i));
}

void ColourEditor::loadDisplayItemGroups()
{
    if (m_groups == nullptr || manager() == nullptr)
        return;
    m_groups->deleteAllItems();
    // Several items can share a group: items in A, B and A give the two rows A and B.
    wxArrayString seen;
    for (int i = 0; i < manager()->getDisplayItemCount(); ++i) {
        const wxString group = manager()->getDisplayItemGroupName(i);
        if (seen.Index(group) != wxNOT_FOUND)
            continue;
        seen.push_back(group);
        m_groups->addItem(group);
    }
    // After sorting, a row number no longer says anything about the manager's order, which is why
    // groups are identified by their text.
    m_groups->sort(kvui::KVListItemCompareStrategyAlphabetical(0, true));
}

void ColourEditor::showActiveScheme()
{
    if (m_schemes == nullptr || m_remove == nullptr || manager() == nullptr)
        return;
    m_schemes->SetSelection(manager()->getActiveColourSchemeIndex());
    // The last remaining scheme cannot be removed: with one scheme the button is off, with two it
    // is on.
    m_remove->Enable(manager()->getColourSchemeCount() > 1);
}

// Selects the remembered group row and refills the item list with that group's items. The group's
// text can be read only after the row is selected.
void ColourEditor::showCurrentDisplayItemGroup()
{
    if (m_groups == nullptr || m_items == nullptr || manager() == nullptr)
        return;
    m_groups->clearSelection();
    m_groups->selectItem(m_groupRow);
    const wxString group = selectedText(m_groups);
    m_items->deleteAllItems();
    for (int i = 0; i < manager()->getDisplayItemCount(); ++i)
        if (manager()->getDisplayItemGroupName(i) == group)
            m_items->addItem(manager()->getDisplayItemName(i));
    // m_itemRow counts rows of this sorted list, not positions in the manager.
    m_items->sort(kvui::KVListItemCompareStrategyAlphabetical(0, true));
}

// Selects the remembered item row, then looks up its colour by scheme, group and item text.
void ColourEditor::showCurrentDisplayItemColour()
{
    if (m_schemes == nullptr || m_items == nullptr || m_swatch == nullptr || manager() == nullptr)
        return;
    m_items->clearSelection();
    m_items->selectItem(m_itemRow);
    const wxString scheme = manager()->getColourSchemeName(m_schemes->GetSelection());
    const wxColour colour = manager()->getDisplayItemColour(scheme, selectedText(m_groups), selectedText(m_items));
    // An invalid colour leaves the swatch as it was. A valid one is shown fully opaque, whatever
    // alpha it has.
    if (colour.IsOk())
        m_swatch->setColour(wxColour(colour.Red(), colour.Green(), colour.Blue(), wxALPHA_OPAQUE));
}

void ColourEditor::setupSwatchCustomColours()
{
    if (manager() == nullptr)
        return;
    // The custom colours belong to the swatch class, so this sets them for every swatch and not
    // just for this panel's.
    for (int i = 0; i < kvui::KVColourSwatch::customColourCount; ++i)
        kvui::KVColourSwatch::setCustomColour(i, manager()->getSwatchCustomColour(i));
}

// itemRow counts rows of the new group, so it is applied after that group's items are loaded.
// Until then the row is 0 rather than one left over from the old group.
void ColourEditor::selectDisplayItem(int groupRow, int itemRow)
{
    m_groupRow = groupRow;
    m_itemRow = 0;
    showCurrentDisplayItemGroup();
    m_itemRow = itemRow;
    showCurrentDisplayItemColour();
}

void ColourEditor::onCurrentColourSchemeChanged(wxCommandEvent&)
{
    // The position in the box can be passed on directly because loadColourSchemes keeps the
    // manager's order.
    if (manager() != nullptr && m_schemes != nullptr)
        manager()->setActiveColourScheme(m_schemes->GetSelection());
}

void ColourEditor::onCurrentDisplayItemGroupChanged(kvui::KVListEvent& event)
{
    m_groupRow = static_cast<int>(event.GetIndex());
    // The old row belonged to another group's list, so a new group starts at its first item.
    m_itemRow = 0;
    showCurrentDisplayItemGroup();
    showCurrentDisplayItemColour();
}

void ColourEditor::onCurrentDisplayItemChanged(kvui::KVListEvent& event)
{
    m_itemRow = static_cast<int>(event.GetIndex());
    showCurrentDisplayItemColour();
}

void ColourEditor::onCurrentDisplayItemDoubleClick(kvui::KVListEvent&)
{
    if (m_swatch != nullptr)
        m_swatch->editColour();
    if (m_items != nullptr)
        m_items->SetFocus();
}

void ColourEditor::onCurrentDisplayItemColourChanged(wxCommandEvent&)
{
    if (m_schemes == nullptr || m_items == nullptr || manager() == nullptr)
        return;
    // The names and the colour are copied before the manager is changed, because its notification
    // reloads the scheme box and sets the swatch.
    const wxString scheme = manager()->getColourSchemeName(m_schemes->GetSelection());
    const wxString item = selectedText(m_items);
    const wxString group = selectedText(m_groups);
    const wxColour colour = m_swatch->getColour();
    // The colour and the picker's custom colours are one undo step.
    manager()->freeze();
    manager()->setDisplayItemColour(scheme, group, item, colour);
    // The custom colours are stored as well because the picker may have changed them along with
    // the item's colour.
    for (int i = 0; i < kvui::KVColourSwatch::customColourCount; ++i)
        manager()->setSwatchCustomColour(i, kvui::KVColourSwatch::getCustomColours()[static_cast<std::size_t>(i)]);
    manager()->thaw();
}

// Refilling the box drops its selection, so the active scheme is selected again before the colour
// is looked up through it. Groups and items are not reloaded, and the remembered rows stay valid.
void ColourEditor::onColourSchemeChanged()
{
    if (manager() == nullptr)
        return;
    // Lives until the method returns, so the half-filled states in between are not drawn.
    kvui::WindowFreezer freezer(this);
    loadColourSchemes();
    showActiveScheme();
    showCurrentDisplayItemColour();
    // An undo or a reset can change the gamma too, so the slider follows the manager.
    if (m_gamma != nullptr)
        m_gamma->setFloatValue(manager()->getGammaCorrection());
    if (m_undo != nullptr) {
        m_undo->Enable(manager()->canUndo());
        m_redo->Enable(manager()->canRedo());
    }
    // Only a shown editor takes the focus from the window the user works in.
    if (IsShownOnScreen())
        initUserInterface();
    // This is the panel's one place for saving, so each reported change is kept without the user
    // having to confirm it.
    manager()->saveToPreferences();
}

// The dialog makes the change itself in onOK, so the result of run is not needed here. Build must
// succeed first, since it creates the field that the name is written to.
void ColourEditor::onAddColourScheme(wxCommandEvent&)
{
    if (manager() == nullptr)
        return;
    AddRenameColourScheme dialog;
    if (!dialog.build(this, wxID_ANY))
        return;
    dialog.setMode(AddRenameColourScheme::Add);
    dialog.setColourSchemeName("Copy of " + manager()->getActiveColourSchemeName());
    dialog.run();
}

void ColourEditor::onRenameColourScheme(wxCommandEvent&)
{
    if (manager() == nullptr)
        return;
    AddRenameColourScheme dialog;
    if (!dialog.build(this, wxID_ANY))
        return;
    dialog.setMode(AddRenameColourScheme::Rename);
    dialog.setColourSchemeName(manager()->getActiveColourSchemeName());
    dialog.run();
}

void ColourEditor::onRemoveColourScheme(wxCommandEvent&)
{
    if (manager() == nullptr)
        return;
    // The button acts on the active scheme, whichever item is selected, and just an explicit Yes
    // removes it.
    if (kvui::KVMessageBox("Are you sure you want to remove the active scheme?", "Remove Scheme", wxYES_NO, this) ==
        wxYES)
        manager()->removeColourScheme(manager()->getActiveColourSchemeName());
}

void ColourEditor::onUndo(wxCommandEvent&)
{
    if (manager() != nullptr)
        manager()->undo();
}

void ColourEditor::onRedo(wxCommandEvent&)
{
    if (manager() != nullptr)
        manager()->redo();
}

void ColourEditor::onResetToFactoryDefaults(wxCommandEvent&)
{
    if (manager() == nullptr)
        return;
    const wxString caption = gORV.envData != nullptr ? gORV.envData->getAppLongDisplayName() : wxString();
    // No is the default button, so pressing Enter by habit does not discard the schemes.
    if (kvui::KVMessageBox("Are you sure?\n\nThis command will remove all your schemes.", caption,
                           wxYES_NO | wxNO_DEFAULT) == wxYES)
        manager()->restoreToDefaults();
}

void ColourEditor::onGammaSliderChanged(wxScrollEvent& event)
{
    // Skipping the event lets the slider do its own handling as well.
    event.Skip();
    if (manager() != nullptr && m_gamma != nullptr)
        manager()->setGammaCorrection(m_gamma->getFloatValue());
}

// --- naming a scheme -----------------------------------------------------------------------

namespace {
// A static inside a function is created on first use, so the runner can be set whatever the order
// of static initialization. All naming dialogs share it.
AddRenameColourScheme::ModalRunner& schemeDialogRunner()
{
    static AddRenameColourScheme::ModalRunner runner;
    return runner;
}
} // namespace

// Passing an empty runner makes the dialogs run with ShowModal again.
void AddRenameColourScheme::setModalRunner(ModalRunner runner)
{
    schemeDialogRunner() = std::move(runner);
}

bool AddRenameColourScheme::build(wxWindow* parent, wxWindowID id)
{
    if (!kvui::Dialog::Create(parent, id, wxEmptyString, wxDefaultPosition, wxSize(300, 150)))
        return false;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Scheme name:"), 0, wxALL, 4);
    m_name = new kvui::KVSimpleTextCtrl(this, wxID_ANY);
    sizer->Add(m_name, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_ok = new wxButton(this, wxID_OK, "OK");
    buttons->Add(m_ok, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    sizer->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizer(sizer);
    m_name->Bind(wxEVT_TEXT, &AddRenameColourScheme::onEditColourSchemeName, this);
    // Button events travel up to the dialog and are handled here without being skipped. The
    // standard closing of wxDialog therefore does not run, and both handlers must end the dialog
    // themselves.
    Bind(wxEVT_BUTTON, &AddRenameColourScheme::onOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &AddRenameColourScheme::onCancel, this, wxID_CANCEL);
    return true;
}

// Another value leaves the title unchanged, but onOK treats everything except Add as a rename.
void AddRenameColourScheme::setMode(int mode)
{
    m_mode = mode;
    if (mode == Add)
        SetTitle("Add Scheme");
    else if (mode == Rename)
        SetTitle("Rename Scheme");
}

void AddRenameColourScheme::setColourSchemeName(const wxString& name)
{
    if (m_name == nullptr)
        return;
    m_schemeName = name;
    m_name->SetValue(name);
    m_name->SelectAll();
    m_name->SetInsertionPointEnd();
}

int AddRenameColourScheme::run()
{
    CentreOnParent(wxBOTH);
    // A runner that is set takes the place of the modal loop and supplies the return value, so the
    // dialog need not be shown.
    if (schemeDialogRunner())
        return schemeDialogRunner()(*this);
    return ShowModal();
}

// OK needs a name that is not empty and not in use. If "Dark" exists, "Dark" turns the button off
// and "Dark 2" turns it on. When renaming, the scheme's current name counts as in use too.
void AddRenameColourScheme::ensureValidSchemeName()
{
    if (m_name == nullptr || m_ok == nullptr)
        return;
    const wxString text = m_name->GetValue();
    const bool taken = manager() != nullptr && manager()->getColourSchemeIndex(text) >= 0;
    m_ok->Enable(!text.empty() && !taken);
}

void AddRenameColourScheme::onEditColourSchemeName(wxCommandEvent&)
{
    ensureValidSchemeName();
}

void AddRenameColourScheme::onOK(wxCommandEvent&)
{
    if (m_name == nullptr || manager() == nullptr)
        return;
    // Read first because, when adding, the active scheme changes below while the copy still needs
    // the old name as its source.
    const wxString active = manager()->getActiveColourSchemeName();
    const wxString text = m_name->GetValue();
    if (m_mode == Add) {
        // The new scheme starts as a copy of the active one and becomes active: one undo step.
        manager()->freeze();
        // The target must exist before colours can be copied into it, and it is activated last,
        // once it is filled.
        manager()->addColourScheme(text);
        manager()->copyColourScheme(active, text);
        manager()->setActiveColourScheme(text);
        manager()->thaw();
    } else {
        manager()->renameColourScheme(active, text);
    }
    // EndModal is meant for a dialog inside ShowModal. Under a runner the result is just recorded
    // for the caller to read.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}

void AddRenameColourScheme::onCancel(wxCommandEvent&)
{
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        SetReturnCode(wxID_CANCEL);
}

// --- the modeless dialog -------------------------------------------------------------------

bool ModelessColourEditor::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                  const wxSize& size, long style)
{
    // The resize border is added to whatever style the caller asks for.
    if (!kvui::Dialog::Create(parent, id, title, pos, size, style | wxRESIZE_BORDER, "ColourEditorDialog"))
        return false;
    // The editor is a child window of this dialog, so wxWidgets deletes it along with the dialog.
    m_editor = new ColourEditor();
    m_editor->Create(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), "ColourEditor");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_editor, 1, wxEXPAND);
    SetSizer(sizer);
    // Fits the dialog around the editor once the sizer is in place, which overrides the size
    // passed in.
    Fit();
    return true;
}

} // namespace ORV
