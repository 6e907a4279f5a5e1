/*
 * Writes one agent's direct-invoke messages to a file the user picks and reports problems in a
 * message box. The dialog and the box are reached through a replaceable pair of functions, so the
 * export itself names no window class for them. exportMessages checks for messages, asks for the
 * path, picks the format, writes, then turns the status into a text and a result.
 */
#include "app/shell/qScopeMessageExport.h"

#include "app/capture/AgentRecord.h"
#include "app/capture/qStore.h"
#include "app/shell/MessageSerializer.h"
#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvutils/Format.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/SaveFileDialog.h"

#include <wx/utils.h>

namespace {

bool choosePathWithDialog(wxWindow* parent, std::wstring& path, int& filterIndex)
{
    // The wildcard order fixes the meaning of filterIndex: 0 is JSON, 1 is text.
    const kvui::SaveFileDialogRequest request{.parent = parent, .title = L"Save Message Data...",
                                              .fileName = L"messages",
                                              .wildcard = L"JSON File (*.json)|*.json|Text File (*.txt)|*.txt"};
    wxString chosen;
    if (!kvui::showSaveFileDialog(request, chosen, &filterIndex))
        return false;
    path = chosen.ToStdWstring();
    return true;
}

void showMessageBox(const std::wstring& text)
{
    const wxString caption = ORV::gORV.envData != nullptr ? ORV::gORV.envData->getAppLongDisplayName()
                                                          : wxString(L"Corvane qScope");
    kvui::KVMessageBox(text, caption, wxOK | wxCENTRE);
}

// The static is built on first use, so a replacement can be installed at any time.
MessageExportUI& exportUI()
{
    static MessageExportUI ui{choosePathWithDialog, showMessageBox};
    return ui;
}

} // namespace

// Each empty member falls back to its own default, so passing {} restores both.
void setMessageExportUI(MessageExportUI ui)
{
    exportUI().choosePath = ui.choosePath ? std::move(ui.choosePath) : choosePathWithDialog;
    exportUI().showMessage = ui.showMessage ? std::move(ui.showMessage) : showMessageBox;
}

bool exportMessages(wxWindow* parent, AgentRecord* agent)
{
    const qStore::Value* messages = agent != nullptr ? agent->directInvokeNode : nullptr;
    // A null agent, no message node and a node without children all end here, before the user is
    // asked for a file.
    if (messages == nullptr || messages->children.empty()) {
        exportUI().showMessage(L"No messages found to export");
        return false;
    }
    std::wstring path;
    int filterIndex = 0;
    // Cancelling is not an error, so the result is true and no message appears.
    if (!exportUI().choosePath(parent, path, filterIndex))
        return true;
    const MessageFormat format = formatForPath(path, filterIndex);
    MessageExportStatus status;
    {
        // The inner block ends the busy cursor before a message box can open below.
        wxBusyCursor busy;
        status = writeMessagesFile(messages, format, path);
    }
    switch (status) {
    case MessageExportStatus::Written: return true;
    case MessageExportStatus::MalformedName: exportUI().showMessage(L"Message name in incorrect format?"); return false;
    case MessageExportStatus::NotWritten:
        exportUI().showMessage(KVutils::formatString(L"Could not open Messages file for writing - '%s'", path.c_str()));
        return false;
    case MessageExportStatus::NoMessages: exportUI().showMessage(L"No messages found to export"); return false;
    }
    return false;
}
