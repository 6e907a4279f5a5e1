/*
 * Routes each message box to one process-wide handler when a callable one is set, otherwise to
 * wxMessageBox; the handler gets no parent window, and its return value stands for the button.
 */
#include "platform/kvwidgets/KVMessageBox.h"

#include <wx/msgdlg.h>

namespace kvui {

namespace {
MessageBoxHandler& handlerSlot()
{
    static MessageBoxHandler handler;
    return handler;
}
} // namespace

int KVMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent)
{
    if (handlerSlot())
        return handlerSlot()(text, caption, style);
    return wxMessageBox(text, caption, style, parent);
}

void setMessageBoxHandler(MessageBoxHandler handler)
{
    handlerSlot() = std::move(handler);
}

} // namespace kvui
