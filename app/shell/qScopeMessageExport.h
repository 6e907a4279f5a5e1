#pragma once

// "Export Messages...": writes the messages one agent received in the decoded frame to a
// file the user chooses, as JSON or text (MessageSerializer).

#include <functional>
#include <string>

class AgentRecord;
class wxWindow;

/// What the export asks of the user; replaceable so tests need no modal dialogs.
struct MessageExportUI
{
    /// Asks for the file: false when cancelled; filterIndex 0 is JSON, 1 text.
    std::function<bool(wxWindow* parent, std::wstring& path, int& filterIndex)> choosePath;
    std::function<void(const std::wstring& text)> showMessage;
};
void setMessageExportUI(MessageExportUI ui);

/// False when the export stopped on an error (no messages, file not written, malformed
/// message name); true otherwise, also when the user cancelled.
bool exportMessages(wxWindow* parent, AgentRecord* agent);
