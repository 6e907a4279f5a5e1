// The textured solids drawn through a render pass at both levels: every record shows its
// own texture, and a widget without a texture records nothing.

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/widgets/SolidTexturedBox.h"
#include "kvx2/src/widgets/SolidTexturedCapsule.h"
#include "kvx2/src/widgets/SolidTexturedHemiSphere.h"
#include "kvx2/src/widgets/SolidTexturedSphere.h"
#include "tests/kvx2/src/widgets/SolidFixture.h"

#include <vector>

namespace kvxtest::solid {
namespace {

using namespace kvx::widgets;
using kvx::Colour;
using kvx::Matrix;
using kvx::Vector3;

// Draws textured boxes, a sphere and a capsule into one small target, then checks the records they
// leave and the pixels they become. Draw calls only queue records in containers kept per widget
// type, so counts are checked before the render pass and colours after it. The fixture's test runs
// once per level, while the two plain tests check the capsule's texture coordinates and the dome's
// facing without a device.
class TexturedSolids : public SolidWidgetTest
{
protected:
    kvx::gl::Texture2d* plainTexture(int r, int g, int b)
    {
        // Every texel is the same, so the pixel checks depend on which texture is bound and not on
        // texture coordinates.
        return makeTexture(4, [&](int, int) { return Rgba{r, g, b, 255}; });
    }
};

TEST_P(TexturedSolids, EachRecordShowsItsOwnTexture)
{
    // The sphere is left out because its draws land in the hemisphere's container.
    for (unsigned id : {SolidTexturedBox::kTypeId, SolidTexturedHemiSphere::kTypeId, SolidTexturedCapsule::kTypeId})
        EXPECT_EQ(device->getWidgetFactory()->getWidget(id)->getManager()->getTechniqueApi(), expectedApi()) << id;
    kvx::gl::Texture2d* red = plainTexture(255, 0, 0);
    kvx::gl::Texture2d* green = plainTexture(0, 255, 0);
    ASSERT_TRUE(red != nullptr && green != nullptr);
    pixelCamera();
    device->beginFrame();

    SolidTexturedBox* box = widget<SolidTexturedBox>();
    box->setColour(Colour(1, 1, 1, 1));
    // The null case comes first, while the container is still empty, so a count of 0 proves that
    // nothing was recorded.
    box->setTexture(nullptr);
    box->draw(placed(8, 24, 0, 6), kSolidPass);
    EXPECT_EQ(container(SolidTexturedBox::kTypeId)->numWidgets(), 0u);
    box->setTexture(red);
    box->draw(placed(8, 24, 0, 6), kSolidPass);
    // Changing the shared widget's texture must not alter the record already queued, which is why
    // record 0 is checked for red below.
    box->setTexture(green);
    box->draw(placed(24, 24, 0, 6), kSolidPass);
    ASSERT_EQ(container(SolidTexturedBox::kTypeId)->numWidgets(), 2u);
    EXPECT_EQ(static_cast<const SolidTexturedBoxData*>(container(SolidTexturedBox::kTypeId)->getWidgetData(0))->texture,
              red);

    SolidTexturedSphere* sphere = widget<SolidTexturedSphere>();
    sphere->setColour(Colour(1, 1, 1, 1));
    sphere->setTexture(red);
    sphere->draw(placed(8, 8, 0, 5), kSolidPass);
    EXPECT_EQ(container(SolidTexturedHemiSphere::kTypeId)->numWidgets(), 2u);

    SolidTexturedCapsule* capsule = widget<SolidTexturedCapsule>();
    capsule->setColour(Colour(1, 1, 1, 1));
    capsule->setTexture(green);
    // The third axis points up the screen, so the capsule stands upright: 4 / 2 + 3 = 5 either
    // side of y 8.
    capsule->draw(frame(Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(24, 8, 0)), 3, 4, kSolidPass);
    EXPECT_EQ(container(SolidTexturedCapsule::kTypeId)->numWidgets(), 1u);

    renderPass();
    shot(level() + "-textured", 32, 32);
    auto isRed = [](const Rgba& p) { return p[0] > 150 && p[1] < 40; };
    auto isGreen = [](const Rgba& p) { return p[1] > 150 && p[0] < 40; };
    EXPECT_TRUE(isRed(at(8, 24)));
    EXPECT_TRUE(isGreen(at(24, 24)));
    EXPECT_TRUE(isRed(at(8, 8)));
    EXPECT_TRUE(isGreen(at(24, 8)));
    for (int y : {4, 12}) // the capsule's ends, from y 3 to 13
        EXPECT_GT(at(24, y)[1], 40) << y;
    EXPECT_FALSE(lit(at(24, 14)));
    for (auto [x, y] : {std::pair{16, 16}, {16, 24}, {24, 15}, {2, 8}})
        EXPECT_FALSE(lit(at(x, y))) << x << "," << y;
    device->endFrame();
    // Records hold plain texture pointers, so the textures outlive the frame that uses them.
    device->destroyTexture2d(red);
    device->destroyTexture2d(green);
}

TEST(CapsuleSideTexture, FourWrapsWithASeamColumnAtEachQuarter)
{
    const std::vector<float> s = capsuleSideTexture();
    // Steps k = 0 to 32 give 33 values, and k = 8, 16, 24 and 32 are each stored twice, as 1 and
    // then 0.
    ASSERT_EQ(s.size(), 33u + 4);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[4], 0.5f);
    EXPECT_EQ(s[8], 1.0f); // k = 8 ends the first quarter ...
    EXPECT_EQ(s[9], 0.0f); // ... and starts the next in the same column
    EXPECT_EQ(s[10], 0.125f);
    EXPECT_EQ(s.back(), 0.0f);
}

TEST(TexturedDome, OutwardUnlessFrontFacesAreCulledOtherWayRoundWhenMirrored)
{
    EXPECT_FALSE(texturedDomeInward(0, false));
    EXPECT_FALSE(texturedDomeInward(1, false));
    EXPECT_TRUE(texturedDomeInward(2, false));
    // Mirroring reverses the winding, so the answers for modes 1 and 2 swap.
    EXPECT_TRUE(texturedDomeInward(1, true));
    EXPECT_FALSE(texturedDomeInward(2, true));
}

INSTANTIATE_TEST_SUITE_P(BothLevels, TexturedSolids, ::testing::Bool(), levelName);

} // namespace
} // namespace kvxtest::solid
