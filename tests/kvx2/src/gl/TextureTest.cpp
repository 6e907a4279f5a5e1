/*
 * Uploads small images with known texels into 1D, 2D, 3D and cube textures and checks the result,
 * either by drawing and reading pixels or by asking GL for what it stored. quadrantImage and solid
 * make the source images; drawWith and drawFaceColumns spread a texture over the target so that
 * each texel or face covers a region with a pixel to compare. The TextureTest fixture shares one
 * sampler state among the draws and drops all bindings before destroying it. Other tests cover the
 * format tables, the device's texture lists and memory figure, and the binding of units. The
 * bodies for older contexts are disabled and get run by name through runChildTest, with the GL
 * version overridden.
 */
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include "kvx2/src/gl/CubeMap.h"
#include "kvx2/src/gl/Image.h"
#include "kvx2/src/gl/Program.h"
#include "kvx2/src/gl/Texture.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace kvx::gl;
using kvx::Image;

namespace kvxtest {
namespace {

// Format numbers of the descriptors, not GL enums; textureInternalFormat() and textureBaseFormat()
// translate them.
constexpr unsigned kRGB8 = 32, kRGBA8 = 40, kLUMINANCE8 = 13, kRGBA16 = 43, kRGBA32F = 58;

/// A 2 x 2 image with red, green, blue and white texels (bottom left, bottom right, top left,
/// top right) in any of the image formats and types.
Image quadrantImage(Image::PixelFormat format, Image::PixelDataType type)
{
    Image image(2, 2, format, type);
    const float texels[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    const unsigned channels = Image::channelsOf(format);
    std::uint8_t* data = image.asUint8();
    for (unsigned t = 0; t < 4; ++t)
        for (unsigned c = 0; c < channels; ++c) {
            // The alpha image holds each texel's red as its only channel.
            const float value = texels[t][format == Image::kAlpha ? 0 : c];
            // Counts channel values, not bytes, so the same index serves every type after the
            // cast. Texel 2, channel 1 of an RGB image is 2 * 3 + 1 = 7. This relies on rows
            // without padding.
            const std::size_t at = t * channels + c;
            switch (type) {
            case Image::kUnsignedByte: data[at] = std::uint8_t(value * 255); break;
            case Image::kUnsignedShort: reinterpret_cast<std::uint16_t*>(data)[at] = std::uint16_t(value * 65535); break;
            // Computed in double because float cannot hold 4294967295: it would round to
            // 4294967296, which does not fit the 32-bit result.
            case Image::kUnsignedInt: reinterpret_cast<std::uint32_t*>(data)[at] = std::uint32_t(double(value) * 4294967295.0); break;
            // 0x3C00 is 1.0 as a half float. Two values are enough because the texel table holds
            // nothing but 0 and 1.
            case Image::kHalfFloat: reinterpret_cast<std::uint16_t*>(data)[at] = value != 0 ? 0x3C00 : 0; break;
            case Image::kFloat: reinterpret_cast<float*>(data)[at] = value; break;
            case Image::kDouble: reinterpret_cast<double*>(data)[at] = double(value); break;
            default: break;
            }
        }
    return image;
}

class TextureTest : public GLTargetTest
{
protected:
    void SetUp() override
    {
        GLTargetTest::SetUp();
        if (HasFatalFailure())
            return;
        // Made from an unchanged descriptor, and only once the base fixture is known to have
        // succeeded.
        nearest = device->createSamplerState(SamplerStateDesc());
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp, when there may be no device. The
        // bindings go first so that none still refers to the sampler state when it is destroyed,
        // and the base comes last because both calls need the device.
        if (device != nullptr) {
            device->resetBindings();
            device->destroySamplerState(nearest);
        }
        GLTargetTest::TearDown();
    }

    /// Draws the whole target with texture coordinates 0 to 1 across it.
    static void texturedQuad()
    {
        // White leaves the texel colours unchanged under GL's default modulate mode; a colour left
        // over from other drawing would tint them.
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
    }

    /// Binds the texture on unit 0 with the nearest sampler and draws it over the target.
    template <typename T>
    void drawWith(T* texture)
    {
        TextureBindings bindings;
        TextureBinding binding(texture);
        // Set before push_back, since the list holds its own copy of the binding.
        binding.setSamplerState(nearest);
        bindings.push_back(binding);
        device->setTextures(bindings);
        texturedQuad();
        // Turns texturing off again, so later untextured drawing and the tests of glIsEnabled
        // start from a known state.
        device->unbindTextures();
    }

    SamplerState* nearest = nullptr;
};

TEST(GLTextureFormats, TableEntries)
{
    EXPECT_EQ(textureInternalFormat(0), unsigned(GL_ALPHA));
    EXPECT_EQ(textureInternalFormat(kRGB8), unsigned(GL_RGB8));
    EXPECT_EQ(textureInternalFormat(kRGBA8), unsigned(GL_RGBA8));
    EXPECT_EQ(textureInternalFormat(47), unsigned(GL_DEPTH_COMPONENT32));
    EXPECT_EQ(textureInternalFormat(70), unsigned(GL_RGB8I));
    // The number after the last format gives 0, which callers can tell from every GL format.
    EXPECT_EQ(textureInternalFormat(71), 0u);
    EXPECT_EQ(textureBaseFormat(kRGBA8), unsigned(GL_RGBA));
    // Depth and integer formats have base formats of their own, which is why colour uploads into
    // them fail in InternalFormatsAgainstColourUploads.
    EXPECT_EQ(textureBaseFormat(46), unsigned(GL_DEPTH_COMPONENT));
    EXPECT_EQ(textureBaseFormat(59), unsigned(GL_RGBA_INTEGER));
    Texture2dDesc a, b;
    // The flags take part in the comparison, and setToDefaults() has to restore them as well for
    // the two to be equal again.
    b.miscFlags = 1;
    EXPECT_FALSE(a == b);
    b.setToDefaults();
    EXPECT_TRUE(a == b);
}

// Every pixel format and type of the image uploads into a texture that samples the texels
// back in their places.
TEST_F(TextureTest, UploadedImagesSampleBackInPlace)
{
    struct Case { Image::PixelFormat format; Image::PixelDataType type; unsigned internal; };
    // The internal format need not mirror the image: GL converts on upload. RGB images have no
    // alpha, and GL fills in 1, so every case can expect an alpha of 255.
    const Case cases[] = {
        {Image::kRGBA, Image::kUnsignedByte, kRGBA8},    {Image::kRGB, Image::kUnsignedByte, kRGB8},
        {Image::kAlpha, Image::kUnsignedByte, kLUMINANCE8}, {Image::kRGBA, Image::kUnsignedShort, kRGBA16},
        {Image::kRGB, Image::kUnsignedInt, kRGBA8},      {Image::kRGBA, Image::kHalfFloat, kRGBA32F},
        {Image::kRGBA, Image::kFloat, kRGBA32F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " type " << c.type);
        const Image image = quadrantImage(c.format, c.type);
        Texture2dDesc desc;
        desc.width = desc.height = 2;
        desc.format = c.internal;
        Texture2d* texture = device->createTexture2d(desc, &image);
        ASSERT_NE(texture, nullptr);
        // Reading the error also clears it, so a failure is charged to the case that caused it.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Without the clear, a draw that did nothing could pass on the pixels of the previous
        // case.
        device->clear(5);
        drawWith(texture);
        // Each of the two texels spans 16 of 32 pixels. Pixel 4 samples at 4.5 / 32 = 0.14, in the
        // first texel, and pixel 28 at 0.89, in the second. Rows count from the bottom, so (4, 28)
        // is the top left texel.
        if (c.format == Image::kAlpha) {
            // Luminance: the red of each texel, grey.
            EXPECT_EQ(pixel(4, 4), (Rgba{255, 255, 255, 255}));
            EXPECT_EQ(pixel(28, 4), (Rgba{0, 0, 0, 255}));
        } else {
            EXPECT_EQ(pixel(4, 4), (Rgba{255, 0, 0, 255}));
            EXPECT_EQ(pixel(28, 4), (Rgba{0, 255, 0, 255}));
            EXPECT_EQ(pixel(4, 28), (Rgba{0, 0, 255, 255}));
            EXPECT_EQ(pixel(28, 28), (Rgba{255, 255, 255, 255}));
        }
        device->destroyTexture2d(texture);
    }
    shot("texture-quadrants", 32, 32);
}

// The upload passes the image's own pixel format, so the internal formats that cannot take
// colour bytes leave a GL error; empty textures of every format are allocated cleanly.
TEST_F(TextureTest, InternalFormatsAgainstColourUploads)
{
    const Image image = quadrantImage(Image::kRGBA, Image::kUnsignedByte);
    std::vector<unsigned> refused;
    for (unsigned format = 0; format < kNumTextureFormats; ++format) {
        Texture2dDesc desc;
        desc.width = desc.height = 2;
        desc.format = format;
        Texture2d* empty = device->createTexture2d(desc);
        // Checked before the second creation, so that an error found later can come only from the
        // upload.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "empty texture of format " << format;
        device->destroyTexture2d(empty);
        Texture2d* filled = device->createTexture2d(desc, &image);
        // Kept in a variable because a second glGetError() would no longer return the same error.
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            EXPECT_EQ(error, GLenum(GL_INVALID_OPERATION)) << "format " << format;
            refused.push_back(format);
        }
        device->destroyTexture2d(filled);
    }
    // The depth formats and the integer formats.
    EXPECT_EQ(refused, (std::vector<unsigned>{44, 45, 46, 47, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70}));
    // Double pixels have no GL type for uploads at all.
    const Image doubles = quadrantImage(Image::kRGBA, Image::kDouble);
    Texture2dDesc desc;
    desc.width = desc.height = 2;
    desc.format = kRGBA8;
    Texture2d* texture = device->createTexture2d(desc, &doubles);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
    device->destroyTexture2d(texture);
}

TEST_F(TextureTest, SetDataRefusesTooSmallOrFormatlessImages)
{
    Texture2dDesc desc;
    desc.width = desc.height = 2;
    desc.format = kRGBA8;
    Texture2d* texture = device->createTexture2d(desc);
    // Two texels where the texture needs four.
    const Image small(2, 1, Image::kRGBA, Image::kUnsignedByte);
    EXPECT_FALSE(texture->setData(small));
    Image other;
    EXPECT_EQ(other.getPixelFormat(), Image::kOtherFormat);
    EXPECT_FALSE(texture->setData(other));
    // Looked up after both refusals, so either of them may have written the message.
    EXPECT_TRUE(logger.hasStart(L"Texture upload refused"));
    EXPECT_FALSE(texture->setData(*target));
    // A creation with too small an image still gives a texture of the descriptor's size.
    Texture2d* sized = device->createTexture2d(desc, &small);
    // Asks GL for the width of level 0, which shows real storage and not just a descriptor that
    // was filled in.
    glBindTexture(GL_TEXTURE_2D, sized->textureId());
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, 2);

    const Image image = quadrantImage(Image::kRGBA, Image::kUnsignedByte);
    // The refused calls must leave the texture usable: the same object now takes a fitting image
    // and samples it.
    EXPECT_TRUE(texture->setData(image));
    drawWith(texture);
    EXPECT_EQ(pixel(28, 4), (Rgba{0, 255, 0, 255}));
    device->destroyTexture2d(sized);
    device->destroyTexture2d(texture);
}

TEST_F(TextureTest, OneAndThreeDimensionalTextures)
{
    Image line(4, Image::kRGBA, Image::kUnsignedByte);
    for (int i = 0; i < 4; ++i)
        line.asUint8()[i * 4] = std::uint8_t(60 * i); // red rises left to right
    // The width matches the image's four texels; the 3-texel image further down is refused for
    // being shorter.
    Texture1dDesc desc1;
    desc1.width = 4;
    desc1.format = kRGBA8;
    Texture1d* texture1 = device->createTexture1d(desc1, &line);
    ASSERT_NE(texture1->textureId(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
    // Read back rather than sampled: llvmpipe's code generation for 1D sampling crashes
    // under the address sanitizer (softpipe samples it fine).
    std::uint8_t texels[16] = {};
    glBindTexture(GL_TEXTURE_1D, texture1->textureId());
    glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_1D, 0);
    // Four bytes per texel: byte 4 is the red of texel 1, 60 * 1, and byte 12 the red of texel 3,
    // 60 * 3.
    EXPECT_EQ(texels[4], 60);
    EXPECT_EQ(texels[12], 180);
    EXPECT_FALSE(texture1->setData(Image(3, Image::kRGBA, Image::kUnsignedByte)));

    // The texels are left unset because only the size and the results of the calls are checked.
    const Image volume(2, 2, 2, Image::kRGB, Image::kUnsignedByte);
    Texture3dDesc desc3;
    desc3.width = desc3.height = desc3.depth = 2;
    desc3.format = kRGB8;
    Texture3d* texture3 = device->createTexture3d(desc3, &volume);
    glBindTexture(GL_TEXTURE_3D, texture3->textureId());
    GLint depth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &depth);
    glBindTexture(GL_TEXTURE_3D, 0);
    EXPECT_EQ(depth, 2);
    EXPECT_TRUE(texture3->setData(volume));
    // The line has 4 texels and the volume needs 2 * 2 * 2 = 8.
    EXPECT_FALSE(texture3->setData(line));
    EXPECT_EQ(device->getNumTexture1ds(), 1u);
    EXPECT_EQ(device->getNumTexture3ds(), 1u);
    device->destroyTexture1d(texture1);
    device->destroyTexture3d(texture3);
}

TEST_F(TextureTest, RegistryOrderAndMemory)
{
    // Later figures are compared relative to this one, so whatever the device already counts does
    // not matter.
    const std::uint64_t memory = device->getCurrentStats().textureMemory;
    Texture2dDesc desc;
    desc.width = desc.height = 4;
    desc.format = kRGBA8;
    Texture2d* a = device->createTexture2d(desc);
    Texture2d* b = device->createTexture2d(desc);
    Texture2d* c = device->createTexture2d(desc);
    CubeMap* cube = device->createCubeMap(CubeMapDesc{4, 4, 0, 0, kRGBA8});
    // The figure grows by the size of the objects themselves; the texel storage is not part of it.
    EXPECT_EQ(device->getCurrentStats().textureMemory, memory + 3 * sizeof(Texture2d) + sizeof(CubeMap));
    device->destroyTexture2d(a);
    device->destroyTexture2d(a); // no longer registered: nothing happens
    EXPECT_EQ(device->getNumTexture2ds(), 2u);
    // Removal closes the gap and keeps the order: b moves from index 1 to 0 and c from 2 to 1. An
    // index past the end gives null.
    EXPECT_EQ(device->getTexture2d(0), b);
    EXPECT_EQ(device->getTexture2d(1), c);
    EXPECT_EQ(device->getTexture2d(2), nullptr);
    EXPECT_EQ(b->getDevice(), device);
    device->destroyCubeMap(cube);
    // The repeated destruction of a must not be subtracted twice, or the figure would be one
    // Texture2d short.
    EXPECT_EQ(device->getCurrentStats().textureMemory, memory + 2 * sizeof(Texture2d));
    // b and c are left for the device to delete.
}

TEST_F(TextureTest, BindingsAndUnits)
{
    TextureBinding none;
    EXPECT_EQ(none.getKind(), TextureBinding::kNone);
    EXPECT_EQ(none.getSampler(), 0);
    EXPECT_EQ(none.getSamplerState(), nullptr);
    none.setSamplerState(nearest);
    TextureBinding copy(none);
    // A binding carries its sampler state into copies even when it has no texture.
    EXPECT_EQ(copy.getSamplerState(), nearest);
    // Without a sampler state a uniform record gives no location: the old one stays.
    TextureBinding unsampled;
    unsampled.setSampler(5);
    unsampled.setSampler(UniformAttribute());
    EXPECT_EQ(unsampled.getSampler(), 5);

    // Kind none binds nothing yet enables 2D texturing; unbinding disables it.
    TextureBindings one;
    one.push_back(none);
    EXPECT_TRUE(device->setTextures(one));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    device->unbindTextures();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    Texture2dDesc desc;
    desc.width = desc.height = 2;
    desc.format = kRGBA8;
    Texture2d* texture = device->createTexture2d(desc);
    kvx::Matrix tm;
    tm.setTranslation(kvx::Vector3(1, 2, 3));
    // The matrix, sampler state and sampler are all given values so that init() has something to
    // reset.
    TextureBinding bound(texture, tm);
    bound.setSamplerState(nearest);
    bound.setSampler(3);
    bound.init(texture);
    EXPECT_EQ(bound.getSamplerState(), nullptr); // init starts over
    EXPECT_EQ(bound.getTM(), kvx::Matrix::kIdentity);

    const unsigned units = device->getCaps()->maxNumTextures();
    TextureBindings full(units, bound);
    EXPECT_FALSE(device->setTextures(full)); // as many as there are units: false, none dropped
    EXPECT_EQ(device->getTextures().size(), units);
    GLint name = 0;
    // The last unit is the one that would be empty if the list had been cut short.
    glActiveTexture(GL_TEXTURE0 + units - 1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    EXPECT_EQ(unsigned(name), texture->textureId());
    // The active unit is global GL state, so each look at another unit is followed by a return to
    // unit 0.
    glActiveTexture(GL_TEXTURE0);
    full.push_back(bound);
    // Counting is switched on around a single call, which is why exactly one setTextures call is
    // expected.
    device->enableStats();
    EXPECT_FALSE(device->setTextures(full));
    EXPECT_EQ(device->getTextures().size(), units);
    EXPECT_EQ(device->getCurrentStats().setTexturesCalls, 1u);
    EXPECT_EQ(device->getCurrentStats().texturesBound, units + 1); // counted before the cut
    device->disableStats();
    device->resetBindings();
    EXPECT_TRUE(device->getTextures().empty());
    // The highest unit shows that resetBindings() reaches past unit 0.
    glActiveTexture(GL_TEXTURE0 + units - 1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    EXPECT_EQ(name, 0);
    glActiveTexture(GL_TEXTURE0);
    device->destroyTexture2d(texture);
}

// ---- Cube maps

Image solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, unsigned size = 2)
{
    Image image(size, size, Image::kRGBA, Image::kUnsignedByte);
    // Four bytes per texel with full alpha; size is the edge of a square image, so size * size
    // texels are written.
    for (unsigned i = 0; i < size * size; ++i) {
        std::uint8_t* p = image.asUint8() + i * 4;
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
    }
    return image;
}

/// Six 8-pixel-wide columns of the target, each sampling the cube along one face's axis.
void drawFaceColumns()
{
    // The same order as the image arguments of createCubeMap and GL's face enums: positive then
    // negative X, Y and Z.
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    glColor4f(1, 1, 1, 1);
    for (int face = 0; face < 6; ++face) {
        // The clip range of 2 is split in six: face 0 runs from -1 to -0.67 and face 3 from 0 to
        // 0.33.
        const float x0 = -1.0f + face * (2.0f / 6.0f), x1 = x0 + 2.0f / 6.0f;
        // Set once before glBegin, the coordinate stays current for all four vertices, so the
        // whole column samples the middle of one face.
        glTexCoord3fv(directions[face]);
        glBegin(GL_QUADS);
        glVertex2f(x0, -1);
        glVertex2f(x1, -1);
        glVertex2f(x1, 1);
        glVertex2f(x0, 1);
        glEnd();
    }
}

TEST_F(TextureTest, CubeMapSamplesEachFace)
{
    // Six different colours, so that two swapped faces cannot go unnoticed.
    const Image faces[6] = {solid(255, 0, 0), solid(0, 255, 0), solid(0, 0, 255),
                            solid(255, 255, 0), solid(0, 255, 255), solid(255, 0, 255)};
    CubeMap* cube = device->createCubeMap(CubeMapDesc{2, 2, 0, 0, kRGBA8}, &faces[0], &faces[1], &faces[2],
                                          &faces[3], &faces[4], &faces[5]);
    ASSERT_NE(cube->textureId(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    // Redraws from a cleared target on each call, so it can be used again after a face has been
    // replaced.
    auto sampleColumns = [&] {
        device->clear(5);
        TextureBindings bindings;
        TextureBinding binding(cube);
        binding.setSamplerState(nearest);
        bindings.push_back(binding);
        device->setTextures(bindings);
        drawFaceColumns();
        device->unbindTextures();
        std::vector<Rgba> columns;
        // Takes the centre of each column, away from the shared edges: x is 2 for face 0, 18 for
        // face 3 and 29 for face 5.
        for (int face = 0; face < 6; ++face)
            columns.push_back(pixel(int(32.0f * (face + 0.5f) / 6.0f), 16));
        return columns;
    };
    EXPECT_EQ(sampleColumns(), (std::vector<Rgba>{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                                                  {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}}));
    shot("cube-faces", 32, 32);
    // Face 3 is negative Y.
    EXPECT_TRUE(cube->setData(CubeMap::kNegativeY, solid(255, 255, 255)));
    // Drawn again because the new face contents show only in a fresh rendering.
    EXPECT_EQ(sampleColumns()[3], (Rgba{255, 255, 255, 255}));
    EXPECT_FALSE(cube->setData(CubeMap::kNegativeY, solid(1, 1, 1, 1))); // smaller than a face
    device->destroyCubeMap(cube);
}

TEST_F(TextureTest, CubeMapWithOneImageHasFiveEmptyFacesOfItsSize)
{
    const Image positiveZ = solid(0, 255, 255, 4);
    CubeMap* cube = device->createCubeMap(CubeMapDesc{4, 4, 0, 0, kRGBA8}, nullptr, nullptr, nullptr, nullptr,
                                          &positiveZ, nullptr);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->textureId());
    // GL numbers the six face targets consecutively, so adding the face index to the positive X
    // target reaches each of them.
    for (int face = 0; face < 6; ++face) {
        GLint width = 0;
        glGetTexLevelParameteriv(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 4) << "face " << face;
    }
    std::vector<std::uint8_t> texels(4 * 4 * 4);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    // The source colour is (0, 255, 255), so the first texel has red 0 at byte 0 and green 255 at
    // byte 1.
    EXPECT_EQ(texels[1], 255);
    EXPECT_EQ(texels[0], 0);
    device->destroyCubeMap(cube);
}

// ---- Older contexts, each in a fresh process

TEST(GLTextureFallback, WithoutThreeDimensionalOrCubeTextures)
{
    // The override has to be in the environment before the GL context is made, hence the separate
    // process. The DISABLED_ prefix keeps the body out of ordinary runs, where its first assertion
    // would fail on a newer context.
    EXPECT_TRUE(runChildTest("GLTextureFallbackChild.DISABLED_Version11", {"MESA_GL_VERSION_OVERRIDE=1.1"}));
}

TEST(GLTextureFallback, WithoutMultitexturing)
{
    EXPECT_TRUE(runChildTest("GLTextureFallbackChild.DISABLED_Version13", {"MESA_GL_VERSION_OVERRIDE=1.3"}));
}

// The tests on this fixture read GL state and draw nothing, so they need a device but no sampler
// state or quad helpers.
class GLTextureFallbackChild : public GLDeviceTest {};

TEST_F(GLTextureFallbackChild, DISABLED_Version11)
{
    // Stops at once if the override had no effect, since the expectations below hold only without
    // GL 1.2.
    ASSERT_FALSE(device->getCaps()->hasGL12());
    const Image image(2, 2, 2, Image::kRGBA, Image::kUnsignedByte);
    Texture3dDesc desc3;
    desc3.width = desc3.height = desc3.depth = 2;
    desc3.format = kRGBA8;
    Texture3d* volume = device->createTexture3d(desc3, &image);
    // Creation still returns an object, but with texture name 0 and a cleared descriptor. Code
    // that has to know whether a texture exists must look at textureId(), not at the pointer.
    EXPECT_EQ(volume->textureId(), 0u);
    EXPECT_EQ(volume->getDesc().width, 0u);
    EXPECT_EQ(volume->getDesc().format, 0u);
    // True although there is no GL texture, while the cube map below returns false in the same
    // situation; the result does not say that texels were stored.
    EXPECT_TRUE(volume->setData(image));

    CubeMap* cube = device->createCubeMap(CubeMapDesc{2, 2, 0, 0, kRGBA8});
    EXPECT_EQ(cube->textureId(), 0u);
    EXPECT_EQ(cube->getDesc().width, 0u);
    // The cube map falls back to format 32, the value of kRGB8, where the volume falls back to 0.
    EXPECT_EQ(cube->getDesc().format, 32u);
    EXPECT_FALSE(cube->setData(CubeMap::kPositiveX, Image(2, 2, Image::kRGBA, Image::kUnsignedByte)));
    device->destroyTexture3d(volume);
    device->destroyCubeMap(cube);
}

TEST_F(GLTextureFallbackChild, DISABLED_Version13)
{
    ASSERT_FALSE(device->getCaps()->hasGL14());
    Texture2dDesc desc;
    desc.width = desc.height = 2;
    desc.format = kRGBA8;
    Texture2d* texture = device->createTexture2d(desc);
    TextureBindings two;
    // The same texture twice, so the name 0 found on unit 1 later can only mean that nothing was
    // bound there.
    two.push_back(TextureBinding(texture));
    two.push_back(TextureBinding(texture));
    device->setTextures(two);
    // Only unit 0 was bound: unit 1 is never selected.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    EXPECT_EQ(unsigned(name), texture->textureId());
    // GL 1.3 itself has texture units, so the test can select unit 1 and look at what the device
    // left alone. The enable flag is also kept per unit, so the check for GL_TEXTURE_2D belongs to
    // unit 1 too.
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    EXPECT_EQ(name, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Back to unit 0 before the device resets its bindings, which it made on that unit.
    glActiveTexture(GL_TEXTURE0);
    device->resetBindings();
    device->destroyTexture2d(texture);
}

} // namespace
} // namespace kvxtest
