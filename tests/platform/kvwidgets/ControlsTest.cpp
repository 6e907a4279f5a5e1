/*
 * Drives the controls in live windows and checks the events they send and the sizes, pixels and
 * layout they end up with. Input comes in three ways: mouse events sent to one control, hand-made
 * toolkit events passed to its handlers, and simulated input that goes through the display. The
 * last kind arrives late, so those tests pump the event loop until the result shows. Handlers
 * write into locals captured by reference, which the checks then read. Several tests also make the
 * change from code, to show that this sends no user event.
 */
#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/PanelBuilder.h"

#include "tests/platform/kvwidgets/WxTestSupport.h"
#include "tests/support/ScreenShot.h"

#include <gtest/gtest.h>

#include <wx/panel.h>
#include <wx/uiaction.h>

namespace {

using namespace kvui;

TEST(Button, CheckButtonTogglesOnAClickAndReportsTheNewState)
{
    wxtest::TestFrame frame;
    auto* button = new Button(frame.get(), wxID_ANY, "Toggle", wxNullBitmap, wxPoint(10, 10), wxSize(80, 24), Button::Check);
    std::vector<int> states;
    // The event's integer carries the state after the click, 1 for checked and 0 for unchecked.
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) { states.push_back(event.GetInt()); });

    wxtest::sendMouse(button, wxEVT_LEFT_DOWN, wxPoint(5, 5));
    wxtest::sendMouse(button, wxEVT_LEFT_UP, wxPoint(5, 5));
    wxtest::sendMouse(button, wxEVT_LEFT_DOWN, wxPoint(5, 5));
    wxtest::sendMouse(button, wxEVT_LEFT_UP, wxPoint(5, 5));
    // Released outside: no click.
    wxtest::sendMouse(button, wxEVT_LEFT_DOWN, wxPoint(5, 5));
    // x = 500 lies far beyond the 80 pixel wide button, so this release must not complete the
    // click.
    wxtest::sendMouse(button, wxEVT_LEFT_UP, wxPoint(500, 5));
    // The two full clicks give 1 and then 0. The third press adds nothing and leaves the button
    // unchecked.
    EXPECT_EQ(states, (std::vector<int>{1, 0}));
    EXPECT_FALSE(button->isChecked());

    // A disabled button must ignore the same press and release, so the count stays at two.
    button->Enable(false);
    wxtest::sendMouse(button, wxEVT_LEFT_DOWN, wxPoint(5, 5));
    wxtest::sendMouse(button, wxEVT_LEFT_UP, wxPoint(5, 5));
    EXPECT_EQ(states.size(), 2u);
}

TEST(Button, RealMouseClickThroughTheDisplay)
{
    // Away from the other tests' windows, which may be open at the same time.
    wxtest::TestFrame frame(wxSize(200, 120), wxPoint(900, 700));
    auto* button = new Button(frame.get(), wxID_ANY, "Press", wxNullBitmap, wxPoint(20, 20), wxSize(100, 30));
    int clicks = 0;
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; });
    frame->Raise();
    // The window has to be on the screen and in place before its screen rectangle is used to aim
    // the pointer.
    wxtest::pump(20);
    wxUIActionSimulator simulator;
    // (20, 10) is an offset from the button's corner, well inside its 100 by 30 pixels.
    simulator.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(20, 10));
    wxtest::pump(10);
    simulator.MouseClick();
    // The click travels through the display and comes back as an event later, so the test waits
    // for it instead of checking at once.
    EXPECT_TRUE(wxtest::pumpUntil([&]() { return clicks == 1; }));
}

// Whatever key the user moves the float slider with, its listeners of the thumb events
// hear the new value; a drag sends its own, nothing doubled.
TEST(KVFloatSlider, EveryUserChangeSendsThumbTrackAndThumbRelease)
{
    wxtest::TestFrame frame(wxSize(240, 80), wxPoint(900, 560));
    // The range 0.1 to 2.0 is split into 190 steps of 0.01; below, Home must land on step 0 and
    // End on step 190.
    auto* slider = new KVFloatSlider(frame.get(), wxID_ANY, 1.0f, 0.1f, 2.0f, 200, 190);
    slider->SetPosition(wxPoint(20, 20));
    struct Heard
    {
        // -1 is no slider position, so a value that was never delivered can't pass for a real one.
        int tracks = 0, releases = 0, value = -1;
    } heard;
    slider->Bind(wxEVT_SCROLL_THUMBTRACK, [&](wxScrollEvent& event) {
        ++heard.tracks;
        heard.value = event.GetPosition();
    });
    slider->Bind(wxEVT_SCROLL_THUMBRELEASE, [&](wxScrollEvent& event) {
        ++heard.releases;
        heard.value = event.GetPosition();
    });
    frame->Raise();
    wxtest::pump(20);
    // The program's own change is no user action.
    slider->setFloatValue(1.5f);
    wxtest::pump();
    // The sum is zero only if neither kind of event came.
    EXPECT_EQ(heard.tracks + heard.releases, 0);

    wxUIActionSimulator simulator;
    const wxRect track = slider->GetScreenRect();
    simulator.MouseMove(track.x + track.width / 2, track.y + track.height / 2);
    // Key presses go to the window that has the focus, so the slider needs it before the first
    // simulated key.
    slider->SetFocus();
    wxtest::pump(5);
    struct Step
    {
        int key;
        int expected; // slider steps; -1: any value but the one before
    };
    // The order gives each key room to move the slider. End goes to 190 and Home back to 0; Right
    // then leaves the edge, so the two page keys can change the value whichever way each of them
    // moves.
    for (const Step step : {Step{WXK_END, 190}, Step{WXK_HOME, 0}, Step{WXK_RIGHT, -1}, Step{WXK_PAGEDOWN, -1},
                            Step{WXK_PAGEUP, -1}}) {
        const int before = slider->GetValue();
        // Clears the counts and the value, so that the checks below see this key alone.
        heard = {};
        simulator.Char(step.key);
        // Waits for both the release event and a changed value, since either may show first. The
        // keys are handled later by the event loop, and a timeout fails with the key and both
        // values in the message.
        EXPECT_TRUE(wxtest::pumpUntil([&] { return heard.releases > 0 && slider->GetValue() != before; }, 1500))
            << step.key << ": " << before << " -> " << slider->GetValue();
        if (step.expected >= 0) {
            EXPECT_EQ(slider->GetValue(), step.expected) << step.key;
        }
        // Exactly one of each: a second event would mean that the toolkit's own event and the
        // slider's added one were both heard.
        EXPECT_EQ(heard.tracks, 1) << step.key;
        EXPECT_EQ(heard.releases, 1) << step.key;
        // Listeners read the position from the event, so it has to match what the slider itself
        // now reports.
        EXPECT_EQ(heard.value, slider->GetValue()) << step.key << ": the events carry the new value";
    }

    // The toolkit's own drag events pass as they are.
    heard = {};
    // This sequence stands for a drag with two moves and a release. The slider and changed events
    // mixed in must not be turned into further thumb events, so the listeners hear two tracks and
    // one release.
    for (const wxEventType type : std::initializer_list<wxEventType>{wxEVT_SCROLL_THUMBTRACK, wxEVT_SLIDER, wxEVT_SCROLL_THUMBTRACK, wxEVT_SLIDER,
                                   wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED, wxEVT_SLIDER}) {
        wxScrollEvent event(type, slider->GetId(), slider->GetValue(), wxHORIZONTAL);
        event.SetEventObject(slider);
        slider->HandleWindowEvent(event);
    }
    EXPECT_EQ(heard.tracks, 2);
    EXPECT_EQ(heard.releases, 1);
}

TEST(KVStaticText, ALabelGivenLessRoomThanItsTextPaintsNothingBesideIt)
{
    wxtest::TestFrame frame;
    auto* panel = new wxPanel(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(300, 60));
    panel->SetBackgroundColour(*wxWHITE);
    auto* label = new KVStaticText(panel, wxID_ANY, L"A label far longer than the room it gets", 0, wxPoint(10, 10));
    label->SetForegroundColour(*wxBLACK);
    // The width is forced to 80 while the height stays at the label's best, so only horizontal
    // room is short.
    label->SetSize(80, label->GetBestSize().y);
    // Without this the text might fit, and the pixel check below would pass without testing
    // anything.
    ASSERT_LT(label->GetSize().x, label->GetBestSize().x);
    wxtest::pump();
    // The check works on pixels taken from the panel and not on the label, because stray text
    // would land on the panel beside it.
    const wxImage shot = testsupport::screenshot(panel);
    ASSERT_TRUE(shot.IsOk());
    int dark = 0;
    // Scans the label's rows from x = 10 + 80 + 2 = 92 to the right edge of the picture. The two
    // spare pixels keep the label's own border out of the count. With black text on white, a red
    // value below 128 marks a text pixel.
    for (int y = 10; y < 10 + label->GetSize().y && y < shot.GetHeight(); ++y)
        for (int x = 10 + label->GetSize().x + 2; x < shot.GetWidth(); ++x)
            dark += shot.GetRed(x, y) < 128;
    EXPECT_EQ(dark, 0) << "text painted past the label's right edge";
    EXPECT_TRUE(label->IsEllipsized());
}

TEST(KVComboBox, UserChoiceSendsChangedWithIndexAndClientData)
{
    wxtest::TestFrame frame;
    auto* combo = new KVComboBox(frame.get(), wxID_ANY);
    // Only the addresses matter: they serve as client data and are compared as pointers below.
    int first = 1, second = 2;
    combo->addEntry("Desired", -1, &first);
    combo->addEntry("Actual", -1, &second);
    std::vector<std::pair<int, void*>> changes;
    combo->Bind(KVUI_EVT_CB_CHANGED, [&](wxCommandEvent& event) { changes.emplace_back(event.GetInt(), event.GetClientData()); });

    // A program's own SetSelection is not a user action.
    combo->SetSelection(0);
    // The toolkit's selection event is what a user's pick produces.
    combo->SetSelection(1);
    // Both SetSelection calls must have left the list of changes empty, as the single entry
    // expected after this event proves.
    wxCommandEvent picked(wxEVT_COMBOBOX, combo->GetId());
    picked.SetInt(1);
    picked.SetEventObject(combo);
    combo->HandleWindowEvent(picked);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, 1);
    // The client data has to be that of the picked entry 1, not that of the entry selected first.
    EXPECT_EQ(changes[0].second, &second);

    {
        // While this object lives, the box's changed event is held back, so the same pick adds
        // nothing to the count.
        wxEventDisabler quiet(combo, KVUI_EVT_CB_CHANGED);
        combo->HandleWindowEvent(picked);
    }
    EXPECT_EQ(changes.size(), 1u);
}

TEST(KVComboBox, TheOpenListShowsTheAskedNumberOfRows)
{
    wxtest::TestFrame frame(wxSize(300, 100));
    auto* combo = new KVComboBox(frame.get(), wxID_ANY, wxPoint(10, 10), wxSize(125, -1));
    for (int i = 0; i < 30; ++i)
        combo->addEntry(wxString::Format("entry %02d", i));
    frame->Show();
    wxtest::pump(10);
    // Open, measure the list and close again, as a user would.
    auto openHeight = [&]() {
        combo->Popup();
        // The list gets its final size only once the pending events have run, so measuring
        // straight after opening could read an old height.
        wxtest::pump(10);
        const int height = combo->GetPopupControl()->GetControl()->GetClientSize().y;
        combo->Dismiss();
        wxtest::pump(10);
        return height;
    };
    const int row = std::max(18, combo->GetCharHeight() + 4); // the height of one entry
    const struct
    {
        int rows;
        int shown;
    } cases[] = {{5, 5}, {12, 12}, {30, 30}, {40, 30}}; // never more rows than there are entries
    for (const auto& test : cases) {
        combo->setVisibleListSize(test.rows);
        // The getter returns the number asked for, even 40, although only 30 rows can be shown.
        EXPECT_EQ(combo->getVisibleListSize(), test.rows);
        const int height = openHeight();
        // The height must hold the expected rows but not one more. With a row of 18 pixels, 5 rows
        // allow 90 to 107 pixels, which leaves room for a border.
        EXPECT_GE(height, test.shown * row) << test.rows;
        EXPECT_LT(height, (test.shown + 1) * row) << test.rows;
    }
}

// Reaches the toolkit's own sizing beside the box's.
struct MeasuredCombo : KVComboBox
{
    using KVComboBox::KVComboBox;
    // The qualified name skips virtual dispatch, so this gives the base class's answer even where
    // KVComboBox overrides the method.
    wxSize toolkitSize(int xlen, int ylen) const { return wxComboCtrlBase::DoGetSizeFromTextSize(xlen, ylen); }
};

TEST(KVComboBox, SizesAreTheToolkitsInEveryFontWhicheverFontWasMeasuredBefore)
{
    wxtest::TestFrame frame;
    const GUIServices& services = GUIServices::get();
    // No font of its own, then fonts in turn and back again, as panels made one after
    // another ask for them.
    const wxFont fonts[] = {wxNullFont, services.getFont(), services.getFixedFont(), wxFontInfo(22).Family(wxFONTFAMILY_SWISS),
                            services.getFont(), wxFontInfo(22).Family(wxFONTFAMILY_SWISS), services.getFixedFont()};
    // Boxes are made in this order on purpose: a size remembered for one font would show up as a
    // wrong size when the next font, or an earlier one again, is measured.
    for (const wxFont& font : fonts)
        for (const bool editable : {false, true}) {
            const wxString name = (font.IsOk() ? font.GetNativeFontInfoDesc() : wxString("no font")) + (editable ? " editable" : "");
            auto* ours = new MeasuredCombo(frame.get(), wxID_ANY, wxDefaultPosition, wxDefaultSize, editable);
            // The reference box is the toolkit's own class with the same editable or read-only
            // style, since the style affects the size.
            auto* plain = new wxOwnerDrawnComboBox(frame.get(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                                   nullptr, editable ? 0 : wxCB_READONLY);
            // The null font is not valid and stands for a box whose font was never set.
            if (font.IsOk()) {
                ours->SetFont(font);
                plain->SetFont(font);
            }
            EXPECT_EQ(ours->GetBestSize(), plain->GetBestSize()) << name << ", empty";
            // The cast gives both elements one type, so one loop can apply the same entries and
            // margins to each box.
            for (wxOwnerDrawnComboBox* box : {static_cast<wxOwnerDrawnComboBox*>(ours), plain}) {
                box->Append("a rather longer entry than the others");
                box->Append("short");
                box->SetMargins(6, 3);
            }
            EXPECT_EQ(ours->GetBestSize(), plain->GetBestSize()) << name << ", with entries and margins";
            // A text height of 60 exceeds a normal line, which checks the height part of the
            // sizing and not just the width.
            EXPECT_EQ(ours->GetSizeFromTextSize(40, 60), ours->toolkitSize(40, 60)) << name << ", a tall text";
            // Removed in each round, or the frame would gather 7 fonts * 2 styles * 2 boxes = 28
            // children.
            ours->Destroy();
            plain->Destroy();
        }
}

TEST(Notebook, TabDoubleClickNamesThePageAndClosingCanBeVetoed)
{
    wxtest::TestFrame frame;
    auto* notebook = new Notebook(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
    std::vector<int> added, removed, doubleClicked;
    notebook->Bind(KVUI_EVT_NBK_TAB_ADDED, [&](KVNotebookEvent& event) { added.push_back(event.GetPage()); });
    notebook->Bind(KVUI_EVT_NBK_TAB_REMOVED, [&](KVNotebookEvent& event) { removed.push_back(event.GetPage()); });
    notebook->Bind(KVUI_EVT_NBK_LBUTTON_DBLCLICK, [&](KVNotebookEvent& event) { doubleClicked.push_back(event.GetPage()); });
    bool veto = true;
    // The handler reads `veto` through a reference, so changing the variable later changes its
    // answer without binding again.
    notebook->Bind(KVUI_EVT_NBK_CLOSING_WINDOW, [&](KVNotebookEvent& event) {
        if (veto)
            event.Veto();
    });
    notebook->addPage(new Panel(notebook), "First");
    notebook->addPage(new Panel(notebook), "Second tab");
    // Each page added reports its own index, in the order of the calls.
    EXPECT_EQ(added, (std::vector<int>{0, 1}));
    // Find a point on the second tab by probing the tab strip, once the toolkit laid it out.
    wxPoint onSecond(-1, -1);
    // The search is repeated after each round of events, because no point belongs to a tab until
    // the strip has been laid out. It steps 3 pixels at a time through the top 40 rows.
    wxtest::pumpUntil([&]() {
        for (int x = 2; x < 390; x += 3)
            for (int y = 2; y < 40; y += 3)
                if (notebook->getPageAt(wxPoint(x, y)) == 1) {
                    onSecond = wxPoint(x, y);
                    return true;
                }
        return false;
    });
    // The start value -1 means the search found nothing, and a double click there would test
    // nothing.
    ASSERT_GE(onSecond.x, 0) << "no tab found";
    wxtest::sendMouse(notebook, wxEVT_LEFT_DCLICK, onSecond);
    EXPECT_EQ(doubleClicked, (std::vector<int>{1}));

    // A vetoed close returns false and leaves both pages in place.
    EXPECT_FALSE(notebook->closePage(0));
    EXPECT_EQ(notebook->GetPageCount(), 2u);
    veto = false;
    EXPECT_TRUE(notebook->closePage(0));
    EXPECT_EQ(notebook->GetPageCount(), 1u);
    // One entry only: the vetoed attempt must not have reported a removal.
    EXPECT_EQ(removed, (std::vector<int>{0}));
}

TEST(Controls, CheckBoxSimpleTextAndProgress)
{
    wxtest::TestFrame frame;
    auto* check = new KVCheckBox(frame.get(), wxID_ANY, "Auto update");
    std::vector<int> states;
    check->Bind(KVUI_EVT_CHECKBOX_CHANGED, [&](wxCommandEvent& event) { states.push_back(event.GetInt()); });
    // Sends the toolkit's own check box event by hand, which the control must turn into its
    // changed event with the same state.
    wxCommandEvent clicked(wxEVT_CHECKBOX, check->GetId());
    clicked.SetInt(1);
    clicked.SetEventObject(check);
    check->HandleWindowEvent(clicked);
    EXPECT_EQ(states, (std::vector<int>{1}));

    KVSimpleTextCtrlValidator validator(wxFILTER_DIGITS);
    // check() returns an error text, so an empty result means that the input is accepted.
    EXPECT_TRUE(validator.check("123").empty());
    EXPECT_FALSE(validator.check("12a").empty());
    KVSimpleTextCtrlValidator names;
    names.addInvalidString("Default");
    // A listed string is refused until it is taken off the list again; other names pass meanwhile.
    EXPECT_FALSE(names.check("Default").empty());
    EXPECT_TRUE(names.check("Mine").empty());
    names.removeInvalidString("Default");
    EXPECT_TRUE(names.check("Default").empty());

    auto* text = new KVSimpleTextCtrl(frame.get(), wxID_ANY, "status", true);
    EXPECT_FALSE(text->IsEditable());

    auto* progress = new KVProgressBar(frame.get(), wxID_ANY);
    progress->setRange(10);
    progress->setValue(20);
    // A value above the range is cut to it: 20 becomes 10.
    EXPECT_EQ(progress->getValue(), 10);
}

TEST(PanelBuilder, NestedSizersGroupsAndSplitterPlaceTheirControls)
{
    wxtest::TestFrame frame(wxSize(600, 400));
    auto* panel = new Panel(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(600, 400));
    Button* left = nullptr;
    Button* right = nullptr;
    wxSplitterWindow* splitter = nullptr;
    {
        PanelBuilder builder(panel);
        // Each begin call opens a level that one end call closes, so the calls must stay paired
        // and in nested order.
        builder.beginHorizontal(0, wxEXPAND);
        builder.addStaticText("Label", 1);
        builder.addStretchSpacer();
        builder.add(new Button(builder.getParent(), wxID_ANY, "A"));
        builder.end();
        builder.addSeparator();
        // From here on getParent() gives a pane of the splitter, so controls have to ask for it
        // after this call and not reuse the panel.
        splitter = builder.beginHorizontalSplitter(100, 1, wxEXPAND);
        left = new Button(builder.getParent(), wxID_ANY, "Left");
        builder.add(left, 1, wxEXPAND);
        // Moves on to the second pane; what is created next must take its parent from the builder
        // again.
        builder.nextPane();
        builder.beginGroup("Group");
        right = new Button(builder.getParent(), wxID_ANY, "Right");
        builder.add(right, 0, wxEXPAND);
        // Closes the group; the end after it closes the splitter.
        builder.end();
        builder.end();
    }
    panel->SetSize(600, 400);
    // Positions and sizes are only meaningful after the layout has run, so it comes before the
    // checks.
    panel->Layout();
    wxtest::pump();
    ASSERT_TRUE(splitter->IsSplit());
    EXPECT_EQ(splitter->GetSashPosition(), 100);
    // The button sits in a pane and the pane in the splitter, hence the two parent steps.
    EXPECT_EQ(left->GetParent()->GetParent(), splitter);
    // With the sash at 100 the right button starts about 100 pixels further on; 90 leaves some
    // slack for borders.
    EXPECT_GT(right->GetScreenPosition().x, left->GetScreenPosition().x + 90);
    // The splitter takes the height left over in the 400 pixel panel, and the button must fill its
    // pane, well over half of that.
    EXPECT_GT(left->GetSize().y, 200);
}

} // namespace
