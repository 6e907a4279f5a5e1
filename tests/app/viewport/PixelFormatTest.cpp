#include "app/viewport/MultisamplePixelFormat.h"

#include <gtest/gtest.h>

#include <set>

// The counts asked for and the one taken, for a display that offers a given set.
TEST(MultisamplePixelFormat, AttemptSequenceTable)
{
    struct Case
    {
        int preferred;
        std::set<int> offered;
        std::vector<int> tried;
        int taken;
    };
    const Case cases[] = {
        {8, {8, 4, 2}, {8}, 8},
        {8, {4}, {8, 4}, 4},
        {8, {2}, {8, 4}, 0},   // two samples are never used
        {2, {2}, {2}, 0},      // tried once, never taken
        {16, {}, {16, 8, 4}, 0},
        {16, {8}, {16, 8}, 8},
        {6, {3}, {6, 3}, 0},   // three can never be taken
        {5, {5}, {5}, 5},
        {4, {}, {4}, 0},
        {0, {0}, {0}, 0},
        {-4, {}, {-4}, 0},
    };
    for (const Case& c : cases) {
        std::vector<int> asked;
        const MultisampleChoice choice = chooseMultisampleSamples(c.preferred, [&](int n) {
            asked.push_back(n);
            return c.offered.count(n) != 0;
        });
        EXPECT_EQ(choice.tried, c.tried) << "preference " << c.preferred;
        EXPECT_EQ(asked, c.tried) << "preference " << c.preferred;
        EXPECT_EQ(choice.samples, c.taken) << "preference " << c.preferred;
    }
}
