/*
 * Runs the fixed-function program against a live GL context and reads GL's own state back to see
 * what reached it. Small readers turn the current colour, the front material and the lighting
 * switches into values that can be compared. The tests follow one cycle: set values on the
 * program, bind to apply them, inspect or draw, then unbind. Two departures from that cycle are
 * pinned down: a diffuse colour set after bind takes effect at once, and unbind goes by the
 * lighting switch as it stands at that moment.
 */
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include "kvx2/src/gl/FFProgram.h"

#include <array>
#include <memory>

using kvx::Colour;
using kvx::gl::FFProgram;

namespace kvxtest {
namespace {

std::array<float, 4> currentColour()
{
    std::array<float, 4> c{};
    glGetFloatv(GL_CURRENT_COLOR, c.data());
    return c;
}

std::array<float, 4> material(GLenum which)
{
    std::array<float, 4> c{};
    glGetMaterialfv(GL_FRONT, which, c.data());
    return c;
}

bool lightingEnabled()
{
    // True needs all three switches on; false says just that one of them is off, so the tests look
    // at GL_LIGHTING alone to show that lighting is off.
    return glIsEnabled(GL_LIGHTING) && glIsEnabled(GL_LIGHT0) && glIsEnabled(GL_NORMALIZE);
}

using FFProgramTest = GLTargetTest;

TEST_F(FFProgramTest, DefaultBindSetsOnlyTheColour)
{
    const auto ambientBefore = material(GL_AMBIENT);
    FFProgram program;
    program.bind();
    EXPECT_EQ(currentColour(), (std::array<float, 4>{0.6f, 0.6f, 0.6f, 1.0f}));
    EXPECT_EQ(material(GL_AMBIENT), ambientBefore);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    program.unbind();
    EXPECT_FLOAT_EQ(program.getShininess(), 10.0f);
}

TEST_F(FFProgramTest, LitBindSetsTheMaterialAndUnbindReadsTheSwitchThen)
{
    auto program = std::make_unique<FFProgram>(); // through the class's own allocator
    program->setAmbient(Colour(0.1f, 0.2f, 0.3f, 1));
    program->setSpecular(Colour(0.5f, 0.5f, 0.5f, 1));
    program->setShininess(32);
    program->enableLighting(true);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING)); // applied at the next bind
    program->bind();
    EXPECT_TRUE(lightingEnabled());
    EXPECT_EQ(material(GL_AMBIENT), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(material(GL_DIFFUSE), (std::array<float, 4>{0.6f, 0.6f, 0.6f, 1}));
    EXPECT_EQ(material(GL_SPECULAR), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(material(GL_EMISSION), (std::array<float, 4>{0, 0, 0, 0}));
    float shininess = 0;
    glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess);
    EXPECT_FLOAT_EQ(shininess, 32);
    // Copied while the switch is still on, so the copy's unbind can turn off the lighting that the
    // original, switched off first, leaves on.
    FFProgram copy(*program);
    program->enableLighting(false);
    program->unbind();
    EXPECT_TRUE(lightingEnabled()) << "switched off before unbind: left on";
    copy.unbind();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

// The diffuse colour reaches what is drawn next, lit or not.
TEST_F(FFProgramTest, SetDiffuseAppliesAtOnce)
{
    for (bool lit : {false, true}) {
        SCOPED_TRACE(lit ? "lit" : "unlit");
        device->clear(5);
        FFProgram program;
        program.enableLighting(lit);
        // Black ambient adds nothing to the lit pixel, so green and blue can be expected to be
        // exactly 0.
        program.setAmbient(Colour(0, 0, 0, 1));
        program.bind();
        program.setDiffuse(Colour(1, 0, 0, 1));
        EXPECT_EQ(material(GL_DIFFUSE), (std::array<float, 4>{1, 0, 0, 1}));
        // Light 0 shines along -z by default onto a quad facing +z.
        glNormal3f(0, 0, 1);
        quad(-1, -1, 1, 1, 0);
        program.unbind();
        const Rgba drawn = pixel(16, 16);
        EXPECT_GE(drawn[0], 250);
        EXPECT_EQ(drawn[1], 0);
        EXPECT_EQ(drawn[2], 0);
    }
}

} // namespace
} // namespace kvxtest
