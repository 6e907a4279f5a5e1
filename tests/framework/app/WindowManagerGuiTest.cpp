// The window manager's window operations, on real windows (skipped without a display).

#include "framework/app/ORVglobals.h"
#include "framework/app/WindowManager.h"
#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/FocusReliantWindow.h"
#include "platform/kvwidgets/Window.h"
#include "tests/framework/app/WxBase.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

namespace {

// Each test gets its own manager, which the global merely borrows. The frame owns the controls
// that tests create under it, so they need no cleanup of their own.
class WindowManagerGuiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!wxbase::haveGui())
            GTEST_SKIP() << "no display";
        m_frame = new wxFrame(nullptr, wxID_ANY, L"test", wxPoint(0, 0), wxSize(400, 300));
        m_frame->Show();
        ORV::gORV.windowManager = &m_manager;
    }
    void TearDown() override
    {
        // This also runs after a skipped SetUp, when there is no frame. The pump lets the delayed
        // deletion of the frame finish before the next test.
        ORV::gORV.windowManager = nullptr;
        if (m_frame != nullptr)
            m_frame->Destroy();
        if (wxbase::haveGui())
            wxbase::pump();
    }

    ORV::WindowManager m_manager;
    wxFrame* m_frame = nullptr;
};

TEST_F(WindowManagerGuiTest, StatusTextGoesToTheStatusBarOrTheStatusControls)
{
    auto* text = new kvui::KVStaticText(m_frame, wxID_ANY, L"");
    auto* bar = new kvui::KVProgressBar(m_frame, wxID_ANY);
    m_manager.setStatusTextCtrl(text);
    m_manager.setStatusProgressBar(bar);
    m_manager.setMainFrame(m_frame);

    // The frame has no status bar yet, so the text goes to the static control and the field number
    // 3 has no effect.
    m_manager.setStatusText(L"loading", 3);
    EXPECT_EQ(text->GetLabel(), L"loading");
    m_manager.setStatusProgress(5, 20);
    EXPECT_EQ(bar->getRange(), 20);
    EXPECT_EQ(bar->getValue(), 5);
    // Without a second argument the range stays at 20 and only the value changes; the increment
    // then takes it from 7 to 8.
    m_manager.setStatusProgress(7);
    m_manager.incrementStatusProgress();
    EXPECT_EQ(bar->getRange(), 20);
    EXPECT_EQ(bar->getValue(), 8);
    m_manager.clearStatusProgressAndText();
    EXPECT_EQ(text->GetLabel(), L"");
    EXPECT_EQ(bar->getValue(), 0);

    m_frame->CreateStatusBar(2);
    m_manager.setStatusText(L"in the bar", 1); // field 0, whatever is asked
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), L"in the bar");
    EXPECT_EQ(text->GetLabel(), L"");
}

// The calls get a nested control, and the manager has to find the containers around it. The text
// control sits on the second notebook page, in the second pane: sending it back collapses the
// splitter, and bringing it forward must both reopen the splitter and select page 1, since page 0
// was selected at first.
TEST_F(WindowManagerGuiTest, FrontAndBackThroughNotebooksSplittersAndDialogs)
{
    auto* splitter = new kvui::KVSplitter(m_frame, wxID_ANY);
    auto* left = new wxPanel(splitter);
    auto* notebook = new kvui::Notebook(splitter);
    ASSERT_TRUE(splitter->split(left, notebook, true, 150));
    auto* first = new wxPanel(notebook);
    auto* second = new wxPanel(notebook);
    notebook->addPage(first, L"first", true);
    notebook->addPage(second, L"second");
    auto* inner = new wxTextCtrl(second, wxID_ANY);

    m_manager.sendToBack(inner, false); // the notebook is the splitter's second pane
    EXPECT_TRUE(splitter->isCollapsed());
    m_manager.bringWindowToFront(inner);
    EXPECT_FALSE(splitter->isCollapsed());
    EXPECT_EQ(notebook->GetSelection(), 1);

    m_manager.sendToBack(left, false); // the first pane is not what a collapse hides
    EXPECT_FALSE(splitter->isCollapsed());

    auto* dialog = new kvui::Dialog(m_frame, wxID_ANY, L"dialog");
    auto* field = new wxTextCtrl(dialog, wxID_ANY);
    dialog->Show();
    // In a dialog, the whole dialog is hidden and shown again, not just the field inside it.
    m_manager.sendToBack(field, true);
    EXPECT_FALSE(dialog->IsShown());
    m_manager.bringWindowToFront(field);
    EXPECT_TRUE(dialog->IsShown());
    dialog->Destroy();
}

// Counts the commits, so a test can tell one call from none or several.
struct CommittingField : wxTextCtrl, kvui::FocusReliantWindow
{
    explicit CommittingField(wxWindow* parent)
        : wxTextCtrl(parent, wxID_ANY)
    {
    }
    void commitFocusReliantChanges() override { ++commits; }
    int commits = 0;
};

TEST_F(WindowManagerGuiTest, PendingEditIsCommittedFromTheFocus)
{
    auto* field = new CommittingField(m_frame);
    m_frame->Raise();
    field->SetFocus();
    wxbase::pump();
    // Focus is granted by the display and may be refused. Since the manager is given no window and
    // starts from the focused one, the test would mean nothing without it.
    if (wxWindow::FindFocus() != field)
        GTEST_SKIP() << "the display gives no keyboard focus";
    m_manager.ensureFocusReliantChangesAreCommitted();
    EXPECT_EQ(field->commits, 1);
}

} // namespace
