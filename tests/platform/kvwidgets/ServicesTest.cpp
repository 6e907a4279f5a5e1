/*
 * Exercises the widget layer's colour services, main loop, event and threading helpers, file
 * helpers and message box hook, mostly through real wx windows. Colour tests change the shared
 * GUIServices object, tell a frame's windows with changeColourScheme, pump the event loop and then
 * sample pixels in a screenshot. That object outlives a single test, so a test that sets colours
 * saves the old ones first and puts them back at the end. The other tests compare recorded calls
 * or returned values with fixed expectations.
 */
#include "platform/kvwidgets/AppMainLoop.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/FileNames.h"
#include "platform/kvwidgets/GUIServices.h"
#include "platform/kvwidgets/Helpers.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/Window.h"

#include "tests/support/TempDir.h"
#include "tests/platform/kvwidgets/WxTestSupport.h"
#include "tests/support/ScreenShot.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>
#include <vector>
#include <thread>

namespace {

using namespace kvui;

TEST(GUIServices, ColourHelpers)
{
    // alpha is the share of the second colour: 45 towards 15 at 0.4 gives 45 * 0.6 + 15 * 0.4 =
    // 33, so 0 returns the first colour and 1 the second. The last row moves two channels in
    // opposite directions, which shows that each channel is blended on its own.
    const struct { wxColour from, to; double alpha; wxColour expected; } blends[] = {
        {wxColour(45, 45, 45), wxColour(15, 15, 15), 0.4, wxColour(33, 33, 33)},
        {wxColour(0, 0, 0), wxColour(255, 255, 255), 0.0, wxColour(0, 0, 0)},
        {wxColour(0, 0, 0), wxColour(255, 255, 255), 1.0, wxColour(255, 255, 255)},
        {wxColour(200, 100, 0), wxColour(0, 100, 200), 0.5, wxColour(100, 100, 100)},
    };
    for (const auto& blend : blends)
        EXPECT_EQ(GUIServices::alphaBlend(blend.from, blend.to, blend.alpha), blend.expected);

    // Lightness moves; grey stays grey; the ends clamp; hue survives.
    EXPECT_EQ(GUIServices::adjustLuminescence(wxColour(128, 128, 128), 0.2), wxColour(179, 179, 179));
    // The amount is added to a lightness between 0 and 1: 128 / 255 is about 0.50, plus 0.2 is
    // 0.70, which is 179 of 255. Here 0.98 + 0.5 would pass 1, so it stops at white.
    EXPECT_EQ(GUIServices::adjustLuminescence(wxColour(250, 250, 250), 0.5), wxColour(255, 255, 255));
    EXPECT_EQ(GUIServices::adjustLuminescence(wxColour(10, 10, 10), -0.5), wxColour(0, 0, 0));
    const wxColour darkerRed = GUIServices::adjustLuminescence(wxColour(200, 0, 0), -0.2);
    EXPECT_LT(darkerRed.Red(), 200);
    EXPECT_EQ(darkerRed.Green(), 0);
    EXPECT_EQ(darkerRed.Blue(), 0);
}

struct SchemeSource : ColourSchemeSource
{
    bool getDisplayItemColour(const wxString& group, const wxString& item, wxColour& colour) const override
    {
        // One pair of names has an answer. For other names the method returns false and leaves
        // colour unwritten, which sends the caller to its fallback.
        if (group != "Application" || item != "Control Text")
            return false;
        colour = wxColour(1, 2, 3);
        return true;
    }
};

struct CountingPanel : Panel
{
    using Panel::Panel;
    void onActiveColourSchemeChanged() override
    {
        Panel::onActiveColourSchemeChanged();
        ++changes;
    }
    int changes = 0;
};

TEST(GUIServices, SchemeChangesReachEveryClientAndClientsAskTheSource)
{
    wxtest::TestFrame frame;
    auto* outer = new CountingPanel(frame.get());
    auto* inner = new CountingPanel(outer);
    GUIServices& services = GUIServices::get();
    const wxColour oldBackground = services.getColour(GUIServices::WindowBackground);
    services.setColour(GUIServices::WindowBackground, wxColour(10, 20, 30));
    services.changeColourScheme(frame.get());
    EXPECT_EQ(outer->changes, 1);
    EXPECT_EQ(inner->changes, 1);
    EXPECT_EQ(inner->GetBackgroundColour(), wxColour(10, 20, 30));
    EXPECT_EQ(services.getDialogDarkTintColour(), GUIServices::adjustLuminescence(wxColour(10, 20, 30), -0.1));

    const wxColour fallback(9, 9, 9);
    EXPECT_EQ(ColourSchemeClient::getSchemeColour("Application", "Control Text", fallback), fallback);
    SchemeSource source;
    services.setColourSchemeSource(&source);
    EXPECT_EQ(ColourSchemeClient::getSchemeColour("Application", "Control Text", fallback), wxColour(1, 2, 3));
    EXPECT_EQ(ColourSchemeClient::getSchemeColour("Application", "Window Text", fallback), fallback);
    // source is a local object while the services live on, so it is detached before the test
    // returns.
    services.setColourSchemeSource(nullptr);
    services.setColour(GUIServices::WindowBackground, oldBackground);
    services.update();
}

// What a window shows on the screen: the colour of its bottom right corner, away from its
// children, its right edge halfway down (inside a rounded frame), and how many pixels of its
// text are strongly red or strongly blue.
struct Painted
{
    wxColour corner, rightMiddle;
    int red = 0, blue = 0;
};

// Grabs the window and samples it. A failed grab returns invalid colours and zero counts, so
// checks that expect text pixels fail. The fixed offsets need a window at least 8 pixels wide and
// 3 high.
Painted painted(wxWindow* window)
{
    Painted result;
    const wxImage shot = testsupport::screenshot(window);
    if (!shot.IsOk())
        return result;
    const int w = shot.GetWidth(), h = shot.GetHeight();
    result.corner = wxColour(shot.GetRed(w - 3, h - 3), shot.GetGreen(w - 3, h - 3), shot.GetBlue(w - 3, h - 3));
    result.rightMiddle = wxColour(shot.GetRed(w - 8, h / 2), shot.GetGreen(w - 8, h / 2), shot.GetBlue(w - 8, h / 2));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A pixel counts only when one channel is strong and both others are weak, which
            // leaves out light backgrounds: (250, 250, 200) has blue above 150, but its red is far
            // above 90. Blended pixels at glyph edges may miss the limits, so callers ask for more
            // than 20 hits, not an exact number.
            const int r = shot.GetRed(x, y), g = shot.GetGreen(x, y), b = shot.GetBlue(x, y);
            result.red += r > 150 && g < 90 && b < 90;
            result.blue += b > 150 && r < 90 && g < 90;
        }
    return result;
}

TEST(Window, PanelsShowTheDialogColoursTheyWereMadeWithAndEverySchemeChangeAfter)
{
    GUIServices& services = GUIServices::get();
    const wxColour oldBackground = services.getColour(GUIServices::WindowBackground);
    const wxColour oldText = services.getColour(GUIServices::WindowText);
    const wxColour firstBackground(250, 250, 200), secondBackground(200, 250, 250);
    services.setColour(GUIServices::WindowBackground, firstBackground);
    services.setColour(GUIServices::WindowText, wxColour(0, 0, 255));
    {
        // The frame lives in an inner block so that its windows are gone before the old colours
        // are put back and update() runs.
        wxtest::TestFrame frame;
        // Panels of one colour pair share the toolkit's styling; each must still show it,
        // nested ones too, with the text of a plain label in it, and follow later changes.
        std::vector<wxWindow*> panels;
        for (int i = 0; i < 3; ++i) {
            // The third panel sits inside the second, at (20, 40) with size 110 by 70. It ends at
            // (130, 110), short of the point (137, 117) that painted() samples as the corner of
            // its 140 by 120 parent.
            wxWindow* parent = i == 2 ? panels[1] : frame.get();
            auto* panel = new Panel(parent, wxID_ANY, wxPoint(i == 2 ? 20 : 150 * i, i == 2 ? 40 : 0),
                                    i == 2 ? wxSize(110, 70) : wxSize(140, 120));
            auto* label = new wxCheckBox(panel, wxID_ANY, L"WWWW", wxPoint(4, 4));
            label->SetFont(wxFontInfo(20).Bold());
            panels.push_back(panel);
        }
        wxtest::pump();
        for (wxWindow* panel : panels) {
            const Painted shown = painted(panel);
            EXPECT_EQ(shown.corner.GetAsString(), firstBackground.GetAsString());
            EXPECT_GT(shown.blue, 20);
            EXPECT_EQ(shown.red, 0);
        }

        services.setColour(GUIServices::WindowBackground, secondBackground);
        services.setColour(GUIServices::WindowText, wxColour(255, 0, 0));
        services.changeColourScheme(frame.get());
        wxtest::pump();
        // This panel is made after the change to red text, so its label is the one checked for
        // red; the older panels are checked for background only.
        auto* later = new Panel(frame.get(), wxID_ANY, wxPoint(300, 0), wxSize(140, 120));
        panels.push_back(later);
        (new wxCheckBox(later, wxID_ANY, L"WWWW", wxPoint(4, 4)))->SetFont(wxFontInfo(20).Bold());
        // A scheme change that leaves the colours as they are keeps them shown.
        services.changeColourScheme(frame.get());
        wxtest::pump();
        // Labels made before keep the text colour they took when they were made.
        for (wxWindow* panel : panels)
            EXPECT_EQ(painted(panel).corner.GetAsString(), secondBackground.GetAsString());
        const Painted shown = painted(later);
        EXPECT_GT(shown.red, 20);
        EXPECT_EQ(shown.blue, 0);
    }
    services.setColour(GUIServices::WindowBackground, oldBackground);
    services.setColour(GUIServices::WindowText, oldText);
    services.update();
}

struct TickClient : AppMainLoopTimerClient
{
    TickClient(AppMainLoop& owner, unsigned priority, std::vector<int>& order, int name)
        : loop(owner), rank(priority), calls(order), id(name)
    {
    }
    void onAppMainLoopTick(unsigned, float elapsedMs) override
    {
        // The tick is recorded before the limits are tested, so elapsed.size() already includes
        // it: removeSelfAfter = 1 means removal during the first tick. A limit of zero is off.
        // Removal happens from inside a tick, which the loop has to tolerate.
        calls.push_back(id);
        elapsed.push_back(elapsedMs);
        if (removeSelfAfter > 0 && static_cast<int>(elapsed.size()) == removeSelfAfter)
            loop.removeTimerClient(this);
        if (exitAfter > 0 && static_cast<int>(elapsed.size()) == exitAfter)
            loop.Exit(7);
    }
    unsigned getAppMainLoopTickPriority() const override { return rank; }

    AppMainLoop& loop;
    unsigned rank;
    std::vector<int>& calls;
    int id;
    std::vector<float> elapsed;
    int removeSelfAfter = 0;
    int exitAfter = 0;
};

TEST(KVSimpleTextCtrl, ShowsTheControlColoursThroughSchemeChangesOfEitherColour)
{
    GUIServices& services = GUIServices::get();
    const wxColour oldBackground = services.getColour(GUIServices::ControlBackground);
    const wxColour oldText = services.getColour(GUIServices::ControlText);
    const wxColour blue(0, 0, 255), red(255, 0, 0);
    services.setColour(GUIServices::ControlBackground, wxColour(250, 250, 200));
    services.setColour(GUIServices::ControlText, blue);
    {
        wxtest::TestFrame frame;
        // Read back through a holder it fills: the screen grab marks its window with a child.
        auto* holder = new wxWindow(frame.get(), wxID_ANY);
        auto* text = new KVSimpleTextCtrl(holder, wxID_ANY, L"WWWW");
        holder->SetSizer(new wxBoxSizer(wxVERTICAL));
        holder->GetSizer()->Add(text, 1, wxEXPAND);
        text->SetFont(wxFontInfo(20).Bold());
        // Both colours change, then the text colour alone, then the background alone.
        const struct
        {
            // Each row is applied on top of the one before it, so their order matters. The first
            // repeats the colours the control was created with and checks the starting state.
            wxColour background, text;
        } steps[] = {{wxColour(250, 250, 200), blue}, {wxColour(200, 250, 250), red}, {wxColour(200, 250, 250), blue},
                     {wxColour(250, 200, 250), blue}};
        for (const auto& step : steps) {
            services.setColour(GUIServices::ControlBackground, step.background);
            services.setColour(GUIServices::ControlText, step.text);
            services.changeColourScheme(frame.get());
            wxtest::pump();
            const Painted shown = painted(holder);
            const wxString name = step.background.GetAsString() + " " + step.text.GetAsString();
            EXPECT_EQ(shown.rightMiddle.GetAsString(), step.background.GetAsString()) << name;
            EXPECT_GT(step.text == blue ? shown.blue : shown.red, 20) << name;
            EXPECT_EQ(step.text == blue ? shown.red : shown.blue, 0) << name;
            // Text typed later takes the text colour too.
            EXPECT_EQ(text->GetDefaultStyle().GetTextColour(), step.text) << name;
        }
    }
    services.setColour(GUIServices::ControlBackground, oldBackground);
    services.setColour(GUIServices::ControlText, oldText);
    services.update();
}

TEST(AppMainLoop, ClientsTickWithElapsedTimeByPriorityAndMayRemoveThemselves)
{
    AppMainLoop loop(5);
    std::vector<int> order;
    // The first cycle records 2, 3, 1 by falling priority, and the five later ones record 2, 1.
    // low ends the loop on its sixth tick, by which time high, running before it, has had six as
    // well.
    TickClient low(loop, 1, order, 1), high(loop, 1000, order, 2), leaving(loop, 500, order, 3);
    leaving.removeSelfAfter = 1;
    low.exitAfter = 6;
    loop.addTimerClient(&low);
    loop.addTimerClient(&high);
    loop.addTimerClient(&leaving);
    // Were low held twice, it would reach six ticks in three cycles and high would have only
    // three.
    loop.addTimerClient(&low); // kept once

    // A guard so a broken loop cannot hang the test.
    wxTimer guard;
    // 99 differs from the 7 that low passes to Exit, so a loop ended by the guard fails the check
    // on Run's result.
    guard.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(99); });
    guard.StartOnce(5000);
    EXPECT_EQ(loop.Run(), 7);
    guard.Stop();

    ASSERT_EQ(low.elapsed.size(), 6u);
    EXPECT_EQ(high.elapsed.size(), 6u);
    EXPECT_EQ(leaving.elapsed.size(), 1u);
    EXPECT_FALSE(loop.hasTimerClient(&leaving));
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], 2);
    EXPECT_EQ(order[1], 3);
    EXPECT_EQ(order[2], 1);
    float total = 0;
    // The first elapsed value is left out. The other five are given some slack, 4 ms each in place
    // of 5, so a total of 20 ms is enough.
    for (std::size_t i = 1; i < low.elapsed.size(); ++i) {
        EXPECT_GT(low.elapsed[i], 0.0f);
        total += low.elapsed[i];
    }
    EXPECT_GE(total, 5 * 4.0f); // five cycles of about 5 ms each
    EXPECT_FALSE(loop.isRunning());
}

TEST(Window, EventDisablerSwallowsOnlyItsTypesWhileAlive)
{
    wxtest::TestFrame frame;
    auto* panel = new Panel(frame.get());
    int buttons = 0, texts = 0;
    panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++buttons; });
    panel->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { ++texts; });
    auto send = [panel](wxEventType type) {
        wxCommandEvent event(type, panel->GetId());
        panel->HandleWindowEvent(event);
    };
    {
        // The button is swallowed and the first text counts. In the inner block the text is
        // swallowed too, and after it the text counts again, making 2. With both disablers gone
        // the last button counts, making 1.
        wxEventDisabler disabler(panel, wxEVT_BUTTON);
        send(wxEVT_BUTTON);
        send(wxEVT_TEXT);
        {
            wxEventDisabler both(panel, {wxEVT_BUTTON, wxEVT_TEXT});
            send(wxEVT_TEXT);
        }
        send(wxEVT_TEXT);
    }
    send(wxEVT_BUTTON);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(texts, 2);
}

TEST(Window, WorkFromOtherThreadsRunsOnTheUIThreadInOrderAndIsDroppedWithItsTarget)
{
    wxtest::TestFrame frame;
    auto* panel = new Panel(frame.get());
    std::vector<int> seen;
    const std::thread::id uiThread = std::this_thread::get_id();
    bool allOnUIThread = true;
    std::thread worker([&]() {
        for (int i = 0; i < 20; ++i)
            callOnUIThread(panel, [&, i]() {
                // i is captured by value because the worker's loop is over when this runs. seen
                // needs no lock, since the worker is joined before the UI thread pumps the queued
                // calls.
                seen.push_back(i);
                allOnUIThread = allOnUIThread && std::this_thread::get_id() == uiThread;
            });
    });
    worker.join();
    EXPECT_TRUE(wxtest::pumpUntil([&]() { return seen.size() == 20; }));
    EXPECT_TRUE(allOnUIThread);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(seen[i], i);

    auto* doomed = new Panel(frame.get());
    bool ran = false;
    callOnUIThread(doomed, [&ran]() { ran = true; });
    // The panel goes away while its call is still queued, so pumping afterwards shows whether the
    // call was discarded with it.
    delete doomed;
    wxtest::pump();
    EXPECT_FALSE(ran);
}

TEST(Helpers, LinesFilesAndLibraries)
{
    // A \r\n pair counts as one break, as do \n and \r alone. A break at the end closes the last
    // line and starts no new one, so "last\n" is one line, while empty text still gives one empty
    // line.
    const struct { const char* text; std::vector<wxString> lines; } cases[] = {
        {"one", {"one"}},
        {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"last\n", {"last"}},
        {"\n\n", {"", ""}},
        {"", {""}},
    };
    for (const auto& testCase : cases) {
        const wxArrayString lines = BreakMultiLineStringIntoList(testCase.text);
        EXPECT_EQ(std::vector<wxString>(lines.begin(), lines.end()), testCase.lines) << testCase.text;
    }

    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "sub");
    for (const char* name : {"b.xml", "sub/a.xml", "sub/skip.txt"})
        std::ofstream(dir.path() / name) << "x";
    // The mask applies in the subdirectory too, where it drops skip.txt. The checks by index fix
    // the order: the top directory's file comes before the one in sub.
    const wxArrayString files = EnumerateFilesRecursively(dir.path().string(), "*.xml");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].EndsWith("b.xml"));
    EXPECT_TRUE(files[1].EndsWith("sub/a.xml"));
    EXPECT_TRUE(EnumerateFilesRecursively((dir.path() / "missing").string(), "*.xml").IsEmpty());

    EXPECT_TRUE(GetDllPathname("libkvwidgets").EndsWith(".so"));
    EXPECT_TRUE(GetDllPathname("libnothing-of-that-name").empty());
}

TEST(Helpers, FileNamesAndMessageBoxes)
{
    const struct { const char* in; const char* out; } paths[] = {
        {"a\\b//c/./d", "a/b/c/d"}, {"/abs//x/", "/abs/x"}, {"", ""}, {"/", "/"}, {"./a", "a"},
    };
    for (const auto& path : paths)
        EXPECT_EQ(MakeFilenameConsistent(path.in), path.out) << path.in;
    EXPECT_EQ(RemoveIllegalCharsFromFilename("qScope3: a/b*c?\"<>|\\d\t"), "qScope3 abcd");

    wxString caption;
    long style = 0;
    // The handler's return value becomes the box's answer. It writes to this test's locals by
    // reference, so it is cleared as soon as the one call is done.
    setMessageBoxHandler([&](const wxString&, const wxString& boxCaption, long boxStyle) {
        caption = boxCaption;
        style = boxStyle;
        return wxOK;
    });
    EXPECT_EQ(KVMessageBox("text", "qScope3", 517), wxOK);
    setMessageBoxHandler(nullptr);
    EXPECT_EQ(caption, "qScope3");
    EXPECT_EQ(style, 517);
}

} // namespace
