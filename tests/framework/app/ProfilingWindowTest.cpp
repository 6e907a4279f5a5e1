// The profiling window's step clock and export (pure), and the window over a fake profiler.

#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/ProfilingManagerWindow.h"
#include "platform/kvutils/CodeProfiling.h"
#include "platform/kvwidgets/KVListControl.h"
#include "tests/framework/app/EnvTestSupport.h"
#include "tests/framework/app/WxBase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using testing::ElementsAre;

namespace {

// Keeps its state in plain members, so a test can read back what the window switched. The name is
// held as a bare pointer and must outlive the object, which the string literals passed here do.
class FakeContext : public KVutils::CodeProfilingContext
{
public:
    FakeContext(const wchar_t* name, std::map<int, std::wstring> filters, std::uint32_t mask)
        : m_name(name), m_filters(std::move(filters)), m_mask(mask)
    {
    }
    const wchar_t* getName() const override { return m_name; }
    // Indexes are bit numbers of the mask and may have gaps. Physics names 0 and 3, so 1 and 2
    // give null, and the window is expected to list just two filters, with row 1 standing for
    // index 3.
    const wchar_t* getFilterName(int index) const override
    {
        const auto found = m_filters.find(index);
        return found != m_filters.end() ? found->second.c_str() : nullptr;
    }
    bool isEnabled() const override { return enabled; }
    std::uint32_t getFilterMask() const override { return m_mask; }
    void enableProfiling(bool enable) override { enabled = enable; }
    // Changes one bit and leaves the others alone: with the mask at 0x8, enabling index 0 gives
    // 0x8 | 0x1 = 0x9. The index must be within 0 to 31, because a wider shift is undefined.
    void enableFilter(int index, bool enable) override
    {
        m_mask = enable ? m_mask | 1u << index : m_mask & ~(1u << index);
    }
    bool enabled = true;

private:
    const wchar_t* m_name;
    std::map<int, std::wstring> m_filters;
    std::uint32_t m_mask;
};

// Steps 3 to 5, each a root with the children "update" and "draw" (draw missing in step 4).
class FakeProfiler : public KVutils::CodeProfilingManager
{
public:
    // Blocks, entries and contexts are linked by address inside this object, so a copy would still
    // point into its source. Times grow with the step number, which lets a test tell which step it
    // sees: in step 3, update takes 1.5 + 3 = 4.5 and draw 10 * 3 = 30.
    FakeProfiler()
    {
        m_contexts = {&physics, &render};
        for (unsigned step = 0; step < 6; ++step) {
            Step& s = m_steps[step];
            s.update = {&updateBlock, 2, 1.5f + step, 0.5f, 1.0f, nullptr, nullptr};
            s.draw = {&drawBlock, 1, 10.0f * step, 10.0f, 10.0f, nullptr, nullptr};
            // Siblings form a linked list below the root. Without this link, draw can't be reached
            // in step 4, neither by walking the tree nor by searching it, although its entry is
            // filled in.
            if (step != 4)
                s.update.nextSibling = &s.draw;
            // The root has no block, unlike its children, so whoever reads a block's name has to
            // cope with null here.
            s.root = {nullptr, 1, 20, 20, 20, &s.update, nullptr};
        }
    }
    void enableProfilers(bool enable) override { calls.push_back(enable ? "enable" : "disable"); }
    void reset() override { calls.push_back("reset"); }
    void stepProfiling(float elapsed) override { steps.push_back(elapsed); }
    unsigned getFirstProfilingStep() const override { return 3; }
    unsigned getLastProfilingStep() const override { return 5; }
    // Gives null beyond the six stored steps and for missingRoot, which lets a test take a step's
    // data away. The method is const but hands out a writable entry, hence the mutable array.
    KVutils::CodeProfilingEntry* getProfilingEntryRoot(unsigned step) const override
    {
        return step < 6 && step != missingRoot ? &m_steps[step].root : nullptr;
    }
    float getStepStartTime(unsigned step) const override { return 1000.0f * step + 0.25f; }
    float getStepEndTime(unsigned step) const override { return 1000.0f * step + 900.0f; }
    unsigned getStepNumRecords(unsigned step) const override { return 10 + step; }
    float getProfilerUsagePercent(unsigned) const override { return 12.5f; }
    float getProfilerPoolSizeMb() const override { return 4.0f; }
    bool hasStepOverflowedProfiler(unsigned step) const override { return step == 5; }
    bool hasStepOverflowedFrameBuffer(unsigned) const override { return false; }
    float getFrameBufferUsagePercent() const override { return 50.0f; }
    float getFrameBufferSizeKb() const override { return 256.0f; }
    const std::vector<KVutils::CodeProfilingContext*>& getCodeProfilingContexts() const override { return m_contexts; }
    // Looks at the direct children only, which is enough for these one-level trees. Blocks are
    // compared by address, so an entry of one step finds its counterpart in another. The root must
    // not be null; null comes back when the block did not run in that step.
    KVutils::CodeProfilingEntry* recursivelySearchForMatchingCodeBlock(const KVutils::CodeProfilingBlock* block,
                                                                       KVutils::CodeProfilingEntry* root) const override
    {
        for (KVutils::CodeProfilingEntry* e = root->firstChild; e != nullptr; e = e->nextSibling)
            if (e->block == block)
                return e;
        return nullptr;
    }

    FakeContext physics{L"Physics", {{0, L"Solver"}, {3, L"Contacts"}}, 0x8};
    FakeContext render{L"Render \"main\"", {}, 0};
    KVutils::CodeProfilingBlock updateBlock{L"update", &physics, 3};
    KVutils::CodeProfilingBlock drawBlock{L"draw", &render, 0};
    std::vector<std::string> calls;
    std::vector<float> steps;
    // 99 is no stored step, so nothing is missing until a test sets this.
    unsigned missingRoot = 99;

private:
    struct Step
    {
        KVutils::CodeProfilingEntry root, update, draw;
    };
    mutable std::array<Step, 6> m_steps;
    std::vector<KVutils::CodeProfilingContext*> m_contexts;
};

} // namespace

// Each step pushes two values, the elapsed time and the tick it came at. Ticks of 200 add up to
// 200, 400, 600, so the third one passes 500 and reports the full 600, not the period. With 100
// carried over, tick 5 would just reach 500, and no step is expected there: the period has to be
// passed.
TEST(ProfilingModel, StepsWhenThePeriodIsPassedAndCarriesTheRemainder)
{
    ORV::ProfilingStepClock clock;
    clock.start(500);
    std::vector<float> steps;
    for (int tick = 1; tick <= 6; ++tick)
        if (const auto step = clock.tick(200))
            steps.push_back(*step), steps.push_back(float(tick));
    EXPECT_THAT(steps, ElementsAre(600.0f, 3.0f, 600.0f, 6.0f));
    // A period that is no number reads as 0: every tick with time steps.
    clock.start(0);
    EXPECT_TRUE(clock.tick(1).has_value());
    EXPECT_EQ(ORV::clampProfilingStep(1, 3, 5), 3u);
    EXPECT_EQ(ORV::clampProfilingStep(9, 3, 5), 5u);
    EXPECT_EQ(ORV::clampProfilingStep(4, 3, 5), 4u);
}

// The entries come from step 3 but serve as keys for every exported step: their blocks are looked
// up again in step 4, where update is 1.5 + 4 = 5.5 and draw is missing, so its field stays blank.
// Step 5 is the last one and is left out. The quotes in the context name are doubled inside the
// quoted header.
TEST(ProfilingModel, ExportHasAQuotedHeaderAndOneLinePerStepBeforeTheLast)
{
    FakeProfiler profiler;
    const KVutils::CodeProfilingEntry* update = profiler.getProfilingEntryRoot(3)->firstChild;
    const KVutils::CodeProfilingEntry* draw = update->nextSibling;
    const KVutils::CodeProfilingEntry* root = profiler.getProfilingEntryRoot(3);
    EXPECT_EQ(ORV::profileCsv(profiler, {update, root, draw}),
              "Step, Time, \"Physics: update\", \"Render \"\"main\"\": draw\"\n"
              "3, 3000.25, 4.5, , 30\n"
              "4, 4000.25, 5.5, , \n");
}

namespace {

class ProfilingWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here leaves the test body out, but TearDown still runs, so it has to cope with a
        // frame that was never made.
        if (!wxbase::haveGui())
            GTEST_SKIP() << "no display";
        // The window is given nothing but its parent and finds the profiler and the environment
        // through these globals, so both are set before it is constructed.
        KVutils::gCodeProfilingManager = &profiler;
        m_env = envtest::makeEnv(m_dir.path() / "bin/qScope3");
        ORV::gORV.envData = m_env.get();
        std::filesystem::create_directories(ORV::gORV.envData->getLocalUserDataDir().ToStdString());
        m_frame = new wxFrame(nullptr, wxID_ANY, L"profiling", wxPoint(0, 0), wxSize(900, 600));
        m_window = new ORV::ProfilingManagerWindow(m_frame);
        m_frame->Show();
        wxbase::pump();
    }
    void TearDown() override
    {
        KVutils::gCodeProfilingManager = nullptr;
        // Destroying the frame takes the child window with it. A top-level window is deleted
        // later, from the event loop, so the pump comes before the environment is withdrawn.
        if (m_frame != nullptr)
            m_frame->Destroy();
        if (wxbase::haveGui())
            wxbase::pump();
        ORV::gORV.envData = nullptr;
    }
    // Runs the handlers at once, without a mouse or the event queue. It doesn't look at whether
    // the button is enabled, so tests check that separately.
    static void click(wxButton* button)
    {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    std::vector<wxString> info() const
    {
        std::vector<wxString> lines;
        for (long row = 0; row < m_window->getInfoList()->getItemCount(); ++row)
            lines.push_back(m_window->getInfoList()->getItemText(row, 0));
        return lines;
    }

    FakeProfiler profiler;
    testsupport::TempDir m_dir{"profiling"};
    std::unique_ptr<ORV::EnvData> m_env;
    wxFrame* m_frame = nullptr;
    ORV::ProfilingManagerWindow* m_window = nullptr;
};

} // namespace

TEST_F(ProfilingWindowTest, ListsContextsAndFiltersAndSwitchesThem)
{
    kvui::KVListControl* profilers = m_window->getProfilersList();
    kvui::KVListControl* filters = m_window->getFiltersList();
    ASSERT_EQ(profilers->getItemCount(), 2);
    EXPECT_EQ(profilers->getItemText(0, 0), L"Physics");
    // The first context starts out selected, which is why the filter list shows the filters of
    // Physics. Its mask 0x8 has only bit 3 set, so Contacts is checked and Solver is not.
    EXPECT_TRUE(profilers->isSelected(0));
    ASSERT_EQ(filters->getItemCount(), 2);
    EXPECT_EQ(filters->getItemText(1, 0), L"Contacts");
    EXPECT_FALSE(filters->isItemChecked(0, 1));
    EXPECT_TRUE(filters->isItemChecked(1, 1));

    // The check box event is built by hand, with the row, the column and the new state that the
    // window reads. Row 0 is Solver, bit 0, and the bit of Contacts must survive: 0x8 becomes 0x9.
    kvui::KVListEvent check(KVUI_EVT_LC_CHECKBOX_STATE_CHANGED, filters->GetId());
    check.m_item = 0;
    check.m_column = 1;
    check.m_checked = true;
    check.SetEventObject(filters);
    filters->GetEventHandler()->ProcessEvent(check);
    EXPECT_EQ(profiler.physics.getFilterMask(), 0x9u);
    kvui::KVListEvent off(KVUI_EVT_LC_CHECKBOX_STATE_CHANGED, profilers->GetId());
    off.m_item = 1;
    off.m_column = 1;
    off.m_checked = false;
    off.SetEventObject(profilers);
    profilers->GetEventHandler()->ProcessEvent(off);
    EXPECT_FALSE(profiler.render.enabled);
}

TEST_F(ProfilingWindowTest, CaptureStepsFromTheMainLoopAndShowsTheChosenStep)
{
    m_window->getAutoUpdate()->SetValue(true);
    click(m_window->getCaptureButton());
    EXPECT_TRUE(m_window->isCapturing());
    EXPECT_TRUE(m_window->getStopButton()->IsEnabled());
    EXPECT_FALSE(m_window->getNextButton()->IsEnabled());
    // Three ticks of 200 make a single profiler step of 600. With auto update on, the view then
    // moves to the profiler's last step, 5.
    for (int tick = 0; tick < 3; ++tick)
        m_window->onAppMainLoopTick(unsigned(tick), 200);
    EXPECT_THAT(profiler.steps, ElementsAre(600.0f));
    EXPECT_EQ(m_window->getSelectedStep(), 5u);
    EXPECT_EQ(m_window->getStepIndexBox()->GetValue(), L"5");
    // The fake's times are a thousand times the shown ones: 5000.25 appears as 5.000 and 5900 as
    // 5.900. Step 5 has 10 + 5 = 15 records and is the one step that reports a profiler overflow,
    // so the overflow line appears.
    EXPECT_THAT(info(), ElementsAre(L"Frame start: 5.000", L"Frame end: 5.900", L"Num records: 15",
                                    L"Profiler pool usage 12.50% of 4.00Mb", L"Profiler entry overflow",
                                    L"Capture buffer usage 50.00% of 256.00Kb"));
    kvui::TreeItem* root = m_window->getTree()->getRoot();
    ASSERT_EQ(root->getChildCount(), 2u);
    EXPECT_EQ(root->getChild(0)->getText(0), L"update");
    EXPECT_EQ(root->getChild(0)->getText(1), L"Physics");
    EXPECT_EQ(root->getChild(0)->getText(2), L"Contacts");
    // This matches 6.5 / 2: in step 5 update has the time 1.5 + 5 = 6.5 and the count 2.
    EXPECT_EQ(root->getChild(0)->getText(7), L"3.250");
    m_window->getTree()->expandAll();
    m_frame->SendSizeEvent();
    wxbase::saveScreenshot(m_frame, QSCOPE_TEST_ARTEFACTS "/targets-profiling.png");

    // Without auto update, ticks still step the profiler but the view stays.
    m_window->getAutoUpdate()->SetValue(false);
    for (int tick = 0; tick < 3; ++tick)
        m_window->onAppMainLoopTick(unsigned(tick), 200);
    EXPECT_EQ(profiler.steps.size(), 2u);
    EXPECT_EQ(m_window->getStepIndexBox()->GetValue(), L"5");

    click(m_window->getStopButton());
    // Capturing enables the profilers once and stopping disables them once; a reset in between
    // would show up here as a third call.
    EXPECT_THAT(profiler.calls, ElementsAre("enable", "disable"));
    click(m_window->getPreviousButton());
    EXPECT_EQ(m_window->getSelectedStep(), 4u);
    // The root item fetched earlier is still used after the step changed, so the tree has to keep
    // its root and replace only what is below it.
    EXPECT_EQ(root->getChildCount(), 1u) << "the row of a block missing in this step goes";
    click(m_window->getPreviousButton());
    click(m_window->getPreviousButton());
    EXPECT_EQ(m_window->getSelectedStep(), 3u) << "kept at the first step";
    // Step 3 is still selected, but its root is now null. The refresh has to empty the tree
    // instead of keeping the old rows.
    profiler.missingRoot = 3;
    m_window->updateControlsToSelectedStep();
    EXPECT_EQ(root->getChildCount(), 0u);
}

TEST_F(ProfilingWindowTest, ExportWritesTheSelectionToTheDumpFile)
{
    click(m_window->getNextButton()); // step 3
    kvui::TreeItem* update = m_window->getTree()->getRoot()->getChild(0);
    ASSERT_NE(update, nullptr);
    m_window->getTree()->SelectExclusively(update);
    // The selection event is delivered by hand, so that the window has handled the new selection
    // before the export button is checked.
    kvui::KVTreeEvent selection(KVUI_EVT_TREE_SEL_CHANGED, m_window->getTree()->GetId());
    selection.SetEventObject(m_window->getTree());
    m_window->getTree()->GetEventHandler()->ProcessEvent(selection);
    EXPECT_TRUE(m_window->getExportButton()->IsEnabled());
    EXPECT_EQ(m_window->getExportButton()->GetLabel(), L"Export Selection to " + ORV::ProfilingManagerWindow::dumpFilePath());

    click(m_window->getExportButton());
    std::ifstream in(ORV::ProfilingManagerWindow::dumpFilePath().ToStdString());
    std::stringstream text;
    text << in.rdbuf();
    // Only the selected entry gets a column, and the rows again end before step 5.
    EXPECT_EQ(text.str(), "Step, Time, \"Physics: update\"\n3, 3000.25, 4.5\n4, 4000.25, 5.5\n");
    std::remove(ORV::ProfilingManagerWindow::dumpFilePath().ToStdString().c_str());
}
