// The network log and session panels as windows, over the application context: lines from
// several threads, the check boxes and what they store, the session pages and their rows.

#include "tests/framework/app/EnvTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TempDir.h"
#include "tests/app/shell/netpanels/PanelShots.h"

#include "app/capture/ObserverHub.h"
#include "app/capture/StringCache.h"
#include "app/capture/qScopeConnection.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qScopeNetPlayback.h"
#include "app/capture/qStore.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopeNetLogPanel.h"
#include "app/shell/qScopeSessionPanel.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/WindowManager.h"
#include "framework/scripting/ColourManager.h"
#include "framework/scripting/DisplayItems.h"
#include "framework/scripting/ScriptManager.h"
#include "platform/kvwidgets/GUIServices.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/Events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/notebook.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace {

using netpanelstest::pumpUntil;
using netpanelstest::saveShot;

// Acts as a user's click on a check box. SetValue changes the box without sending an event, so the
// event is built by hand and processed at once; the handler has finished when this returns.
void tick(kvui::KVCheckBox* box, bool ticked)
{
    box->SetValue(ticked);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(ticked);
    box->GetEventHandler()->ProcessEvent(event);
}

// Builds the panels' surroundings in order of dependence: environment variables, environment data,
// scripts, application context, then the frame that holds the panels. TearDown goes the opposite
// way, so a panel is gone before the context it reads from.
class NetPanelsGuiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::startGui())
            GTEST_SKIP() << "needs a display (xvfb-run)";
        // The configuration store goes to a folder of this test; the toolkit's own data
        // folders (themes, icons) stay where they are.
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            // The value is copied before setenv runs, since changing the environment may
            // invalidate the pointer. An empty optional records that the variable was not set at
            // all, which differs from set but empty.
            const char* before = std::getenv(variable);
            m_saved.emplace_back(variable, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
            const std::filesystem::path folder = m_home.path() / variable;
            std::filesystem::create_directories(folder);
            setenv(variable, folder.c_str(), 1);
        }
        // Made after the variables are redirected, so that the configuration it reads and writes
        // lies in the temporary folder and starts out empty.
        m_env = envtest::makeEnv(m_home.path() / "tree" / "bin" / "qScope3");
        // The global only borrows the pointer; m_env keeps ownership, and TearDown clears the
        // global before releasing it.
        ORV::gORV.envData = m_env.get();
        m_scripts.Init();
        // The context is built on the Lua state, so the script manager has to be initialised
        // first.
        m_context = std::make_unique<qScopeAppContext>(m_scripts.getLuaState());
        m_top = new wxFrame(nullptr, wxID_ANY, L"panels", wxPoint(0, 0), wxSize(900, 420));
    }
    void TearDown() override
    {
        // A skip in SetUp still leads here, with no frame or context made, so there is nothing to
        // take down.
        if (IsSkipped())
            return;
        // A top-level window is not deleted by Destroy itself but later, from the event loop.
        // Pumping here lets the frame and its panels go while the context still exists.
        m_top->Destroy();
        testsupport::pump();
        m_context.reset();
        ORV::gORV.envData = nullptr;
        m_env.reset();
        // Variables that were unset before are removed rather than set to an empty text, so later
        // tests see the environment exactly as it was.
        for (const auto& [variable, value] : m_saved) {
            if (value)
                setenv(variable, value->c_str(), 1);
            else
                unsetenv(variable);
        }
    }
    // Being shown is asynchronous under a window system: sizes and screen positions mean little
    // until the frame is really on the screen, so this pumps events until then or until the wait
    // runs out.
    void show()
    {
        m_top->Show();
        m_top->Layout();
        pumpUntil([&] { return m_top->IsShownOnScreen(); }, 5);
    }

    // Declared first and so destroyed last, after the members that may still use files in the
    // folder.
    testsupport::TempDir m_home{"netpanels"};
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
    std::unique_ptr<ORV::EnvData> m_env;
    ORV::ScriptManager m_scripts;
    std::unique_ptr<qScopeAppContext> m_context;
    // Not a smart pointer, because the toolkit deletes its windows itself through Destroy.
    wxFrame* m_top = nullptr;
};

TEST_F(NetPanelsGuiTest, NetworkPanelTakesLinesFromEveryThreadInOrder)
{
    auto* panel = new qScopeNetLogPanel(m_top);
    EXPECT_EQ(gNetLog, panel);
    EXPECT_TRUE(qScopeNetLog::hasOutput());
    show();
    kvui::KVListControl* list = panel->list();

    qScopeNetLog::print(0, L"[Test] plain %i", 1);
    qScopeNetLog::print(1, L"[Test] warning %S", "text");
    qScopeNetLog::print(2, L"[Test] error %s", L"text");
    // No events were pumped since the three prints: lines printed on the UI thread are in the list
    // as soon as print returns.
    ASSERT_EQ(list->getItemCount(), 3);
    EXPECT_EQ(list->getItemText(1, 0), L"[Test] warning text");
    // An ordinary line has no look of its own, level 1 takes the warning look and level 2 the
    // error look. The addresses are compared, since the rows point at looks the panel holds and
    // not at copies.
    EXPECT_EQ(list->getItem(0)->attr, nullptr);
    EXPECT_EQ(list->getItem(1)->attr, &panel->warningAttr());
    EXPECT_EQ(list->getItem(2)->attr, &panel->errorAttr());
    EXPECT_TRUE(panel->warningAttr().useTextColour);

    // Lines of the read thread and another reach the list on the UI thread, each whole and
    // in its thread's order.
    constexpr int perThread = 300;
    auto printer = [](int thread) {
        for (int i = 0; i < perThread; ++i)
            qScopeNetLog::print(0, L"thread %i line %i", thread, i);
    };
    std::thread a(printer, 0), b(printer, 1);
    // Pumps while the threads are still printing, so lines are put in the list during the burst
    // and not only after it. The target is 603: the three lines above and 300 from each thread.
    EXPECT_TRUE(pumpUntil([&] { return list->getItemCount() >= 3 + 2 * perThread; }, 20));
    a.join();
    b.join();
    // Once both threads are joined no new line can arrive, so this only drains what is still
    // waiting before the exact count is checked.
    pumpUntil([&] { return list->getItemCount() >= 3 + 2 * perThread; }, 5);
    ASSERT_EQ(list->getItemCount(), 3 + 2 * perThread);
    // One counter for each thread, starting at item 3 behind the three lines printed above. The
    // order between the threads is free, but each thread's own numbers must run 0, 1, 2 and on
    // without a gap.
    int next[2] = {0, 0};
    for (long item = 3; item < list->getItemCount(); ++item) {
        int thread = -1, line = -1;
        ASSERT_EQ(std::swscanf(list->getItemText(item, 0).wc_str(), L"thread %i line %i", &thread, &line), 2);
        ASSERT_TRUE(thread == 0 || thread == 1);
        EXPECT_EQ(line, next[thread]++);
    }
    saveShot(m_top, "/tmp/netlog-network.png");

    // Ctrl+C copies the selected lines; Clear deletes every line.
    list->selectItem(1);
    list->selectItem(2);
    EXPECT_THAT(list->getTextForClipboard(0, 1, 2).ToStdWstring(), testing::StartsWith(L"[Test] warning text\n[Test] error text"));
    // The handler runs inside ProcessEvent, so the list can be checked right after it without
    // pumping.
    wxCommandEvent click(wxEVT_BUTTON, panel->clearButton()->GetId());
    click.SetEventObject(panel->clearButton());
    panel->clearButton()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(list->getItemCount(), 0);

    panel->Destroy();
    testsupport::pump();
    EXPECT_EQ(gNetLog, nullptr);
    EXPECT_FALSE(qScopeNetLog::hasOutput());
    // With the panel gone the output must be gone too, or this print would reach a deleted window.
    // The pump afterwards gives an event that was wrongly queued the chance to show itself.
    std::thread late([] { qScopeNetLog::print(0, L"after the panel is gone"); });
    late.join();
    testsupport::pump();
}

// Both columns of check boxes stay inside the panel: side by side when there is room, the
// decoding column under the transmission one when not.
TEST_F(NetPanelsGuiTest, TheCheckBoxColumnsAreNeverCutOffAtThePanelsEdge)
{
    auto* panel = new qScopeNetLogPanel(m_top);
    show();
    // The first width has room for both columns of boxes beside the list, the second has not, and
    // going from wide to narrow makes the layout change while the panel is shown.
    for (const int width : {900, 464}) {
        m_top->SetClientSize(width, 300);
        pumpUntil([&] { return panel->GetSize().x == width; }, 5);
        // The boxes' new place comes after the panel's: the window system answers each later.
        pumpUntil([&] { return panel->decodingBox(0)->GetScreenRect().GetRight() <= panel->GetScreenRect().GetRight(); }, 2);
        testsupport::pump();
        // Screen coordinates let the panel, the list and the boxes be compared directly, whichever
        // window each of them is placed in.
        const wxRect inside = panel->GetScreenRect();
        for (std::size_t j = 0; j < netlog::kDecodingBoxCount; ++j) {
            const wxRect box = panel->decodingBox(j)->GetScreenRect();
            EXPECT_LE(box.GetRight(), inside.GetRight()) << width << " box " << j;
            EXPECT_GE(box.GetLeft(), panel->list()->GetScreenRect().GetRight()) << width;
        }
        const wxRect transmission = panel->transmissionBox(0)->GetScreenRect();
        const wxRect decoding = panel->decodingBox(0)->GetScreenRect();
        // Side by side, the first decoding box starts right of the first transmission box.
        // Stacked, it has to start below the last transmission box, not just below the first.
        if (width == 900)
            EXPECT_GT(decoding.GetLeft(), transmission.GetRight()) << "side by side";
        else
            EXPECT_GT(decoding.GetTop(), panel->transmissionBox(netlog::kTransmissionBoxCount - 1)->GetScreenRect().GetBottom())
                << "one under the other";
    }
}

TEST_F(NetPanelsGuiTest, CheckBoxesStoreTheChoiceAndTheNextPanelReadsIt)
{
    auto* panel = new qScopeNetLogPanel(m_top);
    show();
    // The configuration folder is new, so nothing is stored and every category starts ticked.
    for (std::size_t i = 0; i < netlog::kTransmissionBoxCount; ++i)
        EXPECT_TRUE(panel->transmissionBox(i)->GetValue()) << i;
    EXPECT_EQ(panel->transmissionBox(7)->GetLabel(), L"Tasks");

    // Without a connection a change only stores the choice.
    tick(panel->transmissionBox(0), false);
    tick(panel->transmissionBox(7), false);
    EXPECT_EQ(panel->transmissionFlags(), 0xFFFFFF7Eu);
    EXPECT_THAT(panel->transmissionPacket(), testing::ElementsAre(0xFE, 0xB0, 24, 0, 0, 12, 0, 0, 0xFF, 0xFF, 0xFF, 0x7E));
    // The packet is built from the flags either way, but with no connection it must not be queued.
    EXPECT_TRUE(m_context->connection->queue().empty());
    wxString stored;
    // The choice is stored as unsigned decimal text, here 4294967166 for 0xFFFFFF7E, the form the
    // next panel parses back.
    ASSERT_TRUE(m_env->configRead(L"Network/txFlags", stored));
    EXPECT_EQ(stored, L"4294967166");

    // A decoding box before any frame was decoded only changes the decoder's flags.
    qScopeNetPlayback& playback = m_context->connection->playback();
    // A precondition for the steps below: with no frame decoded yet there is nothing to decode
    // again, so only the flags can change.
    ASSERT_LT(playback.lastDecodedFrame, 0);
    EXPECT_EQ(panel->decodingBox(3)->GetLabel(), L"Tasks");
    tick(panel->decodingBox(3), false);
    // Decoding works the other way round from transmission: unticking a box sets its skip bit. The
    // exact comparison also shows that no other bit was touched.
    EXPECT_EQ(playback.decodingFlags, std::uint32_t(qScopeNetPlayback::SkipTasks));
    tick(panel->decodingBox(3), true);
    EXPECT_EQ(playback.decodingFlags, 0u);
    // The flag changes behind the panel's back here. The boxes follow only when onBufferChanged
    // makes the panel read the playback's flags again.
    playback.setDecodingCategorySkipped(qScopeNetPlayback::SkipDebugDraw, true);
    panel->onBufferChanged(nullptr);
    EXPECT_FALSE(panel->decodingBox(1)->GetValue());
    EXPECT_TRUE(panel->decodingBox(0)->GetValue());
    playback.setDecodingCategorySkipped(qScopeNetPlayback::SkipDebugDraw, false);
    panel->Destroy();
    testsupport::pump();

    // The first panel is destroyed by now, so the two unticked boxes can only come from the stored
    // text.
    auto* again = new qScopeNetLogPanel(m_top);
    EXPECT_EQ(again->transmissionFlags(), 0xFFFFFF7Eu);
    EXPECT_FALSE(again->transmissionBox(0)->GetValue());
    EXPECT_TRUE(again->transmissionBox(1)->GetValue());
    EXPECT_FALSE(again->transmissionBox(7)->GetValue());
}

// Records calls of the source opener. The page takes a plain function with no context pointer, so
// the results have to live in static members, which start at zero once for the whole program and
// not for each test.
struct OpenedSource
{
    static inline wxString path;
    static inline int line = 0;
    static inline int calls = 0;
    static void open(const wxString& p, int l)
    {
        path = p;
        line = l;
        ++calls;
    }
};

TEST_F(NetPanelsGuiTest, SessionPagesShowTheLogMemoryAndStrings)
{
    auto* panel = new qScopeSessionPanel(m_top);
    EXPECT_EQ(gSessionPanel, panel);
    panel->addPages();
    panel->addPages(); // once only
    ASSERT_EQ(panel->notebook()->GetPageCount(), 3u);
    EXPECT_EQ(panel->notebook()->GetPageText(0), L"Game Log");
    EXPECT_EQ(panel->notebook()->GetPageText(1), L"Memory");
    EXPECT_EQ(panel->notebook()->GetPageText(2), L"String Cache");
    show();

    // Game log: frame 5 then frame 6 keeps only frame 6's lines beside the cached ones.
    qScopeSPGameLog* log = panel->gameLog();
    // The last argument of addLogLine chooses the list: true puts the line in the cached list,
    // which survives frames, and false in the list of the current frame. Beginning frame 6
    // therefore drops "frame five" but leaves "loaded".
    log->onFrameBegin(0);
    log->addLogLine(0, L"loaded", nullptr, 0, true);
    log->onFrameBegin(5);
    log->addLogLine(1, L"frame five", L"game.cpp", 10, false);
    log->onFrameBegin(6);
    log->addLogLine(1, L"a warning", L"/src/ai.cpp", 42, false);
    log->addLogLine(2, L"an error", nullptr, 0, false);
    kvui::KVListControl* perFrame = log->perFrameList();
    ASSERT_EQ(perFrame->getItemCount(), 2);
    // Columns are source, line number and text, in that order; the values arrive in another order,
    // with the text first.
    EXPECT_EQ(perFrame->getItemText(0, 2), L"a warning");
    EXPECT_EQ(perFrame->getItemText(0, 0), L"/src/ai.cpp");
    EXPECT_EQ(perFrame->getItemText(0, 1), L"42");
    EXPECT_EQ(perFrame->getItem(0)->attr, &log->warningAttr());
    EXPECT_EQ(perFrame->getItem(1)->attr, &log->errorAttr());
    EXPECT_EQ(perFrame->getItem(0)->attr->textColour, applicationColour(L"Log Warning Text"));
    ASSERT_EQ(log->cachedList()->getItemCount(), 1);
    EXPECT_EQ(log->cachedList()->getItemText(0, 2), L"loaded");

    // A double click opens the line's source at its line; a line without one does nothing.
    qScopeSPGameLog::setSourceOpener(&OpenedSource::open);
    // Item 0 has a source and a line number, item 1 was added with neither, so the two activations
    // must lead to exactly one call.
    for (long item : {0L, 1L}) {
        kvui::KVListEvent activate(KVUI_EVT_LC_ITEM_ACTIVATED, perFrame->GetId());
        activate.SetEventObject(perFrame);
        activate.m_item = item;
        perFrame->GetEventHandler()->ProcessEvent(activate);
    }
    // The opener is static to the page class, so it would outlive this test if it were not
    // cleared.
    qScopeSPGameLog::setSourceOpener(nullptr);
    EXPECT_EQ(OpenedSource::calls, 1);

    // The memory page's totals row goes on to a next line in a narrow panel: nothing of it
    // lands beside the row or on the list.
    panel->notebook()->SetSelection(1);
    m_top->SetClientSize(226, 420);
    pumpUntil([&] { return m_top->GetClientSize().x == 226; }, 5);
    testsupport::pump();
    {
        qScopeSPMemory* memory = panel->memory();
        const wxRect page = memory->GetScreenRect();
        const wxRect product = memory->productLabel()->GetScreenRect();
        // One pixel of slack is allowed at the right edge. The label must also start below the
        // list, which shows that the wrapped part did not land on top of it.
        EXPECT_LE(product.GetRight(), page.GetRight() + 1);
        EXPECT_GT(product.GetTop(), memory->list()->GetScreenRect().GetBottom());
    }
    m_top->SetClientSize(900, 420);
    panel->notebook()->SetSelection(0);

    // The log text takes the width Source and Line leave; a list narrower than the columns
    // scrolls sideways.
    panel->notebook()->SetSelection(0);
    for (const int width : {900, 260}) {
        m_top->SetClientSize(width, 420);
        pumpUntil([&] { return m_top->GetClientSize().x == width; }, 5);
        testsupport::pump();
        wxWindow* body = perFrame->getBodyWindow();
        const int client = body->GetClientSize().x;
        // When the client area leaves more than 100 pixels beside the first two columns, the text
        // column takes exactly the rest. If those two took 250 of 880, it would be 630 and the sum
        // 880. With less room it keeps a minimum width, and the virtual size grows past the client
        // size so that the list scrolls.
        const int columns = perFrame->getColumnWidth(0) + perFrame->getColumnWidth(1) + perFrame->getColumnWidth(2);
        EXPECT_GE(perFrame->getColumnWidth(2), body->GetTextExtent(L"Log Text").x) << width;
        if (client > perFrame->getColumnWidth(0) + perFrame->getColumnWidth(1) + 100)
            EXPECT_EQ(columns, client) << width;
        else
            EXPECT_GT(body->GetVirtualSize().x, client) << width;
    }
    EXPECT_EQ(OpenedSource::path, L"/src/ai.cpp");
    EXPECT_EQ(OpenedSource::line, 42);
    saveShot(m_top, "/tmp/netlog-session-gamelog.png");

    // Memory: the branch's rows and the calculator over the selection.
    qStore::Root* root = m_context->session->sessionRoot.get();
    ASSERT_NE(root, nullptr);
    qStore::Value* usage = qStore::createBranch(root, nullptr, L"MemoryUsage");
    ASSERT_NE(usage, nullptr);
    usage->createUnsigned(1000, L"Heap");
    usage->createUnsigned(3096, L"Physics");
    qScopeSPMemory* memory = panel->memory();
    memory->onFrameDecoded(1);
    // Two rows come from the branch, and the page adds a third of its own for the string cache.
    ASSERT_EQ(memory->list()->getItemCount(), 3);
    EXPECT_EQ(memory->list()->getItemText(1, 1), L"3096");
    EXPECT_THAT(memory->list()->getItemText(2, 0).ToStdWstring(), testing::StartsWith(L"String Cache ["));
    memory->list()->selectItem(0);
    memory->list()->selectItem(1);
    // The selected rows add up to 1000 + 3096 = 4096 bytes, and with the starting multiplier of 1
    // the product is the same 4096 bytes, or 4 kb.
    memory->updateTotals();
    EXPECT_EQ(memory->productText(), L"4096 b  =>  4 kb");
    // One press of the button takes 3 to 4. The selected total stays 4096, while the product
    // becomes 4096 * 4 = 16384 bytes, divided by 1024 to give 16 kb.
    memory->setMultiplier(3);
    wxCommandEvent up(wxEVT_BUTTON, memory->multiplierUp()->GetId());
    up.SetEventObject(memory->multiplierUp());
    memory->multiplierUp()->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(memory->multiplier(), 4);
    EXPECT_EQ(memory->selectedTotalText(), L"4096 b");
    EXPECT_EQ(memory->productText(), L"16384 b  =>  16 kb");
    panel->notebook()->SetSelection(1);
    saveShot(m_top, "/tmp/netlog-session-memory.png");
    // A reset empties the list although the store's branch still holds its values.
    memory->onBufferReset(nullptr);
    EXPECT_EQ(memory->list()->getItemCount(), 0);

    // String cache: one row per token below the count.
    ASSERT_NE(gStringCache, nullptr);
    // Tokens 0 to 2 make a count of three. The page does not watch the cache: its rows appear when
    // onBufferLoaded runs, with the token padded to four digits.
    gStringCache->insert(0, L"zero");
    gStringCache->insert(1, L"one");
    gStringCache->insert(2, L"two");
    panel->strings()->onBufferLoaded(nullptr);
    ASSERT_EQ(panel->strings()->list()->getItemCount(), 3);
    EXPECT_EQ(panel->strings()->list()->getItemText(2, 0), L"0002");
    EXPECT_EQ(panel->strings()->list()->getItemText(2, 1), L"two");
    panel->notebook()->SetSelection(2);
    saveShot(m_top, "/tmp/netlog-session-strings.png");

    panel->Destroy();
    testsupport::pump();
    EXPECT_EQ(gSessionPanel, nullptr);
}

// The per-frame list is emptied and refilled on every frame: it repaints only when the
// frame's lines differ from what it shows, and a frame that never ends still shows its lines.
TEST_F(NetPanelsGuiTest, GameLogRepaintsOnlyForOtherLines)
{
    auto* panel = new qScopeSessionPanel(m_top);
    panel->addPages();
    show();
    qScopeSPGameLog* log = panel->gameLog();
    // The body window is the part that draws the rows, so its paints are the ones to count.
    wxWindow* body = log->perFrameList()->getBodyWindow();
    // Plays one frame and returns how many paints it caused once the window has gone quiet.
    // Leaving out the end call stands for a frame that is cut off before it is decoded.
    auto frame = [&](std::uint32_t number, const std::vector<const wchar_t*>& lines, bool ends) {
        return testsupport::paintsUntilQuiet(body, [&] {
            log->onFrameBegin(number);
            for (const wchar_t* line : lines)
                log->addLogLine(0, line, L"game.cpp", 7, false);
            if (ends)
                log->onFrameDecoded(number);
        });
    };
    // The first frame only sets what the list shows, so its paints are not checked. Frame 2 brings
    // the same two lines and must cause none, and frame 3 differs in its second line alone, which
    // is enough for a repaint.
    frame(1, {L"step", L"walk"}, true);
    EXPECT_EQ(frame(2, {L"step", L"walk"}, true), 0);
    EXPECT_GT(frame(3, {L"step", L"run"}, true), 0);
    // One line in place of two, and no end of frame: the list still has to show it. The same
    // cut-off frame once more must then cause no paint.
    EXPECT_GT(frame(4, {L"jump"}, false), 0);
    EXPECT_EQ(log->perFrameList()->getItemText(0, 2), L"jump");
    EXPECT_EQ(frame(5, {L"jump"}, false), 0);
}

TEST_F(NetPanelsGuiTest, GameLogLinesTakeTheColoursOfTheSchemeSwitchedTo)
{
    // These two live on the stack while the globals point at them, so the globals must be cleared
    // before the test returns, ahead of TearDown.
    kvui::GUIServices services;
    ORV::WindowManager windows;
    ORV::gORV.guiServices = &services;
    ORV::gORV.windowManager = &windows;
    windows.setMainFrame(m_top);
    auto* colours = new ORV::ColourManager();
    ORV::gORV.colourManager = colours;
    colours->init();
    // Read before any scheme is added, to be the reference for both the first look and the return
    // to the default scheme.
    const wxColour warning = colours->getActiveDisplayItemColour(ORV::APPLICATION_GROUP, ORV::HIGHLIGHT_WARNING_TEXT);
    const wxColour error = colours->getActiveDisplayItemColour(ORV::APPLICATION_GROUP, ORV::HIGHLIGHT_ERROR_TEXT);
    colours->addColourScheme(L"Contrast");
    // Copying the default first gives the new scheme a full set of colours; only the two log
    // colours are then changed.
    colours->copyColourScheme(ORV::DEFAULT_COLOUR_SCHEME_NAME, L"Contrast");
    colours->setDisplayItemColour(L"Contrast", ORV::APPLICATION_GROUP, ORV::HIGHLIGHT_WARNING_TEXT, wxColour(0, 200, 0));
    colours->setDisplayItemColour(L"Contrast", ORV::APPLICATION_GROUP, ORV::HIGHLIGHT_ERROR_TEXT, wxColour(0, 0, 255));
    // As stored (the scheme keeps colours gamma-encoded).
    const wxColour green = colours->getDisplayItemColour(L"Contrast", ORV::APPLICATION_GROUP, ORV::HIGHLIGHT_WARNING_TEXT);
    const wxColour blue = colours->getDisplayItemColour(L"Contrast", ORV::APPLICATION_GROUP, ORV::HIGHLIGHT_ERROR_TEXT);
    // Without a real difference between the schemes the checks after the switch would pass even if
    // nothing was recoloured.
    ASSERT_NE(warning, green);
    ASSERT_NE(error, blue);

    auto* panel = new qScopeSessionPanel(m_top);
    panel->addPages();
    show();
    qScopeSPGameLog* log = panel->gameLog();
    log->onFrameBegin(3);
    log->addLogLine(1, L"a warning", nullptr, 0, false);
    log->addLogLine(2, L"an error", nullptr, 0, false);
    kvui::KVListControl* list = log->perFrameList();
    ASSERT_EQ(list->getItemCount(), 2);
    EXPECT_EQ(list->getItem(0)->attr->textColour, warning);
    EXPECT_EQ(list->getItem(1)->attr->textColour, error);

    // Switching the scheme recolours the lines already listed (their rows point at the
    // page's two looks), and switching back restores them.
    colours->setActiveColourScheme(L"Contrast");
    // No line is added and no frame begins between the switch and this check, so the new colour
    // can only come from updating the shared looks.
    EXPECT_EQ(list->getItem(0)->attr->textColour, green);
    EXPECT_EQ(list->getItem(1)->attr->textColour, blue);
    colours->setActiveColourScheme(ORV::DEFAULT_COLOUR_SCHEME_NAME);
    EXPECT_EQ(list->getItem(0)->attr->textColour, warning);
    EXPECT_EQ(list->getItem(1)->attr->textColour, error);

    // The panel goes first, while the colour manager it takes its colours from still exists.
    panel->Destroy();
    testsupport::pump();
    delete colours;
    ORV::gORV.colourManager = nullptr;
    ORV::gORV.windowManager = nullptr;
    ORV::gORV.guiServices = nullptr;
}

} // namespace
