/*
 * Renders a small known scene through the GL renderer in an offscreen context and checks the
 * pixels that come back. The fixture makes a fresh render context, window target and renderer for
 * each test; draw() renders and reads back, and at() turns a world point into the pixel to look
 * at. Some tests compare colours at such points, others compare whole images or the renderer's
 * counters for uploads and buffers. GL state set directly by a test outlives the renderer objects,
 * so a test that changes it has to put it back.
 */
#include "platform/scenix/GLHeaders.h"
#include "platform/scenix/RendererGLFSQ.h"
#include "platform/scenix/SceneRendererGL2.h"
#include "tests/support/SceneFixtures.h"
#include "tools/offscreen-gl/OffscreenGLContext.h"

#include <gtest/gtest.h>

using namespace scenefixtures;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

class RendererGL : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without a GL context the test is skipped here, before any object that needs one is
        // created.
        if (!gl.ok())
            GTEST_SKIP() << gl.error();
        context = nvgl::RenderContextGL::create();
        ASSERT_TRUE(context);
        window = nvgl::RenderTargetGLFB::create(context);
        window->setSize(kWidth, kHeight);
        // The tests look for exactly this colour where nothing should be drawn, and makeFbo clears
        // to the same one so that both targets can share the checks.
        window->setClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        renderer = nvgl::SceneRendererGL2::create(window);
    }

    // Renders the known scene into target and reads it back.
    Image draw(const nvgl::RenderTargetGLSharedPtr& target)
    {
        // The render and the read belong together: readPixels is given only a size and no target,
        // so no other target may be rendered in between.
        renderer->render(known.viewState, target);
        glFinish();
        return {offscreengl::readPixels(kWidth, kHeight), kWidth, kHeight};
    }

    // The pixel follows from the known scene's own projection, so it does not fit a test that
    // swaps in another camera.
    void at(const nvmath::Vec3f& p, int& x, int& y) const { known.project(p, kWidth, kHeight, x, y); }

    // A reference, so the fixture does not own the context and its GL state is not reset when a
    // test ends.
    offscreengl::OffscreenGLContext& gl = offscreengl::sharedContext(kWidth, kHeight);
    KnownScene known;
    nvgl::RenderContextGLSharedPtr context;
    nvgl::RenderTargetGLFBSharedPtr window;
    nvgl::SceneRendererGL2SharedPtr renderer;
};

// Builds an offscreen target of the window's size with a readable colour texture, depth and
// stencil. The attachments are created without a size and receive it through setSize.
nvgl::RenderTargetGLFBOSharedPtr makeFbo(const nvgl::RenderContextGLSharedPtr& context)
{
    auto fbo = nvgl::RenderTargetGLFBO::create(context);
    fbo->setAttachment(GL_COLOR_ATTACHMENT0, nvgl::AttachmentTexture::create(nvgl::TextureGLRectangle::create(
                                                 GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE)));
    // One renderbuffer in a packed format, 24 bits of depth and 8 of stencil, serves both
    // attachment points below.
    auto depthStencil = nvgl::AttachmentRenderbuffer::create(nvgl::RenderbufferGL::create(GL_DEPTH24_STENCIL8));
    fbo->setAttachment(GL_DEPTH_ATTACHMENT, depthStencil);
    fbo->setAttachment(GL_STENCIL_ATTACHMENT, depthStencil);
    fbo->setSize(kWidth, kHeight);
    fbo->setClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    return fbo;
}

} // namespace

// The known scene shows each node's colour where it lies, in the window and in an FBO alike.
TEST_F(RendererGL, KnownSceneColoursInWindowAndFrameBufferObject)
{
    auto fbo = makeFbo(context);
    ASSERT_TRUE(fbo->isComplete());
    int bx, by, sx, sy, lx, ly, wx, wy, yx, yy, cx, cy;
    at({KnownScene::kBoxX, 0, 1}, bx, by);
    at({KnownScene::kSphereX, 0, 1}, sx, sy);
    at({0, KnownScene::kLineY, 0}, lx, ly);
    at({-1.5f, KnownScene::kSwitchY, 0.5f}, wx, wy);
    at({1.5f, KnownScene::kSwitchY, 0.5f}, yx, yy);
    at({0, 0, 0}, cx, cy);
    // Both pointers are converted to the base type because the elements of a braced list in a
    // range loop must share one type.
    for (const nvgl::RenderTargetGLSharedPtr& target : {nvgl::RenderTargetGLSharedPtr(window),
                                                        nvgl::RenderTargetGLSharedPtr(fbo)}) {
        const Image image = draw(target);
        EXPECT_TRUE(image.is(bx, by, 1, 0, 0)) << "lit box shows its diffuse red: " << image.describe(bx, by);
        EXPECT_TRUE(image.is(sx, sy, 0, 1, 0)) << "sphere shows its emissive green: " << image.describe(sx, sy);
        // A thin line may be rasterised one row above or below its projected position, so three
        // rows are searched.
        bool lineFound = false;
        for (int y = ly - 1; y <= ly + 1; ++y)
            lineFound = lineFound || image.is(lx, y, 0, 0, 1);
        EXPECT_TRUE(lineFound) << "blue line near " << image.describe(lx, ly);
        EXPECT_TRUE(image.is(wx, wy, 1, 1, 1)) << "active switch child: " << image.describe(wx, wy);
        EXPECT_TRUE(image.is(yx, yy, 0.1f, 0.2f, 0.3f)) << "inactive switch child hidden: " << image.describe(yx, yy);
        EXPECT_TRUE(image.is(cx, cy, 0.1f, 0.2f, 0.3f)) << "background: " << image.describe(cx, cy);
    }
}

TEST_F(RendererGL, TraversalMaskHidesANodeAndMaterialChangesShow)
{
    int bx, by, sx, sy;
    at({KnownScene::kBoxX, 0, 1}, bx, by);
    at({KnownScene::kSphereX, 0, 1}, sx, sy);
    // A node is drawn when its mask shares a bit with the view's. Here 0x2 & 0x1 is 0 and the box
    // disappears; with 0x3 below the result is 0x2 and it returns.
    known.box->setTraversalMask(0x2);
    known.viewState->setTraversalMask(0x1);
    Image image = draw(window);
    EXPECT_TRUE(image.is(bx, by, 0.1f, 0.2f, 0.3f)) << "masked box hidden: " << image.describe(bx, by);
    EXPECT_TRUE(image.is(sx, sy, 0, 1, 0)) << image.describe(sx, sy);

    known.viewState->setTraversalMask(0x3);
    // The material is changed in place after a render has already used it, so a renderer holding
    // on to the old colour would fail here.
    known.box->getStateSet(0)->getMaterial()->setDiffuseColor({0.0f, 0.5f, 1.0f});
    image = draw(window);
    EXPECT_TRUE(image.is(bx, by, 0.0f, 0.5f, 1.0f)) << "new material colour: " << image.describe(bx, by);
}

// However narrow the camera's own clip range (a camera dollied away from where its last zoom
// fitted the planes), the render holds the whole scene: perspective and parallel alike.
TEST_F(RendererGL, ClipRangeWidensToHoldTheScene)
{
    int bx, by, sx, sy;
    at({KnownScene::kBoxX, 0, 1}, bx, by);
    at({KnownScene::kSphereX, 0, 1}, sx, sy);
    struct Range
    {
        float nearD;
        float farD;
    };
    // The first range ends too soon, the second starts too deep and the third is a slice only 0.1
    // thick, so the far plane, the near plane and then both have to give way.
    for (const Range range : {Range{0.5f, 2.0f}, Range{20.0f, 30.0f}, Range{9.95f, 10.05f}}) {
        known.camera->setNearDistance(range.nearD);
        known.camera->setFarDistance(range.farD);
        const Image image = draw(window);
        EXPECT_TRUE(image.is(bx, by, 1, 0, 0)) << range.nearD << ": " << image.describe(bx, by);
        EXPECT_TRUE(image.is(sx, sy, 0, 1, 0)) << range.nearD << ": " << image.describe(sx, sy);
    }

    // A parallel camera inside the scene, its range beyond the box: the box, around and
    // behind its position, shows all the same.
    auto parallel = nvsg::ParallelCamera::create();
    parallel->setPosition({0.0f, 0.0f, 0.0f});
    parallel->setWindowHeight(8.0f);
    parallel->setNearDistance(0.6f);
    parallel->setFarDistance(1.0f);
    known.viewState->setCamera(parallel);
    const nvmath::Vec3f boxCentre(KnownScene::kBoxX, 0.0f, 0.0f);
    const Image image = draw(window);
    // Worked out by hand for the parallel camera: the window is 8 high and 8 * 160 / 120 = 10.67
    // wide, which makes 15 pixels per unit, counted from the middle column 80.
    const int x = int((boxCentre.x / (8.0f * float(kWidth) / float(kHeight)) + 0.5f) * float(kWidth));
    EXPECT_TRUE(image.is(x, kHeight / 2, 1, 0, 0)) << image.describe(x, kHeight / 2);
}

// The range comes from what the render itself draws, this very frame: the bounds it holds
// are the scene's own, a node moved since the last render is held where it is now, and a
// node the view's mask leaves out widens nothing.
TEST_F(RendererGL, ClipRangeHoldsWhatThisRenderDraws)
{
    draw(window);
    const nvmath::Sphere3f all = known.root->getBoundingSphere();
    // Compared exactly, without a tolerance: the renderer should report the same sphere that the
    // scene computes.
    EXPECT_EQ(renderer->getLastSceneBounds().center, all.center);
    EXPECT_EQ(renderer->getLastSceneBounds().radius, all.radius);

    // The box leaves the camera's narrow range and the last render's bounds, towards the eye.
    known.camera->setNearDistance(9.95f);
    known.camera->setFarDistance(10.05f);
    // Relies on the box's transform being the first child of the root; the cast gives null if that
    // order changes.
    auto boxPlace = nvutil::dynamic_pointer_cast<nvsg::Transform>(known.root->getChild(0));
    ASSERT_TRUE(boxPlace);
    boxPlace->setTranslation({-0.5f, 0.0f, 7.0f});
    int x, y;
    // The box centre moves to z = 7, so the point on its front lies one unit nearer to the eye, at
    // z = 8.
    at({-0.5f, 0.0f, 8.0f}, x, y);
    const Image image = draw(window);
    EXPECT_TRUE(image.is(x, y, 1, 0, 0)) << "moved box: " << image.describe(x, y);

    // Taken after the box has moved, since the sphere saved at the start no longer describes the
    // scene.
    const nvmath::Sphere3f shown = renderer->getLastSceneBounds();
    // At z = -500 this box would enlarge the bounds by hundreds of units, so unchanged bounds show
    // that the mask kept it out.
    auto hidden = placed(geoNode(materialOf({1.0f, 1.0f, 1.0f}), makeBox(1.0f)), {0.0f, 0.0f, -500.0f});
    hidden->setTraversalMask(0x1000000u);
    known.root->addChild(hidden);
    draw(window);
    EXPECT_EQ(renderer->getLastSceneBounds().center, shown.center);
    EXPECT_EQ(renderer->getLastSceneBounds().radius, shown.radius);
}

// Buffers are uploaded once per revision: redraws upload nothing, a changed set once more,
// and a set gone from the scene releases its buffers.
TEST_F(RendererGL, BuffersUploadOncePerRevision)
{
    draw(window);
    const unsigned long first = renderer->getUploadCount();
    // Three meshes with a vertex set and an index set each make 6, and the line's vertex set makes
    // 7.
    EXPECT_EQ(first, 7u) << "three drawn meshes with index sets, one line set";
    draw(window);
    draw(window);
    EXPECT_EQ(renderer->getUploadCount(), first);

    auto sphere = nvutil::dynamic_pointer_cast<nvsg::Primitive>(known.sphere->getDrawable(0));
    auto vertices = sphere->getVertexAttributeSet();
    // Works on a copy, and the change counts only once setVertices hands it back to the set.
    std::vector<nvmath::Vec3f> moved(vertices->getVertices(), vertices->getVertices() + vertices->getNumberOfVertices());
    for (auto& p : moved)
        p = p * 0.5f;
    vertices->setVertices(moved.data(), unsigned(moved.size()));
    draw(window);
    // Only the vertex set has changed; the index set keeps its buffer, so the count grows by one
    // and not two.
    EXPECT_EQ(renderer->getUploadCount(), first + 1);

    const unsigned buffered = renderer->getBufferedSetCount();
    // All handles have to go, these two locals as well as the fixture's members and the root's
    // children. Any one left would keep its vertex set alive, and the buffers with it.
    sphere.reset();
    vertices.reset();
    known.root->clearChildren();
    known.box.reset();
    known.sphere.reset();
    known.lines.reset();
    known.switchNode.reset();
    // The count is read after another render, which gives the renderer the chance to drop buffers
    // whose sets are gone.
    draw(window);
    EXPECT_EQ(renderer->getBufferedSetCount(), 0u) << "was " << buffered;
}

// Lights hang under groups; a scene without any is lit from the eye.
TEST_F(RendererGL, HeadlightWithoutSceneLights)
{
    auto root = nvsg::Group::create();
    root->addChild(geoNode(materialOf({0.0f, 1.0f, 0.0f}), makeBox(1.0f)));
    known.scene->setRootNode(root);
    int cx, cy;
    // This point is on the face turned to the eye, where light coming from the eye shows the full
    // diffuse green.
    at({0, 0, 1}, cx, cy);
    const Image image = draw(window);
    EXPECT_TRUE(image.is(cx, cy, 0, 1, 0)) << image.describe(cx, cy);
}

// Each primitive shows as it does drawn alone, whatever was drawn before it in the frame: a
// lit box after per-vertex colours, plain lines after coloured ones, an opaque box after a
// translucent one, a back face seen (two-sided: its own material), texture coordinates.
TEST_F(RendererGL, EachPrimitiveShowsAsDrawnAlone)
{
    const auto red = materialOf({0.9f, 0.2f, 0.2f});
    const auto yellow = materialOf({1.0f, 1.0f, 0.0f});
    auto colouredBox = makeBox(0.6f);
    // One colour for each of the box's 24 vertices, four corners on each of six faces.
    const std::vector<Vec3f> green(24, Vec3f{0.1f, 0.8f, 0.3f});
    colouredBox->getVertexAttributeSet()->setColors(green.data(), unsigned(green.size()));
    auto translucent = materialOf({1.0f, 1.0f, 1.0f});
    translucent->getMaterial()->setOpacity(0.5f);
    auto twoFaced = materialOf({0.9f, 0.2f, 0.2f});
    // Only the back face gets this colour, so seeing it proves that the back material was used and
    // not the red front one.
    twoFaced->getMaterial()->setDiffuseColor({0.0f, 0.8f, 0.8f}, nvsg::NVSG_BACK_FACE);
    // A square whose front faces away from the camera.
    const Vec3f corners[4] = {{-0.6f, -0.6f, 0.0f}, {0.6f, -0.6f, 0.0f}, {-0.6f, 0.6f, 0.0f}, {0.6f, 0.6f, 0.0f}};
    const Vec3f away[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    // Seen from the camera, corners 0, 2, 1 run clockwise, which makes this the back side and
    // agrees with the normals along -z.
    const std::uint32_t clockwise[6] = {0, 2, 1, 1, 2, 3};
    auto backFacing = nvsg::Primitive::create();
    backFacing->setPrimitiveType(nvsg::PRIMITIVE_TRIANGLES);
    backFacing->setVertexAttributeSet(nvsg::VertexAttributeSet::create());
    backFacing->getVertexAttributeSet()->setVertices(corners, 4);
    backFacing->getVertexAttributeSet()->setNormals(away, 4);
    backFacing->setIndexSet(nvsg::IndexSet::create());
    backFacing->getIndexSet()->setData(clockwise, 6);
    auto textured = makeBox(0.6f);
    const std::vector<float> uv(48, 0.5f);
    textured->getVertexAttributeSet()->setVertexData(nvsg::NVSG_TEXCOORD0, 2, nvsg::NVSG_FLOAT, uv.data(), 0, 24);
    const auto line = [](const Vec3f& colour) { return makeLines({{-0.6f, 0, 0}, {0.6f, 0, 0}}, colour); };
    const auto plainLine = [] {
        auto p = makeLines({{-0.6f, 0, 0}, {0.6f, 0, 0}}, {0, 0, 0});
        // The black colours stay in the set but are switched off, so the line has to take its
        // colour from the yellow material.
        p->getVertexAttributeSet()->setEnabled(nvsg::NVSG_COLOR, false);
        return p;
    };
    // The order is the test: an item that sets special state, such as colours or opacity, is
    // followed by one that does not and would show any state left behind.
    const std::vector<nvsg::GeoNodeSharedPtr> items = {
        geoNode(red, makeBox(0.6f)),          geoNode(red, colouredBox),
        geoNode(red, makeBox(0.6f)),          geoNode(red, line({0, 0, 1})),
        geoNode(yellow, plainLine()),         geoNode(red, line({1, 0, 1})),
        geoNode(yellow, plainLine()),         geoNode(translucent, makeBox(0.6f)),
        geoNode(materialOf({0.2f, 0.3f, 1.0f}), makeBox(0.6f)), geoNode(twoFaced, backFacing),
        geoNode(materialOf({0.5f, 0.5f, 0.5f}), textured)};
    std::vector<nvsg::NodeSharedPtr> placedItems;
    // Lays the items out four to a row, 2.4 apart. They reach 0.6 to each side, so neighbours do
    // not overlap and the single images can be merged pixel by pixel.
    for (std::size_t i = 0; i < items.size(); ++i)
        placedItems.push_back(placed(items[i], {-3.6f + 2.4f * float(i % 4), 2.4f - 2.4f * float(i / 4), 0.0f}));

    known.root->clearChildren();
    const Image background = draw(window);
    // Starts as the empty background and collects the pixels that each item changes when drawn
    // alone.
    Image expected = background;
    for (std::size_t i = 0; i < placedItems.size(); ++i) {
        known.root->clearChildren();
        known.root->addChild(placedItems[i]);
        const Image alone = draw(window);
        std::size_t shown = 0;
        for (std::size_t b = 0; b < alone.rgba.size(); b += 4)
            if (!std::equal(&alone.rgba[b], &alone.rgba[b] + 4, &background.rgba[b])) {
                std::copy(&alone.rgba[b], &alone.rgba[b] + 4, &expected.rgba[b]);
                ++shown;
            }
        // An item that drew nothing would match trivially in the comparison below, so each must
        // change at least one pixel.
        EXPECT_GT(shown, 0u) << "item " << i << " shows";
    }
    known.root->clearChildren();
    for (const auto& node : placedItems)
        known.root->addChild(node);
    // All items in one frame must equal the merged image byte for byte. The assertion stops at the
    // first difference instead of reporting up to 19200 pixels.
    const Image together = draw(window);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_TRUE(std::equal(together.at(x, y), together.at(x, y) + 4, expected.at(x, y)))
                << "drawn together " << together.describe(x, y) << ", alone " << expected.describe(x, y);

    int bx, by;
    // Item 9 is the back-facing square: 9 % 4 gives column 1 and 9 / 4 gives row 2, so its centre
    // is at (-1.2, -2.4).
    at({-3.6f + 2.4f, 2.4f - 2.4f * 2, 0.0f}, bx, by);
    EXPECT_TRUE(together.is(bx, by, 0.0f, 0.8f, 0.8f)) << "back face lit in its own colour: " << together.describe(bx, by);
}

// The renderer keeps a caller's stencil state: with it on, drawn pixels mark the stencil.
TEST_F(RendererGL, CallersStencilStateReachesTheDraw)
{
    // The offscreen target is used because makeFbo gives it a stencil attachment.
    auto fbo = makeFbo(context);
    // The stencil has to be cleared with the rest, or the background pixel could not be expected
    // to read 0.
    fbo->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFFu);
    // The test passes everywhere and a pixel that also passes the depth test stores the reference
    // value 1, so drawn pixels are marked.
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glEnable(GL_STENCIL_TEST);
    renderer->render(known.viewState, fbo);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    // Switched off again so that the stencil test does not carry over into later tests on the same
    // context.
    glDisable(GL_STENCIL_TEST);
    std::vector<std::uint8_t> stencil(std::size_t(kWidth) * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    int bx, by, cx, cy;
    at({KnownScene::kBoxX, 0, 1}, bx, by);
    at({0, 0, 0}, cx, cy);
    // Rows are stored one after another from the bottom, so pixel (x, y) is at y * kWidth + x.
    EXPECT_EQ(stencil[std::size_t(by) * kWidth + std::size_t(bx)], 1);
    EXPECT_EQ(stencil[std::size_t(cy) * kWidth + std::size_t(cx)], 0);
}

TEST_F(RendererGL, FrameBufferObjectReallocatesOnlyOnResize)
{
    auto fbo = makeFbo(context);
    // makeFbo has already allocated once, so later counts are compared with this value and not
    // with zero.
    const unsigned count = fbo->getReallocationCount();
    fbo->setSize(kWidth, kHeight);
    EXPECT_EQ(fbo->getReallocationCount(), count);
    fbo->setSize(80, 60);
    EXPECT_EQ(fbo->getReallocationCount(), count + 1);
    EXPECT_TRUE(fbo->isComplete());
}

TEST_F(RendererGL, EffectErrorsAreReportedAndSamplersFoundByName)
{
    std::string errors;
    // The vertex program lacks the semicolon after ftransform() while the fragment program is
    // valid, so the error must name the vertex program.
    nvgl::EffectSource broken{"#version 120\nvoid main() { gl_Position = ftransform() }\n",
                              "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n", {}, {}};
    EXPECT_FALSE(nvgl::EffectGL::createFromSource(broken, errors));
    EXPECT_NE(errors.find("vertex program does not compile"), std::string::npos) << errors;

    nvgl::EffectSource sampling{"#version 120\nvoid main() { gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord1; }\n",
                                "#version 120\n#extension GL_ARB_texture_rectangle : enable\nuniform sampler2DRect mask;\n"
                                "void main() { gl_FragColor = texture2DRect(mask, gl_TexCoord[0].xy); }\n",
                                {},
                                {{"mask"}}};
    // Uses the string that the failed attempt filled; it is expected to be empty afterwards, so a
    // successful build has to clear old messages.
    auto effect = nvgl::EffectGL::createFromSource(sampling, errors);
    ASSERT_TRUE(effect) << errors;
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(effect->setSamplerTexture("mask", 1));
    // A name that the effect does not list is refused, so a misspelt sampler shows up in the
    // return value.
    EXPECT_FALSE(effect->setSamplerTexture("other", 1));
}

// A full-screen pass copies a rectangle texture texel for texel onto its target.
TEST_F(RendererGL, FullScreenPassReadsTexelUnderEachPixel)
{
    auto fbo = makeFbo(context);
    renderer->render(known.viewState, fbo);
    // The reference image has to be read before the pass below renders to the window.
    const Image original = {offscreengl::readPixels(kWidth, kHeight), kWidth, kHeight};

    std::string errors;
    // Rectangle textures are addressed in texels, not from 0 to 1, so the coordinates the pass
    // supplies in gl_MultiTexCoord1 must run over the pixel size of the target.
    auto effect = nvgl::EffectGL::createFromSource(
        {"#version 120\nvoid main() { gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord1; }\n",
         "#version 120\n#extension GL_ARB_texture_rectangle : enable\nuniform sampler2DRect image;\n"
         "void main() { gl_FragColor = texture2DRect(image, gl_TexCoord[0].xy); }\n",
         {false},
         {{"image"}}},
        errors);
    ASSERT_TRUE(effect) << errors;
    auto pass = nvgl::RendererGLFSQ::create(window);
    pass->setEffect(effect);
    auto texture = nvutil::dynamic_pointer_cast<nvgl::AttachmentTexture>(fbo->getAttachment(GL_COLOR_ATTACHMENT0));
    ASSERT_TRUE(texture);
    EXPECT_TRUE(pass->setSamplerTextureBySemantic("image", texture->getTextureGL()->getGLId()));
    // With no clear before the pass, the window's content has to come from the copy itself.
    window->setClearMask(0);
    pass->render();
    glFinish();
    const Image copy = {offscreengl::readPixels(kWidth, kHeight), kWidth, kHeight};
    // Exact equality also catches a shift by half a texel or a flipped row order, which a check at
    // a few points could miss.
    EXPECT_EQ(copy.rgba, original.rgba);
}
