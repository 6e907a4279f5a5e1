/*
 * Drives the tree control as a user would, by sending mouse and key events to its body and header
 * windows, and checks the events, geometry, selection and pixels that result. A shared fixture
 * builds two columns and five visible rows, and the tests add handlers, columns or items to it.
 * Rectangles asked from the tree give the points to click. The last tests count paints, so they
 * let earlier drawing settle before the change they measure.
 */
#include "platform/kvwidgets/TreeControl.h"

#include "tests/platform/kvwidgets/WxTestSupport.h"
#include "tests/support/PaintCount.h"
#include "tests/support/ScreenShot.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/renderer.h>

#include <gtest/gtest.h>

#include <wx/headerctrl.h>
#include <wx/scrolwin.h>

namespace {

using namespace kvui;

// An item that draws column 1 itself and is taller than a line.
struct DriveDataItem : TreeItem
{
    explicit DriveDataItem(TreeControl* tree) : TreeItem("Drive Data", tree) {}
    void drawColumnItem(wxDC& dc, int column) override
    {
        if (column != 1) {
            TreeItem::drawColumnItem(dc, column);
            return;
        }
        // Each draw leaves its rectangle here, so a test can see where the tree placed the column.
        // The list grows with repeated paints, and its last entry is the latest.
        drawnRects.push_back(getColumnRect());
        dc.SetBrush(*wxGREEN_BRUSH);
        dc.DrawRectangle(getColumnRect().x, getColumnRect().y, getMinimumWidth(1), getItemHeight());
    }
    int getMinimumWidth(int column) override { return column == 1 ? 150 : -1; }
    int getMinimumHeight() override { return 111; }
    std::vector<wxRect> drawnRects;
};

struct TreeFixture : testing::Test
{
    TreeFixture()
    {
        // wx deletes child windows with their parent, so the frame owns the tree and the fixture
        // keeps a plain pointer.
        tree = new TreeControl(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(480, 360));
        tree->addColumn("Name", 160);
        tree->addColumn("Value", 80);
        parts = tree->appendItem(nullptr, "Parts");
        rig = tree->appendItem(nullptr, "Rig");
        for (int i = 0; i < 3; ++i) {
            TreeItem* part = tree->appendItem(parts, wxString::Format("Part %d", i));
            part->setText(1, wxString::Format("%d", i));
            part->setHasCheckBox(true);
        }
        tree->expand(parts);
        // The visible rows are now Parts, Part 0, Part 1, Part 2 and Rig, numbered 0 to 4. Pumping
        // handles the pending window events before a test sends its own.
        wxtest::pump();
    }
    wxPoint middleOf(const wxRect& rect) const { return rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2); }

    wxtest::TestFrame frame;
    TreeControl* tree = nullptr;
    TreeItem* parts = nullptr;
    TreeItem* rig = nullptr;
};

TEST_F(TreeFixture, CheckBoxClicksToggleAndReportTheNewState)
{
    TreeItem* part = parts->getChild(1);
    std::vector<std::pair<TreeItem*, bool>> changes;
    tree->Bind(KVUI_EVT_TREE_CHECKBOX_STATE_CHANGED, [&](KVTreeEvent& event) { changes.emplace_back(event.GetItem(), event.IsChecked()); });
    int clicks = 0;
    tree->Bind(KVUI_EVT_TREE_ITEM_CLICKED, [&](KVTreeEvent&) { ++clicks; });

    const wxPoint box = middleOf(tree->getCheckBoxRect(part));
    wxtest::sendMouse(tree->getBodyWindow(), wxEVT_LEFT_DOWN, box);
    wxtest::sendMouse(tree->getBodyWindow(), wxEVT_LEFT_UP, box);
    // The box reacts to the press, not the release: down, up, down gives exactly two changes, on
    // and then off.
    wxtest::sendMouse(tree->getBodyWindow(), wxEVT_LEFT_DOWN, box);
    EXPECT_EQ(changes, (std::vector<std::pair<TreeItem*, bool>>{{part, true}, {part, false}}));
    EXPECT_EQ(clicks, 0); // the box is not a click on the item
    EXPECT_FALSE(part->isChecked());

    part->setEnabled(false);
    wxtest::sendMouse(tree->getBodyWindow(), wxEVT_LEFT_DOWN, box);
    EXPECT_EQ(changes.size(), 2u);
}

// Boxes are drawn from kept pictures; each must look as the toolkit draws that box, in its
// state, on its row's background (a selected row has another).
TEST_F(TreeFixture, CheckBoxesLookAsTheToolkitDrawsThem)
{
    if (const std::string problem = testsupport::colourDepthProblem(); !problem.empty())
        GTEST_SKIP() << problem;
    // This sets up three cases: part 0 checked, part 1 checked on a selected row, and part 2
    // unchecked.
    parts->getChild(0)->setChecked(true);
    parts->getChild(1)->setChecked(true);
    tree->SelectExclusively(parts->getChild(1));
    wxWindow* body = tree->getBodyWindow();
    const wxImage shown = testsupport::screenshot(body);
    for (int i = 0; i < 3; ++i) {
        const TreeItem* part = parts->getChild(i);
        const wxRect box = tree->getCheckBoxRect(part);
        ASSERT_TRUE(wxRect(shown.GetSize()).Contains(box)) << i;
        // The pixel just left of the box gives the row's background as shown, so the expected
        // picture suits the selected row as well.
        const wxColour background(shown.GetRed(box.x - 1, box.y), shown.GetGreen(box.x - 1, box.y),
                                  shown.GetBlue(box.x - 1, box.y));
        wxBitmap expected(box.width, box.height, 24);
        {
            // The inner block ends the drawing context before the bitmap is converted, because a
            // bitmap should not be read while it is selected into one.
            wxMemoryDC dc(expected);
            dc.SetBackground(wxBrush(background));
            dc.Clear();
            wxRendererNative::Get().DrawCheckBox(body, dc, wxRect(box.GetSize()), part->isChecked() ? int(wxCONTROL_CHECKED) : 0);
        }
        EXPECT_TRUE(testsupport::detail::sameImage(shown.GetSubImage(box), expected.ConvertToImage()))
            << "part " << i << (part->isChecked() ? ", checked" : ", unchecked") << (part->isSelected() ? ", selected" : "");
    }
}

TEST_F(TreeFixture, ItemClicksCarryTheColumnAndExpandersFold)
{
    std::vector<std::pair<TreeItem*, int>> clicks;
    tree->Bind(KVUI_EVT_TREE_ITEM_CLICKED, [&](KVTreeEvent& event) { clicks.emplace_back(event.GetItem(), event.GetColumn()); });
    int selectionChanges = 0, folds = 0;
    tree->Bind(KVUI_EVT_TREE_SEL_CHANGED, [&](KVTreeEvent&) { ++selectionChanges; });
    tree->Bind(KVUI_EVT_TREE_COLLAPSE_STATE_CHANGED, [&](KVTreeEvent&) { ++folds; });

    const wxRect row = tree->getItemRect(parts->getChild(2));
    // Column 0 covers x from 0 to 159 and column 1 from 160 to 239, so a press at 200 must report
    // column 1.
    wxtest::sendMouse(tree->getBodyWindow(), wxEVT_LEFT_DOWN, wxPoint(200, row.y + row.height / 2));
    EXPECT_EQ(clicks, (std::vector<std::pair<TreeItem*, int>>{{parts->getChild(2), 1}}));
    EXPECT_EQ(tree->GetSelection(), parts->getChild(2));
    EXPECT_EQ(selectionChanges, 1);

    EXPECT_EQ(tree->getVisibleRowCount(), 5);
    wxtest::sendMouse(tree->getBodyWindow(), wxEVT_LEFT_DOWN, middleOf(tree->getExpanderRect(parts)));
    EXPECT_FALSE(parts->isExpanded());
    EXPECT_EQ(tree->getVisibleRowCount(), 2);
    EXPECT_EQ(folds, 1);
    EXPECT_TRUE(tree->getItemRect(parts->getChild(0)).IsEmpty());

    wxtest::sendKey(tree->getBodyWindow(), WXK_UP); // from the hidden selection to the row above it
    // A row under a collapsed parent has an empty rectangle, so EnsureVisible has to open the
    // parent to show it.
    tree->EnsureVisible(parts->getChild(0));
    EXPECT_TRUE(parts->isExpanded());
}

TEST_F(TreeFixture, AColumnDragReleasedWithoutMotionMovesHeaderAndRowsAlike)
{
    wxWindow* header = tree->getHeaderWindow();
    std::vector<int> headerClicks;
    header->Bind(wxEVT_HEADER_CLICK, [&](wxHeaderCtrlEvent& event) { headerClicks.push_back(event.GetColumn()); });
    // Only the end of the drag is sent, with no resize events before it, so the new width has to
    // be taken from this event.
    wxHeaderCtrlEvent release(wxEVT_HEADER_END_RESIZE, header->GetId());
    release.SetEventObject(header);
    release.SetColumn(0);
    release.SetWidth(260);
    header->GetEventHandler()->ProcessEvent(release);
    wxtest::pump();

    EXPECT_EQ(tree->getColumnWidth(0), 260);
    std::vector<std::pair<TreeItem*, int>> rowClicks;
    tree->Bind(KVUI_EVT_TREE_ITEM_CLICKED, [&](KVTreeEvent& event) { rowClicks.emplace_back(event.GetItem(), event.GetColumn()); });
    const wxRect row = tree->getItemRect(rig);
    // With column 0 at 260, x = 230 falls in it and 290 in column 1. At the old width of 160, 230
    // would belong to column 1, so a header or body still using that width reports the wrong
    // column.
    for (const int x : {230, 290}) {
        wxtest::sendMouse(tree->getBodyWindow(), wxEVT_LEFT_DOWN, wxPoint(x, row.y + row.height / 2));
        wxtest::sendMouse(header, wxEVT_LEFT_DOWN, wxPoint(x, header->GetSize().y / 2));
        wxtest::sendMouse(header, wxEVT_LEFT_UP, wxPoint(x, header->GetSize().y / 2));
    }
    EXPECT_EQ(rowClicks, (std::vector<std::pair<TreeItem*, int>>{{rig, 0}, {rig, 1}}));
    EXPECT_EQ(headerClicks, (std::vector<int>{0, 1}));
}

TEST_F(TreeFixture, AFittedColumnHoldsItsTitleAndItsIndentedNames)
{
    const int notes = tree->addColumn("Notes About The Value", 20);
    tree->recomputeColumnWidth(notes);
    wxClientDC dc(tree->getBodyWindow());
    // The text is measured in the body's own font, since another font would give widths the column
    // was not fitted for.
    dc.SetFont(tree->getBodyWindow()->GetFont());
    EXPECT_GE(tree->getColumnWidth(notes), dc.GetTextExtent("Notes About The Value").x);

    // "Part 0" sits one level in, after its check box.
    tree->recomputeColumnWidth(0);
    EXPECT_GE(tree->getColumnWidth(0), dc.GetTextExtent("Part 0").x + 16 + 13);
    EXPECT_GE(tree->getColumnWidth(0), dc.GetTextExtent("Name").x);
}

TEST_F(TreeFixture, CustomItemsDrawTheirColumnAndSetMinimumSizes)
{
    auto* drive = new DriveDataItem(tree);
    tree->appendItem(rig, drive);
    // An item under a collapsed parent has no rectangle, so rig is opened before the row is
    // measured. Column 1 then grows from 80 to the 150 the item asks for, and the row takes the
    // item's height of 111.
    tree->expand(rig);
    tree->recomputeColumnWidth(1);
    EXPECT_EQ(tree->getColumnWidth(1), 150);
    const wxRect row = tree->getItemRect(drive);
    EXPECT_EQ(row.height, 111);

    tree->getBodyWindow()->Refresh();
    tree->getBodyWindow()->Update();
    wxtest::pumpUntil([&]() { return !drive->drawnRects.empty(); });
    ASSERT_FALSE(drive->drawnRects.empty());
    const wxRect drawn = drive->drawnRects.back();
    EXPECT_EQ(drawn.x, 160);
    EXPECT_EQ(drawn.width, 150);
    EXPECT_EQ(drawn.height, 111);
}

TEST_F(TreeFixture, SearchOrderAndRemoval)
{
    // The walk goes depth first: null gives the first item, an item with children gives its first
    // child, a last child leads on to its parent's next sibling, and the end gives null.
    EXPECT_EQ(tree->GetNextItem(nullptr), parts);
    EXPECT_EQ(tree->GetNextItem(parts), parts->getChild(0));
    EXPECT_EQ(tree->GetNextItem(parts->getChild(2)), rig);
    EXPECT_EQ(tree->GetNextItem(rig), nullptr);
    EXPECT_EQ(tree->FindItem("part 1", TreeControl::FindIgnoreCase), parts->getChild(1));
    // The search begins after the given item, so Part 1 itself is passed over.
    EXPECT_EQ(tree->FindItem("Part", TreeControl::FindPartial, parts->getChild(1)), parts->getChild(2));
    EXPECT_EQ(tree->FindItem("part 1"), nullptr);

    TreeItem* before = parts->getChild(1);
    TreeItem* inserted = tree->insertItemBefore(parts, before, new TreeItem("Inserted"));
    EXPECT_EQ(parts->getChild(1), inserted);
    // Moved up, down and to the end, an item keeps its children.
    tree->moveItemBefore(rig, parts);
    EXPECT_EQ(tree->getRoot()->getChild(0), rig);
    EXPECT_EQ(tree->getVisibleItem(1), parts);
    // The children stand as Part 0, Inserted, Part 1, Part 2. Moving the first before the fourth
    // gives Inserted, Part 1, Part 0, Part 2: the item lands directly before its target, although
    // taking it out shifts the others up.
    tree->moveItemBefore(parts->getChild(0), parts->getChild(3));
    EXPECT_EQ(parts->getChild(2)->getText(0), "Part 0");
    EXPECT_EQ(parts->getChild(3)->getText(0), "Part 2");
    tree->moveItemBefore(rig, nullptr);
    EXPECT_EQ(tree->getRoot()->getChild(1), rig);
    EXPECT_EQ(parts->getChildCount(), 4u);
    EXPECT_EQ(tree->getVisibleItem(5), rig);
    tree->SelectExclusively(inserted);
    tree->removeItem(inserted);
    EXPECT_EQ(parts->getChildCount(), 3u);
    EXPECT_EQ(tree->GetSelection(), nullptr);
    // parts and rig point at deleted items from here on, so just the tree itself is used.
    tree->deleteAllItems();
    EXPECT_EQ(tree->getVisibleRowCount(), 0);
    wxtest::pump();
}

} // namespace

// Panels rebuild their trees wholesale on every frame, frozen. A rebuild that ends with
// the rows it began with paints nothing; any visible difference paints.
TEST_F(TreeFixture, AFrozenRebuildPaintsOnlyWhenTheVisibleRowsChanged)
{
    int paints = 0;
    tree->getBodyWindow()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        // The handler only counts; Skip passes the event on so that the body still draws itself.
        event.Skip();
    });
    auto rebuild = [&](const std::vector<wxString>& values, bool expanded, bool explicitRefresh) {
        {
            // The freeze ends with this block, before the wait, so a repaint it held back can
            // arrive and be counted.
            WindowFreezer freeze(tree);
            tree->deleteAllItems();
            TreeItem* group = tree->appendItem(nullptr, "Parts");
            for (std::size_t i = 0; i < values.size(); ++i) {
                TreeItem* part = tree->appendItem(group, wxString::Format("Part %d", int(i)));
                part->setText(1, values[i]);
                part->setHasCheckBox(true);
            }
            if (expanded)
                tree->expand(group);
            tree->appendItem(nullptr, "Rig");
            if (explicitRefresh)
                tree->Refresh();
        }
        // Paints follow the toolkit's frame clock: given a moment to come.
        wxtest::pumpUntil([&] { return paints > 0; }, 250);
        const int painted = paints;
        paints = 0;
        return painted;
    };
    // The first rebuild sets the starting rows and takes up paints still pending, so its count is
    // ignored.
    rebuild({"0", "1", "2"}, true, false);
    const struct
    {
        std::vector<wxString> values;
        bool expanded, refresh, paints;
    } rebuilds[] = {
        {{"0", "1", "2"}, true, false, false}, // the same rows
        {{"0", "1", "2"}, true, true, false},  // the same rows, with the panel's own refresh
        {{"0", "7", "2"}, true, false, true},  // one value changed
        {{"0", "7", "2"}, false, true, true},  // collapsed
        {{"0", "7"}, true, false, true},       // a row fewer
    };
    // Each rebuild is judged against the one before it, so the order of the table matters.
    // Collapsing goes from five rows to two, and the last rebuild goes from those two to four.
    for (const auto& next : rebuilds)
        EXPECT_EQ(rebuild(next.values, next.expanded, next.refresh) > 0, next.paints)
            << next.values.size() << " rows, expanded " << next.expanded;
}

// A column scrolled out of sight is not drawn, and a rebuild that changes only it paints
// nothing; scrolled into sight, it paints and its changes paint again.
TEST_F(TreeFixture, CellsOutOfSightDoNotDecideARepaint)
{
    wxWindow* body = tree->getBodyWindow();
    auto* scroll = dynamic_cast<RowsBody*>(body);
    ASSERT_NE(scroll, nullptr);
    // Column 3 starts at 540, after widths of 160, 80 and 300. The texts change while the tree is
    // frozen, and a refresh is asked for even when nothing in sight differs, so a count of zero
    // means the tree itself held the paint back.
    auto setFar = [&](const wxString& value) {
        return testsupport::paintsUntilQuiet(body, [&] {
            WindowFreezer freeze(tree);
            for (int i = 0; i < 3; ++i)
                parts->getChild(i)->setText(3, value);
            tree->Refresh();
        });
    };
    // Each change of view ends with a full paint, so the next counts only what changes do;
    // the body's focus changes how rows look, so it is settled first.
    body->SetFocus();
    wxtest::pumpUntil([&] { return body->HasFocus(); });
    testsupport::paintsUntilQuiet(body, [&] {
        tree->addColumn("Spacer", 300);
        tree->addColumn("Far", 100); // from 540, right of the 500 shown
    });
    testsupport::paintsUntilQuiet(body, [&] { body->Refresh(); });
    EXPECT_EQ(setFar("hidden"), 0);
    testsupport::paintsUntilQuiet(body, [&] { scroll->Scroll(20, 0); }); // "Far" in sight
    testsupport::paintsUntilQuiet(body, [&] { body->Refresh(); });
    EXPECT_GT(setFar("shown"), 0);
    // Setting the same text again is no visible change, so nothing is painted even with the column
    // in sight.
    EXPECT_EQ(setFar("shown"), 0);
}
