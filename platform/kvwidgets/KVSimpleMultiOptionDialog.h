#pragma once

// A small modal dialog of keyed items (text, numeric text, check boxes, file names) laid
// out one per row, read back by key after OK.

#include "platform/kvwidgets/Window.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/validate.h>

#include <map>
#include <memory>
#include <vector>

class wxFlexGridSizer;

namespace kvui {

class KVWIDGETS_API KVSimpleMultiOptionDialog : public Dialog
{
public:
    KVSimpleMultiOptionDialog(wxWindow* parent, const wxString& title, long style = wxDEFAULT_DIALOG_STYLE,
                              const wxPoint& pos = wxDefaultPosition);

    /// A text box; `validator` (copied) checks it when OK is pressed.
    void addTextItem(const wxString& key, const wxString& label, const wxString& value,
                     const wxValidator* validator = nullptr);
    /// A text box that takes digits only.
    void addNumericTextItem(const wxString& key, const wxString& label, long value);
    void addBoolItem(const wxString& key, const wxString& label, bool value);
    /// A file name with a browse button; `extension` and `typeText` make the file filter.
    void addFilenameItem(const wxString& key, const wxString& label, const wxString& extension,
                         const wxString& typeText, const wxString& value);

    wxString getTextValue(const wxString& key) const;
    long getNumericValue(const wxString& key) const;
    bool getBoolValue(const wxString& key) const;
    wxString getFilenameValue(const wxString& key) const { return getTextValue(key); }
    /// The item's control (for tests and automation), or null.
    wxWindow* getItemWindow(const wxString& key) const;

    int ShowModal() override;

private:
    wxFlexGridSizer* m_grid;
    std::map<wxString, wxTextCtrl*> m_texts;
    std::map<wxString, wxCheckBox*> m_checks;
    bool m_laidOut = false;
};

} // namespace kvui
