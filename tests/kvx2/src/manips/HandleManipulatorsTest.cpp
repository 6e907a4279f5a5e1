/*
 * Drives the angle, distance, option, toggle, aim and hinge manipulators with pixel events and
 * compares the attribute values that come out with angles and lengths worked out from those
 * pixels. A typical test makes a value node, writes starting values in an edit block, connects its
 * attributes to a manipulator and runs a gesture that picks, presses, drags and releases. Where a
 * value is written after the connection, update() comes before the handle is read or pressed. The
 * angle tests look down on the XZ plane, while most others face the XY plane, where ten pixels are
 * one unit. Refused attributes, removed nodes, recorded draws and undo are checked along the way.
 */
#include "kvx2/src/manips/AimManipulator.h"
#include "kvx2/src/manips/AngleManipulators.h"
#include "kvx2/src/manips/DistanceManipulator.h"
#include "kvx2/src/manips/HingeOrientManipulator.h"
#include "kvx2/src/manips/OptionManipulator.h"
#include "kvx2/src/manips/ToggleManipulator.h"
#include "tests/kvx2/src/manips/ManipFixture.h"

#include <climits>

using namespace manipstest;
using kvxtest::TestNode;

namespace {

constexpr float kHandlePi = 3.14159265358979f;

/// A camera above the origin looking down -Y: pixel (100 + 10x, 100 + 10z) sees (x, 0, z).
class TopViewTest : public ManipTest
{
protected:
    // The up hint is -Z because the default hint, +Y, is parallel to this view and would give a
    // zero right vector. Camera right becomes +X and screen down becomes +Z.
    TopViewTest() { viewport.lookAt({0, 10, 0}, {0, 0, 0}, {0, 0, -1}); }
    // Rounding to whole pixels moves the point by up to 0.05 units per axis, so expected angles
    // are computed from the event with angleOf and not from the point asked for.
    static ManipEvent top(float x, float z) { return ManipEvent{int(std::lround(100 + 10 * x)), int(std::lround(100 + 10 * z)), 0}; }
    // The inverse of top() as an angle from +X towards +Z, in atan2's range of -pi to pi. A handle
    // that has passed the seam therefore needs 2 pi added before it is compared.
    static float angleOf(const ManipEvent& e) { return std::atan2((float(e.y) - 100) / 10, (float(e.x) - 100) / 10); }
};

} // namespace

TEST_F(TopViewTest, AngleHandleFollowsThePointerAcrossTheSeam)
{
    AngleManipulator manip;
    EXPECT_TRUE(near3(manip.handlePoint(0), {1, 0, 0})) << "angle 0 on the ortho axis";
    EXPECT_TRUE(near3(manip.handlePoint(kHandlePi / 2), {0, 0, 1})) << "the negated third row";
    Node* n = valueNode(L"N");
    Attribute value = n->findAttribute(L"X");
    edit([&] { value.setFloat(3.0f); });
    ASSERT_TRUE(manip.connect(value));
    manip.update();
    // At 3.0 the handle is just short of pi, near (-0.990, 0, 0.141), so a short drag upwards on
    // screen crosses the point where atan2 changes sign.
    const Vector3 h = manip.handlePoint(3.0f);
    int notified = 0;
    manip.registerCallback(countCall, &notified);
    // This pixel sees (-9.9, 0, -1.4), whose atan2 is about -3.001; one turn more is 3.282. The
    // press pixel (90, 101) lies at about 3.042, so adding the pointer's travel to 3.0 would give
    // 3.240: the value takes the pointer's own angle.
    const ManipEvent across{1, 86, 0};
    gesture(manip, top(h.x, h.z), {across});
    EXPECT_NEAR(value.asFloat(), angleOf(across) + 2 * kHandlePi, 1e-4f) << "about 3.283, not a jump to -3";
    EXPECT_EQ(notified, 2);
    // The packet is read as a float holding the change and not the new value: 3.282 - 3.0 is about
    // 0.282.
    const float* packet = static_cast<const float*>(manip.getChangePacket());
    EXPECT_NEAR(packet[0], angleOf(across) + 2 * kHandlePi - 3.0f, 1e-4f);

    // A pointer over the circle's centre has no angle: nothing changes.
    const float before = value.asFloat();
    drag(manip, 0, false, top(h.x, h.z), {top(0, 0)});
    EXPECT_EQ(value.asFloat(), before);
}

TEST_F(TopViewTest, AngleOffsetMultiplierAndModes)
{
    AngleManipulator manip;
    manip.setAngleMultiplier(2.0f);
    manip.setAngleOffset(0.1f);
    manip.setAngle(Angle(kHandlePi / 4, Angle::kRadians));
    // The displayed angle is the angle times the multiplier plus the offset: pi/4 * 2 + 0.1 is
    // about 1.671. getAngle() still returns the plain pi/4.
    EXPECT_NEAR(manip.getDisplayedAngle(), kHandlePi / 2 + 0.1f, 1e-6f);
    EXPECT_NEAR(manip.getAngle().as(Angle::kRadians), kHandlePi / 4, 1e-6f);

    AngleManipulator twice;
    twice.setAngle(Angle(0.3f, Angle::kRadians));
    twice.setAngleMultiplier(2.0f);
    EXPECT_NEAR(twice.getDisplayedAngle(), 0.6f, 1e-6f);
    // Setting the same multiplier again must not compound: the display stays at 0.3 * 2 = 0.6 and
    // does not become 1.2.
    twice.setAngleMultiplier(2.0f);
    EXPECT_NEAR(twice.getDisplayedAngle(), 0.6f, 1e-6f);

    Node* n = valueNode(L"N");
    // A float attribute is accepted as multiplier. The refusals below pass the integer Count, or a
    // matrix where an axis is wanted, and check that the type is tested at connection time.
    EXPECT_TRUE(twice.setAngleMultiplier(n->findAttribute(L"Y")));
    EXPECT_EQ(twice.setAngleMultiplier(n->getAttribute(TestNode::kCount)), Status::kFail_invalidArgument);
    EXPECT_EQ(twice.setAngleOffset(n->getAttribute(TestNode::kCount)), Status::kFail_invalidArgument);
    EXPECT_FALSE(twice.connect(n->getAttribute(TestNode::kCount)));
    EXPECT_FALSE(twice.setAxis(n->getAttribute(TestNode::kTransform)));

    // Multiplier mode with a value of 0: the candidate multiplier is 0.
    AngleManipulator mode;
    Attribute value = n->findAttribute(L"Z");
    ASSERT_TRUE(mode.connect(value));
    mode.setManipMode(AngleManipulator::kAngleMultiplier);
    const Vector3 h = mode.handlePoint(0.0f);
    // The pointer goes from angle 0 to (0, 0, 3), a quarter turn. Solving angle = value *
    // multiplier for the multiplier would divide by the value, which is 0 here.
    gesture(mode, top(h.x, h.z), {top(0, 3)});
    EXPECT_EQ(mode.getAngleMultiplier(), 0.0f);
    EXPECT_EQ(value.asFloat(), 0.0f) << "only the multiplier changes";
}

TEST_F(TopViewTest, DualAngleMirrorsAMaximumAloneAndKeepsTheMaximumOnTies)
{
    Node* n = valueNode(L"N");
    Attribute limit = n->findAttribute(L"X");
    edit([&] { limit.setFloat(0.5f); });
    DualAngleManipulator manip;
    // With a single attribute the value is the maximum and its negative the minimum, so 0.5 gives
    // the range -0.5 to 0.5.
    ASSERT_TRUE(manip.connect(limit));
    EXPECT_FLOAT_EQ(manip.getMaxAngle().as(Angle::kRadians), 0.5f);
    EXPECT_FLOAT_EQ(manip.getMinAngle().as(Angle::kRadians), -0.5f);

    float depth = 0.0f;
    // The pointer is on the X axis, midway between the handles at 0.5 and -0.5. A half width of 40
    // pixels, 4 units in the handles' plane, makes the frustum wide enough to hold both, so the
    // tie rule decides. Component 0 is the maximum and 1 the minimum.
    EXPECT_EQ(pick(manip, top(0.7f, 0), &depth, 40), 0u) << "both at the same distance: the maximum";
    const Vector3 hmin = manip.handlePoint(-0.5f);
    ASSERT_EQ(pick(manip, top(hmin.x, hmin.z)), 1u);
    // This pixel sees (6.3, 0, -6.5), at an angle of about -0.801. Dragging the mirrored minimum
    // there has to write the opposite sign, 0.801, to the one attribute.
    const ManipEvent to{163, 35, 0};
    gesture(manip, top(hmin.x, hmin.z), {to});
    EXPECT_NEAR(limit.asFloat(), -angleOf(to), 1e-4f) << "about 0.8";
    EXPECT_NEAR(manip.getMinAngle().as(Angle::kRadians), angleOf(to), 1e-4f);
    EXPECT_NEAR(manip.getMaxAngle().as(Angle::kRadians), -angleOf(to), 1e-4f);

    DualAngleManipulator pair;
    Attribute low = n->findAttribute(L"Y"), high = n->findAttribute(L"Z");
    edit([&] {
        low.setFloat(-0.2f);
        high.setFloat(0.9f);
    });
    // With two attributes nothing is mirrored: the limits -0.2 and 0.9 are independent, and
    // argument order tells minimum from maximum.
    ASSERT_TRUE(pair.connect(low, high));
    EXPECT_FLOAT_EQ(pair.getMinAngle().as(Angle::kRadians), -0.2f);
    EXPECT_FLOAT_EQ(pair.getMaxAngle().as(Angle::kRadians), 0.9f) << "the second is the maximum";
    EXPECT_FALSE(pair.connect(n->getAttribute(TestNode::kCount), high));
}

TEST_F(ManipTest, DistanceHandleMovesAlongItsLineInTheFramesUnits)
{
    Node* n = valueNode(L"N");
    Attribute length = n->findAttribute(L"X");
    edit([&] { length.setFloat(2.0f); });
    DistanceManipulator manip;
    ASSERT_TRUE(manip.setDistance(length));
    EXPECT_TRUE(near3(manip.getHandlePoint(), {2, 0, 0}));
    // The pointer moves from (2, 0, 0) to (3, -0.3, 0). The part across the line is dropped, so
    // the length grows by exactly 1.
    gesture(manip, ManipEvent{120, 100, 0}, {ManipEvent{130, 103, 0}});
    EXPECT_NEAR(length.asFloat(), 3.0f, 1e-5f);
    EXPECT_NEAR(*static_cast<const float*>(manip.getChangePacket()), 1.0f, 1e-5f);

    // A frame scaled by 2 along its first row: two world units are one of its own.
    manip.setStartFrame(Matrix::fromScale({2, 1, 1}));
    edit([&] { length.setFloat(1.0f); });
    manip.update();
    EXPECT_TRUE(near3(manip.getHandlePoint(), {2, 0, 0}));
    // The pointer travels from x = 2 to x = 4 in the world. Divided by the frame's scale of 2 that
    // is one unit, so the length goes from 1 to 2.
    gesture(manip, ManipEvent{120, 100, 0}, {ManipEvent{140, 100, 0}});
    EXPECT_NEAR(length.asFloat(), 2.0f, 1e-5f);

    // Shown through an offset and a multiplier: the handle follows the pointer.
    DistanceManipulator shown;
    edit([&] { length.setFloat(1.0f); });
    shown.setDistanceOffset(0.5f);
    ASSERT_TRUE(shown.setDistance(length, 2.0f));
    EXPECT_FLOAT_EQ(shown.getDistance(), 2.5f);
    // The handle shows 1 * 2 + 0.5 = 2.5, which is pixel 125. Released at 3.5, the attribute gets
    // the inverse, (3.5 - 0.5) / 2 = 1.5.
    gesture(shown, ManipEvent{125, 100, 0}, {ManipEvent{135, 100, 0}});
    EXPECT_NEAR(shown.getDistance(), 3.5f, 1e-5f);
    EXPECT_NEAR(length.asFloat(), 1.5f, 1e-5f);
    // A zero multiplier writes nothing instead of a quotient by zero.
    shown.setDistanceMultiplier(0.0f);
    // drag() names the component itself, so this step does not depend on the handle being under
    // pixel 135 once the multiplier is 0.
    drag(shown, 0, false, ManipEvent{135, 100, 0}, {ManipEvent{145, 100, 0}});
    EXPECT_NEAR(length.asFloat(), 1.5f, 1e-5f);

    DistanceManipulator offsetOnly;
    offsetOnly.setDistance(3.0f);
    offsetOnly.setDistanceOffset(1.0f);
    EXPECT_FLOAT_EQ(offsetOnly.getDistance(), 4.0f);
    EXPECT_TRUE(offsetOnly.setDistanceOffset(n->getAttribute(TestNode::kCount))) << "ignored, still a success";
    EXPECT_FALSE(offsetOnly.setStartFrame(length));
}

TEST_F(ManipTest, DistanceAlongTheCamerasUpUsesItsRightForThePlane)
{
    Node* n = valueNode(L"N");
    Attribute length = n->findAttribute(L"X");
    edit([&] { length.setFloat(1.0f); });
    DistanceManipulator manip;
    // The direction is deliberately not of unit length: a distance of 1 puts the handle at (0, 2,
    // 0), which is pixel (100, 80).
    manip.setDirection(Vector3(0, 2, 0));
    ASSERT_TRUE(manip.setDistance(length));
    EXPECT_TRUE(near3(manip.getHandlePoint(), {0, 2, 0}));
    // The pointer goes from (0, 2, 0) to (0.4, 4, 0); the 0.4 sideways must not count.
    gesture(manip, ManipEvent{100, 80, 0}, {ManipEvent{104, 60, 0}});
    // The parameter runs along the unit line: two units up add 2, while the handle steps by
    // the direction's length.
    EXPECT_NEAR(length.asFloat(), 3.0f, 1e-5f);
}

TEST_F(ManipTest, OptionClicksStepAndWrapAndTheHandShowsTheOption)
{
    OptionManipulator manip;
    Node* n = valueNode(L"N");
    Attribute count = n->getAttribute(TestNode::kCount);
    ASSERT_TRUE(manip.connect(count));
    // The bounds are given in reverse to check that they are sorted.
    manip.setMinMax(2, 0);
    EXPECT_EQ(manip.getMinValue(), 0);
    EXPECT_EQ(manip.getMaxValue(), 2);
    EXPECT_EQ(manip.onRelease(viewport, ManipEvent{}), Status::kFail) << "no press";
    struct Case
    {
        // With the range 0 to 2, a value at or above the maximum goes to the minimum (2 and 5 both
        // give 0), and other values step by one. A value below the minimum is not pulled into
        // range first, so -3 gives -2.
        int before, after;
    } cases[] = {{2, 0}, {0, 1}, {5, 0}, {-3, -2}};
    for (const Case& c : cases) {
        manip.setValue(c.before);
        // No drags are passed, so the release falls on the press pixel and the gesture is a plain
        // click.
        gesture(manip, ManipEvent{100, 100, 0}, {});
        EXPECT_EQ(manip.getValue(), c.after);
        // The manipulator keeps its own value apart from what the attribute accepts: after -3 it
        // reads -2 while Count holds 0.
        EXPECT_EQ(count.asInt(), std::max(0, c.after)) << "Count clamps below 0";
    }
    manip.setMinMax(INT_MIN, INT_MAX);
    manip.setValue(INT_MAX);
    manip.nextValue();
    EXPECT_EQ(manip.getValue(), INT_MIN) << "wraps instead of overflowing";

    RecordingCanvas canvas;
    viewport.canvas = &canvas;
    manip.setMinMax(0, 3);
    // Four options divide the dial into quarter turns, clockwise on screen from straight up.
    const Vector3 expected[4] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
    for (int v = 0; v < 4; ++v) {
        // find() returns the first match, so without clearing it would return the hand drawn for
        // an earlier value.
        canvas.draws.clear();
        manip.setValue(v);
        manip.render(viewport, kManipPass);
        const Draw* hand = canvas.find("Line");
        ASSERT_NE(hand, nullptr);
        // A recorded line keeps its start in the frame's translation and its end in extra; their
        // difference is the hand's direction.
        EXPECT_TRUE(near3((hand->extra - hand->frame.getTranslation()).getNormalised(), expected[v])) << v;
    }
}

TEST_F(ManipTest, TogglePressFlipsEachAttributeInItsOwnUndoStep)
{
    Node* n = valueNode(L"N");
    std::vector<Attribute> flags;
    edit([&] {
        for (int i = 0; i < 4; ++i)
            flags.push_back(n->getAttribute(n->addBoolAttribute((L"T" + std::to_wstring(i)).c_str(), BoolOptions())));
        // Flags 0 and 1 start on, 2 and 3 off. The mixed start shows that a press inverts flags
        // one by one and does not set them to one common state.
        flags[0].setBool(true);
        flags[1].setBool(true);
    });
    ToggleManipulator manip;
    for (const Attribute& f : flags)
        manip.connect(f);
    RecordingCanvas canvas;
    viewport.canvas = &canvas;
    manip.render(viewport, kManipPass);
    EXPECT_TRUE(canvas.find("SolidCircle")->colour == Colour(1, 0, 0, 1)) << "two against two reads off";
    // The edits above also left undo steps. Clearing them means that a step found after the press
    // can come from the press alone.
    scene->clearUndoHistory();
    int notified = 0;
    manip.registerCallback(countCall, &notified);
    EXPECT_TRUE(manip.onPress(viewport, ManipEvent{}));
    EXPECT_FALSE(flags[0].asBool());
    EXPECT_TRUE(flags[2].asBool());
    EXPECT_EQ(notified, 1);
    ASSERT_TRUE(scene->canUndo()) << "the press made its own block";
    scene->undo();
    EXPECT_TRUE(flags[0].asBool());
    EXPECT_FALSE(flags[2].asBool());

    // Attributes in a second database are flipped too.
    TestNode* other = makeNode(L"Other");
    Attribute elsewhere = other->getAttribute(TestNode::kFlag);
    ToggleManipulator two;
    // The undo above has put flag 3 back to off, so both flags start off here and the press turns
    // both on.
    two.connect(flags[3]);
    two.connect(elsewhere);
    two.onPress(viewport, ManipEvent{});
    EXPECT_TRUE(flags[3].asBool());
    EXPECT_TRUE(elsewhere.asBool());
    canvas.draws.clear();
    two.render(viewport, kManipPass);
    EXPECT_TRUE(canvas.find("SolidCircle")->colour == Colour(0, 1, 0, 1));

    ToggleManipulator empty;
    EXPECT_TRUE(empty.onPress(viewport, ManipEvent{}));

    // Removing the location's node keeps the dial where it was.
    edit([&] { n->getAttribute(TestNode::kTransform).setMatrix(Matrix::fromTranslation({1, 2, 3})); });
    ASSERT_TRUE(manip.setLocation(n->getAttribute(TestNode::kTransform)));
    // The node owns the four switch attributes as well as the location. One call drops the
    // location and a single switch, leaving 3 of 4.
    manip.removeReference(n);
    EXPECT_FALSE(manip.getLocationAttribute().isValid());
    EXPECT_TRUE(near3(manip.getDialCentre(), {1, 2, 3}));
    EXPECT_EQ(manip.getNumAttributes(), 3u) << "one switch attribute per call";
}

TEST_F(ManipTest, DialHitTestsUseTheirSpheres)
{
    ToggleManipulator toggle;
    OptionManipulator option;
    float depth = 0.0f;
    // The camera is 10 units from the dial at the origin, hence the depth of 10. Pixel 140 looks 4
    // units to the side and misses.
    EXPECT_EQ(pick(toggle, ManipEvent{100, 100, 0}, &depth), 0u);
    EXPECT_FLOAT_EQ(depth, 10.0f);
    EXPECT_EQ(pick(toggle, ManipEvent{140, 100, 0}), kNoComponent);
    EXPECT_EQ(pick(option, ManipEvent{100, 100, 0}, &depth), 0u);
    EXPECT_FLOAT_EQ(depth, 10.0f);
    // Pixel (100, 100) is the centre of the view, so it sees the origin in both projections and
    // the same depth is expected.
    viewport.orthographic = true;
    EXPECT_EQ(pick(toggle, ManipEvent{100, 100, 0}, &depth), 0u);
    EXPECT_FLOAT_EQ(depth, 10.0f) << "orthographic: the projected depth";
}

namespace {

// Starts each test with one entry on the first node: its rotation, its transform as parent frame
// and X as distance. With X at 1 the target is at (1, 0, 0). The second node stays unconnected so
// that a test can add it in its own way.
class AimTest : public ManipTest
{
protected:
    AimTest()
    {
        first = valueNode(L"First");
        second = valueNode(L"Second");
        EXPECT_TRUE(manip.connect(first->getAttribute(TestNode::kRotation), first->getAttribute(TestNode::kTransform), first->findAttribute(L"X")));
        edit([&] { first->findAttribute(L"X").setFloat(1.0f); });
        // The connection was made before X was written, so the manipulator has to read the
        // attribute again.
        manip.update();
    }
    Node* first = nullptr;
    Node* second = nullptr;
    AimManipulator manip;
};

} // namespace

TEST_F(AimTest, ATargetDragTurnsEveryEntrysYAxisAtTheTarget)
{
    EXPECT_TRUE(manip.connect(second->getAttribute(TestNode::kRotation), second->getAttribute(TestNode::kTransform),
                              second->findAttribute(L"X")));
    edit([&] { second->findAttribute(L"X").setFloat(1.0f); });
    manip.update();
    ASSERT_EQ(manip.getNumEntries(), 2u);
    EXPECT_TRUE(near3(manip.getTargetPoint(), {1, 0, 0}));
    ASSERT_EQ(pick(manip, ManipEvent{110, 100, 0}), AimManipulator::kCentre);
    ASSERT_EQ(pick(manip, ManipEvent{110, 90, 0}), AimManipulator::kAxisY);
    // The pointer moves along the Y handle from y = 1 to y = 3. The target moves by that
    // difference, from (1, 0, 0) to (1, 2, 0), at a distance of sqrt(5) from the joint.
    gesture(manip, ManipEvent{110, 90, 0}, {ManipEvent{110, 70, 0}});
    for (Node* n : {first, second}) {
        const Quat q = n->getAttribute(TestNode::kRotation).asQuat();
        EXPECT_TRUE(near3(q.rotateVector(Vector3::kOneY), Vector3{1, 2, 0}.getNormalised(), 1e-4f));
        EXPECT_NEAR(n->findAttribute(L"X").asFloat(), std::sqrt(5.0f), 1e-4f);
    }
    EXPECT_EQ(manip.getComponentState(AimManipulator::kAxisY), TriadManipulator::kDraggedLast);
}

TEST_F(AimTest, APlanarDragPutsTheTargetUnderThePointer)
{
    // drag() does no highlighting, unlike gesture(), so the test does it first.
    manip.onHighlight(AimManipulator::kCentre);
    // The events see (1, 0, 0), (0.5, 1, 0) and (0, 2, 0). Two drags are needed to show that the
    // second does not build on the first one's result: the distance must end at exactly 2.
    drag(manip, AimManipulator::kCentre, false, ManipEvent{110, 100, 0}, {ManipEvent{105, 90, 0}, ManipEvent{100, 80, 0}});
    const Quat q = first->getAttribute(TestNode::kRotation).asQuat();
    EXPECT_TRUE(near3(q.rotateVector(Vector3::kOneY), {0, 1, 0}, 1e-4f)) << "the target sits on the up vector";
    EXPECT_NEAR(first->findAttribute(L"X").asFloat(), 2.0f, 1e-4f) << "follows the pointer, no runaway";
    EXPECT_TRUE(near3(manip.getLastEndPosition(), manip.getLastEndStartPosition())) << "the release restores the end";
}

TEST_F(AimTest, EntriesSettersAndRemoval)
{
    // The new entry mixes nodes, with the rotation from the first and the frame from the second,
    // and has no distance attribute. Both entries now refer to the first node.
    EXPECT_TRUE(manip.connect(first->getAttribute(TestNode::kRotation), second->getAttribute(TestNode::kTransform), Attribute()));
    EXPECT_TRUE(manip.setEndPosition(Vector3(0, 0, 2), 0));
    // With two entries the valid indices are 0 and 1, so 2 is just past the end.
    EXPECT_FALSE(manip.setEndPosition(Vector3(0, 0, 2), 2));
    EXPECT_FALSE(manip.setRotation(first->findAttribute(L"X"), 0)) << "not a quaternion";
    manip.removeReference(first);
    ASSERT_EQ(manip.getNumEntries(), 1u) << "one entry per call";
    EXPECT_TRUE(manip.getLastParentFrame() == second->getAttribute(TestNode::kTransform).asMatrix());
    manip.clearReferences();
    EXPECT_TRUE(manip.getLastEndPosition() == Vector3::kZero);
    AimManipulator empty;
    EXPECT_EQ(empty.onDrag(viewport, ManipEvent{}), Status::kFail);
}

TEST_F(AimTest, TheUpSphereHiddenBehindTheHandleLosesAndOtherwiseTwists)
{
    // On the pointer ray through the target, farther away.
    manip.setUpVector(Vector3(1.2f, 0, -2), 0);
    EXPECT_EQ(pick(manip, ManipEvent{110, 100, 0}), AimManipulator::kCentre);
    manip.setUpVector(Vector3(0, 1, 0), 0);
    EXPECT_EQ(pick(manip, ManipEvent{100, 90, 0}), AimManipulator::kUpSphere);
}

TEST_F(ManipTest, HingeTargetDragWritesTheRotationAndDistanceOffsets)
{
    Node* joint = valueNode(L"Joint");
    Node* limits = valueNode(L"Limits");
    const Attribute none;
    HingeOrientManipulator manip;
    manip.setSnapMode(0);
    // The arguments are positional: the fifth is a frame on the limits node, the seventh and
    // eighth are the joint's rotation and distance offsets. Invalid attributes stand for inputs
    // that are not connected.
    ASSERT_TRUE(manip.connect(none, none, none, none, limits->getAttribute(TestNode::kTransform), none,
                              joint->getAttribute(TestNode::kRotation), joint->findAttribute(L"X"), none, none));
    edit([&] { joint->findAttribute(L"X").setFloat(1.0f); });
    manip.update();
    EXPECT_TRUE(near3(manip.getTargetPoint(), {1, 0, 0}));
    ASSERT_EQ(pick(manip, ManipEvent{110, 100, 0}), HingeOrientManipulator::kCentre);
    // The target follows the pointer from (1, 0, 0) through (1, 1, 0) to (1, 2, 0). The turn stays
    // in the XY plane, so the Z axis must not move.
    gesture(manip, ManipEvent{110, 100, 0}, {ManipEvent{110, 90, 0}, ManipEvent{110, 80, 0}});
    const Quat offset = joint->getAttribute(TestNode::kRotation).asQuat();
    EXPECT_TRUE(near3(offset.rotateVector(Vector3::kOneX), Vector3{1, 2, 0}.getNormalised(), 1e-4f)) << "X aims at the target";
    EXPECT_TRUE(near3(offset.rotateVector(Vector3::kOneZ), {0, 0, 1}, 1e-4f)) << "Y stays toward the up vector";
    EXPECT_NEAR(joint->findAttribute(L"X").asFloat(), std::sqrt(5.0f), 1e-4f);
    EXPECT_EQ(manip.getComponentState(HingeOrientManipulator::kCentre), TriadManipulator::kDraggedLast);

    // A zero distance offset is picked 0.001 along the end direction.
    edit([&] { joint->findAttribute(L"X").setFloat(0.0f); });
    manip.update();
    EXPECT_TRUE(near3(manip.getTargetPoint(), {0.001f, 0, 0}));

    // A quaternion limited local frame is read as a matrix.
    HingeOrientManipulator turned;
    edit([&] { limits->getAttribute(TestNode::kRotation).setQuat(Quat::fromAxisAngle(Vector3::kOneZ, kHandlePi / 2)); });
    // Here the sixth argument, the limited local frame, is a quaternion. A quarter turn about Z
    // takes the X row to (0, 1, 0).
    ASSERT_TRUE(turned.connect(none, none, none, none, none, limits->getAttribute(TestNode::kRotation), none, none, none, none));
    EXPECT_TRUE(near3(turned.getLastLimitedLocalFrame().row(0), {0, 1, 0}, 1e-5f));

    manip.removeReference(limits);
    EXPECT_EQ(manip.getNumEntries(), 0u) << "the fifth frame's node took the entry";
    EXPECT_EQ(manip.onDrag(viewport, ManipEvent{}), Status::kFail);
}

TEST(SwingTwist, TheSwingKeepsWhatTurnsTheTwistAxis)
{
    const Quat twist = Quat::fromAxisAngle(Vector3::kOneX, 0.7f);
    const Quat swing = Quat::fromAxisAngle(Vector3::kOneZ, 0.4f);
    // The twist axis is X. Turning about X leaves X in place, so that part is removed, while the
    // 0.4 about Z moves X and must remain. A rotation that is pure twist reduces to the identity.
    Quat turned = swing * twist;
    turned.separateSwingFromTwistAndSwing();
    EXPECT_TRUE(turned.sameRotation(swing, 1e-5f));
    Quat twistOnly = twist;
    twistOnly.separateSwingFromTwistAndSwing();
    EXPECT_TRUE(twistOnly.sameRotation(Quat::kIdentity, 1e-5f));
}

TEST_F(AimTest, TheUpSphereFollowsThePointerRoundAWholeTurn)
{
    // Seen from above: screen right is +X and screen up is -Z, so a point at angle a about the
    // joint in the drag plane lies at angle a on screen.
    viewport.lookAt({0, 10, 0}, {0, 0, 0}, {0, 0, -1});
    // At depth 10 a radius of 6 units is 60 pixels, so one pixel is about 0.95 degrees of turn.
    // That is why the tolerances below are 1 and 1.5 degrees.
    constexpr float kRadius = 6.0f;
    constexpr float kDegree = kHandlePi / 180.0f;
    const auto inPlane = [&](float degrees) {
        return Vector3(kRadius * std::cos(degrees * kDegree), 0.0f, -kRadius * std::sin(degrees * kDegree));
    };
    const ManipEvent centre = viewport.eventAt(Vector3::kZero);
    const auto screenAngle = [&](const ManipEvent& e) {
        // Pixel y grows downwards, so its difference is reversed to make angles run
        // counterclockwise on screen.
        return std::atan2(float(centre.y - e.y), float(e.x - centre.x)) / kDegree;
    };
    // The signed difference a - b brought into (-180, 180].
    const auto turn = [](float a, float b) {
        // For a pointer at 350 and a press at 10 the difference 340 becomes -20, the same turn
        // that atan2 reports for the twist.
        float d = std::fmod(a - b, 360.0f);
        d = d > 180.0f ? d - 360.0f : d <= -180.0f ? d + 360.0f : d;
        return d;
    };
    ASSERT_TRUE(manip.connect(second->getAttribute(TestNode::kRotation), second->getAttribute(TestNode::kTransform),
                              second->findAttribute(L"X")));
    const float press = 10.0f;
    for (const float pointer : {40.0f, 80.0f, 100.0f, 170.0f, 260.0f, 350.0f}) {
        // Resetting both rotations makes the twist measured below the result of this gesture
        // alone, without what earlier pointers left behind.
        edit([&] {
            first->getAttribute(TestNode::kRotation).setQuat(Quat::kIdentity);
            second->getAttribute(TestNode::kRotation).setQuat(Quat::kIdentity);
        });
        manip.update();
        ASSERT_TRUE(manip.setUpVector(inPlane(press), 1)); // the last entry's sphere is the one drawn
        const ManipEvent start = viewport.eventAt(manip.getUpPoint());
        ASSERT_EQ(pick(manip, start), AimManipulator::kUpSphere) << pointer;
        // A single drag event jumps straight to the pointer, up to 340 degrees from the press, so
        // the result cannot rely on small steps.
        gesture(manip, start, {viewport.eventAt(inPlane(pointer))});

        for (Node* n : {first, second}) {
            const Quat q = n->getAttribute(TestNode::kRotation).asQuat();
            EXPECT_TRUE(near3(q.rotateVector(Vector3::kOneY), {0, 1, 0}, 1e-3f)) << pointer << ": a twist about the aim axis";
            const Vector3 x = q.rotateVector(Vector3::kOneX);
            // Turning X by an angle t about +Y gives (cos t, 0, -sin t), so negating z recovers t
            // with its sign.
            const float twist = std::atan2(-x.z, x.x) / kDegree;
            EXPECT_NEAR(turn(twist, 0.0f), turn(pointer, press), 1.0f) << pointer << ": the twist is the pointer's turn";
        }
        const float sphere = screenAngle(viewport.eventAt(manip.getUpPoint()));
        EXPECT_NEAR(turn(sphere, pointer), 0.0f, 1.5f) << pointer << ": the up sphere stays under the pointer";
    }
}
