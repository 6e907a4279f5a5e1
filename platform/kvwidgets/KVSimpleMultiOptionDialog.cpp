/*
 * Builds a form of keyed rows and reads the values back by key straight from the live controls, so
 * the dialog object must still exist when they are read. Each add method puts exactly three cells
 * into the shared grid and records its control in the text or the check box map. Add all items
 * before the first ShowModal, which builds the outer layout and fits the window once.
 */
#include "platform/kvwidgets/KVSimpleMultiOptionDialog.h"

#include "platform/kvwidgets/Controls.h"

#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/valtext.h>

namespace kvui {

KVSimpleMultiOptionDialog::KVSimpleMultiOptionDialog(wxWindow* parent, const wxString& title, long style, const wxPoint& pos)
    : Dialog(parent, wxID_ANY, title, pos, wxDefaultSize, style, "KVSimpleMultiOptionDialog")
{
    // Three columns: label, control, and a browse button or filler. Only the middle one grows with
    // the dialog.
    m_grid = new wxFlexGridSizer(3, 4, 6);
    m_grid->AddGrowableCol(1, 1);
}

void KVSimpleMultiOptionDialog::addTextItem(const wxString& key, const wxString& label, const wxString& value,
                                            const wxValidator* validator)
{
    m_grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* text = new wxTextCtrl(this, wxID_ANY, value, wxDefaultPosition, wxSize(220, -1), 0,
                                validator != nullptr ? *validator : wxDefaultValidator);
    m_grid->Add(text, 1, wxEXPAND);
    // Fills the third cell; without it the next row's label would land here and shift every later
    // row.
    m_grid->AddSpacer(0);
    // A repeated key replaces the map entry: the earlier box stays on screen but can no longer be
    // read by key.
    m_texts[key] = text;
}

void KVSimpleMultiOptionDialog::addNumericTextItem(const wxString& key, const wxString& label, long value)
{
    const wxTextValidator digits(wxFILTER_DIGITS);
    addTextItem(key, label, wxString::Format("%ld", value), &digits);
}

void KVSimpleMultiOptionDialog::addBoolItem(const wxString& key, const wxString& label, bool value)
{
    m_grid->AddSpacer(0);
    auto* check = new wxCheckBox(this, wxID_ANY, label);
    check->SetValue(value);
    m_grid->Add(check, 1, wxEXPAND);
    m_grid->AddSpacer(0);
    m_checks[key] = check;
}

void KVSimpleMultiOptionDialog::addFilenameItem(const wxString& key, const wxString& label, const wxString& extension,
                                                const wxString& typeText, const wxString& value)
{
    m_grid->Add(new wxStaticText(this, wxID_ANY, label.empty() ? key : label), 0, wxALIGN_CENTER_VERTICAL);
    auto* text = new wxTextCtrl(this, wxID_ANY, value, wxDefaultPosition, wxSize(260, -1));
    m_grid->Add(text, 1, wxEXPAND);
    auto* browse = new Button(this, wxID_ANY, "...");
    m_grid->Add(browse, 0, wxALIGN_CENTER_VERTICAL);
    m_texts[key] = text;
    // With typeText "Text" and extension "txt" this gives "Text (*.txt)|*.txt|All files (*)|*".
    const wxString filter = wxString::Format("%s (*.%s)|*.%s|All files (*)|*", typeText, extension, extension);
    // Captures by value because the handler runs long after this method has returned.
    browse->Bind(wxEVT_BUTTON, [this, text, filter, label](wxCommandEvent&) {
        wxFileDialog dialog(this, label, wxEmptyString, text->GetValue(), filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK)
            text->SetValue(dialog.GetPath());
    });
}

wxString KVSimpleMultiOptionDialog::getTextValue(const wxString& key) const
{
    const auto found = m_texts.find(key);
    return found == m_texts.end() ? wxString() : found->second->GetValue();
}

long KVSimpleMultiOptionDialog::getNumericValue(const wxString& key) const
{
    long value = 0;
    // ToLong succeeds only if the whole text is a number in range, so an empty box, "12a" or an
    // unknown key gives 0.
    return getTextValue(key).ToLong(&value) ? value : 0;
}

bool KVSimpleMultiOptionDialog::getBoolValue(const wxString& key) const
{
    const auto found = m_checks.find(key);
    return found != m_checks.end() && found->second->GetValue();
}

wxWindow* KVSimpleMultiOptionDialog::getItemWindow(const wxString& key) const
{
    // Text items are searched first, so they win when a check box has the same key.
    if (const auto text = m_texts.find(key); text != m_texts.end())
        return text->second;
    if (const auto check = m_checks.find(key); check != m_checks.end())
        return check->second;
    return nullptr;
}

int KVSimpleMultiOptionDialog::ShowModal()
{
    if (!m_laidOut) {
        auto* outer = new wxBoxSizer(wxVERTICAL);
        outer->Add(m_grid, 1, wxEXPAND | wxALL, 8);
        // OK runs the validators and refuses to close while one fails.
        outer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
        SetSizerAndFit(outer);
        m_laidOut = true;
    }
    return Dialog::ShowModal();
}

} // namespace kvui
