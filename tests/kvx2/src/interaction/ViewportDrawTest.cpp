// The viewport on a real GL device: meshes drawn through render pass 0x1000 and read back
// through the viewport, picked at the pixels they cover, the GL selection pick, and a tool
// fed posted pointer events that draws its marquee.

#include "kvx2/src/Module.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/FrameBuffer.h"
#include "kvx2/src/gl/Image.h"
#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/nodes/DataNodes.h"
#include "kvx2/src/nodes/MeshRendering.h"
#include "kvx2/src/nodes/ShapeNodes.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/kvx2/src/InteractionFixture.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace kvx;
using namespace kvxtest;

namespace {

// The pixel coordinates in the tests assume this size: the view's centre is (80, 60), and half the
// height, 60, sets the scale of the projection.
constexpr int kWidth = 160, kHeight = 120;
using Pixel = std::array<int, 4>;

// Draws into a frame buffer object of its own, which has the alpha and depth bits the tests read
// back. A test places boxes with drawnBox, which also records them; drawFrame queues the recorded
// shapes and draws the pass, and pixel reads the result. Shapes placed by other means are neither
// drawn by drawFrame nor released in TearDown.
class ViewportDrawTest : public InteractionTest
{
protected:
    ViewportDrawTest() : InteractionTest(true) {}

    void SetUp() override
    {
        InteractionTest::SetUp();
        // A failed ASSERT in the base leaves just the base function, so it has to be looked for
        // here. The device pointer then stays null, which TearDown checks.
        if (HasFatalFailure())
            return;
        gldevice = viewport->getDevice();
        target = gldevice->createFrameBuffer(kWidth, kHeight, gl::ColourBufferFormat(0, 8, 8, 8, 8), gl::DepthBufferFormat(0, 24),
                                             gl::MultiSampleMode());
        ASSERT_NE(target, nullptr);
        target->bind();
        // The GL viewport matches the viewport's size, as the host keeps it.
        viewport->setSize(kWidth, kHeight);
        gldevice->setViewport(0, 0, kWidth, kHeight);
        gldevice->setClearColour(Colour(0, 0, 0, 1));
        // The camera stands ten units out on the z axis and looks toward the origin, so a face at
        // z = 2 is 8 units away.
        placeCamera(cameraAt(Vector3(0, 0, 10)));
    }

    void TearDown() override
    {
        if (gldevice != nullptr) {
            // The buffers go while the device still lives. The result is not looked at, because a
            // test may have destroyed them itself and a second call fails.
            for (const PlacedMesh& m : meshes)
                m.shape->destroyBuffers(gldevice);
            if (target != nullptr) {
                target->unbind();
                gldevice->destroyFrameBuffer(target);
            }
            // GL keeps an error until it is asked for, so this catches an invalid call from
            // anywhere in the test.
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        InteractionTest::TearDown();
    }

    // Places a box, gives it a material if a colour is passed, and makes its buffers. initBuffers
    // also settles which technique draws the mesh, so the shader folder has to be set before this
    // call, or the buffers made anew after it.
    PlacedMesh drawnBox(const wchar_t* name, const Vector3& at, const Vector3& lo, const Vector3& hi, const Colour* colour = nullptr)
    {
        PlacedMesh m = box(name, at, lo, hi);
        if (colour != nullptr) {
            ChangeBlock block(scene, __FILE__, __LINE__, L"material");
            auto* material = static_cast<MaterialNode*>(scene->createNode(MaterialNode::kClassTypeId, L"Material", nullptr));
            material->setDiffuseColour(*colour);
            m.shape->setMaterial(material);
        }
        m.shape->initBuffers(gldevice);
        meshes.push_back(m);
        return m;
    }

    /// One frame: the camera's projection and view, every placed shape queued, then pass
    /// 0x1000 drawn through the viewport.
    void drawFrame()
    {
        beginCameraFrame();
        for (const PlacedMesh& m : meshes)
            m.shape->render(viewport.get(), Viewport::kDefault);
        gldevice->getRenderPass(0x1000)->render(viewport.get());
        gldevice->endFrame();
    }

    /// Clears to black and begins a frame with the camera's projection and view.
    void beginCameraFrame()
    {
        gldevice->setViewport(0, 0, kWidth, kHeight);
        gldevice->setClearColour(Colour(0, 0, 0, 1));
        gldevice->clear(5);
        gldevice->beginFrame();
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(viewport->getCamera()->getProjectionMatrix(viewport.get()).m);
        glMatrixMode(GL_MODELVIEW);
        gldevice->loadMatrix(viewport->getCameraWorldMatrix().quickInvert());
    }

    /// The pixel at (x, y) counted from the top, read back through the viewport.
    Pixel pixel(int x, int y) const
    {
        Image image;
        // GL counts rows from the bottom, so y = 0 reads row 119. The flip uses kHeight and not
        // the viewport's own size: a test that resizes the viewport has to set it back before it
        // calls this.
        EXPECT_EQ(viewport->readColourBuffer(Viewport::kBackBuffer, image, x, kHeight - 1 - y, 1, 1), Status::kSuccess);
        const std::uint8_t* p = image.asUint8();
        return {p[0], p[1], p[2], p[3]};
    }

    /// Saves the frame as a PNG when QSCOPE_SCREENSHOT_DIR names a folder.
    void shot(const char* name) const
    {
        const char* dir = std::getenv("QSCOPE_SCREENSHOT_DIR");
        if (dir == nullptr)
            return;
        Image image;
        ASSERT_EQ(viewport->readColourBuffer(Viewport::kBackBuffer, image), Status::kSuccess);
        EXPECT_EQ(image.save(KVutils::utf8ToWide(std::string(dir) + "/viewport-" + name + ".png")), Status::kSuccess);
    }

    // The ray starts on the near plane and has a unit direction. x and y count from the top left,
    // like the arguments of pixel and of the pick.
    Ray rayAt(int x, int y) const
    {
        Vector3 nearPoint, farPoint;
        viewport->getNearFarPoints(viewport->getCameraWorldMatrix(), nearPoint, farPoint, float(x), float(y));
        Vector3 d = farPoint - nearPoint;
        d.normalise();
        return {nearPoint, d};
    }

    gl::Device* gldevice = nullptr;
    gl::FrameBuffer* target = nullptr;
    std::vector<PlacedMesh> meshes;
};

// The limits leave room for lighting: a red of 151 still counts. Alpha is not looked at, here or
// in isBlack.
bool isRed(const Pixel& p) { return p[0] > 150 && p[1] < 60 && p[2] < 60; }
bool isBlack(const Pixel& p) { return p[0] < 10 && p[1] < 10 && p[2] < 10; }

} // namespace

TEST_F(ViewportDrawTest, AMeshDrawsInItsMaterialAndIsPickedAtThePixelsItCovers)
{
    const Colour red(1, 0, 0, 1);
    const PlacedMesh m = drawnBox(L"Box", Vector3(0, 0, 0), Vector3(-2, -2, -2), Vector3(2, 2, 2), &red);
    // Without widget shader files in the host's folder the fixed-function technique draws.
    EXPECT_NE(dynamic_cast<MeshNode::mesh_render_technique_gl1*>(m.mesh->getTechnique()), nullptr);
    drawFrame();
    shot("mesh");
    // The box's front face spans the pixels (80 +- 21, 60 +- 21) at this distance.
    const int x = 90, y = 64; // right of and below the centre: world x > -y, triangle 10 of the front face
    EXPECT_TRUE(isRed(pixel(x, y))) << pixel(x, y)[0] << " " << pixel(x, y)[1];
    EXPECT_NEAR(pixel(x, y)[3], 128, 1) << "alpha 0.5 is written, not blended, in style 1";
    EXPECT_TRUE(isBlack(pixel(5, 5)));

    SelectionList list;
    RaySelectionResult result;
    ASSERT_EQ(viewport->select(list, x, y, nullptr, false, 1.0f, 0, &result, nullptr), Status::kSuccess);
    EXPECT_TRUE(list.isSelected(m.mesh));
    EXPECT_EQ(result.shape, m.shape);
    EXPECT_NEAR(result.point.z, 2.0f, 1e-3f) << "on the front face";

    // The face under the pixel: the nearest of the triangles the ray passes through.
    UIntArray faces;
    FloatArray distances;
    Ray local = rayAt(x, y);
    // The faces are tested in the mesh's own space, so the world ray goes through the inverse of
    // its transform first.
    local.inverseTransform(m.transform->getWorldMatrix());
    ASSERT_TRUE(m.mesh->intersectFaces(local, faces, distances, m.shape));
    // The ray also leaves through the back of the box, and the list is not taken to be sorted, so
    // the smallest distance is looked for. Starting at 0 counts on the assertion above for at
    // least one hit.
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < faces.size(); ++i)
        if (distances[i] < distances[nearest])
            nearest = i;
    EXPECT_EQ(faces[nearest], 10u);

    SelectionList empty;
    EXPECT_EQ(viewport->select(empty, 5, 5, nullptr, false, 1.0f, 0, nullptr, nullptr), Status::kFail);
}

TEST_F(ViewportDrawTest, ThePassDrawsThroughTheViewportsStyleAndFaceCulling)
{
    // A square facing away from the camera.
    PlacedMesh m = drawnBox(L"Back", Vector3(0, 0, 0), Vector3(-2, -2, 0), Vector3(2, 2, 0));
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"away");
        m.mesh->setPoints(boxPoints(Vector3(-2, -2, 0), Vector3(2, 2, 0)));
    }
    const struct
    {
        Viewport::FaceCulling culling;
        Viewport::RenderStyle style;
        bool drawn;
    } cases[] = {
        {Viewport::kCullBack, Viewport::kShaded, true},  // the flat box has both a front and a back face
        {Viewport::kCullNone, Viewport::kShaded, true},
    };
    for (const auto& c : cases) {
        viewport->setFaceCulling(c.culling);
        viewport->setRenderStyle(c.style);
        drawFrame();
        // Both faces lie in the plane z = 0 and one of them turns to the camera: culling back
        // faces removes the other, and the centre stays lit.
        EXPECT_EQ(!isBlack(pixel(80, 60)), c.drawn) << c.culling << " " << c.style;
    }

    // Wireframe draws the edges, not the inside.
    viewport->setRenderStyle(Viewport::kWireframe);
    drawFrame();
    shot("wireframe");
    EXPECT_TRUE(isBlack(pixel(70, 50))) << "inside a triangle";
    // The half width of 2 units takes 21 pixels at distance 8, so 21 x 8 / 10 = 16.8 at distance
    // 10. A filled face would light about 34 pixels of this row; the range 2 to 12 has room for
    // lines but not for a fill.
    int lit = 0;
    for (int x = 0; x < kWidth; ++x)
        lit += isBlack(pixel(x, 60)) ? 0 : 1;
    EXPECT_GE(lit, 2) << "the outline crosses the middle row";
    EXPECT_LE(lit, 12);

    // An intermediate mesh queues nothing.
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"intermediate");
        m.mesh->setIsIntermediateObject(true);
    }
    viewport->setRenderStyle(Viewport::kShaded);
    drawFrame();
    EXPECT_TRUE(isBlack(pixel(80, 60)));
    // The first call takes the technique away with the buffers, so the second finds nothing to
    // destroy. TearDown calls it once more and accepts the failure.
    EXPECT_EQ(m.shape->destroyBuffers(gldevice), Status::kSuccess);
    EXPECT_EQ(m.shape->destroyBuffers(gldevice), Status::kFail) << "no technique left";
}

namespace {

// Draws a quad over the whole view under each of many names: more hit records than the
// selection buffer of one entry holds.
class ManyNames : public gl::DeferredRenderObject
{
public:
    void render(Viewport*) override
    {
        // GL writes a hit record when the name stack changes after a hit, so a push and pop around
        // each quad gives a record per name. A record holds a name count, two depths and the
        // names: 60 records take at least 60 x 4 = 240 values.
        for (GLuint name = 0; name < 60; ++name) {
            glPushName(name);
            glBegin(GL_QUADS);
            glVertex3f(-50, -50, 0);
            glVertex3f(50, -50, 0);
            glVertex3f(50, 50, 0);
            glVertex3f(-50, 50, 0);
            glEnd();
            glPopName();
        }
    }
    float computeDepth(const Vector3&, const Vector3&) override { return 0.0f; }
};

} // namespace

TEST_F(ViewportDrawTest, GLSelectionOrdersTheHitsAndDropsHiddenShapes)
{
    const PlacedMesh nearBox = drawnBox(L"Near", Vector3(0, 0, 0), Vector3(-1, -1, -1), Vector3(1, 1, 1));
    const PlacedMesh farBox = drawnBox(L"Far", Vector3(0, 0, -5), Vector3(-1, -1, -1), Vector3(1, 1, 1));
    const PlacedMesh hidden = drawnBox(L"Hidden", Vector3(0, 0, 2), Vector3(-1, -1, -1), Vector3(1, 1, 1));
    setVisible(hidden.shape, false);
    {
        // A second visible shape under the near box's transform.
        ChangeBlock block(scene, __FILE__, __LINE__, L"twin");
        auto* twin = static_cast<sgShapeNode*>(scene->createNode(sgShapeNode::kClassTypeId, L"Twin", nearBox.transform));
        // The mesh now has two shapes under one transform. Both are hit in the same place, and the
        // transform must still come out once.
        nearBox.mesh->connectToInstance(twin, true);
    }
    // The list goes in as the candidates and comes out as the hits. The near box is added first,
    // so the order checked below comes from the depths and not from the order of adding.
    SelectionList list;
    list.add(nearBox.transform);
    list.add(hidden.shape);
    list.add(farBox.transform);
    // The rectangle reaches 5 pixels to each side of the centre (80, 60), where all three boxes
    // lie. The hidden one is nearest to the camera and would come last if it counted.
    viewport->doRenderSelect(list, 75, 55, 85, 65);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.getNode(0), farBox.transform) << "the deeper hit first";
    EXPECT_EQ(list.getNode(1), nearBox.transform) << "the nearer last, once for its two shapes";

    SelectionList none;
    viewport->doRenderSelect(none, 75, 55, 85, 65);
    EXPECT_TRUE(none.empty());

    SelectionList overflowing;
    overflowing.add(nearBox.transform);
    gldevice->getRenderPass(0x4000)->addDeferredObject(new ManyNames);
    // When the hits do not fit, GL returns a negative count instead of the number of records, so
    // there is no list of hits to go by.
    viewport->doRenderSelect(overflowing, 75, 55, 85, 65);
    EXPECT_TRUE(overflowing.empty()) << "an overflowing selection buffer gives nothing";
    SelectionList missed;
    missed.add(nearBox.transform);
    viewport->doRenderSelect(missed, 0, 0, 4, 4);
    EXPECT_TRUE(missed.empty()) << "a rectangle off every shape";
}

TEST_F(ViewportDrawTest, ReadBackRectanglesAreCutAtTheViewportsEdge)
{
    // The viewport is made larger than the target to have an edge to cut at: 600 + 100 passes 640,
    // so 40 columns are left. Just sizes and results are checked, since GL leaves pixels outside
    // the frame buffer undefined.
    viewport->setSize(640, 480);
    Image image;
    EXPECT_EQ(viewport->readColourBuffer(Viewport::kBackBuffer, image, 600, 0, 100, 10), Status::kSuccess);
    EXPECT_EQ(image.getWidth(), 40u);
    EXPECT_EQ(image.getHeight(), 10u);
    EXPECT_EQ(viewport->readColourBuffer(Viewport::RenderBuffer(2), image), Status::kFail);
    EXPECT_EQ(viewport->readColourBuffer(Viewport::kBackBuffer, image, 700, 0, 10, 10), Status::kFail) << "starts outside";
    viewport->setSize(kWidth, kHeight);

    // Depth: the cleared buffer reads 1 everywhere; a written colour image reads back.
    gldevice->clear(5);
    EXPECT_EQ(viewport->readDepthMap(Viewport::kBackBuffer, image, 0, 0, 4, 4), Status::kSuccess);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(image.asUint8())[15], 1.0f);
    Image green(2, 2, Image::kRGBA, Image::kUnsignedByte);
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint8_t* p = green.asUint8() + 4 * i;
        p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 255;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel with the origin at the bottom left, so the image at (10, 10) covers
    // rows and columns 10 and 11.
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    EXPECT_EQ(viewport->writeColourBuffer(green, 10, 10), Status::kSuccess);
    // This is the far corner of the image, in row 11 from the bottom. pixel counts from the top
    // and turns 120 - 1 - 11 = 108 back into 11.
    EXPECT_EQ(pixel(11, kHeight - 1 - 11)[1], 255);
    Image alpha(2, 2, Image::kAlpha, Image::kUnsignedByte);
    EXPECT_EQ(viewport->writeColourBuffer(alpha, 0, 0), Status::kFail) << "only RGB and RGBA images";
}

namespace {

// Drags a marquee with the first button.
class MarqueeTool : public Tool
{
public:
    unsigned getToolId() const override { return 77; }
    // Press and drag just pass the event on to the marquee of the base class, whose render2D then
    // draws it.
    Status onPress(Viewport*, const ToolEvent& e) override { return beginMarquee(e); }
    Status onDrag(Viewport*, const ToolEvent& e) override { return dragMarquee(e); }
};

Tool* makeMarqueeTool() { return new MarqueeTool; }

} // namespace

TEST_F(ViewportDrawTest, AToolFedPostedPointerEventsDrawsItsMarquee)
{
    Module* module = Application::createModule(L"marquee tools", 1);
    ASSERT_TRUE(module->registerTool(L"Marquee", 77, makeMarqueeTool));
    ASSERT_EQ(viewport->setCurrentToolByName(L"Marquee"), Status::kSuccess);
    Tool* tool = viewport->getCurrentTool();
    const std::uint32_t left = ToolEvent::makeButtons(ToolEvent::kLeft, 1);
    // The press at (40, 30) and the drag to (100, 80) span the marquee. Its middle is ((40 + 100)
    // / 2, (30 + 80) / 2) = (70, 55), the pixel read below, while (20, 20) and (120, 100) lie
    // outside.
    EXPECT_TRUE(viewport->onPress(ToolEvent(40, 30, left, ToolEvent::kWheelNone)));
    EXPECT_TRUE(viewport->onDrag(ToolEvent(100, 80, left, ToolEvent::kWheelNone)));
    EXPECT_TRUE(tool->viewportRefreshNeeded());

    gldevice->clear(5);
    // Pixel space with y down from the top, as the host sets it for 2D drawing.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, kHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    EXPECT_TRUE(tool->render2D(viewport.get()));
    shot("marquee");
    const Pixel inside = pixel(70, 55);
    EXPECT_EQ(inside[0], 0);
    EXPECT_NEAR(inside[1], 27, 3) << "cyan at 0.15 over black";
    EXPECT_NEAR(inside[2], 27, 3);
    EXPECT_TRUE(isBlack(pixel(20, 20)));
    EXPECT_TRUE(isBlack(pixel(120, 100)));
    glEnable(GL_DEPTH_TEST);
    // The tool leaves the viewport before the module that registered it is destroyed, and the tool
    // pointer is not used after this.
    viewport->setCurrentToolByName(nullptr);
    Application::destroyModule(module);
}

TEST_F(ViewportDrawTest, TheGLSLTechniqueDrawsWithTheWidgetShadersWhenTheyLoad)
{
    // Shader files of our own in a widget shader folder of the test's.
    const std::filesystem::path folder = folders.path("shaders");
    std::filesystem::create_directories(folder);
    const char* vertex = "#version 120\nvarying vec4 kvx_colour;\nvoid vertex_main()\n{\n    kvx_colour = gl_Color;\n"
                         "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n}\n";
    // fs_ambient is multiplied by 0.0, so the shader refers to it without any effect on the
    // colour, which passes through unlit.
    const char* solid = "#version 120\nvarying vec4 kvx_colour;\nuniform vec4 fs_ambient;\n"
                        "vec4 fragment_main()\n{\n    return vec4(kvx_colour.rgb + fs_ambient.rgb * 0.0, kvx_colour.a);\n}\n";
    const char* constant = "#version 120\nvarying vec4 kvx_colour;\nvec4 fragment_main()\n{\n    return kvx_colour;\n}\n";
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the mesh loads them.
    for (const auto& [name, text] : {std::pair{"solid_widget_gl2.vs", vertex}, std::pair{"solid_widget_gl2.fs", solid},
                                     std::pair{"constant_colour_gl2.vs", vertex}, std::pair{"constant_colour_gl2.fs", constant}})
        std::ofstream(folder / name) << text;
    // This has to come before the box is made, because initBuffers chooses the technique from what
    // it finds in the folder.
    deviceHost->host->setWidgetShadersPath(KVutils::utf8ToWide(folder.string() + "/"));

    const Colour red(1, 0, 0, 1);
    const PlacedMesh m = drawnBox(L"Box", Vector3(0, 0, 0), Vector3(-2, -2, -2), Vector3(2, 2, 2), &red);
    EXPECT_NE(dynamic_cast<MeshNode::mesh_render_technique_gl2*>(m.mesh->getTechnique()), nullptr);
    drawFrame();
    EXPECT_TRUE(isRed(pixel(90, 64))) << pixel(90, 64)[0] << " " << pixel(90, 64)[1];
    EXPECT_TRUE(isBlack(pixel(5, 5)));

    // Half transparent over the background: the red counts for part of the pixel only.
    viewport->setRenderStyle(Viewport::kTransparent);
    drawFrame();
    const Pixel half = pixel(90, 64);
    EXPECT_GT(half[0], 20);
    EXPECT_LT(half[0], 200);
}

// The widget shader files that ship with the program serve meshes too: they load, compile
// and link without a word in the log, and the shader level draws the box in the colour the
// fixed-function level gives it.
TEST_F(ViewportDrawTest, MeshesDrawThroughTheShippedWidgetShaders)
{
    const Colour red(1, 0, 0, 1);
    const PlacedMesh m = drawnBox(L"Box", Vector3(0, 0, 0), Vector3(-2, -2, -2), Vector3(2, 2, 2), &red);
    // This pins down the starting level. If the shader level were already in use, the comparison
    // below would test it against itself.
    ASSERT_NE(dynamic_cast<MeshNode::mesh_render_technique_gl1*>(m.mesh->getTechnique()), nullptr);
    drawFrame();
    const Pixel expected = pixel(90, 64);

    // Messages from earlier work are dropped, so what is left comes from loading the shaders and
    // drawing with them.
    logger.messages.clear();
    deviceHost->host->setWidgetShadersPath(KVutils::utf8ToWide(KVX2_WIDGET_SHADERS));
    // The mesh keeps the technique it has, so the new folder takes effect when the buffers are
    // destroyed and made again.
    m.shape->destroyBuffers(gldevice);
    m.shape->initBuffers(gldevice);
    EXPECT_NE(dynamic_cast<MeshNode::mesh_render_technique_gl2*>(m.mesh->getTechnique()), nullptr);
    drawFrame();
    for (const auto& message : logger.messages)
        EXPECT_EQ(message.second.find(L"shader"), std::wstring::npos) << std::string(message.second.begin(), message.second.end());
    // The same red; the levels' ambient terms differ by a few steps in the dark channels.
    const Pixel shaded = pixel(90, 64);
    EXPECT_NEAR(shaded[0], expected[0], 3);
    for (int c : {1, 2}) {
        EXPECT_LT(expected[c], 16) << c;
        EXPECT_LT(shaded[c], 16) << c;
    }
    EXPECT_TRUE(isBlack(pixel(5, 5)));
}

TEST_F(ViewportDrawTest, ComponentsDrawInTheirColoursWithTheSelectedOnesHighlighted)
{
    const PlacedMesh m = box(L"Box", Vector3(0, 0, 0), Vector3(-2, -2, -2), Vector3(2, 2, 2));
    beginCameraFrame();
    // 7 is the index of the selected vertex, the corner (2, 2, 2); the others, such as 4, get the
    // plain colour. The box has no buffers and no pass is rendered, so the points do not depend on
    // a technique.
    m.mesh->renderComponents(viewport.get(), MeshNode::kVertices, UIntArray{7}, m.transform);
    gldevice->endFrame();
    shot("vertices");
    const Node* colours = Application::getColourSettingsNode();
    auto at = [&](const Vector3& corner) {
        const Projected p = project(*viewport, corner);
        return pixel(int(p.x), int(p.y));
    };
    const Colour vertex = colours->findAttribute(L"VertexColour").asColour();
    const Colour selected = colours->findAttribute(L"SelectedVertexColour").asColour();
    const Pixel plain = at(Vector3(-2, -2, 2)), chosen = at(Vector3(2, 2, 2));
    EXPECT_EQ(plain[0], int(vertex.r * 255)) << "vertex 4";
    EXPECT_EQ(plain[1], int(vertex.g * 255));
    EXPECT_EQ(chosen[0], int(selected.r * 255)) << "vertex 7, selected";
    EXPECT_EQ(chosen[1], int(selected.g * 255));
    EXPECT_TRUE(isBlack(pixel(80, 60))) << "only the points are drawn";
}

TEST_F(ViewportDrawTest, AHalfTransparentMeshShowsItsInsideOnlyWithoutFaceCulling)
{
    const Colour red(1, 0, 0, 1);
    drawnBox(L"Box", Vector3(0, 0, 0), Vector3(-2, -2, -2), Vector3(2, 2, 2), &red);
    viewport->setRenderStyle(Viewport::kTransparent);
    viewport->setFaceCulling(Viewport::kCullBack);
    drawFrame();
    // Half transparent faces blend over what is there. With a shade of 200 the front face alone
    // gives 100; with a back face of the same shade drawn first, the result is 200 / 2 + 100 / 2 =
    // 150.
    const int outsideOnly = pixel(90, 64)[0];
    viewport->setFaceCulling(Viewport::kCullNone);
    drawFrame();
    shot("transparent");
    const int withInside = pixel(90, 64)[0];
    EXPECT_GT(outsideOnly, 40) << "half of the front face over black";
    EXPECT_GT(withInside, outsideOnly + 20) << "the back faces, seen from inside, add under the front";
}

TEST_F(ViewportDrawTest, AShapeInstanceQueuesItsMeshOnceOrMoreByStyleAndStatus)
{
    const PlacedMesh m = drawnBox(L"Box", Vector3(0, 0, 0), Vector3(-1, -1, -1), Vector3(1, 1, 1));
    gl::RenderPass* pass = gldevice->getRenderPass(0x1000);
    const struct
    {
        Viewport::RenderStyle style;
        Viewport::ObjectStatus status;
        std::size_t queued;
    } cases[] = {
        {Viewport::kShaded, Viewport::kDefault, 1},
        {Viewport::kShaded, Viewport::kSelected, 2},       // shaded, then its wireframe on top
        {Viewport::kWireframe, Viewport::kLastSelected, 1}, // the wireframe only
        {Viewport::kBoundingBox, Viewport::kSelected, 0},  // boxes are not queued meshes
        {Viewport::kShaded, Viewport::kHidden, 0},
        {Viewport::kTransparent, Viewport::kTemplate, 1},  // templates draw as wireframe
        {Viewport::kShadedBoxes, Viewport::kDefault, 1},   // the box, then shaded
        {Viewport::kShaded, Viewport::kOther, 0},
    };
    for (const auto& c : cases) {
        viewport->setRenderStyle(c.style);
        gldevice->beginFrame();
        m.shape->render(viewport.get(), c.status);
        EXPECT_EQ(pass->numDeferredObjects(), c.queued) << c.style << " " << c.status;
        // Nothing is drawn here: the count is the result, and clear drops the queued objects so
        // that the next case starts from an empty pass.
        pass->clear();
        gldevice->endFrame();
    }
}

TEST_F(ViewportDrawTest, TheBoundingBoxStyleDrawsTheWorldBoxAsAWireBoxInTheStatusColour)
{
    // A box of side 2 around x = 3: its wire box lies right of the view's centre line.
    const PlacedMesh m = drawnBox(L"Boxed", Vector3(3, 0, 0), Vector3(-1, -1, -1), Vector3(1, 1, 1));
    viewport->setRenderStyle(Viewport::kBoundingBox);
    const struct
    {
        Viewport::ObjectStatus status;
        bool drawn;
    } cases[] = {{Viewport::kDefault, true}, {Viewport::kSelected, true}, {Viewport::kHidden, false}};
    for (const auto& c : cases) {
        beginCameraFrame();
        // This goes to the mesh directly with the style as an argument. It returns kSuccess for
        // the hidden status too, so the pixels have to show whether anything was drawn.
        EXPECT_EQ(m.mesh->render(m.transform, m.shape, viewport.get(), c.status, Viewport::kBoundingBox), Status::kSuccess);
        gldevice->getRenderPass(0x1000)->render(viewport.get());
        gldevice->endFrame();
        if (c.status == Viewport::kSelected)
            shot("wire-box");
        const Colour want = viewport->getStatusColour(c.status);
        // The range starts out empty, with left past the last column and right before the first; a
        // row with no lit pixel leaves right at -1.
        int left = kWidth, right = -1;
        for (int x = 0; x < kWidth; ++x) {
            const Pixel p = pixel(x, 60);
            if (isBlack(p))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            EXPECT_NEAR(p[0], want.r * 255.0f, 2.0f) << x;
            EXPECT_NEAR(p[1], want.g * 255.0f, 2.0f) << x;
            EXPECT_NEAR(p[2], want.b * 255.0f, 2.0f) << x;
        }
        if (!c.drawn) {
            EXPECT_EQ(right, -1) << "a hidden object draws no box";
            continue;
        }
        // The box spans z = -1 to 1 ten units from the eye: the far face's edge at x = 2 and the
        // near face's at x = 4 bound what shows on the centre row.
        const float focal = 60.0f / std::tan(viewport->getCamera()->getFOV() * 0.5f);
        // Going by 21 pixels for 2 units at distance 8, the focal length is about 84. The outer
        // edges then fall near 80 + 2 x 84 / 11 = 95 and 80 + 4 x 84 / 9 = 117.
        EXPECT_NEAR(left, 80 + 2 * focal / 11, 2.0f) << c.status;
        EXPECT_NEAR(right, 80 + 4 * focal / 9, 2.0f) << c.status;
        // The inner edges cross the row near 80 + 2 x 84 / 9 = 99 and 80 + 4 x 84 / 11 = 110, so
        // the column at 80 + 25 = 105 lies between them.
        EXPECT_TRUE(isBlack(pixel(80 + int(3 * focal / 10), 60))) << "only the edges are drawn";
    }
}

namespace {

/// A skeleton on the device: a hip joint with a knee joint and a bare transform below it,
/// each joint glyph of display size 2, away from the view's centre so that no great circle
/// is seen edge-on along an axis line.
class JointDrawTest : public ViewportDrawTest
{
protected:
    void SetUp() override
    {
        ViewportDrawTest::SetUp();
        if (HasFatalFailure())
            return;
        const auto* roaming = Application::getGlobalRoamingSettingsNode();
        ASSERT_NE(roaming, nullptr);
        // The glyph's size is radius x scale / 2, so the radius is worked back from the size: a
        // scale of 1 would need 2 x 2 / 1 = 4. Reading the scale from the settings keeps the size
        // at 2 when that setting changes.
        const float radius = 2 * kSize / roaming->getAttribute(GlobalRoamingSettingsNode::kJointDisplayScale).asFloat();
        ChangeBlock block(scene, __FILE__, __LINE__, L"skeleton");
        hip = joint(L"Hip", static_cast<sgTransformNode*>(scene->getSceneRoot()), kHip, radius);
        knee = joint(L"Knee", hip.transform, kKnee - kHip, radius);
        // The bare transform lies to the lower left of the hip, opposite the knee, so a link drawn
        // to it would run over clear background.
        bare = transformAt(L"Bare", hip.transform, Vector3(-2.5f, -2.5f, 0));
    }

    struct PlacedJoint
    {
        sgTransformNode* transform = nullptr;
        sgShapeNode* shape = nullptr;
        JointNode* joint = nullptr;
    };

    // The placed transform gets its values from a separate TransformNode, so the translation is
    // set on that one. It is relative to the parent: the knee is given (3, 3, 0), its distance
    // from the hip.
    sgTransformNode* transformAt(const wchar_t* name, sgTransformNode* parent, const Vector3& at)
    {
        auto* transform = static_cast<sgTransformNode*>(scene->createNode(sgTransformNode::kClassTypeId, name, parent));
        auto* data = static_cast<TransformNode*>(scene->createNode(TransformNode::kClassTypeId, (std::wstring(name) + L"Data").c_str(), nullptr));
        transform->setTransformNode(data);
        parent->connectChildTransform(transform);
        data->setTranslation(at);
        return transform;
    }

    PlacedJoint joint(const wchar_t* name, sgTransformNode* parent, const Vector3& at, float radius)
    {
        PlacedJoint placed;
        placed.transform = transformAt(name, parent, at);
        placed.shape = static_cast<sgShapeNode*>(scene->createNode(sgShapeNode::kClassTypeId, (std::wstring(name) + L"Shape").c_str(), placed.transform));
        placed.joint = static_cast<JointNode*>(scene->createNode(JointNode::kClassTypeId, (std::wstring(name) + L"Joint").c_str(), nullptr));
        placed.joint->setJointRadius(radius);
        EXPECT_TRUE(placed.joint->connectToInstance(placed.shape, true));
        placed.transform->connectChildBounds(placed.shape);
        return placed;
    }

    // Draws both joints with the same status. The update comes first, so that changes made to the
    // scene since the last draw are worked out before the shapes queue. The joints are not in
    // meshes, so drawFrame would leave them out.
    void drawSkeleton(int status = Viewport::kDefault)
    {
        scene->update(false);
        beginCameraFrame();
        for (const PlacedJoint* j : {&hip, &knee})
            j->shape->render(viewport.get(), status);
        gldevice->getRenderPass(0x1000)->render(viewport.get());
        gldevice->endFrame();
    }

    /// Whether a pixel within one of where the world point lands matches.
    template <typename Match>
    bool drawnNear(const Vector3& world, Match match) const
    {
        // Nine pixels are tried, since a thin line may round to a neighbour. Under EXPECT_FALSE
        // this is the stricter way round: not one of the nine may match.
        const Projected p = project(*viewport, world);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (match(pixel(int(p.x) + dx, int(p.y) + dy)))
                    return true;
        return false;
    }
    static auto colourOf(const Colour& c)
    {
        // The colour is captured by copy, because the returned function may outlive the reference.
        // The limit of 2 steps takes up rounding.
        return [c](const Pixel& p) {
            return std::abs(p[0] - int(c.r * 255)) <= 2 && std::abs(p[1] - int(c.g * 255)) <= 2 && std::abs(p[2] - int(c.b * 255)) <= 2;
        };
    }
    static bool red(const Pixel& p) { return p[0] > 200 && p[1] < 30 && p[2] < 30; }
    static bool green(const Pixel& p) { return p[1] > 200 && p[0] < 30 && p[2] < 30; }

    static constexpr float kSize = 2.0f;
    // The centres are sqrt(18) = 4.24 apart and the spheres have a radius of 2 each, so they do
    // not touch and the link has a gap to cross.
    static constexpr Vector3 kHip{-2, -1.5f, 0}, kKnee{1, 1.5f, 0};
    PlacedJoint hip, knee;
    sgTransformNode* bare = nullptr;
};

} // namespace

TEST_F(JointDrawTest, JointsDrawTheirSphereAxesAndLinksToChildJoints)
{
    drawSkeleton();
    shot("joints");
    const Colour jointColour = static_cast<const ColourSettingsNode*>(Application::getColourSettingsNode())->getJointColour();
    const float s = kSize * 0.70710678f; // on the sphere's X-Y circle at 45 degrees
    // s is 2 x 0.7071 = 1.414. The sphere points checked here and for the knee lie off to the side
    // of the link, so its lines cannot stand in for the circle.
    EXPECT_TRUE(drawnNear(kHip + Vector3(-s, s, 0), colourOf(jointColour))) << "the hip's sphere";
    EXPECT_TRUE(drawnNear(kKnee + Vector3(s, -s, 0), colourOf(jointColour))) << "the knee's sphere";
    EXPECT_TRUE(drawnNear(kHip + Vector3(kSize * 0.5f, 0, 0), red)) << "X axis";
    EXPECT_TRUE(drawnNear(kHip + Vector3(0, kSize * 0.5f, 0), green)) << "Y axis";
    // The link's base sits on the sphere toward the knee; one base corner faces the camera.
    const Vector3 corner = kHip + Vector3(s, s, kSize);
    EXPECT_TRUE(drawnNear((corner + kKnee) * 0.5f, colourOf(jointColour))) << "the link's edge to the knee";
    // A link to the bare transform would pass here: (-2, -2) is 2.83 from the hip, outside the
    // sphere of 2 and short of the transform at 3.54.
    EXPECT_FALSE(drawnNear(kHip + Vector3(-2, -2, 0), [](const Pixel& p) { return !isBlack(p); }))
        << "no link to a transform without a joint";
}

TEST_F(JointDrawTest, TheColourComesFromTheMaterialThenTheStatusAndBoxStyleDrawsTheBox)
{
    ChangeBlock block(scene, __FILE__, __LINE__, L"material");
    auto* material = static_cast<MaterialNode*>(scene->createNode(MaterialNode::kClassTypeId, L"Yellow", nullptr));
    material->setDiffuseColour(Colour::kYellow);
    // Just the knee gets the material; the hip goes on without one.
    knee.shape->setMaterial(material);
    const float s = kSize * 0.70710678f;
    drawSkeleton();
    EXPECT_TRUE(drawnNear(kKnee + Vector3(s, -s, 0), colourOf(Colour::kYellow))) << "the knee's material";

    drawSkeleton(Viewport::kSelected);
    // getStatusColour takes the material's colour as its base, in the same order as the drawing:
    // material first, then status.
    const Colour selected = viewport->getStatusColour(Viewport::kSelected, Colour::kYellow);
    EXPECT_TRUE(drawnNear(kKnee + Vector3(s, -s, 0), colourOf(selected))) << "the status colour applies to the material's";
    EXPECT_TRUE(drawnNear(kHip + Vector3(kSize * 0.5f, 0, 0), red)) << "the axes keep their colours";

    viewport->setRenderStyle(Viewport::kBoundingBox);
    drawSkeleton();
    // This point on the X axis showed red in the draw before, so its absence comes from the change
    // of style.
    EXPECT_FALSE(drawnNear(kHip + Vector3(kSize * 0.5f, 0, 0), red)) << "the box style draws no glyph";
}
