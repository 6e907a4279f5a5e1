/*
 * Gives interactive tools their shared behaviour: routing mouse events to manipulators, grouping a
 * gesture's edits into one change block, and drawing a marquee. onBeginTool supplies the scene,
 * without which the executeOn... wrappers fail. Those wrappers handle the change block or the
 * scene update and call the matching on... handler. A press picks the nearest manipulator as
 * m_active, which then receives drags and the release, while passive movement maintains
 * m_highlighted. Scene notifications are passed on so that manipulators drop nodes that no longer
 * exist.
 */
#include "kvx2/src/Tool.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Scene.h"
#include "kvx2/src/Viewport.h"
#include "kvx2/src/ToolManipulator.h"
#include "kvx2/src/nodes/SettingsNodes.h"

#include <GL/gl.h>

#include <cfloat>
#include <climits>

namespace kvx {

namespace {
constexpr int kNoComponent = ToolManipulator::kNoComponent;
}

// The tool owns the manipulators still in its list; those taken out by removeManip are not deleted
// here.
Tool::~Tool()
{
    for (ToolManipulator* manip : m_manips)
        delete manip;
    m_manips.clear();
}

// 0x107CF is 67535, the id that means no settings, so a tool that does not override this registers
// nothing.
unsigned Tool::getSettingsNodeTypeId() const { return 0x107CF; }
unsigned Tool::getSettingsDatabaseId() const { return 0; }
const wchar_t* Tool::getSettingsNodePath() const { return nullptr; }

Status Tool::onBeginTool(Scene* scene)
{
    m_scene = scene;
    if (scene != nullptr)
        scene->addSceneObserver(this);
    refresh();
    return Status::kSuccess;
}

Status Tool::onEndTool()
{
    // The observer has to be removed while m_scene still points to the scene.
    if (m_scene != nullptr)
        m_scene->removeSceneObserver(this);
    m_scene = nullptr;
    return Status::kSuccess;
}

// Writes index and component only on a hit, so the caller's starting values survive a miss. depth
// is reset to FLT_MAX in either case.
bool pickNearestManip(ToolManipulator* const* manips, std::size_t count, Viewport* viewport, const ToolEvent& event, std::size_t& index,
                      float& depth, int& component)
{
    depth = FLT_MAX;
    if (viewport == nullptr)
        return false;
    Frustum frustum;
    const int x = event.getX(), y = event.getY();
    // Two pixels of tolerance on each side: an event at (100, 50) tests x from 98 to 102 and y
    // from 48 to 52.
    viewport->getSelectionFrustum(frustum, x - 2, y - 2, x + 2, y + 2);
    // Hit tests write to this copy, so a farther manipulator cannot overwrite the component of a
    // nearer one.
    int candidate = component;
    // The flag lets a first hit count even if it reports a depth of FLT_MAX, which the depth
    // comparison alone would reject.
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        float hitDepth = FLT_MAX;
        if (!manips[i]->hitTest(viewport, frustum, event, hitDepth, candidate))
            continue;
        // Of equal depths the earlier manipulator keeps the hit.
        if (!found || hitDepth < depth) {
            found = true;
            depth = hitDepth;
            index = i;
            component = candidate;
        }
    }
    return found;
}

bool Tool::pickManip(Viewport* viewport, const ToolEvent& event, std::size_t& index, int& component)
{
    float depth = FLT_MAX;
    return pickNearestManip(m_manips.data(), m_manips.size(), viewport, event, index, depth, component);
}

Status Tool::onPress(Viewport* viewport, const ToolEvent& event)
{
    if (event.button() != ToolEvent::kLeft)
        return Status::kFail;
    std::size_t index = 0;
    int component = kNoComponent;
    if (!pickManip(viewport, event, index, component))
        return Status::kFail;
    // Set before the manipulator's own handlers run, and kept even if its onPress fails, so the
    // following drag and release still reach it.
    m_active = m_manips[index];
    m_active->selectManip(viewport, component, event.isHeld(ToolEvent::kExtendHeldBit));
    return m_active->onPress(viewport, event);
}

Status Tool::onRelease(Viewport* viewport, const ToolEvent& event)
{
    if (event.button() != ToolEvent::kLeft || m_active == nullptr)
        return Status::kFail;
    const Status status = m_active->onRelease(viewport, event);
    // The gesture ends whatever the manipulator returned. Clearing the highlight as well makes the
    // next passive hit count as a new one and refresh the view.
    m_active = nullptr;
    m_highlighted = nullptr;
    return status;
}

Status Tool::onDrag(Viewport* viewport, const ToolEvent& event)
{
    return m_active != nullptr ? m_active->onDrag(viewport, event) : Status(Status::kSuccess);
}

Status Tool::onWheel(Viewport*, const ToolEvent&) { return Status::kSuccess; }
Status Tool::onTimer(Viewport*) { return Status::kSuccess; }

Status Tool::onPassive(Viewport* viewport, const ToolEvent& event)
{
    if (m_manips.empty())
        return Status::kFail;
    std::size_t index = 0;
    int component = kNoComponent;
    if (pickManip(viewport, event, index, component)) {
        ToolManipulator* manip = m_manips[index];
        // A newly hit manipulator always causes a refresh, while for the one already highlighted
        // the refresh depends on onHighlight succeeding.
        if (manip != m_highlighted) {
            m_highlighted = manip;
            refresh();
            return manip->onHighlight(component);
        }
        if (!manip->onHighlight(component))
            return Status::kFail;
        refresh();
        return Status::kSuccess;
    }
    if (m_highlighted == nullptr)
        return Status::kFail;
    // The pointer has left all manipulators, so the last one is told to drop its highlight before
    // it is forgotten.
    m_highlighted->onHighlight(kNoComponent);
    m_highlighted = nullptr;
    refresh();
    return Status::kSuccess;
}

Status Tool::onNext() { return Status::kSuccess; }
Status Tool::onPrevious() { return Status::kSuccess; }

Status Tool::render2D(Viewport*)
{
    return hasMarquee() ? drawMarquee() : Status(Status::kSuccess);
}

Status Tool::render3D(Viewport* viewport)
{
    for (ToolManipulator* manip : m_manips)
        manip->render(viewport, 0x7000);
    return Status::kSuccess;
}

bool Tool::is(unsigned) const { return false; }

bool Tool::onKeyCommand(std::size_t key)
{
    if (key != kGrowManips && key != kShrinkManips)
        return false;
    Settings* roaming = Application::getRoamingUserSettings();
    Node* global = Application::getGlobalRoamingSettingsNode();
    // False means the key was not handled, which includes a known key when the settings are
    // missing.
    if (roaming == nullptr || global == nullptr)
        return false;
    // Opened before the write so that the new size falls inside the block, which lasts until the
    // function returns.
    ChangeBlock block(roaming, __FILE__, __LINE__, L"Change Manip Size");
    Attribute size = global->getAttribute(GlobalRoamingSettingsNode::kManipSize);
    const float value = size.asFloat();
    // Growing multiplies by 1.25 and shrinking by 0.8, so the two undo each other up to rounding:
    // 1.0 becomes 1.25, then 1.0 again.
    size.setFloat(key == kGrowManips ? value * 5.0f * 0.25f : value * 4.0f / 5.0f);
    refresh();
    return true;
}

void Tool::onSceneChanged(Scene* scene, const SceneChangeSet& changes, bool flag)
{
    if (scene == nullptr || scene != m_scene)
        return;
    if (changes.ChangedNodeCount() != 0 && !flag)
        for (ToolManipulator* manip : m_manips)
            manip->onSceneChanged(scene, false);
    // Runs even when flag suppresses the change notice above, because manipulators must not keep
    // pointers to destroyed nodes.
    for (std::size_t i = 0; i < changes.DestroyedNodeCount(); ++i)
        if (Node* node = changes.DestroyedNode(i))
            for (ToolManipulator* manip : m_manips)
                manip->removeReference(node);
}

void Tool::onSceneCleared(Scene* scene)
{
    if (scene == nullptr || scene != m_scene)
        return;
    for (ToolManipulator* manip : m_manips) {
        // References go first, so that update does not work from nodes of the cleared scene.
        manip->clearReferences();
        manip->update();
    }
}

Status Tool::executeOnPress(Viewport* viewport, const ToolEvent& event)
{
    // Without a scene there is nothing to record the gesture in.
    if (m_scene == nullptr)
        return Status::kFail;
    // A further press during a gesture keeps the block already open. The id is stored only if the
    // block was really begun; 0xFFFFFFFF means there is none to end.
    if (!m_pressed) {
        unsigned id = 0xFFFFFFFFu;
        if (m_scene->beginChangeBlock(&id, L"src/Tool", __LINE__))
            m_gestureBlock = id;
    }
    // Set regardless of what onPress returns, so that the release can still close the block.
    m_pressed = true;
    return onPress(viewport, event);
}

Status Tool::executeOnRelease(Viewport* viewport, const ToolEvent& event)
{
    if (!m_pressed || m_scene == nullptr)
        return Status::kFail;
    // The handler runs before the block ends, so its final edits belong to the same gesture.
    const Status status = onRelease(viewport, event);
    m_pressed = false;
    if (m_gestureBlock != 0xFFFFFFFFu)
        m_scene->endChangeBlock(m_gestureBlock, L"src/Tool", __LINE__, L"Tool gesture");
    m_gestureBlock = 0xFFFFFFFFu;
    return status;
}

Status Tool::executeOnDrag(Viewport* viewport, const ToolEvent& event)
{
    if (m_scene == nullptr)
        return Status::kFail;
    const Status status = onDrag(viewport, event);
    // The update follows the handler, whatever its status, so the scene takes in changes made by
    // this drag step.
    m_scene->update(false);
    return status;
}

Status Tool::executeOnWheel(Viewport* viewport, const ToolEvent& event)
{
    if (m_scene == nullptr)
        return Status::kFail;
    const Status status = onWheel(viewport, event);
    m_scene->update(false);
    return status;
}

Status Tool::executeOnTimer(Viewport* viewport)
{
    if (m_scene == nullptr)
        return Status::kFail;
    const Status status = onTimer(viewport);
    m_scene->update(false);
    return status;
}

void Tool::addManip(ToolManipulator* manip)
{
    if (manip == nullptr)
        return;
    // The manipulator is brought up to date before it can be picked or drawn, and from here on the
    // destructor will delete it.
    manip->update();
    m_manips.push_back(manip);
}

void Tool::removeManip(std::size_t index)
{
    if (index >= m_manips.size())
        return;
    // Clears the pointers that later events would follow. The manipulator is not deleted, so the
    // caller must already hold its address and becomes responsible for it. Later manipulators move
    // down one index.
    ToolManipulator* manip = m_manips[index];
    if (manip == m_active)
        m_active = nullptr;
    if (manip == m_highlighted)
        m_highlighted = nullptr;
    m_manips.erase(m_manips.begin() + std::ptrdiff_t(index));
}

Status Tool::beginMarquee(const ToolEvent& event)
{
    // Both corners start at the press point, giving an empty rectangle until the first drag.
    m_x0 = m_x1 = event.getX();
    m_y0 = m_y1 = event.getY();
    m_flags |= kMarqueeShown;
    return Status::kSuccess;
}

Status Tool::dragMarquee(const ToolEvent& event)
{
    m_x1 = event.getX();
    m_y1 = event.getY();
    m_flags |= kMarqueeShown;
    refresh();
    return Status::kSuccess;
}

Status Tool::releaseMarquee(const ToolEvent& event, int& top, int& left, int& bottom, int& right)
{
    m_x1 = event.getX();
    m_y1 = event.getY();
    // The drag may run in any direction, so the corners are sorted. From (40, 90) to (10, 20) the
    // result is top 20, left 10, bottom 90 and right 40.
    top = m_y0 < m_y1 ? m_y0 : m_y1;
    left = m_x0 < m_x1 ? m_x0 : m_x1;
    bottom = m_y0 > m_y1 ? m_y0 : m_y1;
    right = m_x0 > m_x1 ? m_x0 : m_x1;
    m_flags &= ~unsigned(kMarqueeShown);
    return Status::kSuccess;
}

Status Tool::drawMarquee()
{
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The corners go round the rectangle in order, as both the filled quad and the line loop need;
    // a diagonal order would make the outline cross itself.
    const float corners[4][2] = {{float(m_x0), float(m_y0)}, {float(m_x1), float(m_y0)}, {float(m_x1), float(m_y1)},
                                 {float(m_x0), float(m_y1)}};
    glColor4f(0.0f, 0.7f, 0.7f, 0.15f);
    glBegin(GL_QUADS);
    for (const auto& c : corners)
        glVertex3f(c[0], c[1], 0.1f);
    glEnd();
    glColor4f(0.0f, 0.7f, 0.7f, 0.6f);
    // The pattern alternates single bits and the factor doubles them, giving dashes and gaps of
    // two pixels.
    glLineStipple(2, 0xAAAA);
    glEnable(GL_LINE_STIPPLE);
    glLineWidth(1.0f);
    glBegin(GL_LINE_LOOP);
    for (const auto& c : corners)
        glVertex3f(c[0], c[1], 0.1f);
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_LINE_STIPPLE);
    return Status::kSuccess;
}

void Tool::freezeCameraMovement()
{
    if (m_scene == nullptr)
        return;
    // The current states are saved before being switched off. Freezing twice without resuming
    // would save the disabled states, and the original ones could not be restored.
    m_savedPointChase = m_scene->isPointChaseCameraEnabled();
    m_savedOrientChase = m_scene->isOrientChaseCameraEnabled();
    m_scene->setPointChaseCameraEnabled(false, true);
    m_scene->setOrientChaseCameraEnabled(false, true);
}

void Tool::resumeCameraMovement()
{
    if (m_scene == nullptr)
        return;
    m_scene->setPointChaseCameraEnabled(m_savedPointChase, true);
    m_scene->setOrientChaseCameraEnabled(m_savedOrientChase, true);
}

bool Tool::startTimer(unsigned interval)
{
    // An interval of 0 marks a stopped timer. A running one keeps its interval, so changing it
    // takes endTimer first.
    if (m_timerInterval != 0)
        return false;
    m_timerInterval = interval;
    return true;
}

bool Tool::endTimer()
{
    if (m_timerInterval == 0)
        return false;
    m_timerInterval = 0;
    return true;
}

} // namespace kvx
