/*
 * Checks the colour data below the manager: the node database with its schemes, display items and
 * custom colours, and the built-in table that fills it. The first tests fix the values a new node
 * starts with and show that a copy keeps the class of its child nodes. The last one counts the
 * table's items by group and looks up single colours.
 */
#include "framework/scripting/ColourDatabase.h"
#include "framework/scripting/DisplayItems.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace ColourManagerData;

TEST(ColourDatabase, FreshDatabaseIsEmptyWithItsDefaults)
{
    ColourDB database;
    EXPECT_EQ(database.colourSchemes().size(), 0u);
    EXPECT_EQ(database.displayItems().size(), 0u);
    EXPECT_EQ(database.customColours().size(), 0u);
    // With no schemes there is no valid index, so the active scheme starts at -1, not 0.
    EXPECT_EQ(database.activeScheme().get(), -1);
    EXPECT_FLOAT_EQ(database.gammaCorrection().get(), 1.0f);
    EXPECT_EQ(database.getDefinition()->getClassID(), L"ColourDB");
    const db::NodeDef* item = db::Registry::getInstance().findDefinition(L"ColourDB", L"DisplayItem");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getTypeID(), DisplayItem::TypeID);
}

TEST(ColourDatabase, FreshDisplayItemIsWhiteWithNoSchemeColours)
{
    DisplayItem item;
    EXPECT_EQ(item.displayName().get(), L"");
    EXPECT_EQ(item.group().get(), L"");
    EXPECT_DOUBLE_EQ(item.defaultColour().red().get(), 1.0);
    EXPECT_DOUBLE_EQ(item.defaultColour().green().get(), 1.0);
    EXPECT_DOUBLE_EQ(item.defaultColour().blue().get(), 1.0);
    EXPECT_EQ(item.colours().size(), 0u);
}

TEST(ColourDatabase, NodesAddedByTypeKeepTheirClass)
{
    ColourDB database;
    auto* item = new DisplayItem();
    // The test goes on using the raw pointer after the add but does not delete it: the collection
    // holds the node from here.
    ASSERT_TRUE(database.displayItems().add(item));
    item->colours().addAs<Colour>()->green() = 0.5;
    // The cast below is valid because the copy is again a ColourDB. Reading 0.5 through
    // item(0).colour(0) then shows that nested nodes were copied along with their types.
    std::unique_ptr<db::Node> copy(database.makeCopy(L"copy"));
    auto& copied = static_cast<ColourDB&>(*copy);
    ASSERT_EQ(copied.displayItems().size(), 1u);
    EXPECT_DOUBLE_EQ(copied.item(0).colour(0).green().get(), 0.5);
}

TEST(DisplayItems, DefaultTable)
{
    const auto items = ORV::defaultDisplayItems();
    ASSERT_EQ(items.size(), 55u);
    int application = 0, editors = 0;
    std::set<std::pair<wxString, wxString>> seen;
    for (const auto& item : items) {
        application += item.group == ORV::APPLICATION_GROUP;
        editors += item.group == ORV::SCRIPT_EDITORS_GROUP;
        // Items are identified by group and name together, so a repeated pair makes the insert
        // fail.
        EXPECT_TRUE(seen.insert({item.group, item.name}).second) << item.name;
    }
    // 23 and 32 add up to the 55 above, so no item belongs to a third group.
    EXPECT_EQ(application, 23);
    EXPECT_EQ(editors, 32);
    auto colourOf = [&](const wxString& group, const wxString& name) {
        for (const auto& item : items)
            if (item.group == group && item.name == name)
                return std::make_tuple(int(item.red), int(item.green), int(item.blue));
        // No real channel is negative, so a missing item cannot match an expected colour by
        // chance.
        return std::make_tuple(-1, -1, -1);
    };
    EXPECT_EQ(colourOf(ORV::APPLICATION_GROUP, L"Control Mixed Data Background"), std::make_tuple(0, 255, 0));
    EXPECT_EQ(colourOf(ORV::SCRIPT_EDITORS_GROUP, L"Margin Background"), std::make_tuple(0, 255, 0));
    EXPECT_EQ(colourOf(ORV::SCRIPT_EDITORS_GROUP, L"Mixed Data Background"), std::make_tuple(0, 255, 0));
    EXPECT_EQ(colourOf(ORV::SCRIPT_EDITORS_GROUP, L"Call Tips Background"), std::make_tuple(255, 255, 225));
    EXPECT_EQ(ORV::DEFAULT_COLOUR_SCHEME_NAME, L"Standard");

    const auto gui = ORV::guiServicesColourItems();
    ASSERT_EQ(gui.size(), 20u);
    // The list goes by position, and one item name may stand at two positions, as here at 12 and
    // 13.
    EXPECT_EQ(*gui[12], L"Control Scrollbar");
    EXPECT_EQ(*gui[13], L"Control Scrollbar");
    EXPECT_EQ(*gui[19], L"Window Edges");
}
