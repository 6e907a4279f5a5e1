// The grid and the axis triad drawn through a render pass and read back; the triad's arrows
// are line and capped-cone records, and its labels the device's first font.

#include "kvx2/src/gl/Font.h"
#include "kvx2/src/widgets/Axis.h"
#include "kvx2/src/widgets/Grid.h"
#include "kvx2/src/widgets/Line.h"
#include "kvx2/src/widgets/SolidCircle.h"
#include "kvx2/src/widgets/SolidCone.h"
#include "tests/kvx2/src/widgets/SolidFixture.h"

#include <cmath>

namespace kvxtest::solid {
namespace {

using namespace kvx::widgets;
using kvx::Colour;
using kvx::Matrix;
using kvx::Vector3;

TEST(GridLines, MinorOffTheTensMajorOnThem)
{
    const std::vector<float> minor = gridLineVertices(false), major = gridLineVertices(true);
    EXPECT_EQ(minor.size(), 360u * 3);
    EXPECT_EQ(major.size(), 44u * 3);
    auto crosses = [](const std::vector<float>& v, float x) {
        for (std::size_t i = 0; i < v.size(); i += 6)
            if (v[i] == x && v[i + 3] == x && v[i + 2] == -50 && v[i + 5] == 50)
                return true;
        return false;
    };
    EXPECT_TRUE(crosses(major, -40) && crosses(major, 0) && crosses(major, 50));
    EXPECT_TRUE(crosses(minor, 1) && crosses(minor, -49));
    EXPECT_FALSE(crosses(minor, 0) || crosses(minor, 10) || crosses(major, 1));
    for (float y : {minor[1], major[4]})
        EXPECT_EQ(y, 0.0f);
}

class GridAndAxis : public SolidWidgetTest
{
};

// The grid's XZ plane facing the camera, 4 pixels a unit (smoothed lines reach into the
// pixels beside them), its origin in the middle of pixel 16.
Matrix gridFacing(bool mirrored)
{
    return frame(Vector3(mirrored ? -4.0f : 4.0f, 0, 0), Vector3(0, 0, -1), Vector3(0, 4, 0), Vector3(16.5f, 16.5f, 0));
}

TEST_P(GridAndAxis, GridLinesEveryUnitMajorEveryTen)
{
    Grid* grid = widget<Grid>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getManager()->getTechniqueApi(), expectedApi());
    EXPECT_EQ(grid->getMajorColour(), Colour(0.8f, 0.8f, 0.8f, 1));
    EXPECT_EQ(grid->getMinorColour(), Colour(0.5f, 0.5f, 0.5f, 1));
    pixelCamera();
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "plain");
        clearTarget();
        device->beginFrame();
        grid->draw(gridFacing(mirrored), kSolidPass);
        const auto* record = static_cast<const GridData*>(container(Grid::kTypeId)->getWidgetData(0));
        EXPECT_EQ(record->transform.m[0], 4.0f); // a mirrored frame is stored right-handed
        renderPass();
        shot(level() + "-grid", 32, 32);
        for (int x : {16, 20, 12, 24}) // vertical lines at local x 0, 1, -1, 2
            EXPECT_TRUE(lit(at(x, 6))) << x;
        for (int x : {18, 14, 22})
            EXPECT_FALSE(lit(at(x, 6))) << x;
        // The major line through the origin is brighter than the minor one beside it.
        EXPECT_GT(at(16, 6)[0], at(20, 6)[0] + 40);
        EXPECT_TRUE(lit(at(6, 16)) && lit(at(6, 20)));
        EXPECT_FALSE(lit(at(6, 18)));
        device->endFrame();
    }
}

TEST_P(GridAndAxis, TriadArrowsAndLabels)
{
    Axis* axis = widget<Axis>();
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->getManager()->getTechniqueApi(), kvx::gl::Technique::kGL1); // its only level
    pixelCamera();
    const Matrix triad = placed(8.5f, 8.5f, 0, 10);
    passView.setCameraWorld(Matrix());

    struct Case
    {
        bool orthographic; // looking along -Z
        std::size_t arrows;
    };
    for (const Case& c : {Case{false, 3}, Case{true, 2}}) {
        passView.setOrthographic(c.orthographic);
        device->beginFrame();
        axis->draw(passView.get(), triad, false, kSolidPass);
        EXPECT_EQ(container(Axis::kTypeId)->numWidgets(), 1u);
        EXPECT_EQ(container(Line::kTypeId)->numWidgets(), c.arrows);
        EXPECT_EQ(container(SolidCone::kTypeId)->numWidgets(), c.arrows);
        EXPECT_EQ(container(SolidCircle::kTypeId)->numWidgets(), c.arrows);
        // Cones of a fifth of |X| on every axis.
        const auto* cone = static_cast<const SolidConeData*>(container(SolidCone::kTypeId)->getWidgetData(0));
        EXPECT_FLOAT_EQ(cone->radius, 2.0f);
        EXPECT_FLOAT_EQ(cone->height, 2.0f);
        device->endFrame();
    }

    kvx::gl::Font* font = device->createFont(L"DejaVu Sans Mono", 10);
    ASSERT_NE(font, nullptr);
    auto labelPixels = [](int x0, int y0, int x1, int y1, int channel) {
        int count = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                count += at(x, y)[channel] > 128 ? 1 : 0;
        return count;
    };
    for (bool labels : {true, false}) {
        SCOPED_TRACE(labels ? "labels" : "no labels");
        clearTarget();
        device->beginFrame();
        passView.setOrthographic(false);
        axis->draw(passView.get(), triad, labels, kSolidPass);
        renderPass();
        shot(level() + (labels ? "-axis-labels" : "-axis"), 32, 32);
        EXPECT_GT(at(12, 8)[0], 200); // the X line
        EXPECT_GT(at(8, 12)[1], 200); // the Y line
        // "x" at T + 1.4 X = (22.5, 8.5), "y" at (8.5, 22.5).
        EXPECT_EQ(labelPixels(22, 8, 31, 20, 0) > 0, labels);
        EXPECT_EQ(labelPixels(8, 22, 17, 31, 1) > 0, labels);
        device->endFrame();
    }
    device->destroyFont(font);
}

INSTANTIATE_TEST_SUITE_P(BothLevels, GridAndAxis, ::testing::Bool(), levelName);

} // namespace
} // namespace kvxtest::solid
