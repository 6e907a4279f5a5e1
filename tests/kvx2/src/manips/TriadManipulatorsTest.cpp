/*
 * Drives the manipulators with pixel events on a test viewport, then compares node transforms,
 * callback counts, component states and recorded draws with values worked out by hand. Fixtures
 * build transform nodes in a scene and connect a manipulator; tests then act through the shared
 * helpers: pick asks what lies under a pixel, gesture starts from a press event, and drag is told
 * which component to use. In the default view one world unit on z = 0 spans 10 pixels, the origin
 * is pixel (100, 100) and a handle is one unit long. Tests often call update or pick after
 * changing a node, so that the handle matches the scene before the next drag. The last tests check
 * which attributes a node hands to a manipulator when other nodes feed its channels.
 */
#include "kvx2/src/Application.h"
#include "kvx2/src/Scene.h"
#include "kvx2/src/manips/AimManipulator.h"
#include "kvx2/src/manips/AngleManipulators.h"
#include "kvx2/src/manips/DistanceManipulator.h"
#include "kvx2/src/manips/OptionManipulator.h"
#include "kvx2/src/manips/RotateManipulator.h"
#include "kvx2/src/manips/ScaleManipulator.h"
#include "kvx2/src/manips/ToggleManipulator.h"
#include "kvx2/src/manips/TranslateManipulator.h"
#include "tests/kvx2/src/manips/ManipFixture.h"

#include <memory>

using namespace manipstest;

namespace {

constexpr float kTriadPi = 3.14159265358979f;

/// Pixel of a world point on the z = 0 plane for the default camera.
ManipEvent at(float x, float y, unsigned buttons = 0)
{
    // Rounding matters because int() alone truncates, so a float product just under a whole number
    // would land one pixel off. World (0.5, 0.5) becomes pixel (105, 95); y is subtracted because
    // rows grow downwards.
    return ManipEvent{int(std::lround(100 + 10 * x)), int(std::lround(100 - 10 * y)), buttons};
}

/// Exposes the triad's protected helpers.
class OpenTriad : public TriadManipulator
{
public:
    using TriadManipulator::m_axisRay;
    using TriadManipulator::m_dragPlane;
    using TriadManipulator::resolveAngle;
    using TriadManipulator::resolveDistance;
    using TriadManipulator::unselectManip;
    int updates = 0;
    // Replaces the real update with a counter, so tests can tell whether a scene change asked for
    // one.
    void update() override { ++updates; }
};

} // namespace

TEST(ManipulatorBase, CallbackKeysReuseTheSmallestFreeAndNotifyInRegistrationOrder)
{
    // A local subclass is enough to reach the protected notifyChanged, which no other test calls
    // directly.
    struct Notifier : OpenTriad
    {
        using OpenTriad::notifyChanged;
    };
    Notifier manip;
    std::vector<unsigned> order;
    struct Tag
    {
        std::vector<unsigned>* order;
        // Index of the tag, not the key returned by registerCallback: tag 3 ends up registered
        // under key 1.
        unsigned key;
    } tags[4] = {{&order, 0}, {&order, 1}, {&order, 2}, {&order, 3}};
    auto note = [](Manipulator*, void* user) {
        auto* t = static_cast<Tag*>(user);
        t->order->push_back(t->key);
    };
    EXPECT_EQ(manip.registerCallback(note, &tags[0]), 0u);
    EXPECT_EQ(manip.registerCallback(note, &tags[1]), 1u);
    EXPECT_EQ(manip.registerCallback(note, &tags[2]), 2u);
    // Removing key 1 opens a gap between 0 and 2. The second removal must fail because the key is
    // no longer in use.
    EXPECT_TRUE(manip.unregisterCallback(1));
    EXPECT_FALSE(manip.unregisterCallback(1));
    EXPECT_EQ(manip.registerCallback(note, &tags[3]), 1u) << "the freed key is reused";
    // A null function still takes up a key. Keys 0, 1 and 2 are in use by now, so it gets 3.
    EXPECT_EQ(manip.registerCallback(nullptr, nullptr), 3u);
    manip.notifyChanged();
    // Tag 3 holds key 1 but was registered after tag 2, so a walk in key order would have given 0,
    // 3, 2 instead.
    EXPECT_EQ(order, (std::vector<unsigned>{0, 2, 3})) << "registration order; the null entry skipped";
}

TEST_F(ManipTest, HighlightSceneChangeAndKinds)
{
    OpenTriad manip;
    EXPECT_EQ(manip.getHighlightedComponent(), kNoComponent);
    EXPECT_TRUE(manip.onHighlight(2));
    // The return value tells whether the highlight changed, so repeating the same component gives
    // false.
    EXPECT_FALSE(manip.onHighlight(2)) << "unchanged: the tool skips a redraw";
    kvx::Scene* world = kvx::Application::createScene(L"World", L"", 0);
    ASSERT_NE(world, nullptr);
    // The flag decides whether the change leads to an update: true leaves the count at 0, false
    // raises it to 1.
    manip.onSceneChanged(*world, true);
    EXPECT_EQ(manip.updates, 0);
    manip.onSceneChanged(*world, false);
    EXPECT_EQ(manip.updates, 1);
    kvx::Application::destroyScene(world);

    std::unique_ptr<Manipulator> kinds[] = {
        std::make_unique<AimManipulator>(),      std::make_unique<AngleManipulator>(),     std::make_unique<DualAngleManipulator>(),
        std::make_unique<DistanceManipulator>(), std::make_unique<OptionManipulator>(),    std::make_unique<RotateManipulator>(),
        std::make_unique<ScaleManipulator>(),    std::make_unique<ToggleManipulator>(),    std::make_unique<TranslateManipulator>()};
    // Runs parallel to kinds, so both must keep the same order. The single and the dual angle
    // manipulator share type 1, which is why 1 appears twice.
    const int types[] = {0, 1, 1, 2, 3, 4, 5, 6, 7};
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(kinds[i]->getType(), types[i]);
        // Only the last entry, with type 7, may answer true here; the other eight must deny being
        // translate manipulators.
        EXPECT_EQ(kinds[i]->is(kTranslateManipulatorType), types[i] == 7);
    }
    Manipulator base;
    EXPECT_EQ(base.getType(), kBaseManipulatorType);
}

TEST(ManipulatorBase, RatioIsTheDepthAlongTheLineOfSightOverAThousand)
{
    TestViewport viewport;
    // The impossible start value shows whether the call wrote to the distance at all.
    float distance = -1.0f;
    // The camera is 10 units from the origin along its line of sight, so the ratio is 10 / 1000 =
    // 0.01.
    EXPECT_FLOAT_EQ(Manipulator::computeManipRatio(viewport, Vector3(0, 0, 0), &distance), 0.01f);
    EXPECT_FLOAT_EQ(distance, 10.0f);
    // This point is level with the camera at z = 10, so its depth along the line of sight is 0
    // although it is 10 units away. Using the straight distance would give 0.01.
    EXPECT_FLOAT_EQ(Manipulator::computeManipRatio(viewport, Vector3(10, 0, 10), &distance), 0.0f) << "beside the camera";
    viewport.orthographic = true;
    viewport.orthographicSize = 0.25f;
    distance = -1.0f;
    // An orthographic view has the same scale at every depth, so the ratio is the orthographic
    // size itself.
    EXPECT_FLOAT_EQ(Manipulator::computeManipRatio(viewport, Vector3(0, 0, 0), &distance), 0.25f);
    EXPECT_FLOAT_EQ(distance, -1.0f) << "no distance for an orthographic camera";
}

TEST(TriadHitTest, CentreWinsAxesByTipAndShaftAndMissesReportNothing)
{
    TestViewport viewport;
    const Matrix location;
    struct Case
    {
        Vector3 world;
        unsigned component;
    } cases[] = {
        {{0, 0, 0}, TriadManipulator::kCentre}, {{1, 0, 0}, TriadManipulator::kAxisX}, {{0.5f, 0, 0}, TriadManipulator::kAxisX},
        {{0, 1, 0}, TriadManipulator::kAxisY},  {{0, 1.2f, 0}, TriadManipulator::kAxisY}, {{0.5f, 0.5f, 0}, kNoComponent},
    };
    for (const Case& c : cases) {
        // Labels failures with a number built from the point: (0.5, 0.5) shows as 50.5 and (0,
        // 1.2) as 1.2.
        SCOPED_TRACE(c.world.x * 100 + c.world.y);
        const ManipEvent e = at(c.world.x, c.world.y);
        float depth = 0.0f;
        // Starts at 0, which is the X axis, so a miss passes only if the hit test itself writes
        // kNoComponent.
        unsigned component = 0;
        const bool hit = TriadManipulator::performHitTest(viewport, Frustum(), e, depth, component, location, 1.0f,
                                                          Manipulator::kScreenSize);
        // The return value, the component and the depth must agree: a miss returns false and
        // resets both outputs, it does not leave them as they were.
        EXPECT_EQ(hit, c.component != kNoComponent);
        EXPECT_EQ(component, c.component);
        if (!hit)
            EXPECT_EQ(depth, kNoDepth);
        else
            EXPECT_NEAR(depth, 9.0f, 0.2f) << "along the pick ray from the near plane";
    }
    // A location scaled by 2 along X keeps its X tip at the drawn tip.
    const Matrix scaled = Matrix::fromScale({2, 1, 1});
    float depth = 0.0f;
    unsigned component = 0;
    EXPECT_TRUE(TriadManipulator::performHitTest(viewport, Frustum(), at(1, 0), depth, component, scaled, 1.0f, Manipulator::kScreenSize));
    EXPECT_EQ(component, TriadManipulator::kAxisX);
    EXPECT_FALSE(TriadManipulator::performHitTest(viewport, Frustum(), at(2.1f, 0), depth, component, scaled, 1.0f,
                                                  Manipulator::kScreenSize));
}

TEST(TriadHelpers, AParallelRayLeavesTheDistanceAndAnAngleOnTheReferenceIsZero)
{
    OpenTriad triad;
    // Here the plane is given by a point and a normal, while the braced planes further down take a
    // normal and an offset.
    triad.m_dragPlane = Plane({0, 0, 0}, {0, 0, 1});
    triad.m_axisRay = Ray{{0, 0, 0}, {1, 0, 0}};
    float distance = 7.0f;
    // The ray runs along X at height 5 and never meets z = 0, so the 7 set beforehand must
    // survive.
    triad.resolveDistance(Ray{{0, 0, 5}, {1, 0, 0}}, distance, 0.0f);
    EXPECT_EQ(distance, 7.0f);
    // This ray meets the plane at (3, 1, 0). Projected on the X axis that is 3, and the start
    // offset of 1 leaves 2; the hit's y plays no part.
    triad.resolveDistance(Ray{{3, 1, 5}, {0, 0, -1}}, distance, 1.0f);
    EXPECT_FLOAT_EQ(distance, 2.0f);
    float angle = 5.0f;
    // The hit (2, 0, 0) lies on the reference direction. Since angle starts at 5, the exact 0
    // shows that it was written and not skipped as a degenerate case.
    triad.resolveAngle(Matrix(), {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, Ray{{2, 0, 5}, {0, 0, -1}}, angle);
    EXPECT_EQ(angle, 0.0f);
    // The hit (0, -2, 0) is a quarter turn from the reference. It reads as plus pi/2, so with
    // these arguments hits on the negative Y side count as positive.
    triad.resolveAngle(Matrix(), {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, Ray{{0, -2, 5}, {0, 0, -1}}, angle);
    EXPECT_NEAR(angle, kTriadPi / 2, 1e-5f) << "signed by the axis";
    // Releasing without a drag must not mark a component as the last one dragged.
    triad.unselectManip();
    EXPECT_EQ(triad.getComponentState(0), TriadManipulator::kIdle) << "nothing was being dragged";
}

namespace {

class TranslateTest : public ManipTest
{
protected:
    TranslateTest()
    {
        a = transform(L"A", &aData);
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(manip.connect(a));
        manip.update();
    }
    TransformNode* aData = nullptr;
    sgTransformNode* a = nullptr;
    // Members of the derived fixture are destroyed before the ManipTest base, so the manipulator
    // goes first and whatever the base owns goes after it.
    TranslateManipulator manip;
};

} // namespace

TEST_F(TranslateTest, AnAxisDragMovesEveryPositionAlongTheAxisByTheSameOffset)
{
    TransformNode* bData = nullptr;
    sgTransformNode* b = transform(L"B", &bData);
    edit([&] { aData->setTranslation({-3, 0, 0}); });
    // B is connected after A, so the handle sits at B, on the origin. That is why the press at (1,
    // 0) below finds the X tip.
    ASSERT_TRUE(manip.connect(b));
    manip.update();
    ASSERT_EQ(manip.getNumAttributes(), 2u);
    int notified = 0;
    manip.registerCallback(countCall, &notified);
    // The pointer goes from x = 1 to x = 5, an offset of 4 along X, while its rise in y is
    // ignored. A goes from -3 to 1 and B from 0 to 4.
    gesture(manip, at(1, 0), {at(2, 1), at(5, 3)});
    EXPECT_TRUE(near3(aData->getTranslation(), {1, 0, 0}));
    EXPECT_TRUE(near3(bData->getTranslation(), {4, 0, 0})) << "the handle follows the last entry";
    EXPECT_EQ(notified, 3) << "each drag step and the release";
    EXPECT_EQ(manip.getComponentState(0), TriadManipulator::kDraggedLast);
    EXPECT_EQ(manip.getSelectedComponent(), kNoComponent);

    // The gesture is one undo step.
    ASSERT_TRUE(scene->canUndo());
    // One undo must restore both nodes, although the gesture had two drag steps and changed two
    // positions.
    ASSERT_TRUE(scene->undo());
    EXPECT_TRUE(near3(aData->getTranslation(), {-3, 0, 0}));
    EXPECT_TRUE(near3(bData->getTranslation(), {0, 0, 0}));
}

TEST_F(TranslateTest, AModifiedAxisDragsInThePlaneAcrossItAndTheCentreRemembersThePlane)
{
    // A slanted camera makes the XY plane differ from the view plane, so the two centre modes give
    // different results.
    viewport.lookAt({0, -10, 10}, {0, 0, 0}, {0, 0, 1});
    // Finds the world point of z = 0 under a pixel. The difference between two such points is the
    // movement a drag in that plane should cause.
    auto onXY = [this](const ManipEvent& e) {
        Vector3 p;
        EXPECT_TRUE(intersectPlane(Plane{{0, 0, 1}, 0}, pickRay(viewport, e), p));
        return p;
    };
    const ManipEvent press{100, 100, 0}, end{130, 80, 0};
    // The component is passed in, not picked, so the press may sit on the handle's centre and
    // still act on the Z axis. The modifier turns the Z drag into one across Z.
    drag(manip, TriadManipulator::kAxisZ, true, press, {end});
    // Mode 1 stands for the XY plane here: the modified Z click sets it, and later centre drags
    // keep using it.
    EXPECT_EQ(manip.getCentreMode(), 1);
    const Vector3 moved = onXY(end) - onXY(press);
    EXPECT_TRUE(near3(aData->getTranslation(), moved));
    EXPECT_NEAR(aData->getTranslation().z, 0.0f, 1e-5f);
    manip.update();

    // A plain centre drag now moves in the XY plane, not the view plane.
    const ManipEvent press2 = viewport.eventAt(aData->getTranslation());
    const ManipEvent end2{press2.x - 20, press2.y + 10, 0};
    drag(manip, TriadManipulator::kCentre, false, press2, {end2});
    EXPECT_NEAR(aData->getTranslation().z, 0.0f, 1e-5f);
    // The second movement adds to the first, so both offsets are summed. The looser tolerance
    // allows for the float error of two drags.
    EXPECT_TRUE(near3(aData->getTranslation(), moved + onXY(end2) - onXY(press2), 1e-3f));
    // A modified centre click returns to the view plane.
    manip.selectManip(viewport, TriadManipulator::kCentre, true);
    EXPECT_EQ(manip.getCentreMode(), 0);
    // Row 2 of the camera matrix is its viewing axis, so this normal means the drag plane faces
    // the viewer again.
    EXPECT_TRUE(near3(manip.getDragPlane().normal, viewport.camera.row(2)));
}

TEST_F(TranslateTest, OrthographicAxisDragsFollowThePointersMovementOnTheAxis)
{
    viewport.orthographic = true;
    viewport.orthographicSize = 0.1f;
    // A pixel covers 0.1 units here. The first step moves only vertically and adds nothing; the
    // second ends 30 pixels to the right, which is 3 units. Measuring from the handle instead of
    // the press at x = 120 would give 5.
    drag(manip, TriadManipulator::kAxisX, false, ManipEvent{120, 100, 0}, {ManipEvent{120, 90, 0}, ManipEvent{150, 130, 0}});
    EXPECT_TRUE(near3(aData->getTranslation(), {3, 0, 0})) << "the press position itself does not move it";
}

TEST_F(TranslateTest, DegenerateDragsAndUnknownAlignmentsLeaveThePositionAlone)
{
    // A modified Y click drags in y = 0, seen from above it: rows below the horizon meet the
    // plane ahead of the camera, rows above it only behind.
    viewport.lookAt({0, 3, 10}, {0, 0, 0});
    const ManipEvent below{120, 120, 0}, above{150, 20, 0};
    // The press at the image centre meets y = 0 at the origin, where the node is. The position
    // after the first step therefore equals the point under that pixel.
    drag(manip, TriadManipulator::kAxisY, true, ManipEvent{100, 100, 0}, {below, above});
    const Vector3 after = aData->getTranslation();
    EXPECT_TRUE(after.isValid());
    EXPECT_GT(after.x, 0.5f) << "the first step moved it";
    Vector3 expected;
    ASSERT_TRUE(intersectPlane(Plane{{0, 1, 0}, 0}, pickRay(viewport, below), expected));
    EXPECT_TRUE(near3(after, expected, 1e-3f)) << "the step behind the camera left it where the first put it";

    // A press whose ray meets the plane only behind the camera has no start: nothing moves.
    edit([&] { aData->setTranslation({0, 0, 0}); });
    manip.update();
    // The same two pixels in reverse order: without a start point there is nothing to measure
    // from, so even the valid second ray must be ignored.
    drag(manip, TriadManipulator::kAxisY, true, above, {below});
    EXPECT_TRUE(near3(aData->getTranslation(), {0, 0, 0}));
    viewport.lookAt({0, 0, 10}, {0, 0, 0});

    int notified = 0;
    manip.registerCallback(countCall, &notified);
    // A value outside the ones the drag handles. It gives no axis to move along, yet the gesture
    // still has to run to its end.
    manip.setAxisAlignment(TranslateManipulator::AxisAlignment(3));
    drag(manip, TriadManipulator::kAxisX, false, at(1, 0), {at(4, 0)});
    EXPECT_TRUE(near3(aData->getTranslation(), {0, 0, 0}));
    // One drag step and the release, although neither changed the position.
    EXPECT_EQ(notified, 2) << "still notified";
}

TEST_F(TranslateTest, SnapModesMapToReferenceModesAtSelection)
{
    // The setter only records a request. Each selection turns it into the mode that getSnapMode
    // reports, so every check below needs a selectManip before it.
    manip.setSnapMode(TranslateManipulator::kSnapPoints);
    EXPECT_EQ(manip.getSnapMode(), 0) << "until the next selection";
    manip.selectManip(viewport, 0, false);
    EXPECT_EQ(manip.getSnapMode(), 4);
    manip.setSnapMode(TranslateManipulator::kSnapGrid);
    // The grid plane follows the viewport's up vector: Y up chooses the plane across Y, which is
    // mode 2.
    viewport.settings.upVector = {0, 1, 0};
    manip.selectManip(viewport, 0, false);
    EXPECT_EQ(manip.getSnapMode(), 2) << "grid in y = 0";
    // X and Y tie at 0.6, so no single axis can be taken as up and the mode from the previous
    // selection stays in force.
    viewport.settings.upVector = {0.6f, 0.6f, 0.53f};
    manip.selectManip(viewport, 0, false);
    EXPECT_EQ(manip.getSnapMode(), 2) << "no axis dominates: kept";
    // The up vector is still the undecided one, so the result 3 has to come from the camera.
    viewport.orthographic = true;
    manip.selectManip(viewport, 0, false);
    EXPECT_EQ(manip.getSnapMode(), 3) << "orthographic: across the camera's Z";
    manip.setSnapMode(TranslateManipulator::kSnapSurfacesOriented);
    manip.selectManip(viewport, 0, false);
    EXPECT_EQ(manip.getSnapMode(), 5);
    EXPECT_TRUE(manip.getReference().getSnapOrientation());
    // An unknown mode falls back to 0. It must also clear the orientation flag that the oriented
    // surface mode had just set.
    manip.setSnapMode(TranslateManipulator::SnapMode(9));
    manip.selectManip(viewport, 0, false);
    EXPECT_EQ(manip.getSnapMode(), 0);
    EXPECT_FALSE(manip.getReference().getSnapOrientation());
}

TEST_F(TranslateTest, ConnectionRulesAndPlacements)
{
    TranslateManipulator other;
    // The cast picks the overload, since connect also accepts attributes. A null node is refused
    // with false in both directions.
    EXPECT_FALSE(other.connect(static_cast<sgTransformNode*>(nullptr)));
    EXPECT_FALSE(other.disconnect(static_cast<sgTransformNode*>(nullptr)));
    // A scene node without a transform data node is a placement: shown, never moved.
    sgTransformNode* bare = nullptr;
    edit([&] { bare = static_cast<sgTransformNode*>(scene->createNode(sgTransformNode::kClassTypeId, L"Bare", nullptr)); });
    ASSERT_TRUE(other.connect(bare));
    other.update();
    EXPECT_EQ(other.getNumAttributes(), 1u);
    // The entry counts as one but carries no valid attribute, which is what marks it as something
    // that cannot be moved.
    EXPECT_FALSE(other.getAttributeX(0).isValid());
    // A driven position is refused.
    Node* values = valueNode(L"V");
    Node* driver = valueNode(L"D");
    // The last argument is the one chain() further down calls single. With false the link is not
    // followed back to its driver, and the connection below is refused.
    edit([&] { ASSERT_TRUE(values->getAttribute(kvxtest::TestNode::kPosition).connect(driver->getAttribute(kvxtest::TestNode::kPosition), false, false)); });
    EXPECT_FALSE(other.connect(values->getAttribute(kvxtest::TestNode::kPosition)));
    EXPECT_EQ(other.getNumAttributes(), 1u);
    EXPECT_TRUE(manip.isConnected(a));
    EXPECT_TRUE(manip.disconnect(a));
    EXPECT_FALSE(manip.isConnected(a));
}

TEST_F(TranslateTest, RenderShowsStateColoursAndTheSnapRing)
{
    RecordingCanvas canvas;
    viewport.canvas = &canvas;
    manip.render(viewport, kManipPass);
    ASSERT_EQ(canvas.count("TranslateManip"), 1u);
    EXPECT_EQ(canvas.draws[0].look.state, 1);
    EXPECT_EQ(canvas.draws[0].pass, kManipPass);
    EXPECT_FLOAT_EQ(canvas.draws[0].look.size, 100.0f);
    // Component 0 is the X axis, so only the X colour may change to white.
    manip.onHighlight(0);
    canvas.draws.clear();
    manip.render(viewport, kManipPass);
    EXPECT_TRUE(canvas.draws[0].look.colourX == Colour::kWhite) << "the hovered axis";
    EXPECT_TRUE(canvas.draws[0].look.colourY == viewport.settings.colourY);

    // After an X drag the idle handle shows X as the last dragged, unless hovered.
    manip.onHighlight(kNoComponent);
    drag(manip, 0, false, at(1, 0), {at(2, 0)});
    canvas.draws.clear();
    manip.render(viewport, kManipPass);
    EXPECT_EQ(canvas.draws[0].look.state, 10);
    // Selects without a release, so the following render shows the handle while it is held.
    manip.selectManip(viewport, TriadManipulator::kCentre, false);
    canvas.draws.clear();
    manip.render(viewport, kManipPass);
    EXPECT_EQ(canvas.draws[0].look.state, 2);

    // No settable position: the disabled look.
    TranslateManipulator placement;
    sgTransformNode* bare = nullptr;
    edit([&] { bare = static_cast<sgTransformNode*>(scene->createNode(sgTransformNode::kClassTypeId, L"Bare", nullptr)); });
    ASSERT_TRUE(placement.connect(bare));
    canvas.draws.clear();
    placement.render(viewport, kManipPass);
    // The expected colour blends the axis colour with the disabled one, so X stays distinguishable
    // from the other axes.
    const Colour expected = mixDisabled(viewport.settings.disabledColour, viewport.settings.colourX);
    EXPECT_TRUE(canvas.draws[0].look.colourX == expected);
    EXPECT_EQ(canvas.draws[0].look.state, 1);

    // A snapped entry draws a ring at its snap point.
    manip.setSnapMode(TranslateManipulator::kSnapSurfaces);
    // Stands in for picking in the scene: whatever the pixel, it reports a hit on the bare node at
    // (0, 2, 0) with a normal along +Z.
    viewport.selectHook = [&](SelectionList& list, int, int, const SelectionFilter&, float, unsigned,
                              Vector3ReferenceSnappedEntry* result, const std::vector<ShapeNode*>*) {
        list.add(bare);
        result->hitPoint = {0, 2, 0};
        result->surfaceNormal = {0, 0, 1};
        return Status(Status::kSuccess);
    };
    manip.onHighlight(TriadManipulator::kCentre);
    drag(manip, TriadManipulator::kCentre, false, at(2, 0), {at(0, 2)});
    // Snapping places the node on the hit point and ignores the pointer's offset. A was at (1, 0,
    // 0) after the X drag, so adding the offset (-2, 2) would have ended at (-1, 2, 0).
    EXPECT_TRUE(near3(aData->getTranslation(), {0, 2, 0}));
    canvas.draws.clear();
    manip.update();
    manip.render(viewport, kManipPass);
    const Draw* ring = canvas.find("WireCircle");
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(near3(ring->frame.getTranslation(), {0, 2, 0}));
    EXPECT_TRUE(near3((ring->frame.row(1)).getNormalised(), {0, 0, 1})) << "the ring lies across the surface normal";
    // The ring's radius is half the handle's length: size 100 at distance 10 gives a handle of 100
    // * 10 / 1000 = 1, and dividing by 2000 gives 0.5. Row 1 of the frame is the circle's axis,
    // scaled by that radius.
    EXPECT_NEAR(ring->frame.row(1).magnitude(), 100.0f * 10.0f / 2000.0f, 1e-4f);
}

namespace {

class RotateTest : public ManipTest
{
protected:
    RotateTest()
    {
        a = transform(L"A", &aData);
        EXPECT_TRUE(manip.connect(a));
        manip.update();
    }
    TransformNode* aData = nullptr;
    sgTransformNode* a = nullptr;
    RotateManipulator manip;
};

} // namespace

TEST(RotateCircleTest, GrabsWithinATenthOfTheRadiusAndCountsWholeTurns)
{
    RotateCircle ring;
    // Centre, two perpendicular directions that span the ring's plane, and the radius. The
    // rotation axis follows from the two directions: X and Y give Z.
    ring.init({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2.0);
    // The ray passes 0.3 outside a radius of 2, which is 0.15 of the radius and beyond the limit
    // of a tenth. At 2.1 the gap is 0.05 of it.
    EXPECT_FALSE(ring.hitTest(Ray{{2.3f, 0, 10}, {0, 0, -1}}, ConstAttribute())) << "0.15 R away";
    ASSERT_TRUE(ring.hitTest(Ray{{2.1f, 0, 10}, {0, 0, -1}}, ConstAttribute())) << "0.05 R away";
    // The grab point comes back as a unit direction from the centre, not as the world point (2, 0,
    // 0).
    EXPECT_TRUE(near3(ring.intersectPoint(), {1, 0, 0}));
    EXPECT_TRUE(near3(ring.getRotationAxis(), {0, 0, 1}));
    EXPECT_NEAR(ring.distanceFromRayOrigin(), 10.0f, 1e-3f);
    // A full turn and a quarter, in eighths.
    for (int step = 1; step <= 10; ++step) {
        // Ten steps of an eighth turn sum to 2.5 pi. Whole turns can be counted only because each
        // step is well under half a turn, so its direction is never in doubt.
        const float angle = float(step) * kTriadPi / 4;
        ring.update(Ray{{2 * std::cos(angle), 2 * std::sin(angle), 10}, {0, 0, -1}});
    }
    EXPECT_NEAR(ring.getFullAngleOffset(), 2.5f * kTriadPi, 1e-3f);
    // The same rotation with the full turn taken off: 2.5 pi - 2 pi = 0.5 pi.
    EXPECT_NEAR(ring.getCurrentAngle(), 0.5f * kTriadPi, 1e-3f);
}

TEST_F(RotateTest, WorldModeRingsStayWorldAlignedAndADragTurnsByTheSweptAngle)
{
    // Tilting the object about X separates its own Z axis from the world's, so a ring that
    // followed the object would fail the checks below.
    edit([&] { aData->setRotationX(0.7f); });
    manip.setRenderMode(RotateManipulator::kRenderWorld);
    manip.update();
    const ManipEvent grab{107, 93, 0}; // (0.7, 0.7, 0) on the Z ring
    ASSERT_EQ(pick(manip, grab), TriadManipulator::kAxisZ);
    EXPECT_TRUE(near3(manip.getRing(2).circle().u, Vector3{1, 1, 0}.getNormalised(), 1e-3f)) << "turned to the grab, world Z ring";
    manip.onHighlight(2);
    int notified = 0;
    manip.registerCallback(countCall, &notified);
    // The grab is at 45 degrees, and the steps go to 90 and 135 degrees, so the swept angle is a
    // quarter turn.
    gesture(manip, grab, {ManipEvent{100, 90, 0}, ManipEvent{93, 93, 0}});
    Quat q;
    aData->getRotation(q);
    // The world turn stands to the left of the old rotation. The other order would describe a turn
    // about the object's own Z.
    const Quat expected = Quat::fromAxisAngle(Vector3::kOneZ, kTriadPi / 2) * Quat::fromAxisAngle(Vector3::kOneX, 0.7f);
    EXPECT_TRUE(q.sameRotation(expected, 1e-3f));
    const auto* packet = static_cast<const RotateManipulator::ChangePacket*>(manip.getChangePacket());
    // Kind is 1 for a world mode drag; the local mode test below expects 0.
    EXPECT_EQ(packet->kind, 1);
    // The packet holds the turn of the whole drag, a quarter, and not the eighth that the last
    // step added.
    EXPECT_TRUE(packet->lastDragRotation.sameRotation(Quat::fromAxisAngle(Vector3::kOneZ, kTriadPi / 2), 1e-3f));
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(manip.getHighlightedComponent(), kNoComponent);

    manip.disconnectAll();
    EXPECT_EQ(manip.getComponentState(2), TriadManipulator::kDraggedLast);
    // The temporaries provide objects for the reference outputs and live until the end of the full
    // expression. With nothing connected, the ring that was just grabbed can no longer be hit.
    EXPECT_FALSE(manip.hitTest(viewport, Frustum(), grab, *std::make_unique<float>(0.0f), *std::make_unique<unsigned>(0u)));
}

TEST_F(RotateTest, LocalModeTurnsAboutTheObjectsOwnAxisAndFarSideGrabsMiss)
{
    edit([&] { aData->setRotationZ(0.3f); });
    manip.update();
    const ManipEvent grab{107, 93, 0};
    ASSERT_EQ(pick(manip, grab), TriadManipulator::kAxisZ);
    manip.onHighlight(2);
    gesture(manip, grab, {ManipEvent{93, 93, 0}});
    // The turn is about the object's own Z, so it simply adds to the Z angle: 0.3 plus the quarter
    // turn from 45 to 135 degrees.
    EXPECT_NEAR(aData->getRotationZ(), 0.3f + kTriadPi / 2, 1e-3f);
    const auto* packet = static_cast<const RotateManipulator::ChangePacket*>(manip.getChangePacket());
    EXPECT_EQ(packet->kind, 0);

    // From the side, the half of the X ring behind its centre is not a hit.
    edit([&] { aData->setRotationZ(0.0f); });
    manip.update();
    viewport.lookAt({10, 0, 0}, {0, 0, 0});
    EXPECT_EQ(pick(manip, viewport.eventAt({0, 0.70710678f, -0.70710678f})), TriadManipulator::kAxisX);
    viewport.lookAt({0, 10, 0.01f}, {0, 0, 0});
    // A point on the unit X ring, since 0.3 squared plus 0.95394 squared is 1. Seen from above,
    // its negative y puts it behind the centre. Only X is ruled out, so another ring under that
    // pixel may still be reported.
    const ManipEvent far = viewport.eventAt({0, -0.3f, -0.95393920f});
    EXPECT_NE(pick(manip, far), TriadManipulator::kAxisX);
}

TEST_F(RotateTest, GimbalModeNestsTheRingsInTheRotationOrderAndHasNoViewRing)
{
    edit([&] {
        aData->setRotationX(0.3f);
        aData->setRotationY(0.4f);
        aData->setRotationZ(0.5f);
        aData->setRotationOrder(kZYX);
    });
    manip.setRenderMode(RotateManipulator::kRenderGimbal);
    manip.update();
    // The returned component is not checked; the ring frames below are read after this pick.
    pick(manip, ManipEvent{112, 100, 0});
    const Quat qx = Quat::fromAxisAngle(Vector3::kOneX, 0.3f), qy = Quat::fromAxisAngle(Vector3::kOneY, 0.4f),
               qz = Quat::fromAxisAngle(Vector3::kOneZ, 0.5f);
    // The Z ring carries all three rotations, while the X ring in the next check carries only its
    // own. Three different angles make a wrong nesting show up.
    EXPECT_TRUE(near3(manip.getRing(2).circle().u, (qx * qy * qz).rotateVector(Vector3::kOneX), 1e-4f)) << "Z outermost";
    EXPECT_TRUE(near3(manip.getRing(0).circle().v, qx.rotateVector(Vector3::kOneZ), 1e-4f)) << "X innermost";
    // Walks a slanted line through the handle's centre, from pixel (60, 120) to (140, 80). In this
    // mode no point on it may report kCentre, the component of the view ring.
    for (int x = 60; x <= 140; x += 4)
        EXPECT_NE(pick(manip, ManipEvent{x, 100 - (x - 100) / 2, 0}), TriadManipulator::kCentre);
}

namespace {

class ScaleTest : public ManipTest
{
protected:
    ScaleTest()
    {
        a = transform(L"A", &aData);
        b = transform(L"B", &bData);
        // Different starting scales show whether a drag multiplies each node's own scale or writes
        // one value to both.
        edit([&] { bData->setScale({3, 3, 3}); });
        EXPECT_TRUE(manip.connect(b));
        // A is connected last, after B. This fixture does not call update, so the tests pick
        // first.
        EXPECT_TRUE(manip.connect(a));
    }
    TransformNode *aData = nullptr, *bData = nullptr;
    sgTransformNode *a = nullptr, *b = nullptr;
    ScaleManipulator manip;
};

} // namespace

TEST_F(ScaleTest, OneUnitLengthAlongAnAxisDoublesThatComponentOfEveryScale)
{
    ASSERT_EQ(pick(manip, at(1, 0)), TriadManipulator::kAxisX);
    EXPECT_FLOAT_EQ(manip.getUnitLength(), 1.0f);
    // The factor is 1 plus the drag in unit lengths: from 1 to 2 it is 1 + 1 = 2. A goes from 1 to
    // 2 and B from 3 to 6 in X; the pointer's y is ignored.
    gesture(manip, at(1, 0), {at(1.5f, 0), at(2, 0.5f)});
    EXPECT_TRUE(near3(aData->getScale(), {2, 1, 1}));
    EXPECT_TRUE(near3(bData->getScale(), {6, 3, 3}));
    gesture(manip, at(1, 0), {at(-1, 0)});
    // The offset is -2, so the factor is 1 - 2 = -1 and A's X goes from 2 to -2.
    EXPECT_TRUE(near3(aData->getScale(), {-2, 1, 1})) << "two unit lengths back past the centre flip the sign";
    // The vector is the stretch of the running drag only, so it returns to one while the nodes
    // keep their new scale.
    EXPECT_TRUE(near3(manip.getScaleVector(), {1, 1, 1}));

    RecordingCanvas canvas;
    viewport.canvas = &canvas;
    manip.onHighlight(kNoComponent);
    manip.render(viewport, kManipPass);
    const Draw* handle = canvas.find("ScaleManip");
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(near3(handle->extra, {1, 1, 1})) << "drawn unstretched after the release";
    EXPECT_EQ(handle->look.state, 10);
}

TEST_F(ScaleTest, ModifiedAndCentreDragsScaleTheirPairsAndUniformly)
{
    viewport.lookAt({10, 0, 0}, {0, 0, 0});
    // From +X the screen's x runs along -Z: one unit along Z is 10 pixels left.
    ASSERT_EQ(pick(manip, ManipEvent{90, 100, 0}), TriadManipulator::kAxisZ);
    // Moving from 90 to 80 is one more unit along Z, a factor of 2. With the modifier it goes to X
    // and Y, and Z stays at 1.
    drag(manip, TriadManipulator::kAxisZ, true, ManipEvent{90, 100, 0}, {ManipEvent{80, 100, 0}});
    EXPECT_TRUE(near3(aData->getScale(), {2, 2, 1}));
    EXPECT_EQ(manip.getCentreMode(), 1);

    viewport.lookAt({0, 0, 10}, {0, 0, 0});
    edit([&] { aData->setScale({1, 1, 1}); });
    // The view and the scale have both changed, so the handle is picked again before the next
    // drag.
    pick(manip, at(0, 0));
    drag(manip, TriadManipulator::kCentre, true, at(0, 0), {at(1, 1)});
    // The drag from (0, 0) to (1, 1) is sqrt(2) unit lengths long, which is added to the starting
    // factor of 1 on all three axes.
    const float s = std::sqrt(2.0f) + 1.0f;
    EXPECT_TRUE(near3(aData->getScale(), {s, s, s}, 1e-3f)) << "along the diagonal of the view rays";
}

namespace {

/// A transform instance fed by a PosQuatTransformNode, and two more such nodes whose
/// Translation and Rotation can feed it.
class PosQuatConnectTest : public ManipTest
{
protected:
    PosQuatConnectTest()
    {
        edit([&] {
            instance = static_cast<sgTransformNode*>(scene->createNode(sgTransformNode::kClassTypeId, L"PQ", nullptr));
            driven = make(L"PQData");
            middle = make(L"Middle");
            source = make(L"Source");
            EXPECT_TRUE(driven->connectToInstance(instance));
        });
    }
    // Opens no edit of its own, so call it inside one, as the constructor does.
    PosQuatTransformNode* make(const wchar_t* name)
    {
        return static_cast<PosQuatTransformNode*>(scene->createNode(PosQuatTransformNode::kClassTypeId, name, nullptr));
    }
    /// Feeds both channels of `to` from `from`.
    void chain(PosQuatTransformNode* from, PosQuatTransformNode* to, bool single)
    {
        // A failed ASSERT leaves only this lambda, so the calling test would go on with an
        // incomplete chain.
        edit([&] {
            for (unsigned id : {PosQuatTransformNode::kTranslation, PosQuatTransformNode::kRotation})
                ASSERT_TRUE(to->getAttribute(id).connect(from->getAttribute(id), false, single));
        });
    }
    sgTransformNode* instance = nullptr;
    PosQuatTransformNode* driven = nullptr;
    PosQuatTransformNode* middle = nullptr;
    PosQuatTransformNode* source = nullptr;
};

} // namespace

TEST_F(PosQuatConnectTest, ManipulatorsDriveTheSourcesOfSingleChains)
{
    struct Case { const char* name; int links; const PosQuatTransformNode* expected; };
    // Order matters: the links from earlier cases stay in place, so the third case has two links
    // only because the second ran before it.
    const Case cases[] = {
        {"unconnected: the node's own channels", 0, driven},
        {"one single link", 1, middle},
        {"two single links", 2, source},
    };
    for (const Case& c : cases) { // each case adds one link at the start of the chain
        if (c.links == 1)
            chain(middle, driven, true);
        if (c.links == 2)
            chain(source, middle, true);
        const PosQuatTransformNode* expected = c.expected;
        TranslateManipulator translate;
        ASSERT_TRUE(driven->connectTranslation(translate, *instance)) << c.name;
        ASSERT_EQ(translate.getNumAttributes(), 1u) << c.name;
        EXPECT_TRUE(translate.getReference().getAttribute(0) == expected->getAttribute(PosQuatTransformNode::kTranslation)) << c.name;
        // The companion rotation has to come from the same node as the position. Mixing nodes
        // would orient the handle by a rotation that belongs elsewhere.
        EXPECT_TRUE(translate.getReference().getAttributeRotationX(0) == expected->getAttribute(PosQuatTransformNode::kRotation))
            << c.name;
        RotateManipulator rotate;
        ASSERT_TRUE(driven->connectRotation(rotate, *instance)) << c.name;
        ASSERT_EQ(rotate.getNumAttachedObjects(), 1u) << c.name;
        EXPECT_TRUE(rotate.getReference().getAttribute(0) == expected->getAttribute(PosQuatTransformNode::kRotation)) << c.name;
        // Mirror image of the translate case: the rotation is what gets driven, and the
        // translation of the same node places the handle.
        EXPECT_TRUE(rotate.getReference().getAttributeOffset(0) == expected->getAttribute(PosQuatTransformNode::kTranslation))
            << c.name;
    }
}

TEST_F(PosQuatConnectTest, AChainWithASharedLinkIsRefusedAndConnectsNothing)
{
    // The link next to the driven node can be followed, so the refusal shows that the whole chain
    // is checked and that the manipulator does not settle for the middle node.
    chain(source, middle, false); // a link that is not single, behind a single one
    chain(middle, driven, true);
    TranslateManipulator translate;
    EXPECT_FALSE(driven->connectTranslation(translate, *instance));
    // A refusal must leave no half-made entry behind, so the count is checked as well as the
    // return value.
    EXPECT_EQ(translate.getNumAttributes(), 0u);
    RotateManipulator rotate;
    EXPECT_FALSE(driven->connectRotation(rotate, *instance));
    EXPECT_EQ(rotate.getNumAttachedObjects(), 0u);
}
