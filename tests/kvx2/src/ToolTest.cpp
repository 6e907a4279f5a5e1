/*
 * Exercises the interactive tools from raw mouse events up to the viewport that owns the current
 * tool. Scripted handles with a chosen hit, depth and component append what they are asked to a
 * shared log, and the tests compare that log word for word, so call order is part of what is
 * checked. A tool must be given its scene by onBeginTool before a gesture can start, and a gesture
 * runs press, drag, release. Shapes route gestures to handles of their own in a similar way, and a
 * second recording tool, made by name through a module, shows what the viewport forwards.
 */
#include "kvx2/src/Module.h"
#include "kvx2/src/ToolManipulator.h"
#include "kvx2/src/nodes/ShapeNodes.h"
#include "tests/kvx2/src/InteractionFixture.h"

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

using namespace kvx;
using namespace kvxtest;

namespace {

// A handle whose hit, depth and component the test chooses; it writes what it was asked.
class ScriptedManip : public ToolManipulator
{
public:
    // The log is held by reference and written to even by the destructor, so it must outlive the
    // handle.
    ScriptedManip(std::vector<std::string>& log, const char* name, bool hit, float depth = 1.0f, int component = 0)
        : m_hit(hit), m_log(log), m_name(name), m_depth(depth), m_component(component)
    {
    }
    ~ScriptedManip() override { m_log.push_back(m_name + " deleted"); }
    void render(Viewport*, unsigned pass) override { m_log.push_back(m_name + " render " + std::to_string(pass)); }
    Status onPress(Viewport*, const ToolEvent&) override { return note("press"); }
    Status onRelease(Viewport*, const ToolEvent&) override { return note("release"); }
    Status onDrag(Viewport*, const ToolEvent&) override { return note("drag"); }
    bool hitTest(Viewport*, const Frustum&, const ToolEvent&, float& depth, int& component) override
    {
        // A miss leaves depth and component unwritten, so a caller may read them only after true.
        if (!m_hit)
            return false;
        depth = m_depth;
        component = m_component;
        return true;
    }
    void selectManip(Viewport*, int component, bool extend) override
    {
        m_log.push_back(m_name + " select " + std::to_string(component) + (extend ? " extend" : ""));
    }
    // Fails when the component is the one highlighted already. That lets a caller tell a real
    // change, which needs a redraw, from a repeat.
    Status onHighlight(int component) override
    {
        m_log.push_back(m_name + " highlight " + std::to_string(component));
        if (component == m_highlighted)
            return Status::kFail;
        m_highlighted = component;
        return Status::kSuccess;
    }
    void update() override { m_log.push_back(m_name + " update"); }
    void onSceneChanged(Scene*, bool) override { m_log.push_back(m_name + " scene changed"); }
    void clearReferences() override { m_log.push_back(m_name + " clear"); }
    // The wide name is narrowed character by character, which suits plain ASCII names such as the
    // ones used here.
    void removeReference(Node* node) override { m_log.push_back(m_name + " remove " + std::string(node->getName().begin(), node->getName().end())); }

    // Public and mutable, so a test can make a handle stop being hit between two events.
    bool m_hit;

private:
    Status note(const char* what)
    {
        m_log.push_back(m_name + " " + what);
        return Status::kSuccess;
    }
    std::vector<std::string>& m_log;
    std::string m_name;
    float m_depth;
    int m_component;
    // Starts at the value that means nothing is highlighted, so clearing a fresh handle counts as
    // a repeat and fails.
    int m_highlighted = ToolManipulator::kNoComponent;
};

// The using declarations make these members callable from the tests; behaviour stays that of Tool
// itself.
class TestTool : public Tool
{
public:
    unsigned getToolId() const override { return 42; }
    using Tool::addManip;
    using Tool::beginMarquee;
    using Tool::dragMarquee;
    using Tool::endTimer;
    using Tool::getManip;
    using Tool::hasMarquee;
    using Tool::releaseMarquee;
    using Tool::startTimer;
};

// A shape whose manipulator handlers the tests drive directly.
class ManipShape : public ShapeNode
{
public:
    using ShapeNode::addManip;
    using ShapeNode::hideManips;
    using ShapeNode::manipHitTest;
    using ShapeNode::onDrag;
    using ShapeNode::onPress;
    using ShapeNode::onRelease;
    using ShapeNode::removeManip;
    using ShapeNode::updateManips;
};

// Builds an event in which the causing button is also marked as held. Extra held bits, such as the
// extend key, go in as a mask: 1u << ToolEvent::kExtendHeldBit, not the bare bit number.
ToolEvent press(int x, int y, ToolEvent::MouseButton button, std::uint32_t held = 0)
{
    return ToolEvent(x, y, ToolEvent::makeButtons(button, held | (1u << button)), ToolEvent::kWheelNone);
}

class ToolTest : public InteractionTest
{
protected:
    void SetUp() override
    {
        InteractionTest::SetUp();
        placeCamera(cameraAt(Vector3(0, 0, 10)));
        tool.onBeginTool(scene);
    }
    // Takes things down in the reverse order of SetUp, so the tool ends while the base fixture is
    // still in place.
    void TearDown() override
    {
        tool.onEndTool();
        InteractionTest::TearDown();
    }
    // Hands the new handle to the tool and returns it only for scripting; the tests do not delete
    // it. They clear the log afterwards, so that entries made while adding do not count.
    ScriptedManip* manip(const char* name, bool hit, float depth = 1.0f, int component = 0)
    {
        auto* m = new ScriptedManip(log, name, hit, depth, component);
        tool.addManip(m);
        return m;
    }
    // Declared before the tool and therefore destroyed after it, so handles that die with the tool
    // can still write here.
    std::vector<std::string> log;
    TestTool tool;
};

} // namespace

// In 0x0224 the high byte 0x02 goes with the right button as the cause, and the low byte 0x24 has
// bits 2 and 5 set, one for each of the two held entries. 0x01FF has the whole low byte held, with
// the middle button as the cause.
TEST(ToolEvents, ButtonsWordCarriesTheHeldBitsAndTheCausingButton)
{
    const struct
    {
        std::uint32_t word;
        ToolEvent::MouseButton button;
        std::vector<ToolEvent::MouseButton> held;
    } cases[] = {
        {0x0000, ToolEvent::kLeft, {}},
        {0x0001, ToolEvent::kLeft, {ToolEvent::kLeft}},
        {0x0224, ToolEvent::kRight, {ToolEvent::kRight, ToolEvent::kExtendHeldBit}},
        {0x01FF, ToolEvent::kMiddle, {ToolEvent::kLeft, ToolEvent::kMiddle, ToolEvent::kRight, ToolEvent::MouseButton(7)}},
    };
    for (const auto& c : cases) {
        const ToolEvent e(3, -4, c.word, ToolEvent::kWheelDown);
        EXPECT_EQ(e.button(), c.button) << std::hex << c.word;
        for (const ToolEvent::MouseButton b : c.held)
            EXPECT_TRUE(e.isHeld(b)) << std::hex << c.word << " bit " << b;
        EXPECT_EQ(e.getX(), 3);
        EXPECT_EQ(e.getY(), -4);
        EXPECT_EQ(e.getWheelDirection(), ToolEvent::kWheelDown);
    }
    const ToolEvent none;
    EXPECT_EQ(none.buttons(), 0u);
    EXPECT_EQ(none.getX(), 0);
}

// The return value of executeOnPress does not say whether a gesture began: a refused press can
// still have opened the change block. A caller must therefore send the release even after kFail,
// or the block stays open.
TEST_F(ToolTest, AGestureIsOneChangeBlockEvenWhenThePressIsRefused)
{
    EXPECT_EQ(tool.executeOnRelease(viewport.get(), press(5, 5, ToolEvent::kLeft)), Status::kFail) << "release without press";
    EXPECT_EQ(scene->getChangeBlockDepth(), 0u);

    EXPECT_EQ(tool.executeOnPress(viewport.get(), press(5, 5, ToolEvent::kRight)), Status::kFail) << "only button 0 presses";
    EXPECT_TRUE(tool.isPressed());
    EXPECT_EQ(scene->getChangeBlockDepth(), 1u) << "the gesture's block is open";
    // The drag succeeds although the press found no handle, since a gesture is in progress.
    EXPECT_EQ(tool.executeOnDrag(viewport.get(), press(6, 6, ToolEvent::kRight)), Status::kSuccess);
    EXPECT_EQ(tool.executeOnRelease(viewport.get(), press(6, 6, ToolEvent::kRight)), Status::kFail);
    EXPECT_FALSE(tool.isPressed());
    EXPECT_EQ(scene->getChangeBlockDepth(), 0u) << "a failed release still closes the block";

    // This tool never got onBeginTool, so it has no scene to open a block in. Here the refused
    // press really leaves no gesture behind, unlike the refused right button above.
    TestTool idle;
    EXPECT_EQ(idle.executeOnPress(viewport.get(), press(5, 5, ToolEvent::kLeft)), Status::kFail) << "no scene to record in";
    EXPECT_FALSE(idle.isPressed());
}

// Handle "a" is hit at depth 5, "b" is missed and "c" is hit at depth 2, so "c" wins with
// component 7 although it was added last.
TEST_F(ToolTest, ThePressGoesToTheNearestHitManipulatorAndTheEarlierOfEqualDepths)
{
    manip("a", true, 5.0f, 1);
    manip("b", false);
    manip("c", true, 2.0f, 7);
    log.clear();
    const ToolEvent e = press(320, 240, ToolEvent::kLeft, 1u << ToolEvent::kExtendHeldBit);
    EXPECT_EQ(tool.executeOnPress(viewport.get(), e), Status::kSuccess);
    EXPECT_EQ(tool.executeOnDrag(viewport.get(), e), Status::kSuccess);
    EXPECT_EQ(tool.executeOnRelease(viewport.get(), e), Status::kSuccess);
    // Selection comes before the press, and the extend key reaches the handle through it. Handles
    // that lost the hit test log nothing at all.
    EXPECT_EQ(log, (std::vector<std::string>{"c select 7 extend", "c press", "c drag", "c release"}));
    EXPECT_EQ(tool.executeOnRelease(viewport.get(), e), Status::kFail) << "the release cleared the active manipulator";

    // With both depths at 3, a later handle must be strictly nearer to replace an earlier one, so
    // the order of adding decides.
    TestTool tie;
    tie.onBeginTool(scene);
    tie.addManip(new ScriptedManip(log, "first", true, 3.0f));
    tie.addManip(new ScriptedManip(log, "second", true, 3.0f));
    log.clear();
    // Calls onPress directly rather than executeOnPress, so only the choice of handle is under
    // test and no release is needed to close a gesture.
    EXPECT_EQ(tie.onPress(viewport.get(), press(1, 1, ToolEvent::kLeft)), Status::kSuccess);
    EXPECT_EQ(log.front(), "first select 0");
    tie.onEndTool();

    // Handles are indexed in the order they were added. Index 1 is "b", which misses already, so
    // switching off 0 and 2 leaves nothing to hit.
    static_cast<ScriptedManip*>(tool.getManip(0))->m_hit = false;
    static_cast<ScriptedManip*>(tool.getManip(2))->m_hit = false;
    EXPECT_EQ(tool.onPress(viewport.get(), e), Status::kFail) << "nothing under the pointer";
}

// The status tells whether the highlight changed, not whether something lies under the pointer: a
// repeated hover over the same component fails.
TEST_F(ToolTest, HoverHighlightsTheManipulatorUnderThePointerAndClearsIt)
{
    const ToolEvent at(10, 10, 0, ToolEvent::kWheelNone);
    EXPECT_EQ(tool.onPassive(viewport.get(), at), Status::kFail) << "no manipulators";
    ScriptedManip* m = manip("m", true, 1.0f, 3);
    log.clear();
    // Reset first, so that the flag read below can only come from the hover that follows.
    tool.resetRefreshFlag();
    EXPECT_EQ(tool.onPassive(viewport.get(), at), Status::kSuccess);
    EXPECT_TRUE(tool.viewportRefreshNeeded());
    EXPECT_EQ(tool.onPassive(viewport.get(), at), Status::kFail) << "that component was highlighted already";
    m->m_hit = false;
    EXPECT_EQ(tool.onPassive(viewport.get(), at), Status::kSuccess);
    EXPECT_EQ(tool.onPassive(viewport.get(), at), Status::kFail) << "nothing left to clear";
    // Four hovers over the handle's tool give three entries: the last one fails without asking the
    // handle, because the tool no longer has a highlighted handle to clear. INT_MAX is the
    // component passed to clear a highlight.
    EXPECT_EQ(log, (std::vector<std::string>{"m highlight 3", "m highlight 3", "m highlight " + std::to_string(INT_MAX)}));
}

TEST_F(ToolTest, TimersMarqueeAndManipulatorSizeKeys)
{
    EXPECT_TRUE(tool.startTimer(16));
    // A refused second start must leave the running timer alone, which the unchanged interval of
    // 16 shows.
    EXPECT_FALSE(tool.startTimer(33));
    EXPECT_EQ(tool.getTimerInterval(), 16u);
    EXPECT_TRUE(tool.endTimer());
    EXPECT_FALSE(tool.isTimerActive());
    EXPECT_FALSE(tool.endTimer());

    tool.beginMarquee(ToolEvent(50, 10, 0, ToolEvent::kWheelNone));
    tool.dragMarquee(ToolEvent(30, 30, 0, ToolEvent::kWheelNone));
    EXPECT_TRUE(tool.hasMarquee());
    int top = 0, left = 0, bottom = 0, right = 0;
    // The corners come out sorted whatever way the drag went. Start (50,10) and release (20,40)
    // give top 10, left 20, bottom 40 and right 50.
    tool.releaseMarquee(ToolEvent(20, 40, 0, ToolEvent::kWheelNone), top, left, bottom, right);
    EXPECT_EQ((std::vector<int>{top, left, bottom, right}), (std::vector<int>{10, 20, 40, 50}));
    EXPECT_FALSE(tool.hasMarquee());

    Node* global = Application::getGlobalRoamingSettingsNode();
    // The attribute refers to the live setting, so the same object reads 100, then 125 after
    // growing, then 100 again. Ending on the starting value matters because the node belongs to
    // the application, not to this test.
    Attribute size = global->getAttribute(GlobalRoamingSettingsNode::kManipSize);
    EXPECT_FLOAT_EQ(size.asFloat(), 100.0f);
    EXPECT_TRUE(tool.onKeyCommand(Tool::kGrowManips));
    EXPECT_FLOAT_EQ(size.asFloat(), 125.0f);
    EXPECT_TRUE(tool.onKeyCommand(Tool::kShrinkManips));
    EXPECT_FLOAT_EQ(size.asFloat(), 100.0f);
    // An unhandled command returns false, so the caller can tell that the key was not used.
    EXPECT_FALSE(tool.onKeyCommand(2));
}

// Handles may keep pointers to nodes, so the tool has to pass on a node's destruction while its
// name can still be read.
TEST_F(ToolTest, ManipulatorsHearOfDestroyedNodesAndAClearedScene)
{
    manip("m", true);
    Node* doomed = nullptr;
    {
        // Creation and deletion each get a block of their own, and the log is cleared between
        // them, so only the deletion is examined.
        ChangeBlock block(scene, __FILE__, __LINE__, L"make");
        doomed = scene->createNode(Node::kClassTypeId, L"Doomed", nullptr);
    }
    log.clear();
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"delete");
        scene->deleteNode(doomed, true);
    }
    // Searches instead of comparing the whole log, because a deletion may also cause other calls
    // to the handle.
    EXPECT_NE(std::find(log.begin(), log.end(), "m remove Doomed"), log.end());
    log.clear();
    // The pass is logged in decimal: 28672 is 0x7000, the same value a shape passes to its
    // handles.
    tool.render3D(viewport.get());
    EXPECT_EQ(log, (std::vector<std::string>{"m render 28672"}));
}

namespace {

// The tools the context tests make by name, and what they were told.
struct Seen
{
    std::vector<std::string> calls;
    Viewport* viewport = nullptr;
};
// Global because the factory takes no arguments, so a tool made by name cannot be handed a place
// to record. Being global, it also survives the tool and can take its last entry. A test must
// reset it before use.
Seen g_seen;

class RecordingTool : public Tool
{
public:
    ~RecordingTool() override { g_seen.calls.push_back("deleted"); }
    unsigned getToolId() const override { return 9; }
    // Records and then runs the base version, which must not be skipped: the test afterwards asks
    // the tool whether it is active in the scene.
    Status onBeginTool(Scene* scene) override
    {
        g_seen.calls.push_back("begin");
        return Tool::onBeginTool(scene);
    }
    Status onEndTool() override
    {
        g_seen.calls.push_back("end");
        return Tool::onEndTool();
    }
    // The three mouse handlers do not call the base class, so no handle is searched for and they
    // succeed wherever the pointer is.
    Status onPress(Viewport* viewport, const ToolEvent& e) override { return note("press", viewport, e); }
    Status onDrag(Viewport* viewport, const ToolEvent& e) override { return note("drag", viewport, e); }
    Status onRelease(Viewport* viewport, const ToolEvent& e) override { return note("release", viewport, e); }

private:
    Status note(const char* what, Viewport* viewport, const ToolEvent& e)
    {
        g_seen.calls.push_back(std::string(what) + " " + std::to_string(e.getX()) + "," + std::to_string(e.getY()));
        g_seen.viewport = viewport;
        return Status::kSuccess;
    }
};

Tool* makeRecordingTool() { return new RecordingTool; }

// Keeps the tools in the order they were announced. The viewport is given its address, so it must
// be unregistered before it goes out of scope.
struct Watcher : ToolObserver
{
    void toolChanged(Tool* tool) override { changes.push_back(tool); }
    std::vector<Tool*> changes;
};

} // namespace

// Walks one viewport through several states in turn, so later checks depend on earlier ones: the
// camera is left at the side view before the new scene is made, for example.
TEST_F(InteractionTest, AViewportStartsWithItsDefaultsAndThePerspectiveCamera)
{
    EXPECT_EQ(viewport->width(), 640u);
    EXPECT_EQ(viewport->height(), 480u);
    EXPECT_FLOAT_EQ(viewport->aspect(), 640.0f / 480.0f);
    EXPECT_EQ(viewport->getRenderStyle(), Viewport::kShaded);
    EXPECT_EQ(int(viewport->getLightingStatus()), 2);
    EXPECT_TRUE(viewport->isViewport());
    EXPECT_EQ(viewport->asViewport(), viewport.get());
    for (unsigned type : {2010u, 2013u, 2009u})
        EXPECT_TRUE(viewport->getRenderFilter().shouldSelectNodeType(type)) << type;
    EXPECT_FALSE(viewport->getRenderFilter().shouldSelectNodeType(2003));
    EXPECT_EQ(viewport->getCamera(), scene->getCamera(kCameraPerspective));
    EXPECT_EQ(viewport->getDevice(), nullptr) << "a host without graphics";
    // An unsupported style is not refused but replaced, so callers should read the style back
    // instead of assuming the one they set.
    viewport->setRenderStyle(Viewport::kPeeled);
    EXPECT_EQ(viewport->getRenderStyle(), Viewport::kTransparent) << "style 4 needs frame buffers and vertex shaders";

    EXPECT_TRUE(viewport->setCamera(kCameraTop));
    EXPECT_EQ(viewport->getCamera(), scene->getCamera(kCameraTop));
    // The mode in the camera settings must follow the camera, whether it was chosen by number or
    // by path.
    EXPECT_EQ(viewport->getCameraSettings()->getCameraMode(), int(kCameraTop));
    EXPECT_TRUE(viewport->setCamera(L"|LogicalRoot|Cameras|SideCameraTransform|SideCamera"));
    EXPECT_EQ(viewport->getCameraSettings()->getCameraMode(), int(kCameraSide));
    EXPECT_EQ(viewport->setCamera(L"|LogicalRoot|CameraSettings"), Status::kFail) << "not a camera";
    // The cast picks the overload that takes a camera node, since a bare nullptr could also mean a
    // path.
    EXPECT_EQ(viewport->setCamera(static_cast<CameraNode*>(nullptr)), Status::kFail);
    scene->newFile(L"", false);
    EXPECT_EQ(viewport->getCamera(), scene->getCamera(kCameraPerspective)) << "a renewed scene resets the camera";

    viewport->setFaceCulling(Viewport::kCullFront);
    EXPECT_EQ(viewport->getFaceCulling(), Viewport::kCullFront);

    // The render filter reaches the scene as its raise filter once refreshed.
    viewport->setRenderType(2013, Viewport::kDisableType);
    EXPECT_FALSE(viewport->getRenderFilter().shouldSelectNodeType(2013));
    EXPECT_NE(scene->getRaiseFilter(), viewport->getRenderFilter());
    viewport->refreshRaisedNodes();
    EXPECT_EQ(scene->getRaiseFilter(), viewport->getRenderFilter());
    // Type 2013 derives from 2010, which is on by default. Once its own entry is gone, 2013 takes
    // the answer from there and counts as on again.
    viewport->setRenderType(2013, Viewport::TypeRenderMode(2));
    EXPECT_TRUE(viewport->getRenderFilter().shouldSelectNodeType(2013)) << "reset: the base type decides again";
    EXPECT_FALSE(viewport->attachWidget(nullptr));
    EXPECT_FALSE(viewport->removeWidget(nullptr));
    EXPECT_EQ(viewport->getWidget(0), nullptr);
}

// The base colour passes through for the default, hidden and other statuses, while selection and
// template statuses replace it with a setting. A status outside the table gives a default-made
// Colour and not the base.
TEST_F(InteractionTest, StatusColoursComeFromTheColourSettings)
{
    const Colour base(0.1f, 0.2f, 0.3f, 1.0f);
    const Node* colours = Application::getColourSettingsNode();
    auto setting = [colours](const wchar_t* name) { return colours->findAttribute(name).asColour(); };
    const struct
    {
        Viewport::ObjectStatus status;
        Colour expected;
    } cases[] = {
        {Viewport::kDefault, base},
        {Viewport::kLastSelected, setting(L"SelectedColour1")},
        {Viewport::kDescendantOfSelected, setting(L"DescendantOfSelectedColour")},
        {Viewport::kAffectedBySelected, setting(L"AffectedBySelectedColour")},
        {Viewport::kSelected, setting(L"SelectedColour0")},
        {Viewport::kHidden, base},
        {Viewport::kTemplate, setting(L"TemplateColour0")},
        {Viewport::kSelectedTemplate, setting(L"TemplateColour1")},
        {Viewport::kOther, base},
        {Viewport::ObjectStatus(9), Colour()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(viewport->getStatusColour(c.status, base), c.expected) << c.status;
    // Without a base colour, the default status falls back to the DefaultColour setting.
    EXPECT_EQ(viewport->getStatusColour(Viewport::kDefault), setting(L"DefaultColour"));
    // Object colours use settings of their own for selected and affected nodes. Templates differ
    // more: here they keep the base colour, where getStatusColour would replace it.
    EXPECT_EQ(viewport->getObjectStatusColour(Viewport::kSelected, base), setting(L"SelectedObjectColour"));
    EXPECT_EQ(viewport->getObjectStatusColour(Viewport::kAffectedBySelected, base), setting(L"AffectedBySelectedObjectColour"));
    EXPECT_EQ(viewport->getObjectStatusColour(Viewport::kTemplate, base), base);
}

TEST_F(InteractionTest, ToolsAreMadeByNameAndReceiveEventsWithTheirViewport)
{
    Module* module = Application::createModule(L"tools", 1);
    // The id given at registration is the one RecordingTool returns from getToolId.
    ASSERT_TRUE(module->registerTool(L"Record", 9, makeRecordingTool));
    g_seen = Seen();
    Watcher watcher;
    viewport->registerObserver(&watcher);

    EXPECT_EQ(viewport->onPress(ToolEvent()), Status::kFail) << "no tool yet";
    EXPECT_EQ(viewport->setCurrentToolByName(L"Record"), Status::kSuccess);
    Tool* tool = viewport->getCurrentTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->getName(), L"Record");
    EXPECT_TRUE(tool->toolActiveInScene(scene));
    EXPECT_EQ(watcher.changes, (std::vector<Tool*>{tool}));
    // Asking for the current tool again succeeds without ending and beginning it, which is why
    // "begin" appears once in the record below.
    EXPECT_EQ(viewport->setCurrentToolByName(L"Record"), Status::kSuccess);
    EXPECT_EQ(viewport->getCurrentTool(), tool) << "the current tool's own name does not restart it";
    // A failed lookup must come before the old tool is ended, so that a mistyped name does not
    // leave the viewport without a tool.
    EXPECT_EQ(viewport->setCurrentToolByName(L"Missing"), Status::kFail_invalidTool);
    EXPECT_EQ(viewport->getCurrentTool(), tool);

    // Posted events reach the tool with the viewport.
    EXPECT_TRUE(viewport->onPress(press(12, 34, ToolEvent::kLeft)));
    EXPECT_TRUE(viewport->onDrag(press(13, 35, ToolEvent::kLeft)));
    EXPECT_TRUE(viewport->onRelease(press(14, 36, ToolEvent::kLeft)));
    EXPECT_EQ(g_seen.viewport, viewport.get());
    EXPECT_EQ(scene->getChangeBlockDepth(), 0u) << "forwarding opens no gesture block";

    // A null name means no tool. The old one is ended first and then deleted, so the pointer held
    // above must not be used after this.
    EXPECT_EQ(viewport->setCurrentToolByName(nullptr), Status::kSuccess);
    EXPECT_EQ(viewport->getCurrentTool(), nullptr);
    EXPECT_EQ(watcher.changes.size(), 1u) << "ending the tool tells no observer";
    EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"begin", "press 12,34", "drag 13,35", "release 14,36", "end", "deleted"}));
    viewport->unregisterObserver(&watcher);
    // Comes last, once no tool made by the module's factory is current any more.
    Application::destroyModule(module);
}

// A shape keeps its own list of handles and follows rules like a tool's: the nearest hit wins, the
// earlier one on a tie, and a release forgets the active handle.
TEST_F(ToolTest, AShapeRoutesAGestureToItsNearestManipulator)
{
    ManipShape shape;
    float depth = 0.0f;
    int component = 0;
    EXPECT_FALSE(shape.manipsVisible());
    EXPECT_FALSE(shape.manipHitTest(viewport.get(), press(5, 5, ToolEvent::kLeft), depth, component));
    // Depth is set to the largest float even on a failed test, so a caller comparing depths across
    // shapes sees a miss as farthest away.
    EXPECT_EQ(depth, FLT_MAX) << "nothing to hit";
    EXPECT_EQ(shape.onPress(viewport.get(), press(5, 5, ToolEvent::kLeft)), Status::kFail);

    shape.addManip(nullptr);
    shape.addManip(new ScriptedManip(log, "a", true, 3.0f, 4));
    shape.addManip(new ScriptedManip(log, "b", true, 3.0f, 9));
    EXPECT_TRUE(shape.manipsVisible());
    EXPECT_EQ(log, (std::vector<std::string>{"a update", "b update"})) << "added handles are updated; null is ignored";
    log.clear();

    const ToolEvent right = press(5, 5, ToolEvent::kRight);
    EXPECT_FALSE(shape.manipHitTest(viewport.get(), right, depth, component)) << "only button 0";
    EXPECT_EQ(shape.onPress(viewport.get(), right), Status::kFail);
    EXPECT_TRUE(log.empty());

    const ToolEvent e = press(5, 5, ToolEvent::kLeft, 1u << ToolEvent::kExtendHeldBit);
    ASSERT_TRUE(shape.manipHitTest(viewport.get(), e, depth, component));
    EXPECT_EQ(depth, 3.0f);
    EXPECT_EQ(component, 4) << "of equal depths the earlier manipulator";
    EXPECT_EQ(shape.onPress(viewport.get(), e), Status::kSuccess);
    EXPECT_EQ(shape.onDrag(viewport.get(), e), Status::kSuccess);
    EXPECT_EQ(shape.onRelease(viewport.get(), e), Status::kSuccess);
    // After a drag or release the handles other than the active one are updated, because moving
    // one may shift where the others belong. The active handle gets no update from the shape.
    EXPECT_EQ(log, (std::vector<std::string>{"a select 4 extend", "a press", "a drag", "b update", "a release", "b update"}));
    EXPECT_EQ(shape.onRelease(viewport.get(), e), Status::kFail) << "the release cleared the active manipulator";

    // Nearer wins; a drag after the handles went clears the active one and succeeds.
    shape.addManip(new ScriptedManip(log, "c", true, 1.0f, 2));
    // Adding a handle updates it, and that entry would otherwise stand in front of the press.
    log.clear();
    EXPECT_EQ(shape.onPress(viewport.get(), press(5, 5, ToolEvent::kLeft)), Status::kSuccess);
    EXPECT_EQ(log, (std::vector<std::string>{"c select 2", "c press"}));
    log.clear();
    shape.hideManips();
    EXPECT_FALSE(shape.manipsVisible());
    EXPECT_EQ(log, (std::vector<std::string>{"a deleted", "b deleted", "c deleted"}));
    // The active handle "c" has just been deleted, so the drag must notice that the handles are
    // gone before forwarding anything. It forgets "c", which leaves the release with nothing to
    // act on.
    EXPECT_EQ(shape.onDrag(viewport.get(), e), Status::kSuccess);
    EXPECT_EQ(shape.onRelease(viewport.get(), e), Status::kFail);
}

// The shape deletes the handles it still holds, and removal hands a handle back. The log therefore
// names only "owned", and the test has to delete "kept" itself.
TEST_F(ToolTest, AShapeDrawsUpdatesAndGivesUpItsManipulators)
{
    auto* shape = new ManipShape;
    auto* kept = new ScriptedManip(log, "kept", true);
    shape->addManip(new ScriptedManip(log, "owned", true));
    shape->addManip(kept);
    shape->removeManip(kept);
    pod_vector<ToolManipulator*> manips;
    shape->getManips(manips);
    ASSERT_EQ(manips.size(), 1u);
    log.clear();
    // Without a graphics device the bounding box cannot be drawn, but that must neither fail the
    // call nor keep the handles from being rendered.
    EXPECT_EQ(shape->render(nullptr, nullptr, viewport.get(), Viewport::kDefault, Viewport::kBoundingBox), Status::kSuccess)
        << "no device: no box, still the handles";
    shape->updateManips();
    delete shape;
    EXPECT_EQ(log, (std::vector<std::string>{"owned render " + std::to_string(0x7000), "owned update", "owned deleted"}));
    // Deleted after the comparison, because its destructor adds another entry to the log.
    delete kept;
}
