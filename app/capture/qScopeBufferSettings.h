#pragma once

// The buffer-settings dialog: edits the ring size of the frame store.

#include "platform/kvwidgets/Window.h"

class qScopeConnection;
class wxTextCtrl;
class wxCommandEvent;

class qScopeBufferSettings : public kvui::Dialog
{
public:
    static constexpr int idOK = 5100;
    static constexpr int idCancel = 5101;

    qScopeBufferSettings(wxWindow* parent, qScopeConnection& connection);

    /// What OK does with the box's text: a new ring size goes to the store and the
    /// preference (0 or less, or no number, becomes the default with a message); a store
    /// that is not recording is reset to it at once.
    static void applyRingSize(qScopeConnection& connection, const wxString& text);
    wxTextCtrl* textBox() const { return m_text; }

private:
    void onOK(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);

    qScopeConnection& m_connection;
    wxTextCtrl* m_text = nullptr;
};
