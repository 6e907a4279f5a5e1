// The console panel over the application context's session: the compile delay, the
// output list, agent mode without agents, .nut files saved, loaded and dropped.

#include "tests/framework/app/EnvTestSupport.h"
#include "tests/kvx2/src/HostFixture.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/TempDir.h"

#include "app/capture/qScopeData.h"
#include "app/scripting/qScopeSCUDVMData.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopeSCUDPanel.h"
#include "app/shell/WatchModel.h"
#include "framework/app/ORVglobals.h"
#include "framework/scripting/ColourManager.h"
#include "framework/scripting/ScriptManager.h"
#include "platform/kvwidgets/Controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/frame.h>

#include <wx/stc/stc.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Runs the event loop until the condition holds or the time is up. The condition is tested first,
// so one that is already true returns at once without handling an event, and false means it was
// still unmet after the deadline.
bool pumpFor(const std::function<bool()>& condition, int milliseconds)
{
    // A steady clock keeps the deadline right even if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxTheApp->ProcessPendingEvents();
        // Passing true makes a nested call return quietly instead of raising an assertion. Timers
        // such as the compile delay get their chance to fire here.
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Holds a running script host, the application context and a console panel in a shown frame. The
// panel works on the context's session, and the context is built once the host runs, so they are
// created in that order and removed in reverse.
class ConsolePanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::startGui())
            GTEST_SKIP() << "needs a display (xvfb-run)";
        // Gives the network log an output that throws its lines away, since these tests create no
        // network panel to receive them.
        qScopeNetLog::setOutput([](void*, int, const std::wstring&) {}, nullptr);
        host = std::make_unique<kvxtest::RunningHost>(folders, logger);
        scripts.Init();
        context = std::make_unique<qScopeAppContext>(scripts.getLuaState());
        frame = new wxFrame(nullptr, wxID_ANY, L"console");
        panel = new qScopeSCUDPanel(frame);
        frame->SetSize(0, 0, 640, 480);
        frame->Show();
        testsupport::pump();
    }
    void TearDown() override
    {
        // A null frame means that SetUp stopped at the display check, so there is nothing to take
        // down.
        if (frame == nullptr)
            return;
        frame->Destroy();
        // The frame is deleted while events are pumped, so this must happen before the context and
        // its session go; the panel still uses them until then.
        testsupport::pump();
        context.reset();
        host.reset();
        qScopeNetLog::setOutput(nullptr, nullptr);
    }
    // Copies the first column of the output list from top to bottom, so a test can compare the
    // complete output including its order.
    std::vector<std::string> outputLines() const
    {
        std::vector<std::string> lines;
        for (long i = 0; i < panel->outputList()->getItemCount(); ++i)
            lines.push_back(panel->outputList()->getItemText(i, 0).ToStdString());
        return lines;
    }
    // Replacing the text counts as a change and starts the compile delay, just as a key press
    // would. The assertion leaves this helper only, not the test that called it.
    void type(const wxString& text)
    {
        panel->editor()->SetText(text);
        ASSERT_TRUE(panel->compileTimer().IsRunning());
    }

    kvxtest::HostFolders folders;
    kvxtest::HostLogger logger;
    std::unique_ptr<kvxtest::RunningHost> host;
    ORV::ScriptManager scripts;
    std::unique_ptr<qScopeAppContext> context;
    wxFrame* frame = nullptr;
    qScopeSCUDPanel* panel = nullptr;
    testsupport::TempDir temp;
};

TEST_F(ConsolePanelTest, TheSessionGivesThePanelItsVMHost)
{
    ASSERT_NE(gScopeData, nullptr);
    // The session holds a pointer to the place where the VM host is kept. The place is checked
    // first and its content next, as either could be null.
    ASSERT_TRUE(gScopeData->scriptVM);
    qScopeSCUDVMData* vm = *gScopeData->scriptVM;
    ASSERT_NE(vm, nullptr);
    // Both sides must share one list: lines the VM adds are then found by the session without
    // copying.
    EXPECT_EQ(vm->lineList, &gScopeData->scriptLines);
    EXPECT_EQ(gSCUDPanel, panel);
    // The editor offers the script interface's names.
    ASSERT_NE(panel->editor()->getAutoCompleteDictionary(), nullptr);
    EXPECT_NE(panel->editor()->getAutoCompleteDictionary()->findEntry(L"moveScriptableCamera"), nullptr);
}

TEST_F(ConsolePanelTest, TheScriptCompilesOnceTypingRestsAndRunsOnEveryDecodedFrame)
{
    // This text is cut off in the middle of a string. Compiled by itself it would give an error,
    // so its absence from the output shows that the second change replaced it in time.
    type(L"print(\"hel");
    // The script counts its own runs in the root table, which outlives a single run. The first run
    // finds no counter and prints "run 1"; the next adds one and prints "run 2".
    type(L"::runs <- (\"runs\" in getroottable()) ? runs + 1 : 1; print(\"run \" + runs)");
    // Each change restarts the delay: nothing compiled yet.
    EXPECT_FALSE(panel->runner().hasScript());
    // The clock is read shortly after the delay has started, so the measured time can be slightly
    // shorter than the delay. The 50 ms allowance covers that.
    const auto typed = std::chrono::steady_clock::now();
    ASSERT_TRUE(pumpFor([&] { return panel->runner().hasScript(); }, 3000));
    EXPECT_GE(std::chrono::steady_clock::now() - typed, std::chrono::milliseconds(qScopeSCUDPanel::compileDelayMs - 50));
    EXPECT_THAT(outputLines(), ElementsAre("run 1"));
    // A decoded frame clears the output and runs the script again.
    panel->onFrameDecoded(7);
    EXPECT_THAT(outputLines(), ElementsAre("run 2"));
    // Agent mode with no agent present runs nothing and prints nothing.
    panel->agentIterationButton()->setChecked(true);
    // Setting the button's state in code doesn't tell the panel, so the click event is sent by
    // hand to run its handler.
    wxCommandEvent toggle(wxEVT_BUTTON, panel->agentIterationButton()->GetId());
    panel->agentIterationButton()->GetEventHandler()->ProcessEvent(toggle);
    panel->onFrameDecoded(8);
    EXPECT_THAT(outputLines(), testing::IsEmpty());
}

TEST_F(ConsolePanelTest, ErrorsShowInTheErrorColourAndTheNextTextRunsAgain)
{
    type(L"print(\"before\");\nlocal x = null;\nx.y = 1;");
    // Compiles straight away, so the test needn't wait for the delay.
    panel->compileAndRun();
    ASSERT_THAT(outputLines(), ElementsAre("before", "CompiledBuffer(3) - error: the index 'y' does not exist"));
    const kvui::KVListItem_* errorItem = panel->outputList()->getItem(1);
    ASSERT_NE(errorItem, nullptr);
    // A null attribute means the list's normal look, so the plain line must have none and the
    // error line must have one.
    EXPECT_EQ(panel->outputList()->getItem(0)->attr, nullptr);
    EXPECT_NE(errorItem->attr, nullptr);
    // An endless loop has to be broken off by the time budget, or this call would never return.
    // The next script then shows that the VM can still be used.
    type(L"while (true) {}");
    panel->compileAndRun();
    EXPECT_THAT(outputLines(), ElementsAre(HasSubstr("script exceeded time budget")));
    type(L"print(\"after\")");
    panel->compileAndRun();
    EXPECT_THAT(outputLines(), ElementsAre("after"));
}

TEST_F(ConsolePanelTest, ScriptsRoundTripAsUtf8AndOnlyADroppedNutFileLoads)
{
    const std::filesystem::path file = temp.path() / "drawing.nut";
    // Holds a two-byte and a three-byte UTF-8 character, so a file written in a local encoding
    // would not match the expected bytes.
    const wxString text = wxString::FromUTF8("// caf\xc3\xa9 \xe4\xb8\xad\nprint(\"x\")");
    panel->editor()->SetText(text);
    ASSERT_TRUE(panel->saveScript(file.string()));
    // Opened as binary so that line ends are compared exactly as they were written.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "// caf\xc3\xa9 \xe4\xb8\xad\nprint(\"x\")");
    // The folder doesn't exist and saving doesn't create it, so the failure is reported through
    // the result.
    EXPECT_FALSE(panel->saveScript((temp.path() / "missing" / "x.nut").string()));

    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before they are dropped.
    std::ofstream(temp.path() / "other.NUT", std::ios::binary) << "print(\"other\")";
    std::ofstream(temp.path() / "notes.txt", std::ios::binary) << "not a script";
    wxDropTarget* target = panel->GetDropTarget();
    auto* drop = dynamic_cast<SqDnDHandler*>(target);
    ASSERT_NE(drop, nullptr);
    // Empties the editor so that text found there later can only have come from a drop.
    panel->editor()->SetText(L"");
    EXPECT_FALSE(drop->OnDropFiles(0, 0, wxArrayString()));
    wxArrayString two;
    two.Add(file.string());
    two.Add((temp.path() / "other.NUT").string());
    // With two files dropped, the first one's text must be in the editor; had the second been
    // loaded as well, it would have replaced it.
    EXPECT_TRUE(drop->OnDropFiles(0, 0, two));
    EXPECT_EQ(panel->editor()->GetText(), text);
    wxArrayString capitals;
    capitals.Add((temp.path() / "other.NUT").string());
    EXPECT_TRUE(drop->OnDropFiles(0, 0, capitals));
    EXPECT_EQ(panel->editor()->GetText(), L"print(\"other\")");
    wxArrayString notes;
    notes.Add((temp.path() / "notes.txt").string());
    // A file of another type is accepted as a drop but not loaded: the result is true and the
    // editor keeps the previous script.
    EXPECT_TRUE(drop->OnDropFiles(0, 0, notes));
    EXPECT_EQ(panel->editor()->GetText(), L"print(\"other\")");
    // The dropped text runs once the delay has passed, as typed text does.
    EXPECT_TRUE(panel->compileTimer().IsRunning());
    ASSERT_TRUE(pumpFor([&] { return !outputLines().empty(); }, 3000));
    EXPECT_THAT(outputLines(), ElementsAre("other"));
}

TEST_F(ConsolePanelTest, LookupLinesDraggedFromTheWatchListDropIntoTheScript)
{
    const watch::WatchEntry agent = watch::makeEntry(L"Agent-03", L"Character/Speed", L"Speed");
    const watch::WatchEntry session = watch::makeEntry(L"Session", L"HvGameIsYUp", L"HvGameIsYUp");
    // Turns two watch entries into script text. The same string serves as the dropped text and as
    // the expected editor content.
    const std::wstring lines = watch::dragText({&agent, &session}, true);
    panel->editor()->SetText(L"");
    auto* drop = dynamic_cast<wxTextDropTarget*>(panel->editor()->GetDropTarget());
    ASSERT_NE(drop, nullptr) << "the editor takes no dropped text";
    // As the toolkit drives a drop: the pointer enters, moves, then lets go.
    drop->OnEnter(2, 2, wxDragCopy);
    drop->OnDragOver(2, 2, wxDragCopy);
    EXPECT_TRUE(drop->OnDropText(2, 2, lines));
    EXPECT_EQ(panel->editor()->GetText(), lines);
    // Dropped text has to start the delay like typed text, or the script would not run until the
    // next key press.
    EXPECT_TRUE(panel->compileTimer().IsRunning());
}

TEST_F(ConsolePanelTest, TheOutputKeepsThreeLinesWhenSqueezedAndGetsFiveBackWhenTheConsoleGrows)
{
    // Estimates a row as the character height plus four pixels. With 16-pixel characters a row is
    // 20, so the output needs at least 120 pixels in the tall console and 80 in the squeezed one.
    const int line = panel->outputList()->GetCharHeight() + 4;
    auto outputHeight = [&] { return panel->outputList()->GetSize().y; };
    // Waits until the panel has really taken the new height, since the layout may follow the
    // frame's resize later. Reading the output's height too early would give the old value.
    auto resize = [&](int height) {
        frame->SetClientSize(640, height);
        ASSERT_TRUE(pumpFor([&] { return panel->GetSize().y == height; }, 3000)) << height;
        testsupport::pump();
    };
    resize(600);
    EXPECT_GE(outputHeight(), 6 * line) << "a header and five lines";
    resize(260);
    EXPECT_GE(outputHeight(), 4 * line) << "a header and three lines";
    // Returning to the first height shows that the squeezed size isn't kept as the new wish.
    resize(600);
    EXPECT_GE(outputHeight(), 6 * line) << "the lines come back";
    EXPECT_GE(panel->editor()->GetSize().y, 240) << "the editor takes the rest";
}

// Relative luminance of an sRGB colour: each channel is made linear, then weighted, green most.
// The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const wxColour& colour)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.Red()) + 0.7152 * linear(colour.Green()) + 0.0722 * linear(colour.Blue());
}

// Divides the lighter by the darker luminance, each raised by 0.05, so the order of the arguments
// doesn't matter. Equal colours give 1, black on white gives 1.05 / 0.05 = 21.
double contrast(const wxColour& a, const wxColour& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(ConsolePanelTest, TheEditorsColoursReadOnItsBackgroundInEveryShippedScheme)
{
    // The shipped colour file, read as an installed program reads it.
    const std::filesystem::path root = temp.path() / "tree";
    const auto env = envtest::makeEnv(root / "bin" / "qScope3");
    const std::filesystem::path resources = std::filesystem::path(env->getAppResourcesDir().ToStdString()).parent_path();
    // A link can only be made in an existing folder and under a free name, so the parent is
    // created but not the resource folder itself.
    std::filesystem::create_directories(resources.parent_path());
    std::filesystem::create_directory_symlink(QSCOPE_RESOURCES_DIR, resources);
    ORV::gORV.envData = env.get();
    ORV::gORV.guiServices = &kvui::GUIServices::get();
    {
        // The block destroys the colour manager while the environment and GUI services it was
        // started with are still set.
        ORV::ColourManager colours;
        colours.init();
        ASSERT_GE(colours.getColourSchemeCount(), 1);
        for (int scheme = 0; scheme < colours.getColourSchemeCount(); ++scheme) {
            colours.setActiveColourScheme(scheme);
            // Makes a new editor after the scheme has been switched, so that it takes its colours
            // from the scheme under test.
            auto* editor = new qScopeSQTextControl(frame);
            const wxColour background = editor->StyleGetBackground(0);
            // Plain text, comments, numbers, keywords, strings, operators; the caret.
            for (const int style : {0, 1, 2, 4, 5, 6, 10}) {
                // The contrast is measured against the background of style 0, which is valid for
                // another style only if that one has the same background.
                EXPECT_EQ(editor->StyleGetBackground(style), background) << style;
                EXPECT_GE(contrast(editor->StyleGetForeground(style), background), 4.5)
                    << colours.getColourSchemeName(scheme) << " style " << style << " on "
                    << background.GetAsString().ToStdString();
            }
            EXPECT_GE(contrast(editor->GetCaretForeground(), background), 4.5);
            editor->Destroy();
        }
    }
    // Clears the global pointers before the local environment is destroyed, so that later tests
    // can't reach it.
    ORV::gORV.guiServices = nullptr;
    ORV::gORV.envData = nullptr;
}

} // namespace
