// The agent panels under the virtual display, on a capture of 32 agents recorded from the
// simulated runtime: cards switch the scene nodes' flags, a pick outlines its card, a data
// view follows the decoded frame, find steps through matches and messages export to files.

#include "tests/kvx2/src/HostFixture.h"
#include "tests/support/DecodingSession.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/PaintCount.h"
#include "tests/support/ScreenShot.h"
#include "tests/support/TempDir.h"
#include "tests/app/shell/panels/PanelWindows.h"

#include "app/capture/SceneNodeFlags.h"
#include "app/shell/qScopeAgentControlPanel.h"
#include "app/shell/qScopeAgentDataView.h"
#include "app/shell/qScopeAgentDropdown.h"
#include "app/shell/qScopeAgentInspectorPanel.h"
#include "app/shell/qScopeEffectorTreeItem.h"
#include "app/shell/qScopeMessageExport.h"
#include "app/shell/qScopeTimelineControl.h"
#include "app/shell/StorageModel.h"
#include "app/viewport/qScopeViewportNVSG.h"
#include "app/shell/qScopeStorageDebugger.h"
#include "app/shell/qScopeWatchPanel.h"
#include "platform/kvutils/StringBuilder.h"
#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/SaveFileDialog.h"
#include "platform/kvwidgets/TreeControl.h"
#include "platform/scenix/Path.h"

#include <gtest/gtest.h>

#include <wx/settings.h>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cwchar>
#include <functional>
#include <map>

namespace {

using testsupport::pump;
using namespace panelwindows;

constexpr int kAgents = 32;
constexpr int kFrames = 18;

// Every item under parent as "name = value" lines, indented by depth.
void dumpItems(const kvui::TreeItem* parent, int depth, std::wstring& out)
{
    for (std::size_t i = 0; i < parent->getChildCount(); ++i) {
        const kvui::TreeItem* item = parent->getChild(i);
        out += std::wstring(std::size_t(depth) * 2, L' ') + item->getText(0).ToStdWstring() + L" = " +
               item->getText(1).ToStdWstring() + L"\n";
        dumpItems(item, depth + 1, out);
    }
}

std::wstring dumpTree(const kvui::TreeControl* tree)
{
    std::wstring out;
    dumpItems(tree->getRoot(), 0, out);
    return out;
}

class AgentPanelsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::startGui())
            GTEST_SKIP() << "needs a display (xvfb-run)";
        // Toolkit messages go to the test's output, never into a modal box.
        previousLog = wxLog::SetActiveTarget(&stderrLog);
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler());
        session = std::make_unique<decodingtest::DecodingSession>();
        runtimesim::SceneOptions options;
        options.agents = kAgents;
        session->record(options, kFrames);
        frame = std::make_unique<TestFrame>(wxSize(1200, 760));
    }
    void TearDown() override
    {
        setMessageExportUI({});
        setFindDialog({});
        frame.reset();
        pump();
        session.reset();
        wxLog::SetActiveTarget(previousLog);
    }

    /// The agent control panel, filling the test's frame.
    qScopeAgentControlPanel* showCards()
    {
        auto* panel = new qScopeAgentControlPanel();
        if (!panel->Create(frame->get()))
            return nullptr;
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        frame->get()->SetSizer(sizer);
        frame->get()->Layout();
        return panel;
    }
    void decode(int number)
    {
        ASSERT_TRUE(session->playback().decodeFrame(number));
        pump();
    }

    std::unique_ptr<decodingtest::DecodingSession> session;
    std::unique_ptr<TestFrame> frame;
    wxLogStderr stderrLog;
    wxLog* previousLog = nullptr;
};

TEST_F(AgentPanelsTest, CardsSwitchTheSceneNodesAndAPickOutlinesItsCard)
{
    qScopeAgentControlPanel* panel = showCards();
    ASSERT_NE(panel, nullptr);
    decode(15);

    int shown = 0, present = 0;
    for (AgentCard* card : panel->cards())
        shown += card->IsShown();
    for (const AgentRecord* agent : session->data->agents)
        present += agent != nullptr;
    ASSERT_GT(present, 24);
    ASSERT_EQ(shown, present);
    AgentCard* card = panel->cards()[1];
    ASSERT_NE(card->agent, nullptr);
    EXPECT_EQ(card->title, L"Agent 01");
    EXPECT_EQ(card->subtitle, wxString(card->agent->asset->name));

    // "  V" of "Rig" twice: hidden, then shown again; "  O" of "Parts" outlines the parts.
    kvui::KVListControl* list = card->components;
    list->syncExtent();
    const nvsg::NodeSharedPtr rig = card->agent->componentNode(AgentRecord::Rig);
    const bool rigVisible = (maskOf(rig) & kNodeVisibleBit) != 0;
    const wxRect rigV = list->getCellRect(AgentRecord::Rig, 0);
    sendMouse(list->getBodyWindow(), wxEVT_LEFT_DOWN, rigV.GetPosition() + wxPoint(8, 4));
    EXPECT_EQ((maskOf(rig) & kNodeVisibleBit) != 0, !rigVisible);
    EXPECT_EQ(list->getItemIcon(AgentRecord::Rig, 0), rigVisible ? AgentCard::hiddenIcon : AgentCard::visibleIcon);
    sendMouse(list->getBodyWindow(), wxEVT_LEFT_DOWN, rigV.GetPosition() + wxPoint(8, 4));
    EXPECT_EQ((maskOf(rig) & kNodeVisibleBit) != 0, rigVisible);
    const wxRect partsO = list->getCellRect(AgentRecord::Parts, 1);
    sendMouse(list->getBodyWindow(), wxEVT_LEFT_DOWN, partsO.GetPosition() + wxPoint(8, 4));
    EXPECT_NE(maskOf(card->agent->partsGroup) & kNodeOutlinedBit, 0u);
    EXPECT_TRUE(card->partsOutlined);
    EXPECT_EQ(list->getItemIcon(AgentRecord::Parts, 1), AgentCard::outlinedIcon);

    // The separator row never reacts; a part row toggles its pose's visibility in any column.
    const long separator = list->findItemByIntData(AgentCard::SeparatorRow);
    ASSERT_GE(separator, 0);
    const unsigned before = maskOf(card->agent->partsGroup);
    card->clickCell(separator, 0);
    EXPECT_EQ(maskOf(card->agent->partsGroup), before);
    if (separator + 1 < list->getItemCount()) {
        const wxString part = list->getItemText(separator + 1, 2);
        const bool partShown = card->agent->isPartShown(part.wc_str());
        card->clickCell(separator + 1, 2);
        EXPECT_NE(card->agent->isPartShown(part.wc_str()), partShown);
    }

    // A new pose choice decodes the current frame again, with that pose.
    struct Decoded final : qScopePlaybackObserver
    {
        virtual ~Decoded() = default;
        void onFrameBegin(std::uint32_t) override {}
        void onFrameDecoded(std::uint32_t frame) override { frames.push_back(int(frame)); }
        void onFrameDecodedLate(std::uint32_t) override {}
        std::vector<int> frames;
    } decoded;
    g_observerHub->addPlaybackObserver(&decoded);
    card->choosePose(2);
    g_observerHub->removePlaybackObserver(&decoded);
    EXPECT_EQ(decoded.frames, std::vector<int>{15});
    EXPECT_EQ(card->agent->displayedValueSet, 2);
    EXPECT_EQ(card->poseCombo->GetSelection(), 2);

    // A pick on a body part of agent 2 outlines agent 2 alone; Shift adds agent 3.
    auto pickPath = [](AgentRecord* agent) {
        const nvsg::TransformSharedPtr part = agent->partTransforms[0];
        nvutil::ReadLock<nvsg::Transform> lock(*part);
        return nvsg::Path::create({agent->rootNode, agent->contentGroup, agent->partsGroup, part, part->getChild(0)});
    };
    AgentCard* second = panel->cards()[2];
    AgentCard* third = panel->cards()[3];
    g_observerHub->notifySelection(pickPath(second->agent).get(), false, false, false);
    EXPECT_TRUE(second->partsOutlined);
    EXPECT_FALSE(card->partsOutlined);
    EXPECT_EQ(maskOf(card->agent->partsGroup) & kNodeOutlinedBit, 0u);
    g_observerHub->notifySelection(pickPath(third->agent).get(), true, false, false);
    EXPECT_TRUE(second->partsOutlined);
    EXPECT_TRUE(third->partsOutlined);
    EXPECT_NE(maskOf(third->agent->partsGroup) & kNodeOutlinedBit, 0u);

    frame->get()->Refresh();
    const wxImage shot = screenshot(frame->get(), "agents-cards.png");
    EXPECT_TRUE(shot.IsOk());

    // After a reset the cards are hidden and picks are ignored.
    session->store().reset();
    pump();
    for (AgentCard* c : panel->cards())
        EXPECT_FALSE(c->IsShown());
    EXPECT_EQ(panel->cardOfPartsNode(second->agent->partsGroup.get()), nullptr);
}

// Cards are reused by position: a frame with as many agents, some of them others, keeps the
// strip's layout and shows the agents now in each card.
TEST_F(AgentPanelsTest, TheStripsScrollBarHasItsRoomBelowTheCards)
{
    qScopeAgentControlPanel* panel = showCards();
    ASSERT_NE(panel, nullptr);
    decode(15);
    pump();
    wxWindow* strip = panel->cards()[0]->GetParent();
    const int bar = std::max(12, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, strip));
    int shown = 0;
    for (AgentCard* card : panel->cards())
        if (card->IsShown()) {
            ++shown;
            EXPECT_LE(card->GetRect().GetBottom() + bar, strip->GetClientSize().y) << card->GetName();
        }
    EXPECT_GT(shown, 0);
}

TEST_F(AgentPanelsTest, AFrameWithAsManyAgentsKeepsTheStripsLayout)
{
    qScopeAgentControlPanel* panel = showCards();
    ASSERT_NE(panel, nullptr);
    decode(15);
    AgentCard* first = panel->cards()[1];
    AgentCard* second = panel->cards()[2];
    ASSERT_TRUE(first->IsShown() && second->IsShown());
    int resized = 0;
    for (AgentCard* card : panel->cards())
        card->Bind(wxEVT_SIZE, [&](wxSizeEvent& event) {
            ++resized;
            event.Skip();
        });
    const wxPoint place = second->GetPosition();
    AgentRecord** agents = session->data->agents;
    std::swap(agents[first->agent->slot], agents[second->agent->slot]);
    AgentRecord* const moved = first->agent;
    panel->onFrameDecoded(15);
    pump();
    EXPECT_EQ(second->agent, moved);
    EXPECT_EQ(resized, 0);
    EXPECT_EQ(second->GetPosition(), place);
    std::swap(agents[first->agent->slot], agents[second->agent->slot]);
}

// The eye marks the card of the agent the viewport tracks wherever the strip places that
// card, Ctrl+Right steps on from there, and a new recording leaves no eye. A pose chosen on a
// card stays with the agent's slot.
TEST_F(AgentPanelsTest, TheTrackingEyeAndThePoseFollowTheAgentNotTheCard)
{
    kvxtest::HostFolders folders;
    kvxtest::HostLogger logger;
    kvxtest::RunningHost host(folders, logger);
    qScopeAgentControlPanel* panel = showCards();
    ASSERT_NE(panel, nullptr);
    auto* viewport = new qScopeViewportNVSG(frame->get(), session->data.get());
    viewport->Hide();
    // One slot stays empty for the first frames; the agents after it move one card on when
    // it fills. A runtime where two agents follow that slot:
    runtimesim::SceneOptions options;
    options.agents = 6;
    int empty = -1;
    for (options.seed = 1; options.seed < 50 && !(empty >= 0 && empty < options.agents - 2); ++options.seed) {
        const runtimesim::SimScene scene(options);
        empty = -1;
        for (int slot = 0; slot < options.agents; ++slot)
            if (scene.slotAsset(slot, 10) < 0 && scene.slotAsset(slot, 25) >= 0)
                empty = slot;
    }
    --options.seed;
    ASSERT_TRUE(empty >= 0 && empty < options.agents - 2);
    session->record(options, 30);
    pump();
    decode(10);
    AgentRecord** agents = session->data->agents;
    ASSERT_EQ(agents[empty], nullptr);
    const int tracked = empty + 1;
    const int card = empty; // cards before it show the slots before the empty one
    auto eyes = [&] {
        std::vector<int> on;
        for (std::size_t i = 0; i < panel->cards().size(); ++i)
            if (panel->cards()[i]->tracked)
                on.push_back(int(i));
        return on;
    };
    panel->cards()[std::size_t(card)]->trackAgent();
    ASSERT_EQ(panel->cards()[std::size_t(card)]->agent->slot, tracked);
    EXPECT_EQ(eyes(), std::vector<int>{card});
    panel->cards()[std::size_t(card)]->choosePose(2);
    pump();

    decode(25);
    ASSERT_NE(agents[empty], nullptr);
    AgentCard* moved = panel->cards()[std::size_t(card + 1)];
    ASSERT_EQ(moved->agent->slot, tracked);
    EXPECT_EQ(eyes(), std::vector<int>{card + 1}) << "the eye moves with the agent";
    EXPECT_EQ(moved->poseCombo->GetSelection(), 2);
    EXPECT_EQ(agents[tracked]->displayedValueSet, 2);
    EXPECT_EQ(agents[empty]->displayedValueSet, 0);
    EXPECT_EQ(panel->cards()[std::size_t(card)]->poseCombo->GetSelection(), 0);
    panel->trackNextAgent();
    pump();
    EXPECT_EQ(viewport->model->trackedSlot(), tracked + 1) << "the step starts from the tracked agent's card";
    EXPECT_EQ(eyes(), std::vector<int>{card + 2});

    // A whole pass over the capture hands slots other records; back at frame 25 the eye and
    // the poses are where they were.
    ASSERT_TRUE(session->playback().decodeAllFrames([](std::int32_t) {}));
    decode(25);
    EXPECT_EQ(eyes(), std::vector<int>{card + 2});
    for (int slot = 0; slot < options.agents; ++slot)
        EXPECT_EQ(agents[slot]->displayedValueSet, slot == tracked ? 2 : 0) << slot;
    // A slot that comes back holding another record of its asset keeps its pose.
    int other = -1;
    for (int slot = 0; slot < options.agents; ++slot)
        if (slot != tracked && agents[slot]->asset == agents[tracked]->asset)
            other = slot;
    ASSERT_GE(other, 0);
    std::swap(agents[tracked], agents[other]);
    panel->onFrameDecoded(25);
    EXPECT_EQ(agents[tracked]->displayedValueSet, 2);
    EXPECT_EQ(agents[other]->displayedValueSet, 0);
    std::swap(agents[tracked], agents[other]);
    panel->onFrameDecoded(25);

    session->record(options, 30);
    pump();
    EXPECT_TRUE(eyes().empty());
    decode(25);
    EXPECT_TRUE(eyes().empty()) << "nothing is tracked in a new recording";
    EXPECT_EQ(agents[tracked]->displayedValueSet, 0);
    viewport->Destroy();
    pump();
}

class DataViewTest : public AgentPanelsTest
{
protected:
    void SetUp() override
    {
        AgentPanelsTest::SetUp();
        if (IsSkipped())
            return;
        inspector = new qScopeAgentInspectorPanel();
        ASSERT_TRUE(inspector->Create(frame->get()));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(inspector, 1, wxEXPAND);
        frame->get()->SetSizer(sizer);
        frame->get()->Layout();
        pump();
    }

    qScopeAgentDataView* showAgent(int index)
    {
        inspector->showAgent(index);
        pump();
        return inspector->dataView(inspector->notebook()->GetSelection());
    }

    qScopeAgentInspectorPanel* inspector = nullptr;
};

TEST_F(DataViewTest, AViewFollowsTheDecodedFrameAsAFreshViewWouldShowIt)
{
    decode(14);
    qScopeAgentDataView* view = showAgent(1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->rootName(), L"Agent-01");
    EXPECT_EQ(inspector->notebook()->GetPageText(std::size_t(inspector->notebook()->GetSelection())), L"Agent-01");
    EXPECT_EQ(showAgent(1), view); // the page of an agent is selected again, not added
    const std::wstring at14 = dumpTree(view->valueTree());
    EXPECT_NE(at14.find(L"Character"), std::wstring::npos);
    EXPECT_EQ(view->headlinesTree()->getRoot()->getChildCount(), 3u);
    int present = 0;
    for (const AgentRecord* agent : session->data->agents)
        present += agent != nullptr;
    EXPECT_EQ(view->dropdown()->entries().size(), std::size_t(present + 1));
    for (int f = 15; f <= 17; ++f) {
        decode(f);
        qScopeAgentDataView fresh(inspector->notebook());
        fresh.setAgent(1);
        EXPECT_EQ(dumpTree(view->valueTree()), dumpTree(fresh.valueTree())) << "frame " << f;
    }
    EXPECT_NE(dumpTree(view->valueTree()), at14);

    // Typing in the filter rebuilds a little later: every category stays, and below them
    // only names with the text and the branches above them.
    const std::wstring unfiltered = dumpTree(view->valueTree());
    const std::size_t categories = view->valueTree()->getRoot()->getChildCount();
    view->filterControl()->setFilterText(L"Vel");
    ASSERT_TRUE(pumpUntil([&] { return dumpTree(view->valueTree()) != unfiltered; }, 3000));
    EXPECT_EQ(view->valueTree()->getRoot()->getChildCount(), categories);
    for (kvui::TreeItem* item = view->valueTree()->GetNextItem(nullptr); item != nullptr;
         item = view->valueTree()->GetNextItem(item)) {
        if (item->getChildCount() == 0 && item->getParent() != view->valueTree()->getRoot() &&
            item->getUserData() != nullptr) {
            EXPECT_NE(item->getText(0).Find(L"Vel"), wxNOT_FOUND) << item->getText(0);
        }
    }
}

// Each decoded frame rebuilds the tree wholesale; the rows the user scrolled to stay in view,
// and the header, whose widths the rebuild ends with as it began, does not repaint.
TEST_F(DataViewTest, ARebuildKeepsTheViewAndTheHeaderAsTheyWere)
{
    decode(14);
    qScopeAgentDataView* view = showAgent(1);
    ASSERT_NE(view, nullptr);
    kvui::TreeControl* tree = view->valueTree();
    // Every branch opened as a click on its expander opens it, so the view keeps it open.
    for (kvui::TreeItem* item = tree->GetNextItem(nullptr); item != nullptr; item = tree->GetNextItem(item))
        if (item->getChildCount() > 0 && !item->isExpanded()) {
            tree->expand(item);
            kvui::KVTreeEvent opened(KVUI_EVT_TREE_COLLAPSE_STATE_CHANGED, tree->GetId());
            opened.SetEventObject(tree);
            opened.m_item = item;
            tree->GetEventHandler()->ProcessEvent(opened);
        }
    decode(15);
    auto* body = dynamic_cast<kvui::RowsBody*>(tree->getBodyWindow());
    ASSERT_NE(body, nullptr);
    body->Scroll(0, 5);
    pump();
    const int top = body->GetViewStart().y;
    ASSERT_GT(top, 0) << "the tree is not taller than its view";
    wxWindow* header = tree->getHeaderWindow();
    int headerPaints = -1;
    for (int f = 16; f <= 18; ++f) {
        headerPaints = testsupport::paintsUntilQuiet(header, [&] { decode(f); });
        EXPECT_EQ(body->GetViewStart().y, top) << "frame " << f;
    }
    EXPECT_EQ(headerPaints, 0);
}

// Rows a click on an expander shows sit further in; their names show in full at once, not
// only after the next frame rebuilds the tree.
TEST_F(DataViewTest, NamesAnExpandShowsFitWithoutANewFrame)
{
    decode(14);
    qScopeAgentDataView* view = showAgent(1);
    ASSERT_NE(view, nullptr);
    kvui::TreeControl* tree = view->valueTree();
    wxWindow* body = tree->getBodyWindow();
    const int icon = tree->getImageList() != nullptr ? tree->getImageList()->GetSize().x + 3 : 0;
    auto findChild = [](const kvui::TreeItem* parent, const wchar_t* name) -> kvui::TreeItem* {
        for (std::size_t i = 0; i < parent->getChildCount(); ++i)
            if (parent->getChild(i)->getText(0) == name)
                return parent->getChild(i);
        return nullptr;
    };
    kvui::TreeItem* character = findChild(tree->getRoot(), L"Character");
    ASSERT_NE(character, nullptr);
    kvui::TreeItem* parts = findChild(character, L"Parts");
    ASSERT_NE(parts, nullptr);
    ASSERT_GT(parts->getChildCount(), 0u);
    int deepest = 0;
    for (kvui::TreeItem* branch : {character, parts, parts->getChild(0)}) {
        sendMouse(body, wxEVT_LEFT_DOWN, tree->getExpanderRect(branch).GetPosition() + wxPoint(6, 6));
        sendMouse(body, wxEVT_LEFT_UP, tree->getExpanderRect(branch).GetPosition() + wxPoint(6, 6));
        pump();
        ASSERT_TRUE(branch->isExpanded()) << branch->getText(0);
        for (std::size_t i = 0; i < branch->getChildCount(); ++i) {
            const kvui::TreeItem* row = branch->getChild(i);
            // Text starts after the indent of its level, the expander's room and the icon.
            const int needed = (row->getDepth() - 1) * 16 + 18 + icon + body->GetTextExtent(row->getText(0)).x;
            EXPECT_GE(tree->getColumnWidth(0), needed) << row->getText(0);
            deepest = std::max(deepest, row->getDepth());
        }
    }
    EXPECT_GE(deepest, 4);
    screenshot(frame->get(), "inspector-expanded.png");
}

TEST_F(DataViewTest, EffectorsShowDriveDataCharts)
{
    decode(15);
    qScopeAgentDataView* view = showAgent(0);
    kvui::TreeControl* tree = view->valueTree();
    qScopeEffectorTreeItem* chart = nullptr;
    int charts = 0;
    for (kvui::TreeItem* item = tree->GetNextItem(nullptr); item != nullptr; item = tree->GetNextItem(item))
        if (auto* c = dynamic_cast<qScopeEffectorTreeItem*>(item)) {
            ++charts;
            if (chart == nullptr || c->degreesOfFreedom() > chart->degreesOfFreedom())
                chart = c;
            EXPECT_EQ(item->getParent()->getChild(0), item); // the effector's first child
            EXPECT_EQ(item->getIcon(0), qScopeAgentDataView::driveDataIcon);
        }
    ASSERT_NE(chart, nullptr);
    EXPECT_GT(charts, 1);
    EXPECT_EQ(chart->getMinimumHeight(), 111);
    EXPECT_EQ(chart->getMinimumWidth(1), chart->labelWidth() + 110 * chart->degreesOfFreedom() + 8);
    // Show one chart of each kind for the picture.
    for (kvui::TreeItem* item = tree->GetNextItem(nullptr); item != nullptr; item = tree->GetNextItem(item))
        if (auto* c = dynamic_cast<qScopeEffectorTreeItem*>(item); c != nullptr && c->degreesOfFreedom() == 1) {
            tree->EnsureVisible(c);
            break;
        }
    tree->EnsureVisible(chart);
    tree->setColumnWidth(1, 460);
    tree->Refresh();
    const wxImage shot = screenshot(frame->get(), "agents-inspector.png");
    ASSERT_TRUE(shot.IsOk());
    // The bars are drawn in their own green.
    int green = 0;
    for (int y = 0; y < shot.GetHeight(); ++y)
        for (int x = 0; x < shot.GetWidth(); ++x)
            green += shot.GetRed(x, y) == 15 && shot.GetGreen(x, y) == 255 && shot.GetBlue(x, y) == 0;
    EXPECT_GT(green, 20);
}

TEST_F(DataViewTest, FindStepsThroughMatchesOrStartsFromTheTop)
{
    decode(15);
    kvui::TreeControl* tree = showAgent(0)->valueTree();
    // A name that occurs at least three times in the tree.
    std::map<wxString, int> counts;
    for (kvui::TreeItem* item = tree->GetNextItem(nullptr); item != nullptr; item = tree->GetNextItem(item))
        ++counts[item->getText(0)];
    wxString name;
    for (const auto& [text, count] : counts)
        if (count >= 3 && !text.empty()) {
            name = text;
            break;
        }
    ASSERT_FALSE(name.empty());
    bool answer = true;
    bool fromSelected = true;
    setFindDialog([&](wxWindow*, wxString& text, bool& startFromSelected) {
        text = name;
        startFromSelected = fromSelected;
        return answer;
    });
    FindOptions options;
    tree->SelectExclusively(nullptr);
    findTreeItem(tree, options, true);
    kvui::TreeItem* first = tree->GetSelection();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getText(0), name);
    findTreeItem(tree, options, true);
    kvui::TreeItem* secondMatch = tree->GetSelection();
    EXPECT_NE(secondMatch, first);
    EXPECT_EQ(secondMatch->getText(0), name);
    findNextTreeItem(tree); // F3
    EXPECT_NE(tree->GetSelection(), secondMatch);
    EXPECT_NE(tree->GetSelection(), first);

    fromSelected = false;
    findTreeItem(tree, options, true);
    EXPECT_EQ(tree->GetSelection(), first);
    findTreeItem(tree, options, true);
    EXPECT_EQ(tree->GetSelection(), first);

    // A cancelled dialog keeps the text and the option.
    answer = false;
    lastSearchText() = L"kept";
    findTreeItem(tree, options, true);
    EXPECT_EQ(lastSearchText(), L"kept");
    EXPECT_FALSE(options.startFromSelected);
}

TEST_F(DataViewTest, MenuActionsResolveTheirValuesWhenTheyRun)
{
    decode(15);
    qScopeAgentDataView* view = showAgent(0);
    kvui::TreeControl* tree = view->valueTree();
    kvui::TreeItem* branch = nullptr;
    std::vector<kvui::TreeItem*> leaves;
    for (kvui::TreeItem* item = tree->GetNextItem(nullptr); item != nullptr; item = tree->GetNextItem(item)) {
        const auto* value = static_cast<const qStore::Value*>(item->getUserData());
        if (value == nullptr)
            continue;
        // Values of "Character" are there in every frame.
        if (std::wcsncmp(value->path, L"Character/", 10) != 0)
            continue;
        if (value->type == qStore::TypeBranch && branch == nullptr)
            branch = item;
        else if (value->type != qStore::TypeBranch && leaves.size() < 2)
            leaves.push_back(item);
    }
    ASSERT_NE(branch, nullptr);
    ASSERT_EQ(leaves.size(), 2u);
    tree->SelectExclusively(branch);
    auto entries = view->prepareContextMenu(branch);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[1].second, L"Add to Watch (1 item)");

    // The tree is rebuilt (a frame decodes) while the menu is open: the actions still act on
    // the values the menu was opened on, found again in the new tree.
    const qStore::Value* trackedValue = static_cast<const qStore::Value*>(leaves[0]->getUserData());
    const std::uint64_t trackedHash = trackedValue->pathHash;
    view->prepareContextMenu(leaves[0]);
    decode(16);
    view->runCommand(qScopeAgentDataView::TrackId);
    EXPECT_EQ(view->treeState().trackedHash, trackedHash);
    ASSERT_NE(view->trackedItem(), nullptr);
    EXPECT_EQ(view->trackedItem()->getIcon(1), qScopeAgentDataView::trackedIcon);

    std::vector<qStore::Value*> watched;
    setAddValueToWatchHandler([&](qStore::Value* value) { watched.push_back(value); });
    tree = view->valueTree();
    std::vector<kvui::TreeItem*> chosen;
    for (kvui::TreeItem* item = tree->GetNextItem(nullptr); item != nullptr && chosen.size() < 3; item = tree->GetNextItem(item))
        if (item->getUserData() != nullptr && (chosen.empty() || chosen.size() == 2 ||
                                               static_cast<qStore::Value*>(item->getUserData())->type != qStore::TypeBranch))
            chosen.push_back(item);
    ASSERT_EQ(chosen.size(), 3u);
    tree->SelectExclusively(chosen[0]);
    // Multiple selection through the tree's own click with Control held.
    for (std::size_t i = 1; i < chosen.size(); ++i)
        tree->EnsureVisible(chosen[i]);
    tree->syncExtent();
    for (std::size_t i = 1; i < chosen.size(); ++i) {
        const wxRect rect = tree->getItemRect(chosen[i]);
        sendMouse(tree->getBodyWindow(), wxEVT_LEFT_DOWN, rect.GetPosition() + wxPoint(rect.width / 2, 3), true);
        sendMouse(tree->getBodyWindow(), wxEVT_LEFT_UP, rect.GetPosition() + wxPoint(rect.width / 2, 3), true);
    }
    entries = view->prepareContextMenu(chosen[0]);
    EXPECT_EQ(entries[1].second, L"Add to Watch (3 items)");
    std::size_t branches = 0;
    for (kvui::TreeItem* item : tree->GetSelections())
        branches += static_cast<qStore::Value*>(item->getUserData())->type == qStore::TypeBranch;
    view->runCommand(qScopeAgentDataView::AddToWatchId);
    EXPECT_EQ(watched.size(), tree->GetSelections().size() - branches);
    for (const qStore::Value* value : watched)
        EXPECT_NE(value->type, qStore::TypeBranch);
    setAddValueToWatchHandler({});

    // A copy drag of agent values names the console's agent; a plain drag names the root.
    const std::wstring copyDrag = view->dragText(true);
    EXPECT_EQ(copyDrag.rfind(L"local TBD = qStore.Lookup(activeAgent, \"", 0), 0u);
    EXPECT_EQ(view->dragText(false).rfind(L"local TBD = qStore.Lookup(\"Agent-00\", \"", 0), 0u);

    view->runCommand(qScopeAgentDataView::CollapseAllId);
    EXPECT_EQ(view->treeState().expanded.size(), 0u);
}

TEST_F(DataViewTest, ExportWritesTheAgentsMessagesAsJsonAndText)
{
    decode(15);
    qScopeAgentDataView* view = showAgent(0);
    ASSERT_TRUE(view->canExport());
    testsupport::TempDir dir;
    std::wstring chosen;
    int filter = 0;
    std::vector<std::wstring> messages;
    setMessageExportUI({[&](wxWindow*, std::wstring& path, int& filterIndex) {
                            path = chosen;
                            filterIndex = filter;
                            return !chosen.empty();
                        },
                        [&](const std::wstring& text) { messages.push_back(text); }});
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    chosen = (dir.path() / "m.json").wstring();
    view->runCommand(qScopeAgentDataView::ExportId);
    const std::string json = read(dir.path() / "m.json");
    EXPECT_EQ(json.rfind("[\r\n  {\r\n    \"behaviour\" : \"SetGait\", \r\n", 0), 0u) << json;
    chosen = (dir.path() / "m").wstring();
    filter = 1;
    view->runCommand(qScopeAgentDataView::ExportId);
    EXPECT_EQ(read(dir.path() / "m.txt").rfind("behaviour SetGait\r\n", 0), 0u);
    EXPECT_TRUE(messages.empty());

    // Agent 1 has no messages in frame 15.
    chosen.clear();
    EXPECT_FALSE(exportMessages(view, session->data->agents[1]));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"No messages found to export");
}

TEST_F(DataViewTest, APageForgetsItsAgentOnResetAndReturnsToItWhenACaptureLoads)
{
    decode(15);
    qScopeAgentDataView* view = inspector->dataView(0);
    ASSERT_NE(view, nullptr);
    // The user picks agent 4 in the dropdown.
    qScopeAgentDropdown* dropdown = view->dropdown();
    int entry = -1;
    for (std::size_t i = 0; i < dropdown->entries().size(); ++i)
        if (dropdown->entries()[i].slot == 4)
            entry = int(i);
    ASSERT_GE(entry, 0);
    dropdown->SetSelection(entry);
    wxCommandEvent picked(wxEVT_COMBOBOX, dropdown->GetId());
    picked.SetInt(entry);
    picked.SetEventObject(dropdown);
    dropdown->GetEventHandler()->ProcessEvent(picked);
    EXPECT_EQ(view->agent(), 4);
    EXPECT_EQ(dropdown->entries()[std::size_t(entry)].icon, 29);

    session->store().reset();
    pump();
    EXPECT_EQ(view->agent(), -1);
    EXPECT_EQ(view->rootName(), L"[ None ]");
    EXPECT_EQ(view->rememberedChoice(), 4);
    runtimesim::SceneOptions options;
    options.agents = kAgents;
    ASSERT_TRUE(session->load(decodingtest::simulatorFrames(options, 5)));
    pump();
    EXPECT_EQ(view->agent(), 4);
    EXPECT_EQ(view->rootName(), L"Agent-04");
}

} // namespace

// The watch panel on the same capture: rows follow the decoded frame, missing values grey
// out, files save, load and merge, and the timeline search marks the frames that hold a
// value (checked against decoding each frame directly) and returns to the frame it left.
class WatchPanelTest : public AgentPanelsTest
{
protected:
    void SetUp() override
    {
        AgentPanelsTest::SetUp();
        if (IsSkipped())
            return;
        timeline = new qScopeTimelineControl();
        ASSERT_TRUE(timeline->create(frame->get()));
        timeline->onBufferLoaded(&session->store()); // recorded before the timeline existed
        panel = new qScopeWatchPanel(frame->get());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        timeline->SetMinSize(wxSize(-1, 60));
        sizer->Add(timeline, 0, wxEXPAND);
        frame->get()->SetSizer(sizer);
        frame->get()->Layout();
        pump();
        setWatchPanelUI({[this](wxWindow*, const wxString&, bool) { return chosen; },
                         [this](const std::wstring& text) { messages.push_back(text); }});
    }
    void TearDown() override
    {
        setWatchPanelUI({});
        AgentPanelsTest::TearDown();
    }

    std::wstring cell(long row, int column) const { return panel->list()->getItemText(row, column).ToStdWstring(); }
    // The first value under one of Agent-00's top-level values that is not a branch.
    static const qStore::Value* firstLeaf()
    {
        for (const qStore::Value* value : qStore::findRoot(L"Agent-00")->topLevelValues())
            for (const qStore::Value* child : value->children)
                if (child->type != qStore::TypeBranch)
                    return child;
        return nullptr;
    }

    qScopeTimelineControl* timeline = nullptr;
    qScopeWatchPanel* panel = nullptr;
    std::string chosen;
    std::vector<std::wstring> messages;
};

TEST_F(WatchPanelTest, RowsFollowTheFrameAndFilesSaveLoadAndMerge)
{
    decode(3);
    qStore::Root* agent = qStore::findRoot(L"Agent-00");
    ASSERT_NE(agent, nullptr);
    ASSERT_FALSE(agent->topLevelValues().empty());
    const qStore::Value* branch = nullptr;
    const qStore::Value* leaf = nullptr;
    for (const qStore::Value* value : agent->topLevelValues())
        for (const qStore::Value* child : value->children)
            if (!leaf && child->type != qStore::TypeBranch) {
                branch = value;
                leaf = child;
            }
    ASSERT_NE(leaf, nullptr);

    addValueToWatch(const_cast<qStore::Value*>(branch)); // branches are not watched (the other panels' entry)
    EXPECT_EQ(panel->rowCount(), 0);
    addValueToWatch(const_cast<qStore::Value*>(leaf));
    ASSERT_EQ(panel->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), L"Agent-00");
    EXPECT_EQ(cell(0, 1), leaf->path);
    EXPECT_FALSE(cell(0, 2).empty());
    EXPECT_EQ(panel->list()->getItemIcon(0, 0), watch::kFoundImage);
    const std::wstring shown = cell(0, 2);

    panel->addWatch(L"Agent-00", L"No/Such/Value", L"Value");
    panel->updateForFrame(0);
    EXPECT_EQ(panel->list()->getItemIcon(1, 0), watch::kMissingImage);
    EXPECT_EQ(cell(0, 2), shown);

    // Re-rooting onto a root without the path greys the row and keeps its last text.
    const kvtl::pod_vector<qStore::Root*>& roots = qStore::roots();
    std::size_t sessionRoot = 0;
    while (sessionRoot < roots.size() && std::wstring(roots[sessionRoot]->name()) != L"Session")
        ++sessionRoot;
    ASSERT_LT(sessionRoot, roots.size());
    panel->list()->selectItem(0);
    panel->changeRoot(sessionRoot, true);
    ASSERT_EQ(panel->rowCount(), 3);
    EXPECT_EQ(cell(2, 0), L"Session");
    EXPECT_EQ(panel->list()->getItemIcon(2, 0), watch::kMissingImage);
    screenshot(frame->get(), "watch-panel.png");

    testsupport::TempDir dir("watch");
    chosen = (dir.path() / "setup.wson").string();
    panel->saveWatchFile();
    EXPECT_TRUE(messages.empty());
    panel->showLoadDialog(true);
    EXPECT_EQ(panel->rowCount(), 6);
    panel->showLoadDialog(false);
    ASSERT_EQ(panel->rowCount(), 3);
    EXPECT_EQ(cell(0, 1), leaf->path);
    EXPECT_EQ(cell(0, 2), shown);

    panel->list()->clearSelection();
    panel->list()->selectItem(1);
    panel->list()->selectItem(2);
    panel->deleteSelectedRows();
    EXPECT_EQ(panel->rowCount(), 1);

    chosen = (dir.path() / "missing" / "x.wson").string();
    panel->saveWatchFile();
    panel->showLoadDialog(false);
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"Failed to write Watch data to JSON file",
                                                   L"Failed to read Watch data from JSON file"}));

    // A file that does not parse keeps the rows the user had, for a load as for a merge.
    chosen = (dir.path() / "bad.wson").string();
    std::ofstream(chosen) << "{\"Basic\" : [ {\"Root\" : \"Agent-00\", ";
    messages.clear();
    for (const bool merge : {false, true}) {
        panel->showLoadDialog(merge);
        ASSERT_EQ(panel->rowCount(), 1) << merge;
        EXPECT_EQ(cell(0, 1), leaf->path);
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind(L"JSON ", 0), 0u) << messages[0];
}

// The save dialog as the user meets it: a name typed without ".wson" gets it (the load
// dialog lists only such files), and an existing file is replaced without a question.
TEST_F(WatchPanelTest, AWatchSavedWithoutItsExtensionGetsIt)
{
    panel->addWatch(L"Agent-00", L"Some/Value", L"Value");
    setWatchPanelUI({nullptr, [this](const std::wstring& text) { messages.push_back(text); }});
    testsupport::TempDir dir("watch-name");
    std::vector<kvui::SaveFileDialogRequest> asked;
    kvui::setSaveFileDialogHandler([&](const kvui::SaveFileDialogRequest& request, wxString& typed, int& filter) {
        asked.push_back(request);
        typed = wxString((dir.path() / "mywatch").wstring());
        filter = 0;
        return true;
    });
    std::vector<wxString> questions;
    kvui::setMessageBoxHandler([&](const wxString& text, const wxString&, long) {
        questions.push_back(text);
        return int(wxOK);
    });
    std::ofstream(dir.path() / "mywatch.wson") << "old";

    panel->saveWatchFile();
    kvui::setSaveFileDialogHandler({});
    kvui::setMessageBoxHandler({});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save Watch...");
    EXPECT_EQ(asked[0].wildcard, "qScope3 Watch (*.wson)|*.wson");
    EXPECT_FALSE(asked[0].confirmOverwrite);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "mywatch"));
    std::ifstream saved(dir.path() / "mywatch.wson");
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Some/Value"), std::string::npos);
}

TEST_F(WatchPanelTest, TimelineSearchMarksTheFramesThatHoldTheValue)
{
    ASSERT_GT(timeline->getFrameCount(), 0);
    // A value only some frames have: the first message branch of any agent, else a leaf.
    decode(5);
    timeline->setCurrentFrame(5);
    pump();
    const qStore::Value* leaf = nullptr;
    for (const qStore::Value* value : qStore::findRoot(L"Agent-00")->topLevelValues())
        if (!leaf && !value->children.empty() && value->children[0]->type != qStore::TypeBranch)
            leaf = value->children[0];
    ASSERT_NE(leaf, nullptr);
    panel->addWatch(L"Agent-00", leaf->path, leaf->name);
    const std::uint64_t hash = panel->entry(0)->pathHash;

    std::vector<bool> expected(std::size_t(timeline->getFrameCount()) + 1, false);
    const int last = session->playback().decodableFrameCount() - 2;
    for (int f = 1; f <= last; ++f) {
        ASSERT_TRUE(session->playback().decodeFrame(f));
        const qStore::Root* root = qStore::findRoot(L"Agent-00");
        expected[std::size_t(f)] = root && root->findEntry(hash) && f < timeline->getFrameCount();
    }
    ASSERT_TRUE(panel->timelineSearch(0, &session->playback()));
    int marked = 0;
    for (int f = 0; f < timeline->getFrameCount(); ++f) {
        EXPECT_EQ(timeline->model().isMarked(f), bool(expected[std::size_t(f)])) << f;
        marked += timeline->model().isMarked(f) ? 1 : 0;
    }
    EXPECT_GT(marked, 0);
    EXPECT_EQ(timeline->getCurrentFrame(), 5);
    EXPECT_FALSE(panel->searching());
    EXPECT_FALSE(panel->timelineSearch(7, &session->playback())); // no such row
}

// The search decodes every frame with the usual notifications while its progress dialog is
// up, but the panels keep what they showed: a window over them taken away again leaves their
// picture, not a blank, and the list rebuilds once the remembered frame is selected again.
// The focus goes back where it was, so the frame's keys work without a click.
TEST_F(WatchPanelTest, TimelineSearchKeepsThePanelsPictureAndTheFocus)
{
    decode(5);
    timeline->setCurrentFrame(5);
    pump();
    const qStore::Value* leaf = firstLeaf();
    ASSERT_NE(leaf, nullptr);
    panel->addWatch(L"Agent-00", leaf->path, leaf->name);
    panel->updateForFrame(5);
    const std::wstring shownBefore = cell(0, 2);
    panel->list()->SetFocus();
    pump();
    wxWindow* const focused = wxWindow::FindFocus();
    ASSERT_NE(focused, nullptr);
    // Clear of the progress dialog, which sits over the middle of the panel.
    const wxRect top(panel->GetScreenPosition(), wxSize(panel->GetSize().x, 90));
    const wxImage before = testsupport::grabOnceDrawn(panel, top);

    struct EveryFrame final : qScopePlaybackObserver
    {
        virtual ~EveryFrame() = default;
        void onFrameBegin(std::uint32_t) override {}
        void onFrameDecoded(std::uint32_t) override {}
        void onFrameDecodedLate(std::uint32_t frame) override
        {
            ++frames;
            changed += shown() != shownBefore;
            held += watch->pendingFrame() == int(frame);
            if (frames != 3)
                return;
            for (wxWindow* window : wxTopLevelWindows)
                progressShown |= dynamic_cast<wxProgressDialog*>(window) != nullptr && window->IsShown();
            auto* cover = new wxFrame(nullptr, wxID_ANY, L"cover", area.GetPosition(), area.GetSize(), wxBORDER_NONE);
            cover->SetBackgroundColour(*wxRED);
            cover->Show();
            testsupport::showOnScreen(cover);
            cover->Destroy();
            during = testsupport::grabOnceDrawn(watch, area);
        }
        std::function<std::wstring()> shown;
        qScopeWatchPanel* watch = nullptr;
        std::wstring shownBefore;
        wxRect area;
        wxImage during;
        int frames = 0, changed = 0, held = 0;
        bool progressShown = false;
    } everyFrame;
    everyFrame.shown = [this] { return cell(0, 2); };
    everyFrame.watch = panel;
    everyFrame.shownBefore = shownBefore;
    everyFrame.area = top;
    session->hub->addPlaybackObserver(&everyFrame);
    ASSERT_TRUE(panel->timelineSearch(0, &session->playback()));
    session->hub->removePlaybackObserver(&everyFrame);
    pump();

    EXPECT_GT(everyFrame.frames, 10);
    EXPECT_TRUE(everyFrame.progressShown);
    EXPECT_EQ(everyFrame.changed, 0) << "the list kept its rows while the search ran";
    EXPECT_EQ(everyFrame.held, everyFrame.frames - 1) << "every frame of the search held, the remembered one rebuilt";
    ASSERT_TRUE(everyFrame.during.IsOk());
    testsupport::savePng(before, QSCOPE_TEST_ARTEFACTS "/watch-before-search.png");
    testsupport::savePng(everyFrame.during, QSCOPE_TEST_ARTEFACTS "/watch-during-search.png");
    ASSERT_EQ(before.GetSize(), everyFrame.during.GetSize());
    int differing = 0;
    for (int y = 0; y < before.GetHeight(); ++y)
        for (int x = 0; x < before.GetWidth(); ++x)
            differing += std::abs(before.GetRed(x, y) - everyFrame.during.GetRed(x, y)) +
                             std::abs(before.GetGreen(x, y) - everyFrame.during.GetGreen(x, y)) +
                             std::abs(before.GetBlue(x, y) - everyFrame.during.GetBlue(x, y)) >
                         24;
    // The list's lines are drawn lighter while the progress dialog disables the windows.
    EXPECT_LT(differing, before.GetWidth() * before.GetHeight() / 20) << "the exposed panel shows its last picture";
    EXPECT_EQ(panel->pendingFrame(), -1) << "rebuilt for the remembered frame";
    EXPECT_EQ(timeline->getCurrentFrame(), 5);
    EXPECT_EQ(cell(0, 2), shownBefore);
    EXPECT_EQ(wxWindow::FindFocus(), focused);
}

// The watch list's own cell editors: a text box for the path and a combo box of the roots;
// the value column has none. Selected rows drag as console lookup lines.
TEST_F(WatchPanelTest, PathAndRootEditInPlaceAndRowsDragAsLookupLines)
{
    decode(3);
    const qStore::Value* leaf = firstLeaf();
    ASSERT_NE(leaf, nullptr);
    panel->addWatch(L"Agent-00", L"No/Such/Value", L"Value");
    panel->updateForFrame(0);
    kvui::KVListControl* list = panel->list();
    list->syncExtent();
    auto centre = [&](int column) {
        const wxRect cellRect = list->getCellRect(0, column);
        return cellRect.GetPosition() + wxPoint(cellRect.width / 2, cellRect.height / 2);
    };
    sendMouse(list->getBodyWindow(), wxEVT_LEFT_DCLICK, centre(2));
    EXPECT_EQ(list->getPopupWidget(), nullptr);

    // Enter in the path's box sets the path (hash and all) and the row finds its value.
    sendMouse(list->getBodyWindow(), wxEVT_LEFT_DCLICK, centre(1));
    auto* box = dynamic_cast<wxTextCtrl*>(list->getPopupWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetValue(), L"No/Such/Value");
    box->ChangeValue(leaf->path);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, box->GetId());
    enter.SetEventObject(box);
    box->HandleWindowEvent(enter);
    EXPECT_EQ(list->getPopupWidget(), nullptr);
    EXPECT_EQ(panel->entry(0)->pathHash, qStore::hashPath(leaf->path, std::wcslen(leaf->path)));
    EXPECT_EQ(cell(0, 1), leaf->path);
    EXPECT_EQ(list->getItemIcon(0, 0), watch::kFoundImage);
    const std::wstring shown = cell(0, 2);

    // The root's combo lists every root with the row's own chosen; another root re-roots it.
    sendMouse(list->getBodyWindow(), wxEVT_LEFT_DCLICK, centre(0));
    auto* combo = dynamic_cast<kvui::KVComboBox*>(list->getPopupWidget());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), unsigned(qStore::roots().size()));
    EXPECT_EQ(combo->GetString(std::size_t(combo->GetSelection())), L"Agent-00");
    screenshot(frame->get(), "watch-root-editor.png");
    // The grab runs events: on a display other windows share, a focus change may have closed
    // the editor, so it is taken again rather than trusted.
    combo = dynamic_cast<kvui::KVComboBox*>(list->getPopupWidget());
    ASSERT_NE(combo, nullptr) << "the root editor closed while the screen was grabbed";
    const int sessionEntry = combo->FindString(L"Session");
    ASSERT_GE(sessionEntry, 0);
    combo->SetSelection(sessionEntry);
    wxCommandEvent picked(wxEVT_COMBOBOX, combo->GetId());
    picked.SetInt(sessionEntry);
    picked.SetEventObject(combo);
    combo->GetEventHandler()->ProcessEvent(picked);
    EXPECT_EQ(list->getPopupWidget(), nullptr);
    EXPECT_EQ(panel->entry(0)->rootName, L"Session");
    EXPECT_EQ(list->getItemIcon(0, 0), watch::kMissingImage);
    EXPECT_EQ(cell(0, 2), shown);
    EXPECT_FALSE(panel->dismissInPlaceEditor());

    // Dismissing reports whether an editor was open.
    sendMouse(list->getBodyWindow(), wxEVT_LEFT_DCLICK, centre(1));
    box = dynamic_cast<wxTextCtrl*>(list->getPopupWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(panel->dismissInPlaceEditor());
    pump();

    // A copy drag names agent roots by the console's activeAgent; a plain drag by name.
    panel->addWatch(L"Agent-02", L"Character/Speed", L"Speed");
    list->clearSelection();
    list->selectItem(0);
    list->selectItem(1);
    const std::wstring sessionLine = L"local TBD = qStore.Lookup(\"Session\", \"" + std::wstring(leaf->path) + L"\");\n";
    EXPECT_EQ(panel->dragText(true), sessionLine + L"local TBD = qStore.Lookup(activeAgent, \"Character/Speed\");\n");
    EXPECT_EQ(panel->dragText(false), sessionLine + L"local TBD = qStore.Lookup(\"Agent-02\", \"Character/Speed\");\n");
}

// Names show in full and the value takes the width left, as the names come and go; a width
// the user gave the names holds while they stay the same.
TEST_F(WatchPanelTest, TheNameColumnFitsItsWidestNameAndTheValueTakesTheRest)
{
    kvui::KVListControl* list = panel->list();
    wxWindow* body = list->getBodyWindow();
    const std::wstring longPath = L"Character/Limbs/LeftArm/Forearm/Hand/Fingers/Index/Tip/Contact";
    panel->addWatch(L"Agent-00", L"Character/Speed", L"Speed");
    panel->addWatch(L"Agent-00", longPath, L"Contact");
    panel->updateForFrame(0);
    pump();
    const int client = body->GetClientSize().x;
    ASSERT_GT(client, 600);
    const int longName = list->getColumnWidth(1);
    EXPECT_GE(longName, body->GetTextExtent(longPath).x + 6);
    EXPECT_EQ(list->getColumnWidth(2), client - list->getColumnWidth(0) - longName);

    list->selectItem(1);
    panel->deleteSelectedRows();
    panel->updateForFrame(0);
    const int shortName = list->getColumnWidth(1);
    EXPECT_LT(shortName, longName);
    EXPECT_GE(shortName, body->GetTextExtent(L"Character/Speed").x + 6);
    EXPECT_EQ(list->getColumnWidth(2), client - list->getColumnWidth(0) - shortName);

    list->setColumnWidth(1, 300);
    panel->updateForFrame(0);
    EXPECT_EQ(list->getColumnWidth(1), 300);
    EXPECT_EQ(list->getColumnWidth(2), client - list->getColumnWidth(0) - 300);
}

// The storage debugger on the same capture: counts per root, a path compared across the
// agents, "Add to Watch" reaching the watch panel, and a root exported to a JSON file.
class StorageDebuggerTest : public WatchPanelTest
{
protected:
    void SetUp() override
    {
        WatchPanelTest::SetUp();
        if (IsSkipped())
            return;
        debugger = new qScopeStorageDebugger(frame->get());
        frame->get()->GetSizer()->Insert(0, debugger, 3, wxEXPAND);
        frame->get()->Layout();
        pump();
        setStorageDebuggerUI({[this](wxWindow*) { return chosen; }, [this](const std::wstring& text) { messages.push_back(text); }});
    }
    void TearDown() override
    {
        setStorageDebuggerUI({});
        WatchPanelTest::TearDown();
    }
    kvui::TreeItem* findChild(kvui::TreeItem* parent, const wxString& text)
    {
        for (std::size_t i = 0; i < parent->getChildCount(); ++i)
            if (parent->getChild(i)->getText(0) == text)
                return parent->getChild(i);
        return nullptr;
    }
    qScopeStorageDebugger* debugger = nullptr;
};

// Refills root with int values at the given paths (numbered from first, so texts change
// with it); the branches on the way are made as needed, a path ending in "/" is an empty branch.
void fillRoot(qStore::Root& root, std::initializer_list<std::wstring> paths, int first)
{
    root.clear();
    int number = first;
    for (const std::wstring& path : paths) {
        qStore::Value* parent = nullptr;
        for (std::size_t start = 0;;) {
            const std::size_t slash = path.find(L'/', start);
            const std::wstring name = path.substr(start, slash == std::wstring::npos ? slash : slash - start);
            if (slash == std::wstring::npos) {
                if (!name.empty())
                    qStore::createInt(&root, parent, number++, L"%ls", name.c_str());
                break;
            }
            qStore::Value* branch = root.lookup(path.substr(0, slash).c_str());
            parent = branch != nullptr ? branch : qStore::createBranch(&root, parent, L"%ls", name.c_str());
            start = slash + 1;
        }
    }
}

// Every item of the tree with all a user sees of it and what its user data leads to; or
// only the labels and texts.
std::wstring describeTree(qScopeStorageDebugger& debugger, bool textsOnly = false)
{
    std::wstring out;
    std::function<void(kvui::TreeItem*, int)> walk = [&](kvui::TreeItem* parent, int depth) {
        for (std::size_t i = 0; i < parent->getChildCount(); ++i) {
            kvui::TreeItem* item = parent->getChild(i);
            out += std::wstring(std::size_t(depth) * 2, L' ') + item->getText(0).ToStdWstring() + L" = " +
                   item->getText(1).ToStdWstring();
            if (!textsOnly)
                out += L" icon " + std::to_wstring(item->getIcon(0)) + L" data " +
                       std::to_wstring(reinterpret_cast<std::uintptr_t>(item->getUserData())) +
                       (item->isExpanded() ? L" expanded" : L"") + (item->isSelected() ? L" selected" : L"");
            out += L"\n";
            walk(item, depth + 1);
        }
    };
    walk(debugger.mainTree()->getRoot(), 0);
    return out;
}

// The path a selected item hands to the comparison, which reads it through the item's data.
std::wstring comparedPath(qScopeStorageDebugger& debugger, kvui::TreeItem* item)
{
    debugger.selectItem(item);
    kvui::TreeItem* compared = debugger.detailsTree()->getRoot()->getChild(0);
    return compared != nullptr ? compared->getText(0).ToStdWstring() : std::wstring();
}

// With "Auto-Decode Every Frame" on, each decoded frame leaves the tree exactly as a dump
// into an empty tree leaves it (rows, texts, pictures, data, all collapsed, none selected),
// while the rows that stay keep their items; roots and values come, go and change between.
TEST_F(StorageDebuggerTest, AutoDecodeUpdatesInPlaceToTheTreeADumpBuilds)
{
    auto scratch = std::make_unique<qStore::Root>(L"Scratch");
    std::unique_ptr<qStore::Root> later;
    debugger->setAutoDecode(true);
    kvui::TreeControl* tree = debugger->mainTree();
    auto check = [&](const char* when) {
        auto* fresh = new qScopeStorageDebugger(frame->get());
        fresh->dumpRootStores();
        EXPECT_EQ(describeTree(*debugger), describeTree(*fresh)) << when;
        delete fresh;
        // Each value row of the made-up roots names its own path through its data.
        for (const wchar_t* rootName : {L"Scratch", L"Later"}) {
            kvui::TreeItem* rootItem = findChild(tree->getRoot(), rootName);
            if (rootItem == nullptr)
                continue;
            std::function<void(kvui::TreeItem*, const std::wstring&)> walk = [&](kvui::TreeItem* parent,
                                                                                  const std::wstring& prefix) {
                for (std::size_t i = 0; i < parent->getChildCount(); ++i) {
                    kvui::TreeItem* item = parent->getChild(i);
                    const std::wstring path = prefix + item->getText(0).ToStdWstring();
                    EXPECT_EQ(comparedPath(*debugger, item), path) << when;
                    walk(item, path + L"/");
                }
            };
            walk(rootItem, L"");
        }
    };

    fillRoot(*scratch, {L"a/x", L"a/y", L"b", L"c/d/e"}, 1);
    decode(2);
    check("first frame");
    kvui::TreeItem* agentItem = findChild(tree->getRoot(), L"Agent-00");
    kvui::TreeItem* scratchItem = findChild(tree->getRoot(), L"Scratch");
    ASSERT_NE(agentItem, nullptr);
    ASSERT_NE(scratchItem, nullptr);
    kvui::TreeItem* aItem = findChild(scratchItem, L"a");
    kvui::TreeItem* cItem = findChild(scratchItem, L"c");
    ASSERT_NE(aItem, nullptr);
    ASSERT_NE(cItem, nullptr);
    tree->expand(agentItem);
    tree->expand(aItem);
    tree->SelectExclusively(findChild(aItem, L"y"));

    // b goes, n comes between a and c, x goes from a, d loses its only child (a new picture),
    // every number moves.
    fillRoot(*scratch, {L"a/y", L"n", L"c/d/"}, 10);
    decode(9);
    check("values came and went");
    EXPECT_EQ(findChild(tree->getRoot(), L"Agent-00"), agentItem) << "a row that stays keeps its item";
    EXPECT_EQ(findChild(tree->getRoot(), L"Scratch"), scratchItem);
    EXPECT_EQ(findChild(scratchItem, L"a"), aItem);
    EXPECT_EQ(findChild(scratchItem, L"c"), cItem);

    // A root goes and another comes; a long run of values goes from the front of a branch
    // and a long one comes at its end.
    scratch.reset();
    later = std::make_unique<qStore::Root>(L"Later");
    auto fillList = [&](int first, int end) {
        later->clear();
        qStore::Value* list = qStore::createBranch(later.get(), nullptr, L"list");
        for (int i = first; i < end; ++i)
            qStore::createInt(later.get(), list, i, L"v%i", i);
    };
    fillList(0, 40);
    decode(4);
    check("a root went, another came");
    fillList(25, 70);
    decode(5);
    check("runs of values went and came");

    // Registered again, a root goes after the one it stood after: the two swap places and
    // keep their rows.
    scratch = std::make_unique<qStore::Root>(L"Scratch");
    fillRoot(*scratch, {L"s/t"}, 1);
    decode(6);
    check("a root came after another");
    scratchItem = findChild(tree->getRoot(), L"Scratch");
    kvui::TreeItem* tItem = findChild(findChild(scratchItem, L"s"), L"t");
    later.reset();
    later = std::make_unique<qStore::Root>(L"Later");
    fillList(0, 3);
    decode(7);
    check("two roots swapped");
    EXPECT_EQ(findChild(tree->getRoot(), L"Scratch"), scratchItem);
    EXPECT_EQ(findChild(findChild(scratchItem, L"s"), L"t"), tItem);
}

// The labels and texts of every row (describeTree's textsOnly form), read from the value
// trees themselves.
std::wstring describeStore()
{
    std::wstring out;
    std::function<void(const qStore::Value&, int)> walk = [&](const qStore::Value& value, int depth) {
        KVutils::StringBuilder text;
        value.toString(text, false);
        out += std::wstring(std::size_t(depth) * 2, L' ') + value.name + L" = " +
               (value.type == qStore::TypeBranch ? storage::branchText(storage::descendantCount(value)) : text.string()) +
               L"\n";
        for (const qStore::Value* child : value.children)
            walk(*child, depth + 1);
    };
    for (qStore::Root* root : qStore::roots()) {
        out += std::wstring(root->name()) + L" = " + storage::rootText(storage::valueCount(*root), storage::bytesUsed(*root)) +
               L"\n";
        for (const qStore::Value* value : root->topLevelValues())
            walk(*value, 1);
    }
    return out;
}

// Rows nobody read while frames went by show, when read, the values of the frame the last
// dump saw, not those of a frame decoded after it.
TEST_F(StorageDebuggerTest, RowsReadLaterShowTheFrameOfTheLastDump)
{
    debugger->setAutoDecode(true);
    decode(3);
    decode(7);
    const std::wstring atSeven = describeStore();
    debugger->setAutoDecode(false);
    decode(12);
    ASSERT_NE(describeStore(), atSeven) << "the frames show different values";
    EXPECT_EQ(describeTree(*debugger, true), atSeven);
}

// A dump that changes nothing on screen paints nothing; a new count on the first row paints.
TEST_F(StorageDebuggerTest, ADumpPaintsOnlyWhenWhatItShowsChanged)
{
    decode(4);
    debugger->dumpRootStores();
    wxWindow* body = debugger->mainTree()->getBodyWindow();
    testsupport::paintsUntilQuiet(body);
    EXPECT_EQ(testsupport::paintsUntilQuiet(body, [&] { debugger->dumpRootStores(); }), 0);
    qStore::Root* first = qStore::roots()[0];
    ASSERT_NE(qStore::createInt(first, nullptr, 1, L"%ls", L"extra"), nullptr);
    EXPECT_GT(testsupport::paintsUntilQuiet(body, [&] { debugger->dumpRootStores(); }), 0);
}

TEST_F(StorageDebuggerTest, RootsShowTheirCountsAndAPathIsComparedAcrossAgents)
{
    decode(4);
    debugger->dumpRootStores();
    kvui::TreeItem* top = debugger->mainTree()->getRoot();
    ASSERT_EQ(top->getChildCount(), qStore::roots().size());
    kvui::TreeItem* agentItem = findChild(top, L"Agent-00");
    ASSERT_NE(agentItem, nullptr);
    const qStore::Root* agent = qStore::findRoot(L"Agent-00");
    EXPECT_TRUE(agentItem->getText(1).StartsWith(std::to_wstring(storage::valueCount(*agent)) + L" -- "))
        << agentItem->getText(1);
    EXPECT_TRUE(debugger->progressBar()->getValue() == 0);

    // The first leaf under one of the agent's branches.
    kvui::TreeItem* leaf = nullptr;
    for (std::size_t i = 0; i < agentItem->getChildCount(); ++i)
        for (std::size_t j = 0; j < agentItem->getChild(i)->getChildCount(); ++j)
            if (!leaf && agentItem->getChild(i)->getChild(j)->getChildCount() == 0)
                leaf = agentItem->getChild(i)->getChild(j);
    ASSERT_NE(leaf, nullptr);
    debugger->selectItem(leaf);
    kvui::TreeItem* compared = debugger->detailsTree()->getRoot()->getChild(0);
    ASSERT_NE(compared, nullptr);
    // More than eleven agents hold it: the columns fill up to the last one.
    EXPECT_EQ(debugger->detailsTree()->getColumnTitle(1), storage::agentTitle(0));
    EXPECT_TRUE(debugger->detailsTree()->getColumnTitle(11).StartsWith(L"Agent "));
    EXPECT_FALSE(compared->getText(11).empty());
    screenshot(debugger, "watch-storage.png");
    debugger->selectItem(agentItem); // a root item empties the comparison
    EXPECT_EQ(debugger->detailsTree()->getRoot()->getChildCount(), 0u);
    EXPECT_EQ(debugger->detailsTree()->getColumnTitle(1), L"");

    testsupport::TempDir dir("storage");
    chosen = (dir.path() / "agent.json").string();
    ASSERT_TRUE(debugger->exportRootOf(leaf));
    std::ifstream file(chosen, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, storage::exportText(*agent));
    chosen = (dir.path() / "no" / "agent.json").string();
    EXPECT_FALSE(debugger->exportRootOf(leaf));
    EXPECT_EQ(messages, std::vector<std::wstring>{L"Failed to write data to JSON file"});

    decode(6); // the items now name values of an older frame: actions look them up again
    addValueToWatch(nullptr);
    EXPECT_FALSE(debugger->exportRootOf(agentItem)); // a root item holds no value
}
