// The built-in point, line, locator, point-to-point and joint-link widgets drawn through a
// render pass of a real device and read back, at the GLSL level, at the fixed-function
// level when the shader files are missing, and on a context without shaders; and the pass
// order of opaque and depth-sorted translucent records with a type defined here.

#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/widgets/JointLink.h"
#include "kvx2/src/widgets/Line.h"
#include "kvx2/src/widgets/Locator.h"
#include "kvx2/src/widgets/Point.h"
#include "kvx2/src/widgets/PointToPoint.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include <cmath>
#include <cstring>

namespace kvxtest {
namespace {

using namespace kvx::widgets;
using kvx::Colour;
using kvx::Matrix;
using kvx::Vector3;
using kvx::gl::Technique;

constexpr unsigned kPass = 0x1000;

// The fixture's read-back, for the helpers outside the fixtures.
struct ReadBack : GLTargetTest
{
    using GLDeviceTest::pixel;
};
Rgba pixel(int x, int y)
{
    return ReadBack::pixel(x, y);
}

template <typename T>
T* prototype(kvx::gl::Device* device)
{
    return static_cast<T*>(device->getWidgetFactory()->getWidget(T::kTypeId));
}

DeferredWidgetContainer* containerOf(kvx::gl::Device* device, unsigned type, unsigned pass = kPass)
{
    return device->getRenderPass(pass)->getWidgetContainer(type);
}

Matrix translation(float x, float y, float z, float scale = 1.0f)
{
    Matrix m;
    m.m[0] = m.m[5] = m.m[10] = scale;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

/// World units are pixels of the 32 x 32 target: pixel (x, y) covers [x, x + 1] x [y, y + 1].
void pixelCamera(kvx::gl::Device* device)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 32, 0, 32, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    device->loadMatrix(Matrix());
}

void renderPass(kvx::gl::Device* device, unsigned pass = kPass)
{
    kvxtest::PassViewport view;
    view.setFaceCulling(0);
    device->getRenderPass(pass)->render(view.get());
}

bool lit(const Rgba& p)
{
    return p[0] + p[1] + p[2] > 0;
}

/// Draws one of each type at a known place and colour, renders the pass and checks what it
/// drew; the frame's end drops the records.
void drawsEachTypeAtItsPlace(kvx::gl::Device* device, Technique::Api expected)
{
    auto* factory = device->getWidgetFactory();
    for (unsigned id : {Point::kTypeId, Line::kTypeId, Locator::kTypeId, JointLink::kTypeId}) {
        DeferredWidget* widget = factory->getWidget(id);
        ASSERT_NE(widget, nullptr) << id;
        ASSERT_NE(widget->getManager()->getTechnique(), nullptr) << id;
        EXPECT_EQ(widget->getManager()->getTechniqueApi(), expected) << id;
    }
    pixelCamera(device);
    device->beginFrame();

    Point* point = prototype<Point>(device);
    point->setColour(Colour(1, 0, 0, 1));
    point->setSize(3);
    point->draw(Vector3(4.5f, 4.5f, 0), kPass);

    Line* line = prototype<Line>(device);
    line->setColour(Colour(0, 1, 0, 0.3f)); // alpha is not drawn: lines are opaque
    line->draw(Vector3(8, 2.5f, 0), Vector3(20, 2.5f, 0), kPass);

    Locator* locator = prototype<Locator>(device);
    locator->setColour(Colour(0, 0, 1, 1));
    locator->draw(translation(16.5f, 16.5f, 0, 3), kPass); // reaches 3 units each way

    PointToPoint* link = prototype<PointToPoint>(device);
    ASSERT_NE(link, nullptr);
    link->setColour(Colour(0, 0, 1, 1));
    link->setEndColour(Colour(1, 0, 1, 1));
    link->draw(Vector3(24.5f, 4.5f, 0), Vector3(24.5f, 12.5f, 0), kPass);

    JointLink* joint = prototype<JointLink>(device);
    joint->setColour(Colour(1, 1, 0, 0.2f));
    joint->setSize(2);
    joint->draw(translation(4.5f, 26.5f, 0), translation(14.5f, 26.5f, 0), kPass);

    EXPECT_EQ(containerOf(device, Line::kTypeId)->numWidgets(), 2u);
    EXPECT_EQ(containerOf(device, Point::kTypeId)->numWidgets(), 3u);
    renderPass(device);

    // The point: 3 pixels wide around (4, 4).
    EXPECT_EQ(pixel(4, 4), (Rgba{255, 0, 0, pixel(4, 4)[3]}));
    EXPECT_TRUE(lit(pixel(3, 3)) && lit(pixel(5, 5)));
    EXPECT_FALSE(lit(pixel(7, 4)));
    // The line, fully green though its alpha is 0.3.
    for (int x : {8, 14, 19})
        EXPECT_EQ(pixel(x, 2)[1], 255) << x;
    EXPECT_FALSE(lit(pixel(22, 2)));
    EXPECT_FALSE(lit(pixel(14, 4)));
    // The locator's cross, scaled by 3.
    for (int d : {-2, 2}) {
        EXPECT_EQ(pixel(16 + d, 16)[2], 255) << d;
        EXPECT_EQ(pixel(16, 16 + d)[2], 255) << d;
    }
    for (int d : {-5, 5}) {
        EXPECT_FALSE(lit(pixel(16 + d, 16))) << d;
        EXPECT_FALSE(lit(pixel(16, 16 + d))) << d;
    }
    EXPECT_FALSE(lit(pixel(18, 18)));
    // Point to point: a blue line with a magenta point at each end, drawn at the point
    // prototype's size.
    EXPECT_EQ(pixel(24, 8), (Rgba{0, 0, 255, pixel(24, 8)[3]}));
    for (int y : {4, 12}) {
        const Rgba end = pixel(25, y); // beside the line, which the point does not overdraw
        EXPECT_EQ(end[0], 255) << y;
        EXPECT_EQ(end[1], 0) << y;
        EXPECT_EQ(end[2], 255) << y;
    }
    EXPECT_EQ(prototype<Line>(device)->getColour(), Colour(0, 0, 1, 1));
    EXPECT_EQ(prototype<Point>(device)->getColour(), Colour(1, 0, 1, 1));
    // The joint link along +X from (4.5, 26.5): the base square seen edge-on at x = 6.5,
    // from y 24.5 to 28.5, and its edges to the child at (14.5, 26.5), drawn opaque.
    for (int x : {8, 12})
        EXPECT_EQ(pixel(x, 26), (Rgba{255, 255, 0, pixel(x, 26)[3]})) << x;
    EXPECT_TRUE(lit(pixel(6, 25)) && lit(pixel(6, 27)));
    EXPECT_FALSE(lit(pixel(6, 30)));
    EXPECT_FALSE(lit(pixel(16, 26)));
    EXPECT_FALSE(lit(pixel(3, 26)));

    const std::size_t capacity = containerOf(device, Line::kTypeId)->maxNumWidgets();
    device->endFrame();
    for (unsigned id : {Point::kTypeId, Line::kTypeId, Locator::kTypeId, JointLink::kTypeId})
        EXPECT_EQ(containerOf(device, id)->numWidgets(), 0u) << id;
    EXPECT_EQ(containerOf(device, Line::kTypeId)->maxNumWidgets(), capacity);
}

class WidgetDrawTest : public GLTargetTest
{
protected:
    void beforeDevice() override
    {
        host->setWidgetShadersPath(KVutils::utf8ToWide(KVX2_WIDGET_SHADERS));
    }
};

TEST_F(WidgetDrawTest, EachTypeAtTheGLSLLevel)
{
    drawsEachTypeAtItsPlace(device, Technique::kGL2);
    shot("gl2", 32, 32);
}

class WidgetDrawWithoutShaderFiles : public GLTargetTest
{
protected:
    void beforeDevice() override { host->setWidgetShadersPath(L"/nonexistent/widget-shaders/"); }
};

TEST_F(WidgetDrawWithoutShaderFiles, FallsBackToFixedFunction)
{
    drawsEachTypeAtItsPlace(device, Technique::kGL1);
    bool logged = false;
    for (const auto& message : logger.messages)
        logged = logged || message.second.find(L"constant_colour_gl2.vs") != std::wstring::npos;
    EXPECT_TRUE(logged);
    shot("gl1", 32, 32);
}

TEST(WidgetDrawFallback, ContextWithoutShadersChoosesFixedFunction)
{
    EXPECT_TRUE(runChildTest("WidgetDrawFallbackChild.DISABLED_NoShaders",
                             {"MESA_GL_VERSION_OVERRIDE=1.4",
                              "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader"}));
}

class WidgetDrawFallbackChild : public WidgetDrawTest
{
};

TEST_F(WidgetDrawFallbackChild, DISABLED_NoShaders)
{
    ASSERT_FALSE(device->getCaps()->hasGL20());
    drawsEachTypeAtItsPlace(device, Technique::kGL1);
}

TEST_F(WidgetDrawTest, DrawsFillTheRecordsAndMissingPassesTakeNone)
{
    device->beginFrame();
    Point* point = prototype<Point>(device);
    point->setColour(Colour(0.1f, 0.2f, 0.3f, 0.4f));
    point->setSize(5);
    point->draw(Vector3(1, 2, 3), kPass);
    const auto* p = static_cast<const PointData*>(containerOf(device, Point::kTypeId)->getWidgetData(0));
    const float expectedPoint[8] = {0.1f, 0.2f, 0.3f, 0.4f, 1, 2, 3, 5};
    EXPECT_EQ(std::memcmp(p, expectedPoint, sizeof expectedPoint), 0);

    Line* line = prototype<Line>(device);
    line->setColour(Colour(0.5f, 0.6f, 0.7f, 0.8f));
    line->draw(Vector3(1, 2, 3), Vector3(4, 5, 6), kPass);
    const auto* l = static_cast<const LineData*>(containerOf(device, Line::kTypeId)->getWidgetData(0));
    const float expectedLine[16] = {1, 2, 3, 0, 0.5f, 0.6f, 0.7f, 0.8f, 4, 5, 6, 0, 0.5f, 0.6f, 0.7f, 0.8f};
    EXPECT_EQ(std::memcmp(l, expectedLine, sizeof expectedLine), 0);

    // Locators and joint links keep a mirrored matrix as it is.
    Matrix mirrored = translation(7, 8, 9);
    mirrored.m[0] = -1;
    Locator* locator = prototype<Locator>(device);
    locator->setColour(Colour(1, 0, 0, 1));
    locator->draw(mirrored, kPass);
    const auto* c = static_cast<const LocatorData*>(containerOf(device, Locator::kTypeId)->getWidgetData(0));
    const float expectedLocator[16] = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9, 1, 0, 0, 1};
    EXPECT_EQ(std::memcmp(c, expectedLocator, sizeof expectedLocator), 0);

    JointLink* joint = prototype<JointLink>(device);
    joint->setColour(Colour(0.25f, 0.5f, 0.75f, 0.1f));
    joint->setSize(3);
    Matrix child = translation(4, 5, 6);
    child.m[15] = 2; // the fourth float of the translation row is stored as it is
    joint->draw(mirrored, child, kPass);
    const auto* j = static_cast<const JointLinkData*>(containerOf(device, JointLink::kTypeId)->getWidgetData(0));
    const float expectedJoint[20] = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9, 4, 5, 6, 2, 0.25f, 0.5f, 0.75f, 3};
    EXPECT_EQ(std::memcmp(j, expectedJoint, sizeof expectedJoint), 0);

    point->draw(Vector3(), 0x6000); // no such pass
    EXPECT_EQ(containerOf(device, Point::kTypeId)->numWidgets(), 1u);
    device->endFrame();
}

TEST(JointLinkGeometry, ReferenceAxisAndCoincidentChild)
{
    auto link = [](const Matrix& joint, const Vector3& child, float size) {
        JointLinkData data{};
        copyTransform(joint, data.transform);
        data.child[0] = child.x;
        data.child[1] = child.y;
        data.child[2] = child.z;
        data.colour[0] = 0.5f;
        data.size = size;
        return data;
    };
    auto at = [](const JointLinkVertex& v) { return Vector3(v.position[0], v.position[1], v.position[2]); };
    JointLinkVertex vertices[5];
    std::uint32_t indices[16];

    // Child along the joint's Y axis: the reference is X, u = X x Y = Z, v = Y x Z = X.
    buildJointLink(link(translation(1, 1, 1), Vector3(1, 5, 1), 1), vertices, indices, 10);
    EXPECT_TRUE(at(vertices[0]).equals(Vector3(1, 2, 2), 1e-6f));
    EXPECT_TRUE(at(vertices[1]).equals(Vector3(0, 2, 1), 1e-6f));
    EXPECT_TRUE(at(vertices[2]).equals(Vector3(1, 2, 0), 1e-6f));
    EXPECT_TRUE(at(vertices[3]).equals(Vector3(2, 2, 1), 1e-6f));
    EXPECT_TRUE(at(vertices[4]).equals(Vector3(1, 5, 1), 1e-6f));
    EXPECT_EQ(vertices[2].colour[0], 0.5f);
    EXPECT_EQ(vertices[2].colour[3], 1.0f);
    const std::uint32_t expected[16] = {10, 11, 11, 12, 12, 13, 13, 10, 10, 14, 11, 14, 12, 14, 13, 14};
    EXPECT_EQ(std::memcmp(indices, expected, sizeof expected), 0);

    // A child on the joint: the base square from the joint's own rows, along Z.
    Matrix scaled = translation(0, 0, 0, 2);
    buildJointLink(link(scaled, Vector3(0, 0, 0), 1), vertices, indices, 0);
    EXPECT_TRUE(at(vertices[0]).equals(Vector3(2, 0, 2), 1e-6f)); // c = T + Z*s = (0,0,2); + X*s
    EXPECT_TRUE(at(vertices[1]).equals(Vector3(0, -2, 2), 1e-6f));
}

TEST(LocatorPicking, RayAndFrustumAgainstTheAxisLines)
{
    float distance = 0;
    Vector3 point;
    kvx::Ray miss{Vector3(5, 5, 10), Vector3(0, 0, -1)};
    EXPECT_FALSE(Locator::intersects(miss, 1, 0.1f, distance, point));
    EXPECT_EQ(distance, std::numeric_limits<float>::max());

    kvx::Ray hit{Vector3(0.5f, 0, 10), Vector3(0, 0, -1)}; // passes through the X line at x 0.5
    EXPECT_TRUE(Locator::intersects(hit, 1, 0.1f, distance, point));
    EXPECT_NEAR(distance, 10, 1e-5);
    EXPECT_TRUE(point.equals(Vector3(0.5f, 0, 0), 1e-5f));

    kvx::Frustum box; // the cube [-3, 3] around (10, 0, 0), normals inwards
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const float d[6] = {-7, 13, 3, 3, 3, 3};
    for (int i = 0; i < 6; ++i)
        box.planes[i] = kvx::Plane{normals[i], d[i]};
    EXPECT_FALSE(Locator::intersects(box, 5));
    EXPECT_TRUE(Locator::intersects(box, 8));
}

// ---- Pass order with a translucent type defined here: a screen-aligned square.

struct SquareData
{
    float colour[4];
    float centre[4];
};

class Square : public DeferredWidget
{
public:
    static constexpr unsigned kTypeId = 500;
    unsigned type() const override { return kTypeId; }
    void draw(const Vector3& centre, unsigned pass) const
    {
        if (auto* record = static_cast<SquareData*>(nextRecord(pass))) {
            storeColour(record->colour, getColour());
            storeVector(record->centre, centre);
        }
    }
    static DeferredWidget* creator() { return new Square; }
};

void drawSquare(const SquareData& s)
{
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColor4fv(s.colour);
    GLTargetTest::quad(s.centre[0] - 8, s.centre[1] - 8, s.centre[0] + 8, s.centre[1] + 8, s.centre[2]);
}

class gl1_Square : public WidgetTechnique
{
public:
    bool renderTransparent(kvx::Viewport*, void* data, std::uint32_t index) override
    {
        auto* container = static_cast<DeferredTransparentWidgetContainer*>(data);
        order.push_back(index);
        drawSquare(*static_cast<const SquareData*>(container->getTransparentWidgetData(index)));
        return true;
    }
    static std::vector<std::uint32_t> order;

protected:
    bool renderRecords(const DeferredWidgetContainer& container) override
    {
        for (std::size_t i = 0; i < container.numWidgets(); ++i)
            drawSquare(*static_cast<const SquareData*>(container.getWidgetData(i)));
        return true;
    }
};
std::vector<std::uint32_t> gl1_Square::order;

class SquareManager : public DeferredWidgetManager
{
public:
    SquareManager() : DeferredWidgetManager(sizeof(SquareData))
    {
        registerWidgetTechnique(Technique::kGL1, &makeTechnique<gl1_Square>);
    }
    unsigned type() const override { return Square::kTypeId; }
    bool update(kvx::gl::Device* device, const kvx::Ray& eye, DepthSortedEntries& front, DepthSortedEntries& back,
                DeferredWidgetContainer* container) override
    {
        auto* both = static_cast<DeferredTransparentWidgetContainer*>(container);
        for (std::size_t i = 0; i < both->numTransparentWidgets(); ++i) {
            const auto* s = static_cast<const SquareData*>(both->getTransparentWidgetData(i));
            const DepthSortedEntry entry{eye.distance(Vector3(s->centre[0], s->centre[1], s->centre[2])),
                                         std::uint32_t(i), getTechnique(), both};
            front.push_back(entry);
            back.push_back(entry);
        }
        return DeferredWidgetManager::update(device, eye, front, back, container);
    }
    static DeferredWidgetManager* create() { return new SquareManager; }
};

TEST_F(WidgetDrawTest, OpaqueRecordsFirstThenTranslucentFarthestFirst)
{
    auto* factory = device->getWidgetFactory();
    const DeferredWidgetDesc desc{Square::kTypeId, true, &Square::creator, &SquareManager::create};
    ASSERT_EQ(factory->registerWidget(&desc), kvx::Status::kSuccess);
    constexpr unsigned kLatePass = 0x9000; // made after the type, so it has the type's container
    ASSERT_NE(device->createRenderPass(kLatePass, 0, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(containerOf(device, Square::kTypeId, kPass), nullptr);
    ASSERT_NE(containerOf(device, Square::kTypeId, kLatePass), nullptr);

    pixelCamera(device);
    device->beginFrame();
    gl1_Square::order.clear();
    auto* square = static_cast<Square*>(factory->getWidget(Square::kTypeId));
    // Drawn near first; all three overlap at (16, 16).
    square->setColour(Colour(0, 1, 0, 0.5f));
    square->draw(Vector3(14, 14, -1), kLatePass);
    square->setColour(Colour(0, 0, 1, 0.5f));
    square->draw(Vector3(18, 18, -5), kLatePass);
    square->setColour(Colour(1, 0, 0, 1));
    square->draw(Vector3(16, 16, -3), kLatePass); // opaque, drawn last yet under both
    auto* container = static_cast<DeferredTransparentWidgetContainer*>(containerOf(device, Square::kTypeId, kLatePass));
    EXPECT_EQ(container->numWidgets(), 1u);
    EXPECT_EQ(container->numTransparentWidgets(), 2u);

    renderPass(device, kLatePass);
    EXPECT_EQ(gl1_Square::order, (std::vector<std::uint32_t>{1, 0}));
    const auto& front = device->getRenderPass(kLatePass)->getFirstEntries();
    ASSERT_EQ(front.size(), 2u);
    EXPECT_GT(front[0].depth, front[1].depth);
    // red, then blue at half, then green at half: (0.25, 0.5, 0.25).
    const Rgba mixed = pixel(16, 16);
    EXPECT_NEAR(mixed[0], 64, 2);
    EXPECT_NEAR(mixed[1], 128, 2);
    EXPECT_NEAR(mixed[2], 64, 2);
    shot("order", 32, 32);

    device->endFrame();
    EXPECT_FALSE(container->shouldDraw());
    EXPECT_TRUE(front.empty());
    kvx::Ray eye;
    DepthSortedEntries first, second;
    WidgetContainer* widgets = device->getRenderPass(kLatePass)->getWidgetContainer();
    EXPECT_EQ(widgets->updateWidgets(nullptr, eye, first, second), kvx::Status::kFail);
    EXPECT_TRUE(first.empty() && second.empty());
    EXPECT_EQ(widgets->renderWidgets(nullptr, true), kvx::Status::kSuccess);
    EXPECT_EQ(factory->unregisterWidget(Square::kTypeId), kvx::Status::kSuccess);
}

} // namespace
} // namespace kvxtest
