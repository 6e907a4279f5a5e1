/*
 * Shows the option dialog modally, fills its items from code and reads the values back by key
 * after it has closed. ShowModal blocks the test, so the answer is queued beforehand and runs
 * inside the dialog's own event loop.
 */
#include "platform/kvwidgets/KVSimpleMultiOptionDialog.h"

#include "tests/platform/kvwidgets/WxTestSupport.h"

#include <gtest/gtest.h>

#include <wx/timer.h>

namespace {

using namespace kvui;

// Runs `answer` once the dialog is up; a guard ends it if the answer never comes.
int showAndAnswer(KVSimpleMultiOptionDialog& dialog, std::function<void()> answer)
{
    // Queued before ShowModal, since nothing after that call runs until the dialog has ended.
    dialog.CallAfter(std::move(answer));
    wxTimer guard;
    // Ends a stuck dialog with a result no test expects, so the test fails instead of hanging.
    guard.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) { dialog.EndModal(wxID_ABORT); });
    guard.StartOnce(5000);
    return dialog.ShowModal();
}

void press(KVSimpleMultiOptionDialog& dialog, int id)
{
    wxWindow* button = dialog.FindWindow(id);
    ASSERT_NE(button, nullptr);
    // Sends the button's command event directly, so no pointer or focus is needed.
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

TEST(KVSimpleMultiOptionDialog, ItemsReadBackByKeyAfterOk)
{
    wxtest::TestFrame frame;
    KVSimpleMultiOptionDialog dialog(frame.get(), "New Layout");
    dialog.addTextItem("LayoutName", "", "");
    dialog.addBoolItem("Lock", "Create locked layout", true);
    dialog.addBoolItem("Switch", "Switch to new layout", true);
    dialog.addNumericTextItem("Count", "Count", 3);
    dialog.addFilenameItem("Capture A", "", "qpk3", "qScope3 Captures", "");

    const int result = showAndAnswer(dialog, [&dialog]() {
        // The casts rely on the kind of item added under each key.
        static_cast<wxTextCtrl*>(dialog.getItemWindow("LayoutName"))->SetValue("Debugging");
        static_cast<wxCheckBox*>(dialog.getItemWindow("Switch"))->SetValue(false);
        static_cast<wxTextCtrl*>(dialog.getItemWindow("Capture A"))->SetValue("/data/a.qpk3");
        press(dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.getTextValue("LayoutName"), "Debugging");
    EXPECT_TRUE(dialog.getBoolValue("Lock"));
    EXPECT_FALSE(dialog.getBoolValue("Switch"));
    EXPECT_EQ(dialog.getNumericValue("Count"), 3);
    EXPECT_EQ(dialog.getFilenameValue("Capture A"), "/data/a.qpk3");
    // An unknown key reads as empty or false.
    EXPECT_EQ(dialog.getTextValue("missing"), "");
    EXPECT_FALSE(dialog.getBoolValue("missing"));

    EXPECT_EQ(showAndAnswer(dialog, [&dialog]() { press(dialog, wxID_CANCEL); }), wxID_CANCEL);
}

} // namespace
