#pragma once

// A tool: the active interaction mode of a viewport. It takes pointer, wheel, timer and key
// input from a tool context, owns the manipulators it shows, routes a gesture to the one
// under the pointer, draws its marquee and wraps every press-to-release gesture in one
// change block of the scene, so a whole gesture is one undo step. Tools are registered by
// name and id through a module and made on demand.

#include "kvx2/src/Containers.h"
#include "kvx2/src/Observers.h"
#include "kvx2/src/SettingsProvider.h"
#include "platform/kvx2foundation/Types.h"

#include <cstdint>

namespace kvx {

class Scene;
class Viewport;

class ToolManipulator;

/// The input record handed to tools and manipulators.
class KVX2_API ToolEvent
{
public:
    /// Bit n of the held bits is set while button n is down; button 0 is the one that
    /// presses, drags and releases manipulators.
    enum MouseButton : std::uint32_t { kLeft = 0, kMiddle = 1, kRight = 2, kNoButton = 0xFF };
    enum WheelDirection : std::uint32_t { kWheelNone = 0, kWheelUp = 1, kWheelDown = 2 };
    /// The held bit passed on as the extend flag of a manipulator selection.
    static constexpr MouseButton kExtendHeldBit = MouseButton(5);

    ToolEvent() = default;
    /// buttons: bits 0-7 the held buttons, bits 8-15 the button that caused the event.
    ToolEvent(int x, int y, std::uint32_t buttons, WheelDirection wheel) : m_buttons(buttons), m_x(x), m_y(y), m_wheel(wheel) {}

    int getX() const { return m_x; }
    int getY() const { return m_y; }
    MouseButton button() const { return MouseButton((m_buttons >> 8) & 0xFF); }
    bool isHeld(MouseButton b) const { return b < 32 && ((m_buttons >> b) & 1u) != 0; }
    WheelDirection getWheelDirection() const { return m_wheel; }
    std::uint32_t buttons() const { return m_buttons; }

    /// The buttons word of an event caused by `button` while the `held` bits are down.
    static std::uint32_t makeButtons(MouseButton button, std::uint32_t held) { return (held & 0xFF) | ((std::uint32_t(button) & 0xFF) << 8); }

private:
    std::uint32_t m_buttons = 0;
    std::int32_t m_x = 0;
    std::int32_t m_y = 0;
    WheelDirection m_wheel = kWheelNone;
};

class KVX2_API Tool : public SettingsProvider, public SceneObserver
{
public:
    enum Flags : unsigned { kMarqueeShown = 1 };
    /// Keys of onKeyCommand that grow and shrink the global manipulator size.
    enum KeyCommand : std::size_t { kGrowManips = 0, kShrinkManips = 1 };

    Tool() = default;
    /// Deletes every manipulator.
    ~Tool() override;

    /// No settings node of its own.
    unsigned getSettingsNodeTypeId() const override;
    unsigned getSettingsDatabaseId() const override;
    const wchar_t* getSettingsNodePath() const override;
    /// The id the tool was registered with.
    virtual unsigned getToolId() const = 0;

    /// Stores the scene and observes it.
    virtual Status onBeginTool(Scene* scene);
    /// Stops observing the scene and forgets it.
    virtual Status onEndTool();
    /// Picks the nearest manipulator under the pointer and hands it the press.
    virtual Status onPress(Viewport* viewport, const ToolEvent& event);
    virtual Status onRelease(Viewport* viewport, const ToolEvent& event);
    virtual Status onDrag(Viewport* viewport, const ToolEvent& event);
    virtual Status onWheel(Viewport* viewport, const ToolEvent& event);
    virtual Status onTimer(Viewport* viewport);
    /// Highlights the manipulator under the pointer.
    virtual Status onPassive(Viewport* viewport, const ToolEvent& event);
    virtual Status onNext();
    virtual Status onPrevious();
    /// The marquee, in pixel space.
    virtual Status render2D(Viewport* viewport);
    /// The manipulators.
    virtual Status render3D(Viewport* viewport);
    virtual bool is(unsigned typeId) const;
    /// The manipulator size keys; false for any other key.
    virtual bool onKeyCommand(std::size_t key);

    void onSceneChanged(Scene* scene, const SceneChangeSet& changes, bool flag) override;
    void onSceneCleared(Scene* scene) override;

    const String& getName() const { return m_name; }
    void setName(const wchar_t* name) { m_name = name != nullptr ? name : L""; }
    bool toolActive() const { return m_scene != nullptr; }
    bool toolActiveInScene(const Scene* scene) const { return scene != nullptr && m_scene == scene; }
    Scene* getScene() const { return m_scene; }

    /// The gesture wrappers: a press opens the gesture's change block, a release closes it
    /// ("Tool gesture"), and drag, wheel and timer report pending changes inside it.
    Status executeOnPress(Viewport* viewport, const ToolEvent& event);
    Status executeOnRelease(Viewport* viewport, const ToolEvent& event);
    Status executeOnDrag(Viewport* viewport, const ToolEvent& event);
    Status executeOnWheel(Viewport* viewport, const ToolEvent& event);
    Status executeOnTimer(Viewport* viewport);

    bool isPressed() const { return m_pressed; }
    bool viewportRefreshNeeded() const { return m_refreshNeeded; }
    void resetRefreshFlag() { m_refreshNeeded = false; }
    bool isTimerActive() const { return m_timerInterval != 0; }
    unsigned getTimerInterval() const { return m_timerInterval; }

protected:
    Scene*& scene() { return m_scene; }
    unsigned& flags() { return m_flags; }

    /// The tool owns the manipulator from now on; null is ignored.
    void addManip(ToolManipulator* manip);
    /// Takes the manipulator out of the list without deleting it.
    void removeManip(std::size_t index);
    ToolManipulator* getManip(std::size_t index) const { return index < m_manips.size() ? m_manips[index] : nullptr; }
    std::size_t getNumManips() const { return m_manips.size(); }

    Status beginMarquee(const ToolEvent& event);
    Status dragMarquee(const ToolEvent& event);
    /// The normalised rectangle of the marquee; the marquee is hidden again.
    Status releaseMarquee(const ToolEvent& event, int& top, int& left, int& bottom, int& right);
    bool hasMarquee() const { return (m_flags & kMarqueeShown) != 0; }
    Status drawMarquee();

    void refresh() { m_refreshNeeded = true; }
    /// Turns both chase cameras off, remembering how they were.
    void freezeCameraMovement();
    void resumeCameraMovement();
    /// False when a timer already runs.
    bool startTimer(unsigned interval);
    /// False when no timer runs.
    bool endTimer();

private:
    /// The nearest manipulator hit in the ±2 pixel frustum around (x, y); false when none.
    bool pickManip(Viewport* viewport, const ToolEvent& event, std::size_t& index, int& component);

    Scene* m_scene = nullptr;
    ToolManipulator* m_highlighted = nullptr;
    pod_vector<ToolManipulator*> m_manips;
    ToolManipulator* m_active = nullptr;
    int m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
    unsigned m_flags = 0;
    bool m_refreshNeeded = false;
    bool m_pressed = false;
    String m_name;
    unsigned m_gestureBlock = 0xFFFFFFFFu;
    unsigned m_timerInterval = 0;
    bool m_savedPointChase = false;
    bool m_savedOrientChase = false;
};

using CreateToolFunction = Tool* (*)();

/// What a module registered for one tool.
struct ToolInfo
{
    CreateToolFunction create = nullptr;
    unsigned id = 0;
    String name;
};

} // namespace kvx
