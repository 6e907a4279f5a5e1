// The environment panel under the virtual display, on a capture of four agents recorded
// from the simulated runtime: contacts sort, filter and count, a selected contact's line
// shows in the viewport (read back from GL), and dynamic objects hide, show and outline
// by click, by menu scope and by a pick in the viewport.

#include "tests/app/shell/panels/PanelWindows.h"
#include "tests/kvx2/src/HostFixture.h"
#include "tests/support/DecodingSession.h"

#include "app/capture/DynamicObjectManager.h"
#include "app/capture/SceneNodeFlags.h"
#include "app/shell/qScopeAgentDropdown.h"
#include "app/shell/qScopeEnvironmentPanel.h"
#include "app/shell/qScopeValueTreeHelpers.h"
#include "app/src/qScopePreferences.h"
#include "app/viewport/qScopeViewportNVSG.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/TreeControl.h"
#include "platform/scenix/GLHeaders.h"
#include "platform/scenix/Path.h"

#include <gtest/gtest.h>

#include <wx/headerctrl.h>

#include <algorithm>
#include <set>

namespace {

using namespace panelwindows;

// Sends synthetic mouse, header, combo box and menu events to the real panel, then checks its rows
// against the decoded capture, the scene nodes and the rendered picture. The base fixture records
// the session, builds the panel in the shared frame and moves through the recording with decode(),
// which also pumps events so that the page can follow. Two derived fixtures pick out one page each
// with its list or tree. The tests rely on particular frame numbers, so changing the recording's
// length or rhythm means checking those too. Windows are taken down before the session whose data
// they show.
constexpr int kEnvAgents = 4;
// Agents brush against each other every 45 frames; every 90th brush is emphasised.
constexpr int kEnvFrames = 92;

// The viewport with its rendered picture read back before the buffers swap.
class ReadbackViewport : public qScopeViewportNVSG
{
public:
    using qScopeViewportNVSG::qScopeViewportNVSG;

    // The base class finishes its own work first, and glFinish() waits for the drawing to complete
    // before the pixels are read.
    void afterRender() override
    {
        qScopeViewportNVSG::afterRender();
        const wxSize size = GetClientSize();
        glFinish();
        // glReadPixels writes straight into this buffer, so it must already have four bytes for
        // each pixel of the current client size.
        image.assign(std::size_t(size.x) * std::size_t(size.y) * 4, 0);
        // Rows must be packed without padding to fit the buffer. With an alignment of 8 left over
        // from other drawing, a row of 5 pixels would take 24 bytes instead of 20 and the read
        // would run past the end.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
        // Counted last, so a test that sees a higher number finds the matching picture in image.
        ++renders;
    }

    std::vector<std::uint8_t> image;
    int renders = 0;
};

// Counts pixels whose red, green or blue differ and ignores alpha. Pictures of different sizes
// give -1, which fails a check for 0 as well as a check for more than some number.
int differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        count += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return count;
}

class EnvironmentPanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The skip leaves this function only, so the derived fixtures have to ask IsSkipped()
        // before they use the panel.
        if (!testsupport::startGui())
            GTEST_SKIP() << "needs a display (xvfb-run)";
        host = std::make_unique<kvxtest::RunningHost>(folders, logger);
        session = std::make_unique<decodingtest::DecodingSession>();
        runtimesim::SceneOptions options;
        options.agents = kEnvAgents;
        session->record(options, kEnvFrames);
        frame = std::make_unique<TestFrame>(wxSize(1100, 720));
        panel = new qScopeEnvironmentPanel();
        // Creation takes two steps: Create() attaches the panel to its parent window, and the
        // pages are added afterwards. From then on the window tree owns the panel.
        ASSERT_TRUE(panel->Create(frame->get()));
        panel->addPages();
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        // The proportion of 3 matters once the viewport test adds its window with 2: they then
        // share the width three to two.
        sizer->Add(panel, 3, wxEXPAND);
        frame->get()->SetSizer(sizer);
        frame->get()->Layout();
        pump();
    }
    void TearDown() override
    {
        // The handler may hold references to locals of the test body, which has already returned
        // by now, so it is removed before anything else happens.
        setAddValueToWatchHandler({});
        // The panel and the viewport work on the session's data, so their windows go first, then
        // the session, then the host it was recorded under. After a skipped set-up these pointers
        // are still empty and the resets do nothing.
        frame.reset();
        pump();
        session.reset();
        host.reset();
    }

    void decode(int number)
    {
        // A failed assertion returns from this helper only. It marks the test as failed, but the
        // caller goes on with the next line.
        ASSERT_TRUE(session->playback().decodeFrame(number));
        pump();
    }
    // Page 0 holds the dynamic objects and page 1 the contact points, as the tests below use them.
    void showPage(int page)
    {
        panel->notebook()->SetSelection(std::size_t(page));
        pump();
    }

    // The folders and the logger are declared before the host that is built from them, so they
    // also outlive it when the members are destroyed in reverse order.
    kvxtest::HostFolders folders;
    kvxtest::HostLogger logger;
    std::unique_ptr<kvxtest::RunningHost> host;
    std::unique_ptr<decodingtest::DecodingSession> session;
    std::unique_ptr<TestFrame> frame;
    // Not owned here: the pointer dangles once frame has been reset.
    qScopeEnvironmentPanel* panel = nullptr;
};

// --- contact points ----------------------------------------------------------------------

class ContactPointsTest : public EnvironmentPanelTest
{
protected:
    void SetUp() override
    {
        EnvironmentPanelTest::SetUp();
        // A skip or a fatal failure in the base set-up returns from that function only. Without
        // this check the lines below could use a panel that is still null.
        if (IsSkipped() || HasFatalFailure())
            return;
        page = panel->contactPoints();
        list = page->list();
    }

    // Sums the contacts straight from the capture, as an independent figure for the row count and
    // the count text. An agent slot can be null and then adds nothing.
    std::uint32_t contactsInFrame() const
    {
        std::uint32_t total = 0;
        for (const AgentRecord* agent : session->data->agents)
            total += agent != nullptr ? agent->contacts.size() : 0;
        return total;
    }
    const qScopeEPContactPoints::Row* row(long item) const
    {
        return static_cast<const qScopeEPContactPoints::Row*>(list->getItemPointerData(item));
    }
    std::vector<std::wstring> column(int c) const
    {
        std::vector<std::wstring> texts;
        for (long i = 0; i < list->getItemCount(); ++i)
            texts.push_back(list->getItemText(i, c).ToStdWstring());
        return texts;
    }
    // Reads the numbers behind the rows instead of the cell texts, because texts do not sort like
    // numbers: "1e-07" comes after "0.25".
    std::vector<float> depths() const
    {
        std::vector<float> values;
        for (long i = 0; i < list->getItemCount(); ++i)
            values.push_back(row(i)->contact.depth);
        return values;
    }
    // A click on a column title as the header reports it.
    void clickTitle(int c)
    {
        wxWindow* header = list->getHeaderWindow();
        wxHeaderCtrlEvent click(wxEVT_HEADER_CLICK, header->GetId());
        click.SetEventObject(header);
        click.SetColumn(c);
        // ProcessEvent runs the handlers before it returns, so the tests can read the new order
        // without pumping.
        header->GetEventHandler()->ProcessEvent(click);
    }
    // The position in the dropdown need not equal the agent's slot, so the entry is searched for
    // by slot. The tests pass -1 to return to the unfiltered list.
    void chooseAgent(int slot)
    {
        qScopeAgentDropdown* dropdown = page->dropdown();
        int entry = -1;
        for (std::size_t i = 0; i < dropdown->entries().size(); ++i)
            if (dropdown->entries()[i].slot == slot)
                entry = int(i);
        ASSERT_GE(entry, 0);
        // Setting the selection from code raises no event in wxWidgets, so the event a user's
        // choice would cause is sent by hand below.
        dropdown->SetSelection(entry);
        wxCommandEvent picked(wxEVT_COMBOBOX, dropdown->GetId());
        picked.SetInt(entry);
        picked.SetEventObject(dropdown);
        dropdown->GetEventHandler()->ProcessEvent(picked);
    }

    qScopeEPContactPoints* page = nullptr;
    kvui::KVListControl* list = nullptr;
};

TEST_F(ContactPointsTest, HeaderClicksSortUpDownThenOffAndTheFilterCounts)
{
    showPage(1);
    decode(45); // agent-to-agent contacts beside the feet on the ground
    const std::uint32_t total = contactsInFrame();
    // A handful of rows is needed for the sort checks to mean anything, since one row is in order
    // whichever way it is sorted.
    ASSERT_GT(total, 3u);
    ASSERT_EQ(list->getItemCount(), long(total));
    EXPECT_EQ(page->countText(), std::to_wstring(total) + L" Contact Points");
    // The unsorted order, kept to compare with after sorting has been switched off again.
    const std::vector<std::wstring> collected = column(contacts::AgentA);
    std::set<int> icons;
    for (long i = 0; i < list->getItemCount(); ++i)
        icons.insert(list->getItemIcon(i, contacts::Type));
    EXPECT_EQ(icons, (std::set<int>{46, 47}));

    // "Depth" three times: ascending, descending, then unsorted (rows stay until the next rebuild).
    clickTitle(contacts::Depth);
    std::vector<float> d = depths();
    EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));
    EXPECT_EQ(list->getColumnStyleBits(contacts::Depth), kvui::KVListControl::ColumnSortAscending);
    clickTitle(contacts::Depth);
    d = depths();
    // Walking backwards turns the ascending check into a descending one.
    EXPECT_TRUE(std::is_sorted(d.rbegin(), d.rend()));
    EXPECT_EQ(list->getColumnStyleBits(contacts::Depth), kvui::KVListControl::ColumnSortDescending);
    const std::vector<float> descending = d;
    clickTitle(contacts::Depth);
    EXPECT_EQ(page->sortState().column, -1);
    EXPECT_EQ(list->getColumnStyleBits(contacts::Depth), 0);
    // The third click changes the state and the marker but moves no row. The rebuild that follows
    // brings back the collected order.
    EXPECT_EQ(depths(), descending);
    page->rebuild(false);
    EXPECT_EQ(column(contacts::AgentA), collected);
    clickTitle(contacts::Position); // not sortable
    EXPECT_EQ(page->sortState().column, -1);

    // "Agent B" by agent A + 1000 x agent B; a new column takes the marker from the old one.
    clickTitle(contacts::Depth);
    clickTitle(contacts::AgentB);
    EXPECT_EQ(list->getColumnStyleBits(contacts::Depth), 0);
    std::vector<int> keys;
    for (long i = 0; i < list->getItemCount(); ++i)
        keys.push_back(contacts::agentBKey(row(i)->contact));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // With four agents, agent A alone gives a key of at most 3, so a key of 1000 or more proves
    // that some row has a second agent with a slot above 0 and that the B part took part in the
    // sort.
    EXPECT_GE(keys.back(), 1000);
    // The sort survives frames.
    decode(46);
    keys.clear();
    for (long i = 0; i < list->getItemCount(); ++i)
        keys.push_back(contacts::agentBKey(row(i)->contact));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

    // Only agent 1's contacts, counted against all of them.
    decode(45);
    chooseAgent(1);
    EXPECT_EQ(page->agentFilter(), 1);
    long agentOne = 0;
    // The expected number comes from the capture, not from the list: contacts stored with agent 1
    // in which it is also agent A.
    for (const ContactRecord* c : session->data->agents[1]->contacts)
        agentOne += c->agentA->slot == 1;
    ASSERT_GT(agentOne, 0);
    // The filter has to leave out at least one row, otherwise both counts would be equal and the
    // text would lack its filtered part.
    ASSERT_LT(agentOne, long(total));
    EXPECT_EQ(list->getItemCount(), agentOne);
    EXPECT_EQ(page->countText(), std::to_wstring(total) + L" Contact Points (" + std::to_wstring(agentOne) +
                                     L" Displayed, Filtered)");
    for (const std::wstring& text : column(contacts::AgentA))
        EXPECT_EQ(text, L"Agent 1");
    chooseAgent(-1);
    EXPECT_EQ(list->getItemCount(), long(total));

    // "Decode Vectors" fills the four vector columns; off, they are empty again. (The
    // screenshot comes first: the toolkit here cannot load the picture of a ticked box.)
    screenshot(panel, "envpanel-contacts.png");
    EXPECT_EQ(list->getItemText(0, contacts::Normal), L"");
    page->decodeCheckBox()->SetValue(true);
    wxCommandEvent checked(wxEVT_CHECKBOX, page->decodeCheckBox()->GetId());
    checked.SetInt(1);
    checked.SetEventObject(page->decodeCheckBox());
    page->decodeCheckBox()->GetEventHandler()->ProcessEvent(checked);
    EXPECT_EQ(list->getItemText(0, contacts::Position).Left(1), L"[");
    EXPECT_EQ(list->getItemText(0, contacts::Force).Right(1), L"]");
    // Clearing the box from code raises no event either, so the rebuild is asked for directly.
    page->decodeCheckBox()->SetValue(false);
    page->rebuild(true);
    EXPECT_EQ(list->getItemText(0, contacts::Position), L"");

    // Emphasised contacts take the emphasis colour; a reset empties the list.
    decode(90);
    int emphasised = 0;
    // This counts rows that carry an attribute of their own. It does not look at which colour the
    // attribute holds.
    for (long i = 0; i < list->getItemCount(); ++i)
        emphasised += list->getItem(i)->attr != nullptr;
    EXPECT_GT(emphasised, 0);
    session->store().reset();
    pump();
    EXPECT_EQ(list->getItemCount(), 0);
}

TEST_F(ContactPointsTest, ASelectedContactDrawsItsLineInTheViewport)
{
    // Set before the viewport is created, because the test goes on to compare rendered pictures
    // pixel by pixel.
    getOrCreateIntAttribute(qScopePreferences::kMSAASamples, 0);
    auto* viewport = new ReadbackViewport(frame->get(), session->data.get());
    viewport->resourcesDir = QSCOPE_RESOURCES_DIR "/";
    frame->get()->GetSizer()->Add(viewport, 2, wxEXPAND);
    frame->get()->Layout();
    ASSERT_TRUE(pumpUntil([&] { return viewport->isGLInitialised(); }, 8000)) << "no GL initialisation";
    showPage(1);
    decode(44);
    AgentRecord* agent = session->data->agents[0];
    ASSERT_NE(agent, nullptr);
    ASSERT_FALSE(agent->contacts.empty());
    // The camera is aimed before the reference picture is taken, since moving it later would
    // change pixels that have nothing to do with the line.
    viewport->focusOnNode(agent->getTrackingNode());
    // A repaint is only requested here, so the helper remembers the render count and pumps until
    // it has risen. It gives false if no picture comes within five seconds.
    auto paint = [&] {
        const int before = viewport->renders;
        viewport->requestRepaint();
        return pumpUntil([&] { return viewport->renders > before; }, 5000);
    };
    ASSERT_TRUE(paint());
    // A copy, because the next render overwrites image.
    const std::vector<std::uint8_t> plain = viewport->image;
    ASSERT_TRUE(paint());
    // Two pictures with nothing changed between them must be identical. Otherwise the differences
    // counted below could come from the renderer and not from the selection.
    ASSERT_EQ(differingPixels(plain, viewport->image), 0) << "the picture is not steady";

    // A click on agent 0's first row selects its contact: its line moves to the highlighted list.
    long item = 0;
    while (item < list->getItemCount() && page->list()->getItemText(item, contacts::AgentA) != L"Agent 0")
        ++item;
    ASSERT_LT(item, list->getItemCount());
    list->syncExtent();
    sendMouse(list->getBodyWindow(), wxEVT_LEFT_DOWN, list->getCellRect(item, contacts::PartA).GetPosition() + wxPoint(4, 4));
    ASSERT_TRUE(list->isSelected(item));
    // The row holds an index into its agent's contacts, and the contact holds an index into that
    // agent's highlight words, where 1 means highlighted. This works with agent because the row
    // was chosen for agent 0.
    const ContactRecord* selected = agent->contacts[row(item)->contactIndex];
    EXPECT_EQ(agent->highlightWords[std::size_t(selected->highlightIndex)], 1u);
    ASSERT_TRUE(paint());
    const int changed = differingPixels(plain, viewport->image);
    EXPECT_GT(changed, 4) << "the selected contact's line does not show";
    screenshot(frame->get(), "envpanel-contact-line.png");

    // A user's rebuild (a filter change) clears the selection: the picture returns.
    page->setAgentFilter(-1);
    EXPECT_TRUE(page->list()->GetSelection().empty());
    // The record belongs to the capture and not to the list, so it can still be used after the
    // rows have been rebuilt.
    EXPECT_EQ(agent->highlightWords[std::size_t(selected->highlightIndex)], 0u);
    ASSERT_TRUE(paint());
    EXPECT_EQ(differingPixels(plain, viewport->image), 0);
}

// --- dynamic objects ---------------------------------------------------------------------

class DynamicObjectsTest : public EnvironmentPanelTest
{
protected:
    void SetUp() override
    {
        EnvironmentPanelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        page = panel->dynamicObjects();
        tree = page->tree();
        showPage(0);
        // Frame 10 is decoded with the page showing, so the tree has its rows before a test asks
        // for item rectangles.
        decode(10);
        tree->syncExtent();
    }
    // Rows are looked up by position at each use, so the tests still find them after decode() has
    // brought in another frame.
    kvui::TreeItem* rowAt(std::size_t i) const { return tree->getRoot()->getChild(i); }
    // Asks the node's traversal mask and not the check box, which lets a test notice when the two
    // disagree.
    bool visible(const kvui::TreeItem* item) const
    {
        return (maskOf(page->objectOf(item)->transform) & kNodeVisibleBit) != 0;
    }
    bool outlined(const kvui::TreeItem* item) const { return page->objectOf(item)->isOutlined(); }

    qScopeEPDynamicObjects* page = nullptr;
    kvui::TreeControl* tree = nullptr;
};

TEST_F(DynamicObjectsTest, RowsShowEachObjectAndClicksToggleItsNode)
{
    const DynamicObjectManager& objects = *session->data->dynamicObjects;
    ASSERT_EQ(tree->getRoot()->getChildCount(), objects.active.size());
    // Rows 0 to 4 are used by index below.
    ASSERT_GE(objects.active.size(), 5u);
    std::vector<std::wstring> classes;
    for (std::size_t i = 0; i < tree->getRoot()->getChildCount(); ++i) {
        const kvui::TreeItem* item = rowAt(i);
        EXPECT_EQ(page->objectOf(item), objects.active[i]);
        EXPECT_TRUE(item->isChecked());
        // Icon 105 stands for an object without an outline, and 103 for one that has it.
        EXPECT_EQ(item->getIcon(1), 105);
        EXPECT_EQ(item->getIcon(0), objects.active[i]->imageIndex);
        EXPECT_EQ(item->getText(3), std::to_wstring(objects.active[i]->levelIndex));
        EXPECT_TRUE(item->getText(6).StartsWith(L"t:[")) << item->getText(6); // the transform value's text
        classes.push_back(item->getText(5).ToStdWstring());
    }
    EXPECT_EQ(std::vector<std::wstring>(classes.begin(), classes.begin() + 4),
              (std::vector<std::wstring>{L"Mover", L"Vehicle", L"Ped", L"0"}));
    EXPECT_TRUE(rowAt(4)->getText(4).EndsWith(L" (CID)")) << rowAt(4)->getText(4);

    // The check box hides the node, also when box and node disagree; column 1 outlines.
    kvui::TreeItem* box = rowAt(0);
    sendMouse(tree->getBodyWindow(), wxEVT_LEFT_DOWN, tree->getCheckBoxRect(box).GetPosition() + wxPoint(3, 3));
    EXPECT_FALSE(visible(box));
    EXPECT_FALSE(box->isChecked());
    // The box is now ticked while the node is hidden. The click must go by the node and show it,
    // leaving the box ticked. Going by the box would have cleared the tick and kept the node
    // hidden.
    box->setChecked(true); // out of step with the node
    sendMouse(tree->getBodyWindow(), wxEVT_LEFT_DOWN, tree->getCheckBoxRect(box).GetPosition() + wxPoint(3, 3));
    EXPECT_TRUE(visible(box));
    EXPECT_TRUE(box->isChecked());
    const wxRect row = tree->getItemRect(rowAt(1));
    // The middle of column 1. The first click goes one column width and 20 pixels further right:
    // with widths of 100 and 40 that is x = 180 against 120, well past the column's end at 140.
    const int outlineX = tree->getColumnWidth(0) + tree->getColumnWidth(1) / 2;
    sendMouse(tree->getBodyWindow(), wxEVT_LEFT_DOWN, wxPoint(outlineX + tree->getColumnWidth(1) + 20, row.y + 4));
    EXPECT_FALSE(outlined(rowAt(1))); // another column leaves the outline
    sendMouse(tree->getBodyWindow(), wxEVT_LEFT_DOWN, wxPoint(outlineX, row.y + 4));
    EXPECT_TRUE(outlined(rowAt(1)));
    EXPECT_EQ(rowAt(1)->getIcon(1), 103);
    screenshot(panel, "envpanel-dynamic-objects.png");

    // The state lives in the nodes: the next frame's rows show it.
    decode(11);
    EXPECT_TRUE(outlined(rowAt(1)));
    EXPECT_EQ(rowAt(1)->getIcon(1), 103);

    // Picking the object's geometry toggles its outline, with or without Shift.
    DynamicObject* picked = page->objectOf(rowAt(2));
    // The path runs from the switch over all dynamic objects through this object's transform to
    // its geometry, as a pick in the viewport would report it.
    nvsg::PathSharedPtr path = nvsg::Path::create({session->data->dynamicObjectSwitch, picked->transform, picked->geometry});
    g_observerHub->notifySelection(path.get(), false, false, false);
    EXPECT_TRUE(picked->isOutlined());
    EXPECT_EQ(rowAt(2)->getIcon(1), 103);
    g_observerHub->notifySelection(path.get(), true, false, false);
    EXPECT_FALSE(picked->isOutlined());
    EXPECT_EQ(rowAt(2)->getIcon(1), 105);
}

TEST_F(DynamicObjectsTest, MenuScopesActOnAllSelectedOrOneLevel)
{
    const std::size_t rows = tree->getRoot()->getChildCount();
    ASSERT_FALSE(page->levels().empty());
    const std::vector<std::pair<int, std::wstring>> entries = page->menuEntries();
    EXPECT_EQ(entries.front(), (std::pair<int, std::wstring>{dynobjects::kHideBase, L"All"}));
    // Position and id offset differ: the first level stands at index 3 of the entries but has
    // offset 2 from the base.
    EXPECT_EQ(entries[3], (std::pair<int, std::wstring>{dynobjects::kHideBase + 2, dynobjects::levelLabel(page->levels()[0])}));
    EXPECT_EQ(entries.back(), (std::pair<int, std::wstring>{dynobjects::kAddToWatchId, L"Add to Watch"}));

    // "Hide" then "Selected" hides only the selection; "Show" then "All" shows everything.
    tree->SelectExclusively(rowAt(1));
    page->applyMenuAction(dynobjects::menuId(dynobjects::Action::Hide, dynobjects::Scope::Selected));
    for (std::size_t i = 0; i < rows; ++i)
        EXPECT_EQ(visible(rowAt(i)), i != 1) << i;
    EXPECT_FALSE(rowAt(1)->isChecked());
    page->applyMenuAction(dynobjects::menuId(dynobjects::Action::Show, dynobjects::Scope::All));
    for (std::size_t i = 0; i < rows; ++i)
        EXPECT_TRUE(visible(rowAt(i))) << i;
    // A level entry outlines that level's objects; UnOutline All clears them.
    page->applyMenuAction(dynobjects::menuId(dynobjects::Action::Outline, dynobjects::Scope::Level, 0));
    for (std::size_t i = 0; i < rows; ++i)
        EXPECT_EQ(outlined(rowAt(i)), page->objectOf(rowAt(i))->levelIndex == page->levels()[0]) << i;
    page->applyMenuAction(dynobjects::menuId(dynobjects::Action::UnOutline, dynobjects::Scope::All));
    for (std::size_t i = 0; i < rows; ++i)
        EXPECT_FALSE(outlined(rowAt(i))) << i;
    // With three levels the valid offsets are 2 to 4, and this would be 5. As long as there are
    // fewer than 126 levels the id still decodes as a Hide command, so the page itself has to
    // notice that no such level exists.
    page->applyMenuAction(dynobjects::kHideBase + 2 + int(page->levels().size())); // no such level entry
    for (std::size_t i = 0; i < rows; ++i)
        EXPECT_TRUE(visible(rowAt(i))) << i;

    // "Add to Watch" and the drag hand over the transform in the "Frame" tree, found when
    // the command runs.
    std::vector<std::wstring> watched;
    // A null value is noted as "(none)", so a call without a value would show up in the list too.
    setAddValueToWatchHandler([&](qStore::Value* value) { watched.push_back(value != nullptr ? value->path : L"(none)"); });
    page->setContextItem(rowAt(0));
    decode(12); // a new frame while the menu was open
    wxCommandEvent add(wxEVT_MENU, dynobjects::kAddToWatchId);
    page->GetEventHandler()->ProcessEvent(add);
    ASSERT_EQ(watched.size(), 1u);
    // rowAt(0) now belongs to frame 12, though the context item was set on frame 10, so the
    // command must have looked the value up again.
    EXPECT_EQ(watched[0], page->objectOf(rowAt(0))->frameEntry->path);
    tree->SelectExclusively(rowAt(3));
    EXPECT_EQ(page->dragText(),
              L"local TBD = qStore.Lookup(\"Frame\", \"" + std::wstring(page->objectOf(rowAt(3))->frameEntry->path) + L"\");\n");

    // After a reset the rows are gone and their commands do nothing.
    session->store().reset();
    pump();
    EXPECT_EQ(tree->getRoot()->getChildCount(), 0u);
    page->applyMenuAction(dynobjects::kHideBase);
    page->GetEventHandler()->ProcessEvent(add);
    // The count stays at 1, so the second command did not reach the handler, not even with a null
    // value.
    EXPECT_EQ(watched.size(), 1u);
}

} // namespace
