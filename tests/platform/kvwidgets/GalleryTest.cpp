// One window with one of each control, captured from the screen for a person to look at.
// The picture is left in the build folder (gallery.png); the test checks it is not blank.

#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/PanelBuilder.h"
#include "platform/kvwidgets/TextControl.h"
#include "platform/kvwidgets/TreeControl.h"

#include "tests/platform/kvwidgets/WxTestSupport.h"
#include "tests/support/ScreenShot.h"

#include <gtest/gtest.h>

#include <wx/artprov.h>
#include <wx/imagpng.h>

#include <set>

namespace {

using namespace kvui;

// A builder lays out three rows of small controls and, below them, a list beside a notebook. Only
// after the panel's layout is the frame captured, saved and sampled for colours. States such as
// checked, selected and coloured are set from code, so that the picture shows them without any
// input.
TEST(Gallery, EveryControlDrawsAndTheScreenshotIsKept)
{
    wxImageList images(16, 16); // shared with the controls, so it outlives the frame
    wxtest::TestFrame frame(wxSize(760, 560));
    auto* panel = new Panel(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(760, 560));
    // Image 0 is the folder and image 1 the file; the combo box, list and tree below refer to them
    // by these numbers.
    images.Add(wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, wxSize(16, 16)));
    images.Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_OTHER, wxSize(16, 16)));

    KVListControl* list = nullptr;
    TreeControl* tree = nullptr;
    {
        PanelBuilder builder(panel);
        // The row has proportion 0 and keeps its own height, as do the next two; the list and
        // notebook row has 1 and takes what is left.
        builder.beginHorizontal(0, wxEXPAND | wxALL, 4);
        builder.addStaticText("Gallery", 4);
        builder.addSpacer(8);
        builder.add(new Button(builder.getParent(), wxID_ANY, "Decode Packets..."), 0, wxRIGHT, 4);
        auto* toggle = new Button(builder.getParent(), wxID_ANY, "Realtime", wxNullBitmap, wxDefaultPosition,
                                  wxDefaultSize, Button::Check);
        // Set from code to show the pressed look beside the plain button before it.
        toggle->setChecked(true);
        builder.add(toggle, 0, wxRIGHT, 4);
        auto* combo = new KVComboBox(builder.getParent(), wxID_ANY, wxDefaultPosition, wxSize(120, -1));
        // The list is passed by address, so the box, the list and the tree use the same two
        // images.
        combo->setImageList(&images);
        combo->addEntry("Desired", 0);
        combo->addEntry("Actual", 1);
        combo->SetSelection(0);
        builder.add(combo, 0, wxRIGHT, 4);
        builder.add(new KVCheckBox(builder.getParent(), wxID_ANY, "Auto update"), 0, wxALIGN_CENTER_VERTICAL);
        builder.end();
        builder.beginHorizontal(0, wxEXPAND | wxLEFT | wxRIGHT, 4);
        builder.add(new KVSimpleTextCtrl(builder.getParent(), wxID_ANY, "Frame 120 of 4000", true), 1, wxRIGHT, 4);
        auto* progress = new KVProgressBar(builder.getParent(), wxID_ANY, wxDefaultPosition, wxSize(160, 18));
        // Value and text are set separately, so the two have to be kept in step by hand.
        progress->setValue(60);
        progress->setText("60%");
        builder.add(progress, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        auto* busy = new KVBusyBar(builder.getParent(), wxID_ANY, wxDefaultPosition, wxSize(80, 14));
        busy->start(20);
        builder.add(busy, 0, wxALIGN_CENTER_VERTICAL);
        builder.end();
        builder.beginHorizontal(0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);
        auto* filter = new KVFilterCtrl(builder.getParent(), wxID_ANY, "Filter");
        filter->setFilterText("Value1");
        builder.add(filter, 1, wxRIGHT, 8);
        builder.addStaticText("Speed", 0);
        builder.add(new KVFloatSlider(builder.getParent(), wxID_ANY, 1.0f, 0.1f, 4.0f, 160), 0, wxLEFT, 4);
        builder.end();
        builder.addSeparator(4);

        builder.beginHorizontal(1, wxEXPAND | wxALL, 4);
        list = new KVListControl(builder.getParent(), wxID_ANY, wxDefaultPosition, wxSize(340, 200), KVListControl::MultipleSelection);
        list->setImageList(&images);
        // The first column has no title and is just wide enough for the 16 pixel icon.
        list->addColumn("", 24, true);
        list->addColumn("Root", 90);
        list->addColumn("Name", 120);
        list->addColumn("Value", 70);
        // The returned index is needed later, to say which column's box is to be checked.
        const int logColumn = list->addCheckBoxColumn("Log", 36);
        // Static because the rows are given its address, which must stay valid for as long as the
        // list may draw them.
        static const KVColumnItemAttr missing(wxColour(150, 150, 150));
        // The remainders spread the special looks over the rows: a coloured value in rows 4, 9, 14
        // and so on, grey text in 6, 13, 20 and 27, and a checked box in each third row from 0.
        // Row 5, for example, gets the file icon and the value 1.250.
        for (int i = 0; i < 30; ++i) {
            const long row = list->addItem();
            list->setItemIcon(row, 0, i % 2);
            list->setItemText(row, 1, "Session");
            list->setItemText(row, 2, wxString::Format("Value%02d", i));
            list->setItemText(row, 3, wxString::Format("%.3f", i * 0.25));
            if (i % 5 == 4)
                list->setCellColour(row, 3, wxColour(255, 220, 120));
            if (i % 7 == 6)
                list->setItemAttr(row, &missing);
            list->setItemChecked(row, logColumn, i % 3 == 0);
        }
        list->selectItem(2);
        builder.add(list, 1, wxEXPAND | wxRIGHT, 4);

        auto* notebook = new Notebook(builder.getParent(), wxID_ANY, wxDefaultPosition, wxSize(380, 200));
        // The tree's parent is the notebook, not the builder's parent, because it becomes one of
        // the notebook's pages.
        tree = new TreeControl(notebook, wxID_ANY);
        tree->setImageList(&images);
        tree->addColumn("Name", 200);
        tree->addColumn("Value", 120);
        // A null parent puts the item at the top level.
        TreeItem* parts = tree->appendItem(nullptr, "Parts", 0);
        for (int i = 0; i < 6; ++i) {
            TreeItem* part = tree->appendItem(parts, wxString::Format("Part %d", i), 1);
            part->setHasCheckBox(true);
            // Parts 0, 2 and 4 are checked, so both states of the box can be seen.
            part->setChecked(i % 2 == 0);
            part->setText(1, wxString::Format("%d", i * 3));
        }
        TreeItem* rig = tree->appendItem(nullptr, "Rig", 0);
        rig->setBold(true);
        // Its parent is not expanded, so this row stays out of sight and only the sign that Rig
        // can be opened should show.
        tree->appendItem(rig, "Hidden child");
        // Opened so that the parts, and the one selected next, are visible in the picture.
        tree->expand(parts);
        // Children count from 0, so this is "Part 1".
        tree->SelectExclusively(parts->getChild(1));
        notebook->addPage(tree, "Agents", true);
        auto* script = new KVScriptControl(notebook, wxID_ANY);
        script->SetText("-- console\nlocal frame = qscope.getCurrentFrame()\nprint(frame + 1)\n");
        script->enableLineNumbers(true);
        notebook->addPage(script, "Script");
        builder.add(notebook, 1, wxEXPAND);
        builder.end();
    }
    // Gives the controls their final places before the capture.
    panel->Layout();
    const wxImage image = testsupport::screenshot(frame.get(), testsupport::Grab::whole);
    const wxString file = wxString(QSCOPE_TEST_ARTEFACTS) + "/gallery.png";
    // Saved before the colour check, and a failure here does not end the test, so the picture is
    // there to look at even when the check below fails.
    EXPECT_TRUE(testsupport::savePng(image, file)) << file;

    // A drawn window has many colours; a blank capture has one or two.
    std::set<unsigned> colours;
    // Every third pixel in both directions is enough and cuts the work to about a ninth. The three
    // channels are packed into one number, so (255, 220, 120) becomes 0xFFDC78, and the set keeps
    // each colour once.
    for (int y = 0; y < image.GetHeight(); y += 3)
        for (int x = 0; x < image.GetWidth(); x += 3)
            colours.insert((image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y));
    // The limit lies well above the one or two colours of a blank capture, yet does not depend on
    // the theme's exact colours.
    EXPECT_GT(colours.size(), 20u);
}

} // namespace
