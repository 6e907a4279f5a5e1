// The colour editor through its handlers: a display item's colour with undo and redo and
// the user colour file, schemes added and removed, the gamma slider.

#include "framework/scripting/ColourEditor.h"
#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/Extras.h"
#include "platform/kvwidgets/KVListControl.h"
#include "tests/framework/scripting/EditorsGuiSupport.h"

#include <wx/button.h>

namespace {

using editorstest::EditorsGui;
using editorstest::readFile;

// Builds the modeless editor on the base fixture's frame. The tests call its handlers directly,
// then compare the widgets with the colour manager behind them.
class ColourEditorGui : public EditorsGui
{
protected:
    void SetUp() override
    {
        EditorsGui::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself before it uses the frame.
        if (IsSkipped())
            return;
        // Not deleted here: as a child window it is destroyed along with its parent frame.
        dialog = new ORV::ModelessColourEditor();
        ASSERT_TRUE(dialog->Create(frame, wxID_ANY, "Colours", wxDefaultPosition, wxSize(340, 540)));
        editor = dialog->getEditor();
    }

    void TearDown() override
    {
        // The runner is shared by the whole class of dialogs, and the one set below captures a
        // test's locals by reference. Clearing it keeps it from running in a later test.
        ORV::AddRenameColourScheme::setModalRunner({});
        EditorsGui::TearDown();
    }

    // Selects an item as the user's clicks do.
    void select(const wxString& group, const wxString& item)
    {
        // The group is selected first because the item list then shows that group's items, and the
        // second loop searches those rows.
        kvui::KVListControl* groups = editor->getGroupList();
        for (long row = 0; row < groups->getItemCount(); ++row)
            if (groups->getItemText(row, 0) == group)
                editor->selectDisplayItem(static_cast<int>(row), 0);
        kvui::KVListControl* items = editor->getItemList();
        for (long row = 0; row < items->getItemCount(); ++row)
            if (items->getItemText(row, 0) == item)
                editor->selectDisplayItem(static_cast<int>(groups->getFirstSelected()), static_cast<int>(row));
        // A failed assertion in a helper returns from the helper alone. The test carries on,
        // already marked as failed.
        ASSERT_EQ(items->getItemText(items->getFirstSelected(), 0), item);
    }

    // Reads the colour from the manager, not from the editor, so the tests see whether a change
    // got through.
    wxColour errorText() const
    {
        return colours->getActiveDisplayItemColour(ORV::APPLICATION_GROUP, ORV::HIGHLIGHT_ERROR_TEXT);
    }

    ORV::ModelessColourEditor* dialog = nullptr;
    ORV::ColourEditor* editor = nullptr;
};

TEST_F(ColourEditorGui, ChangingADisplayItemIsOneUndoStepAndTheFileFollows)
{
    // The pixel count below looks for a particular colour on the screen, so the test is skipped
    // with the reason when the display's colour depth does not allow it.
    if (const std::string why = testsupport::colourDepthProblem(); !why.empty())
        GTEST_SKIP() << why;
    EXPECT_EQ(dialog->GetName(), "ColourEditorDialog");
    const wxColour original = errorText();
    select(ORV::APPLICATION_GROUP, ORV::HIGHLIGHT_ERROR_TEXT);
    EXPECT_EQ(editor->getSwatch()->getColour(), original);
    EXPECT_FALSE(editor->getUndoButton()->IsEnabled());

    const std::filesystem::path file = colours->getUserFile().ToStdString();
    // Acts like the user picking a colour: the manager takes it, the user file is written, and one
    // undo step is added.
    editor->getSwatch()->chooseColour(wxColour(10, 200, 30));
    EXPECT_EQ(errorText(), wxColour(10, 200, 30));
    ASSERT_TRUE(std::filesystem::exists(file));
    // The text is kept to show that undo rewrites the file and that redo brings back exactly the
    // same content.
    const std::string changed = readFile(file);
    EXPECT_TRUE(editor->getUndoButton()->IsEnabled());
    EXPECT_FALSE(editor->getRedoButton()->IsEnabled());
    // The dialog as the user sees it, the swatch in the new colour.
    EXPECT_GT(shownPixels("colour-editor", dialog, wxColour(10, 200, 30), 0, 50), 50);

    wxCommandEvent click;
    editor->onUndo(click);
    EXPECT_EQ(errorText(), original);
    EXPECT_EQ(editor->getSwatch()->getColour(), original);
    EXPECT_NE(readFile(file), changed);
    EXPECT_TRUE(editor->getRedoButton()->IsEnabled());

    editor->onRedo(click);
    EXPECT_EQ(errorText(), wxColour(10, 200, 30));
    EXPECT_EQ(readFile(file), changed);

    // The file is what a fresh start reads back.
    colours->loadFromPreferences();
    EXPECT_EQ(errorText(), wxColour(10, 200, 30));
}

TEST_F(ColourEditorGui, AddingASchemeCopiesTheActiveOneAndUndoRemovesIt)
{
    ASSERT_EQ(colours->getColourSchemeCount(), 1);
    const wxString active = colours->getActiveColourSchemeName();
    EXPECT_FALSE(editor->getRemoveButton()->IsEnabled());
    // Gives the active scheme a colour that differs from the default, so that the check after
    // adding can tell a copied scheme from one filled with defaults.
    colours->setActiveDisplayItemColour(ORV::APPLICATION_GROUP, ORV::HIGHLIGHT_ERROR_TEXT, wxColour(1, 2, 3));

    // Takes the place of the modal loop: it is called while onAddColourScheme waits for the naming
    // dialog, so the checks inside run before the scheme exists.
    ORV::AddRenameColourScheme::setModalRunner([&](ORV::AddRenameColourScheme& naming) {
        EXPECT_EQ(naming.GetTitle(), "Add Scheme");
        EXPECT_EQ(naming.getNameBox()->GetValue(), "Copy of " + active);
        // An existing name or none refuses OK; anything else allows it.
        const std::pair<const char*, bool> names[] = {{"", false}, {"x", true}};
        naming.getNameBox()->SetValue(active);
        EXPECT_FALSE(naming.getOkButton()->IsEnabled());
        for (const auto& [name, allowed] : names) {
            naming.getNameBox()->SetValue(name);
            EXPECT_EQ(naming.getOkButton()->IsEnabled(), allowed) << name;
        }
        // The loop left "x" in the box, so the proposed name has to be put back before OK.
        naming.getNameBox()->SetValue("Copy of " + active);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        naming.onOK(ok);
        return wxID_OK;
    });
    wxCommandEvent click;
    editor->onAddColourScheme(click);
    ASSERT_EQ(colours->getColourSchemeCount(), 2);
    EXPECT_EQ(colours->getActiveColourSchemeName(), "Copy of " + active);
    EXPECT_EQ(errorText(), wxColour(1, 2, 3));
    EXPECT_TRUE(editor->getRemoveButton()->IsEnabled());
    EXPECT_EQ(editor->getSchemeBox()->GetString(editor->getSchemeBox()->GetSelection()), "Copy of " + active);

    // A single undo takes back the new scheme, its copied colours and its activation together.
    editor->onUndo(click);
    EXPECT_EQ(colours->getColourSchemeCount(), 1);
    EXPECT_EQ(colours->getActiveColourSchemeName(), active);
    EXPECT_FALSE(editor->getRemoveButton()->IsEnabled());

    // Removing asks first.
    editor->onRedo(click);
    // The next question is answered with No, which has to leave both schemes in place.
    nextAnswer = wxNO;
    editor->onRemoveColourScheme(click);
    EXPECT_EQ(colours->getColourSchemeCount(), 2);
    EXPECT_TRUE(messageShown("Remove Scheme: Are you sure you want to remove the active scheme?"));
    nextAnswer = wxYES;
    editor->onRemoveColourScheme(click);
    EXPECT_EQ(colours->getColourSchemeCount(), 1);
}

TEST_F(ColourEditorGui, TheGammaChangesOnlyWhenTheThumbIsLetGo)
{
    const float before = colours->getGammaCorrection();
    // Moving the slider from code alone does not change the gamma; that waits for a scroll event.
    editor->getGammaSlider()->setFloatValue(1.5f);
    // Track events arrive all through a drag. Applying each of them would change the database, and
    // so add undo steps, many times for one movement.
    wxScrollEvent drag(wxEVT_SCROLL_THUMBTRACK, editor->getGammaSlider()->GetId());
    editor->getGammaSlider()->GetEventHandler()->ProcessEvent(drag);
    EXPECT_FLOAT_EQ(colours->getGammaCorrection(), before);
    wxScrollEvent release(wxEVT_SCROLL_THUMBRELEASE, editor->getGammaSlider()->GetId());
    release.SetEventObject(editor->getGammaSlider());
    editor->getGammaSlider()->GetEventHandler()->ProcessEvent(release);
    // The tolerance leaves room for the slider's steps.
    EXPECT_NEAR(colours->getGammaCorrection(), 1.5f, 0.01f);
}

} // namespace
