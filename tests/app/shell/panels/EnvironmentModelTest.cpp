// The environment pages' rules without windows: contact keys, texts, sorting and the header
// cycle, the count line, and the dynamic-objects page's texts and menu ids.

#include "app/capture/DynamicObjectManager.h"
#include "app/shell/EnvironmentModel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds rows, states and ids by hand, passes them to the functions of contacts and dynobjects,
// and compares the results with literal values. The contact tests get their rows from this helper,
// which gives them level index 7 and bound index 2, so both numbers can be recognised in a text.
// The header test walks one SortState through a table whose steps must stay in order, since a
// click builds on the state left by the one before. The menu test decodes its ids independently
// and encodes the valid ones back.
contacts::ContactRow contact(int a, int b, bool world = false, float depth = 0)
{
    contacts::ContactRow c;
    c.agentA = a;
    c.agentB = b;
    c.world = world;
    c.levelIndex = 7;
    c.boundIndex = 2;
    c.depth = depth;
    return c;
}

TEST(ContactModelTest, AgentBKeysAndTypeIconsOrderTheRows)
{
    // The key is agent A plus 1000 times agent B, and a B of -1 adds nothing. So (5, -1) gives 5,
    // (5, 1) gives 1005, (0, 2) gives 2000 and (2, 2) gives 2002, which is the ascending order
    // expected below.
    const contacts::ContactRow world = contact(5, -1, true);
    const contacts::ContactRow lone = contact(0, -1);
    const contacts::ContactRow b1 = contact(5, 1);
    const contacts::ContactRow b2 = contact(0, 2);
    const contacts::ContactRow self = contact(2, 2);
    EXPECT_EQ(contacts::agentBKey(world), 5);
    EXPECT_EQ(contacts::agentBKey(lone), 0);
    EXPECT_EQ(contacts::agentBKey(b1), 1005);
    EXPECT_EQ(contacts::agentBKey(b2), 2000);

    std::vector<const contacts::ContactRow*> rows{&b2, &b1, &world, &self, &lone};
    auto sorted = [&](int column, bool descending) {
        // The direction goes into less() instead of the result being reversed. The sort works on
        // rows in place, so a later call starts from the order the earlier one left.
        std::stable_sort(rows.begin(), rows.end(), [&](const contacts::ContactRow* x, const contacts::ContactRow* y) {
            return contacts::less(*x, *y, column, descending);
        });
        return rows;
    };
    EXPECT_EQ(sorted(contacts::AgentB, false), (std::vector<const contacts::ContactRow*>{&lone, &world, &b1, &b2, &self}));
    EXPECT_EQ(sorted(contacts::AgentB, true), (std::vector<const contacts::ContactRow*>{&self, &b2, &b1, &world, &lone}));
    // Three rows share icon 46, and a stable sort leaves ties in the order of the previous sort,
    // so the icons are compared here and not the rows.
    const std::vector<const contacts::ContactRow*> byType = sorted(contacts::Type, false);
    std::vector<int> icons;
    for (const contacts::ContactRow* c : byType)
        icons.push_back(contacts::typeIcon(*c));
    EXPECT_EQ(icons, (std::vector<int>{46, 46, 46, 47, 48}));

    // A world row has no second agent, so its B columns show the level and bound indices. A row
    // that is not world and has a B of -1 stays blank there.
    EXPECT_EQ(contacts::cellText(world, contacts::AgentB, false), L"LevelIdx 7");
    EXPECT_EQ(contacts::cellText(world, contacts::PartB, false), L"Bound 2");
    EXPECT_EQ(contacts::cellText(lone, contacts::AgentB, false), L"");
    EXPECT_EQ(contacts::cellText(b1, contacts::AgentA, false), L"Agent 5");
}

TEST(ContactModelTest, VectorsAndNumbersUseTheirFormats)
{
    contacts::ContactRow c = contact(3, -1, false, 0.25f);
    // The third component is not set here, and the expected text relies on it starting at zero.
    c.normal[0] = 1;
    c.normal[1] = -0.5f;
    c.friction = 1e-7f;
    EXPECT_EQ(contacts::cellText(c, contacts::Depth, false), L"0.25");
    EXPECT_EQ(contacts::cellText(c, contacts::Friction, false), L"1e-07");
    // The last argument switches the vector texts on. Depth and Friction above are filled without
    // it.
    EXPECT_EQ(contacts::cellText(c, contacts::Normal, true), L"[1, -0.5, 0]");
    EXPECT_EQ(contacts::cellText(c, contacts::Normal, false), L"");
}

TEST(ContactHeaderTest, ClicksCycleAscendingDescendingUnsorted)
{
    contacts::SortState state;
    struct Step
    {
        int clicked;
        bool accepted;
        int column;
        bool descending;
        int depthBits;
    };
    // depthBits is the marker of the Depth column whichever column was clicked, so it must drop to
    // 0 once Friction takes over. The refused click on 13 leaves the Friction sort as it was.
    const Step steps[] = {
        {contacts::Depth, true, contacts::Depth, false, contacts::kAscendingBit},
        {contacts::Depth, true, contacts::Depth, true, contacts::kDescendingBit},
        {contacts::Depth, true, -1, false, 0},
        {contacts::Position, false, -1, false, 0}, // no comparator
        {contacts::Depth, true, contacts::Depth, false, contacts::kAscendingBit},
        {contacts::Friction, true, contacts::Friction, false, 0}, // another column starts ascending
        {13, false, contacts::Friction, false, 0},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(state.click(step.clicked), step.accepted) << step.clicked;
        EXPECT_EQ(state.column, step.column);
        EXPECT_EQ(state.descending, step.descending);
        EXPECT_EQ(state.styleBits(contacts::Depth), step.depthBits);
    }
}

TEST(ContactHeaderTest, CountTextSaysWhenRowsAreFiltered)
{
    // The total comes first and the displayed count second. The bracketed part appears when they
    // differ, so an empty list of 0 and 0 goes without it.
    EXPECT_EQ(contacts::countText(5, 2), L"5 Contact Points (2 Displayed, Filtered)");
    EXPECT_EQ(contacts::countText(5, 5), L"5 Contact Points");
    EXPECT_EQ(contacts::countText(0, 0), L"0 Contact Points");
}

TEST(DynamicObjectsModelTest, MenuIdsDecodeToActionScopeAndLevel)
{
    using dynobjects::Action;
    using dynobjects::Scope;
    struct Case
    {
        int id;
        Action action;
        Scope scope;
        int level;
    };
    // The four actions start 129 ids apart: one id for All, one for Selected, 126 for levels and
    // one unused. For example 6259 - 5999 = 260 = 2 * 129 + 2, which is the third action, Outline,
    // with level entry 0.
    const Case cases[] = {
        {5999, Action::Hide, Scope::All, -1},      {6000, Action::Hide, Scope::Selected, -1},
        {6001, Action::Hide, Scope::Level, 0},     {6126, Action::Hide, Scope::Level, 125},
        {6127, Action::None, Scope::All, -1},      {6128, Action::Show, Scope::All, -1},
        {6259, Action::Outline, Scope::Level, 0},  {6387, Action::UnOutline, Scope::Selected, -1},
        {6513, Action::UnOutline, Scope::Level, 125}, {6514, Action::None, Scope::All, -1},
        {6515, Action::None, Scope::All, -1},      {5998, Action::None, Scope::All, -1},
    };
    for (const Case& c : cases) {
        const dynobjects::MenuCommand command = dynobjects::decodeMenuId(c.id);
        EXPECT_EQ(command.action, c.action) << c.id;
        // Without an action there is no id to encode back, so scope and level are left unchecked.
        if (c.action == Action::None)
            continue;
        EXPECT_EQ(command.scope, c.scope) << c.id;
        EXPECT_EQ(command.levelEntry, c.level) << c.id;
        EXPECT_EQ(dynobjects::menuId(command.action, command.scope, command.levelEntry), c.id);
    }
    // The cap matches the 126 level ids of a block. One more entry would land on the unused id,
    // and further ones in the next action's block.
    EXPECT_EQ(dynobjects::shownLevelEntries(300), 126u);
    EXPECT_EQ(dynobjects::shownLevelEntries(2), 2u);
}

TEST(DynamicObjectsModelTest, LevelsKeepFirstSeenOrderAndTextsTheirForms)
{
    std::vector<std::uint32_t> levels;
    // The second 7 adds nothing, and 3 stays behind 7 because the list is not sorted.
    for (std::uint32_t level : {7u, 3u, 7u})
        dynobjects::noteLevel(levels, level);
    EXPECT_EQ(levels, (std::vector<std::uint32_t>{7, 3}));
    EXPECT_EQ(dynobjects::levelLabel(7), L"Level Index 7");

    EXPECT_EQ(dynobjects::classText(9), L"Mover");
    EXPECT_EQ(dynobjects::classText(15), L"Vehicle");
    EXPECT_EQ(dynobjects::classText(16), L"Ped");
    // A class number without a name is shown as the plain number.
    EXPECT_EQ(dynobjects::classText(12), L"12");
    DynamicObject object;
    // Both ids are set, so the text shows which one was read: the key, padded to eight hex digits,
    // for a plain shape and the identity for a mesh.
    object.shapeKey = 0xBEEF;
    object.shapeIdentity = 0x1234ABCD;
    EXPECT_EQ(dynobjects::shapeIdText(object), L"0000BEEF");
    object.isMesh = true;
    EXPECT_EQ(dynobjects::shapeIdText(object), L"1234ABCD (CID)");
}

} // namespace
