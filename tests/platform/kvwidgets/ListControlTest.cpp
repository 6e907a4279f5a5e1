#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/KVListControl.h"

#include "tests/platform/kvwidgets/WxTestSupport.h"
#include "tests/support/PaintCount.h"

#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/scrolwin.h>

#include <tuple>

namespace {

using namespace kvui;

struct ListFixture : testing::Test
{
    ListFixture()
    {
        list = new KVListControl(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(480, 360), KVListControl::MultipleSelection);
        list->addColumn("Root", 100);
        list->addColumn("Name", 150);
        list->addColumn("Value", 100);
        const char* names[] = {"delta", "Alpha", "charlie", "bravo"};
        for (int i = 0; i < 4; ++i) {
            const long row = list->addItem(wxString::Format("root%d", i), i * 10);
            list->setItemText(row, 1, names[i]);
            list->setItemText(row, 2, wxString::Format("%d", 4 - i));
        }
        wxtest::pump();
    }

    wxPoint cellCentre(long row, int column) const
    {
        const wxRect rect = list->getCellRect(row, column);
        return rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
    }
    void click(long row, int column, bool control = false, bool shift = false)
    {
        wxtest::sendMouse(list->getBodyWindow(), wxEVT_LEFT_DOWN, cellCentre(row, column), control, shift);
        wxtest::sendMouse(list->getBodyWindow(), wxEVT_LEFT_UP, cellCentre(row, column), control, shift);
    }

    wxtest::TestFrame frame;
    KVListControl* list = nullptr;
};

TEST_F(ListFixture, ClicksReportRowAndColumnAndSelectionFollowsModifiers)
{
    std::vector<std::pair<long, int>> clicks;
    int selected = 0, deselected = 0, changed = 0;
    list->Bind(KVUI_EVT_LC_ITEM_LEFT_CLICKED, [&](KVListEvent& event) { clicks.emplace_back(event.GetIndex(), event.GetColumn()); });
    list->Bind(KVUI_EVT_LC_ITEM_SELECTED, [&](KVListEvent&) { ++selected; });
    list->Bind(KVUI_EVT_LC_ITEM_DESELECTED, [&](KVListEvent&) { ++deselected; });
    list->Bind(KVUI_EVT_LC_SELECTION_CHANGED, [&](KVListEvent&) { ++changed; });

    click(1, 2);
    click(3, 0, false, true); // shift: the range 1..3
    EXPECT_EQ(list->GetSelection(), (std::vector<long>{1, 2, 3}));
    click(2, 1, true); // control: toggles 2 off
    EXPECT_EQ(list->GetSelection(), (std::vector<long>{1, 3}));
    click(0, 0); // plain: only 0
    EXPECT_EQ(list->GetSelection(), (std::vector<long>{0}));

    EXPECT_EQ(clicks, (std::vector<std::pair<long, int>>{{1, 2}, {3, 0}, {2, 1}, {0, 0}}));
    EXPECT_EQ(selected, 1 + 2 + 1);
    EXPECT_EQ(deselected, 1 + 2);
    EXPECT_EQ(changed, 4);

    // A click below the last row selects nothing and reports nothing.
    wxtest::sendMouse(list->getBodyWindow(), wxEVT_LEFT_DOWN, wxPoint(10, 300));
    EXPECT_EQ(clicks.size(), 4u);

    // Selection changes from code send nothing.
    list->selectItem(2);
    EXPECT_EQ(changed, 4);
}

struct ByValue : KVListItemCompareStrategy
{
    bool less(const KVListItem_& a, const KVListItem_& b) const override { return a.text(2) < b.text(2); }
};

TEST_F(ListFixture, SortingByAStrategyMovesWholeRows)
{
    list->selectItem(0); // "delta", value 4, int 0
    list->sort(KVListItemCompareStrategyAlphabetical(1));
    const char* expected[] = {"Alpha", "bravo", "charlie", "delta"};
    for (long row = 0; row < 4; ++row)
        EXPECT_EQ(list->getItemText(row, 1), expected[row]);
    EXPECT_EQ(list->getItemIntData(3), 0);
    EXPECT_EQ(list->getItemText(3, 2), "4");
    EXPECT_EQ(list->GetSelection(), (std::vector<long>{3}));

    list->sort(KVListItemCompareStrategyAlphabetical(1, false));
    EXPECT_EQ(list->getItemText(0, 1), "delta");
    list->sort(ByValue());
    EXPECT_EQ(list->getItemText(0, 2), "1");
    EXPECT_EQ(list->getItemText(0, 1), "bravo");
}

TEST_F(ListFixture, ClipboardTextAndCellData)
{
    EXPECT_EQ(list->getTextForClipboard(1, 1, 2), "Alpha\ncharlie\n");
    EXPECT_EQ(list->getTextForClipboard(0, 2, 99), "root2\nroot3\n");
    EXPECT_EQ(list->getTextForClipboard(0, 3, 1), "");

    list->setItemIcon(1, 0, 5);
    list->setCellColour(1, 2, *wxRED);
    EXPECT_EQ(list->getItemIcon(1, 0), 5);
    EXPECT_EQ(list->getItemIcon(1, 7), -1);
    EXPECT_EQ(list->getItem(1)->cells[2].fill, *wxRED);
    EXPECT_EQ(list->findItemByIntData(30), 3);
    list->setItemText(99, 0, "nothing"); // out of range: ignored
    EXPECT_EQ(list->getItemCount(), 4);
}

TEST_F(ListFixture, CheckBoxColumnsToggleOnAClickAndReportTheState)
{
    const int block = list->addCheckBoxColumn("Block", 50);
    list->setItemChecked(2, block, true);
    list->setItemChecked(2, 0, true); // not a check-box column: ignored
    EXPECT_FALSE(list->isItemChecked(2, 0));
    list->syncExtent();
    std::vector<std::tuple<long, int, bool>> changes;
    list->Bind(KVUI_EVT_LC_CHECKBOX_STATE_CHANGED, [&](KVListEvent& event) {
        changes.emplace_back(event.GetIndex(), event.GetColumn(), event.IsChecked());
    });
    int selections = 0;
    list->Bind(KVUI_EVT_LC_SELECTION_CHANGED, [&](KVListEvent&) { ++selections; });
    const wxRect box = list->getCheckBoxRect(2, block);
    const wxPoint centre = box.GetPosition() + wxPoint(box.width / 2, box.height / 2);
    wxtest::sendMouse(list->getBodyWindow(), wxEVT_LEFT_DOWN, centre);
    {
        wxEventDisabler quiet(list, KVUI_EVT_LC_CHECKBOX_STATE_CHANGED);
        wxtest::sendMouse(list->getBodyWindow(), wxEVT_LEFT_DOWN, centre);
    }
    wxtest::sendMouse(list->getBodyWindow(), wxEVT_LEFT_DOWN, centre);
    EXPECT_EQ(changes, (std::vector<std::tuple<long, int, bool>>{{2, block, false}, {2, block, false}}));
    EXPECT_FALSE(list->isItemChecked(2, block));
    EXPECT_EQ(selections, 0); // the box is not a row click
}

TEST_F(ListFixture, HiddenColumnsTakeNoRoomAndClicksFindTheShownOnes)
{
    const wxRect valueBefore = list->getCellRect(0, 2);
    list->showColumn(1, false);
    EXPECT_FALSE(list->isColumnShown(1));
    list->syncExtent();
    const wxRect valueAfter = list->getCellRect(0, 2);
    EXPECT_EQ(valueAfter.x, valueBefore.x - 150);
    std::vector<int> columns;
    list->Bind(KVUI_EVT_LC_ITEM_LEFT_CLICKED, [&](KVListEvent& event) { columns.push_back(event.GetColumn()); });
    click(0, 2);
    EXPECT_EQ(columns, (std::vector<int>{2}));
    list->showColumn(1, true);
    EXPECT_EQ(list->getCellRect(0, 2).x, valueBefore.x);
    EXPECT_EQ(list->getColumnWidth(1), 150);
}

TEST_F(ListFixture, AFillingLastColumnTakesTheWidthLeftAndANarrowListScrolls)
{
    list->setLastColumnFills(true);
    wxWindow* body = list->getBodyWindow();
    for (const int width : {480, 200}) {
        list->SetSize(width, 360);
        // The window system answers later; the body is laid out when it does.
        wxtest::pumpUntil([&] { return body->GetClientSize().x > width - 40 && body->GetClientSize().x <= width; });
        wxtest::pump();
        const int client = body->GetClientSize().x;
        if (width == 480) {
            EXPECT_EQ(list->getColumnWidth(2), client - 250);
            // The header shows the cell's width: a click near its right end is in it.
            EXPECT_EQ(list->getColumnAtPoint(client - 4), 2);
            // It keeps filling when another column's width is set.
            list->setColumnWidth(1, 220);
            EXPECT_EQ(list->getColumnWidth(2), client - 320);
            list->setColumnWidth(1, 150);
        } else {
            EXPECT_GE(list->getColumnWidth(2), body->GetTextExtent("Value").x);
            EXPECT_GT(body->GetVirtualSize().x, client);
        }
    }
}

// A fitted column shows its title and each row's icon and text in full, a bold row measured
// in the bold font it is drawn in.
TEST_F(ListFixture, AFittedColumnShowsItsWidestRowInFull)
{
    wxImageList images(16, 16);
    images.Add(wxBitmap(16, 16));
    list->setImageList(&images);
    wxWindow* body = list->getBodyWindow();
    const wxString iconName = "a value beside its icon";
    const wxString boldName = "a bold name, the widest of all the names in this column";
    list->setItemText(1, 2, iconName);
    list->setItemIcon(1, 2, 0);
    list->setItemText(2, 1, boldName);
    const KVColumnItemAttr bold(wxColour(), false, true);
    list->setItemAttr(2, &bold);
    list->recomputeColumnWidths(1, 2);

    // Text starts 3 pixels in, after the icon and 3 more when it has one.
    EXPECT_EQ(list->getColumnWidth(2), list->fittedColumnWidth(2));
    EXPECT_GE(list->getColumnWidth(2), 3 + 16 + 3 + body->GetTextExtent(iconName).x);
    wxClientDC dc(body);
    dc.SetFont(body->GetFont().Bold());
    EXPECT_GE(list->getColumnWidth(1), 3 + dc.GetTextExtent(boldName).x);
    EXPECT_GE(list->fittedColumnWidth(0), body->GetTextExtent("Root").x + 3);
    list->setImageList(nullptr);
}

// The toolkit complains on the console about scroll bars squeezed below their own size: a
// list squeezed that far keeps its rows' window whole and is cut off by its parent instead.
TEST_F(ListFixture, ASqueezedListKeepsRoomForItsScrollBars)
{
    for (int i = 0; i < 30; ++i)
        list->addItem(wxString::Format("row%d", i));
    wxWindow* body = list->getBodyWindow();
    for (const wxSize squeezed : {wxSize(100, 30), wxSize(20, 200), wxSize(10, 10)}) {
        list->SetSize(squeezed);
        wxtest::pump();
        EXPECT_GE(body->GetSize().x, 40) << squeezed.x << "x" << squeezed.y;
        EXPECT_GE(body->GetSize().y, 40) << squeezed.x << "x" << squeezed.y;
    }
    // Given room again, it takes it.
    list->SetSize(400, 300);
    EXPECT_TRUE(wxtest::pumpUntil([&] { return body->GetSize().x == 400 && body->GetSize().y > 200; }));
}

// Rows that do not fit bring a scroll bar; the bar and the wheel move the rows under the
// mouse, and the view comes back into range when rows go. A list first shown later gets its
// bar then.
TEST_F(ListFixture, RowsThatDoNotFitScrollByTheBarAndTheWheel)
{
    auto* body = dynamic_cast<RowsBody*>(list->getBodyWindow());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->scrollBar(wxVERTICAL), nullptr);
    for (int i = 4; i < 60; ++i)
        list->addItem(wxString::Format("root%d", i), i * 10);
    list->syncExtent();
    ASSERT_TRUE(wxtest::pumpUntil([&] { return body->scrollBar(wxVERTICAL) != nullptr; }));
    wxScrollBar* bar = body->scrollBar(wxVERTICAL);
    EXPECT_TRUE(bar->IsShown());
    EXPECT_EQ(body->scrollBar(wxHORIZONTAL), nullptr); // the columns fit
    EXPECT_EQ(bar->GetRect().GetRight(), body->GetClientSize().x - 1);

    wxScrollEvent drag(wxEVT_SCROLL_THUMBTRACK, bar->GetId(), 10, wxVERTICAL);
    drag.SetEventObject(bar);
    bar->HandleWindowEvent(drag);
    EXPECT_EQ(body->GetViewStart().y, 10);
    EXPECT_EQ(list->getCellRect(10, 0).y, 0);
    list->clearSelection();
    wxtest::sendMouse(body, wxEVT_LEFT_DOWN, wxPoint(10, 2));
    EXPECT_EQ(list->GetSelection(), (std::vector<long>{10}));

    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetEventObject(body);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.m_linesPerAction = 3;
    body->HandleWindowEvent(wheel);
    EXPECT_EQ(body->GetViewStart().y, 13);
    EXPECT_EQ(bar->GetThumbPosition(), 13);

    while (list->getItemCount() > 5)
        list->deleteItem(list->getItemCount() - 1);
    list->syncExtent();
    EXPECT_EQ(body->GetViewStart().y, 0);
    EXPECT_FALSE(bar->IsShown());
    wheel.Skip(false);
    body->HandleWindowEvent(wheel); // nothing to scroll: left to the window around
    EXPECT_TRUE(wheel.GetSkipped());

    auto* later = new KVListControl(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(200, 120));
    later->Hide();
    later->addColumn("Name", 100);
    for (int i = 0; i < 30; ++i)
        later->addItem(wxString::Format("row%d", i));
    later->syncExtent();
    wxtest::pump();
    auto* laterBody = dynamic_cast<RowsBody*>(later->getBodyWindow());
    EXPECT_EQ(laterBody->scrollBar(wxVERTICAL), nullptr);
    later->Show();
    EXPECT_TRUE(wxtest::pumpUntil([&] { return laterBody->scrollBar(wxVERTICAL) != nullptr; }));
    later->Destroy();
}

TEST_F(ListFixture, InPlaceTextBoxCommitsOnEnterAndCancelsOnEscape)
{
    wxTextCtrl* box = list->popupTextBox(2, 1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetValue(), "charlie");
    EXPECT_EQ(box->GetRect(), list->getCellRect(2, 1));
    box->Bind(wxEVT_TEXT_ENTER, [this, box](wxCommandEvent&) {
        PopupPanelSafeDismissContext safe(list);
        list->setItemText(list->getPopupItem(), list->getPopupColumn(), box->GetValue());
        list->dismissPopupWidget(); // inside its own handler: deferred to the scope's end
        EXPECT_EQ(list->getPopupWidget(), box);
    });
    box->ChangeValue("changed");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, box->GetId());
    enter.SetEventObject(box);
    box->HandleWindowEvent(enter);
    EXPECT_EQ(list->getItemText(2, 1), "changed");
    EXPECT_EQ(list->getPopupWidget(), nullptr);
    wxtest::pump();

    wxTextCtrl* second = list->popupTextBox(1, 1);
    ASSERT_NE(second, nullptr);
    second->ChangeValue("ignored");
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(second);
    second->HandleWindowEvent(escape);
    EXPECT_EQ(list->getPopupWidget(), nullptr);
    EXPECT_EQ(list->getItemText(1, 1), "Alpha");
    wxtest::pump();

    EXPECT_EQ(list->popupTextBox(9, 1), nullptr);
    EXPECT_EQ(list->popupTextBox(1, 9), nullptr);
}

TEST_F(ListFixture, AWidgetPoppedUpOverACellBelongsToTheListUntilDismissed)
{
    auto* combo = new KVComboBox(frame.get(), wxID_ANY);
    combo->addEntry("Session");
    combo->addEntry("Frame");
    ASSERT_TRUE(list->popupWidget(1, 0, combo));
    EXPECT_EQ(combo->GetParent(), list->getBodyWindow());
    EXPECT_EQ(combo->GetRect(), list->getCellRect(1, 0));
    EXPECT_EQ(list->getPopupItem(), 1);
    // A new popup replaces the old one; a row's removal takes its popup with it.
    ASSERT_NE(list->popupTextBox(2, 1), nullptr);
    EXPECT_EQ(list->getPopupItem(), 2);
    list->deleteItem(2);
    EXPECT_EQ(list->getPopupWidget(), nullptr);
    EXPECT_FALSE(list->popupWidget(99, 0, new KVComboBox(frame.get(), wxID_ANY))); // refused and destroyed
    wxtest::pump();
}

TEST_F(ListFixture, DoubleClickAsksBeforeTheListsOwnEditorOpens)
{
    std::vector<std::pair<long, int>> requests;
    list->Bind(KVUI_EVT_LC_INPLACE_EDITOR_REQUEST, [&](KVListEvent& event) {
        requests.emplace_back(event.GetIndex(), event.GetColumn());
        if (event.GetColumn() == 2)
            event.Veto(); // the owner refuses its value column
    });
    wxtest::sendMouse(list->getBodyWindow(), wxEVT_LEFT_DCLICK, cellCentre(1, 2));
    EXPECT_EQ(list->getPopupWidget(), nullptr);

    wxtest::sendMouse(list->getBodyWindow(), wxEVT_LEFT_DCLICK, cellCentre(1, 1));
    auto* box = dynamic_cast<wxTextCtrl*>(list->getPopupWidget());
    ASSERT_NE(box, nullptr);
    box->ChangeValue("renamed");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, box->GetId());
    enter.SetEventObject(box);
    box->HandleWindowEvent(enter);
    EXPECT_EQ(list->getItemText(1, 1), "renamed");
    EXPECT_EQ(list->getPopupWidget(), nullptr);
    EXPECT_EQ(requests, (std::vector<std::pair<long, int>>{{1, 2}, {1, 1}}));
    wxtest::pump();
}

TEST_F(ListFixture, AnOpenPopupGoesSafelyWithItsList)
{
    wxTextCtrl* box = list->popupTextBox(0, 0);
    ASSERT_NE(box, nullptr);
    // Dismissed but not yet deleted, then the list goes before the idle deletion runs.
    list->dismissPopupWidget();
    ASSERT_NE(list->popupTextBox(1, 0), nullptr);
    list->Destroy();
    list = nullptr;
    wxtest::pump();
}

} // namespace

// As for trees: a frozen refill with the same rows paints nothing, a changed cell paints,
// and setting a cell to what it shows already asks for no paint.
TEST_F(ListFixture, AFrozenRefillPaintsOnlyWhenTheVisibleRowsChanged)
{
    int paints = 0;
    list->getBodyWindow()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    auto settle = [&] {
        // Paints follow the toolkit's frame clock: given a moment to come.
        wxtest::pumpUntil([&] { return paints > 0; }, 250);
        const int painted = paints;
        paints = 0;
        return painted;
    };
    auto refill = [&](const wxString& last) {
        {
            WindowFreezer freeze(list);
            list->deleteAllItems();
            for (int i = 0; i < 4; ++i) {
                const long row = list->addItem(wxString::Format("root%d", i), i * 10);
                list->setItemText(row, 2, i == 3 ? last : wxString("same"));
            }
        }
        return settle();
    };
    refill("x");
    EXPECT_EQ(refill("x"), 0);
    EXPECT_GT(refill("y"), 0);
    list->setItemText(3, 2, "y");
    EXPECT_EQ(settle(), 0);
    list->setItemText(3, 2, "z");
    EXPECT_GT(settle(), 0);
}

// As for trees: a column scrolled out of sight does not decide a repaint until it shows.
TEST_F(ListFixture, CellsOutOfSightDoNotDecideARepaint)
{
    wxWindow* body = list->getBodyWindow();
    auto* scroll = dynamic_cast<RowsBody*>(body);
    ASSERT_NE(scroll, nullptr);
    auto refill = [&](const wxString& last) {
        return testsupport::paintsUntilQuiet(body, [&] {
            WindowFreezer freeze(list);
            list->deleteAllItems();
            for (int i = 0; i < 4; ++i) {
                const long row = list->addItem(wxString::Format("root%d", i), i * 10);
                list->setItemText(row, 4, i == 3 ? last : wxString("same"));
            }
        });
    };
    // Each change of view ends with a full paint, so the next counts only what changes do;
    // the body's focus changes how rows look, so it is settled first.
    body->SetFocus();
    wxtest::pumpUntil([&] { return body->HasFocus(); });
    testsupport::paintsUntilQuiet(body, [&] {
        list->addColumn("Spacer", 300);
        list->addColumn("Far", 100); // from 650, right of the 500 shown
        refill("x");
    });
    testsupport::paintsUntilQuiet(body, [&] { body->Refresh(); });
    EXPECT_EQ(refill("hidden"), 0);
    testsupport::paintsUntilQuiet(body, [&] { scroll->Scroll(40, 0); }); // "Far" in sight
    testsupport::paintsUntilQuiet(body, [&] { body->Refresh(); });
    EXPECT_GT(refill("shown"), 0);
    EXPECT_EQ(refill("shown"), 0);
}
