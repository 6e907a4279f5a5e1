/*
 * Checks the banner's arithmetic without opening a window: the palette, the random numbers, the
 * levels of the two bands around the wave, the timing of parameter draws and the grid of dots.
 * Models and generators get fixed seeds, so each run sees the same values. The longer animation
 * tests call restart() first and then step the model with tick().
 */
#include "app/shell/dialogs/qScopeBannerModel.h"

#include <gtest/gtest.h>

#include <set>

TEST(BannerModel, PaletteHasSixtyFourBrushesFortyPlusSeventyPerLevel)
{
    EXPECT_EQ(qScopeBannerModel::paletteColour(qScopeBannerLevels{0, 0, 0}.paletteIndex()), (qScopeBannerColour{40, 40, 40}));
    EXPECT_EQ(qScopeBannerModel::paletteColour(qScopeBannerLevels{3, 3, 3}.paletteIndex()),
              (qScopeBannerColour{250, 250, 250}));
    EXPECT_EQ(qScopeBannerModel::paletteColour(qScopeBannerLevels{3, 0, 1}.paletteIndex()),
              (qScopeBannerColour{250, 40, 110}));
    // The three levels are base-4 digits with red highest: 3 * 16 + 0 * 4 + 1 = 49.
    EXPECT_EQ(qScopeBannerLevels({3, 0, 1}).paletteIndex(), 49);
    std::set<int> distinct;
    for (int i = 0; i < 64; ++i) {
        const auto c = qScopeBannerModel::paletteColour(i);
        distinct.insert(c.red << 16 | c.green << 8 | c.blue);
    }
    EXPECT_EQ(distinct.size(), 64u);
}

TEST(BannerModel, GeneratorFollowsTheMultiplyWithCarrySequence)
{
    // Worked out by hand from the seed mix and t = 2051013963 x + carry.
    qScopeBannerRandom random;
    random.seed(1);
    EXPECT_EQ(random.x(), 1u);
    EXPECT_EQ(random.carry(), 0x6d0a675eu);
    EXPECT_EQ(random.next(), 0xe74a64a9u);
    EXPECT_EQ(random.next(), 0x97dd8283u);
    // uniform() draws once more and keeps the low 23 bits: 0x6290f780 & 0x7fffff is 0x10f780,
    // divided by 2^23.
    EXPECT_FLOAT_EQ(random.uniform(), 0x10f780 / 8388608.0f);
    EXPECT_EQ(random.x(), 0x6290f780u);
    // A tick count of 0 seeds as 1.
    qScopeBannerRandom zero;
    zero.seed(0);
    EXPECT_EQ(zero.x(), 1u);
    EXPECT_EQ(zero.carry(), 0x6d0a675eu);
}

TEST(BannerModel, BandsRiseAndFallAroundTheWave)
{
    struct Case
    {
        int d, band1, band2;
    };
    // Neither band is symmetric: band1 settles at 0 for low d and at 1 for high d, band2 the other
    // way round.
    const Case cases[] = {{-9, 0, 1}, {-5, 0, 1}, {-4, 0, 2}, {-3, 1, 3}, {-2, 2, 3}, {-1, 3, 3},
                          {0, 3, 2},  {1, 3, 1},  {2, 3, 0},  {3, 2, 0},  {4, 1, 0},  {20, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(qScopeBannerModel::band1(c.d), c.band1) << c.d;
        EXPECT_EQ(qScopeBannerModel::band2(c.d), c.band2) << c.d;
    }
}

TEST(BannerModel, ParametersAreDrawnOnTheFirstTickThenEveryFourSeconds)
{
    qScopeBannerModel model(12345);
    EXPECT_FALSE(model.isAnimating());
    model.restart();
    model.tick();
    EXPECT_TRUE(model.isAnimating());
    EXPECT_EQ(model.parameterDraws(), 1);
    int ticks = 1;
    // The count starts at 1 for the tick that made the first draw; the limit of 1000 ends the loop
    // if no second draw comes.
    while (model.parameterDraws() == 1 && ticks < 1000) {
        model.tick();
        ++ticks;
    }
    // 4 s at 16 ms is 250 ticks; float rounding may move it by one.
    EXPECT_NEAR(ticks, 251, 1);
    EXPECT_GE(model.mode(), 0);
    EXPECT_LE(model.mode(), 4);
}

TEST(BannerModel, APictureOf200By64AnimatesAs20By6DotsOfValidLevels)
{
    EXPECT_EQ(qScopeBannerModel::columnsFor(200), 20);
    EXPECT_EQ(qScopeBannerModel::rowsFor(64), 6);
    for (std::uint32_t seed : {1u, 77u, 4242u, 999999u}) {
        qScopeBannerModel model(seed);
        model.restart();
        // 300 ticks go past the second draw near tick 251, so the levels read below come from
        // redrawn parameters.
        for (int i = 0; i < 300; ++i)
            model.tick();
        const auto dots = model.dotLevels(20, 6);
        ASSERT_EQ(dots.size(), 120u);
        for (const auto& dot : dots)
            for (int level : {dot.red, dot.green, dot.blue})
                ASSERT_TRUE(level >= 0 && level <= 3) << level;
    }
    // Taller pictures than the original's twelve bands are fine too.
    qScopeBannerModel tall(5);
    tall.tick();
    EXPECT_EQ(tall.dotLevels(3, 40).size(), 120u);
    EXPECT_TRUE(tall.dotLevels(0, 6).empty());
}
