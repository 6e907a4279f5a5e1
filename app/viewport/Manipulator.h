#pragma once

// Camera manipulators: they turn the canvas's input properties into camera moves on a view
// state. The base holds the view state and the render target whose size maps the pointer.

#include "platform/scenix/Reflection.h"
#include "platform/scenix/RenderTarget.h"
#include "platform/scenix/ViewState.h"

/// What a drag currently does to the camera.
enum class ManipulatorMode : int
{
    None = 0,
    Orbit = 1,
    Pan = 2,
    Rotate = 3,
    Dolly = 4,
    Roll = 5,
    Zoom = 6,
    DollyZoom = 7,
    LookAt = 8
};

class Manipulator
{
public:
    virtual ~Manipulator();

    /// Stores the view state when it differs from the current one.
    virtual void setViewState(const nvsg::ViewStateSharedPtr& viewState);
    virtual nvsg::ViewStateSharedPtr getViewState() const { return m_viewState; }
    /// Stores the target when it differs from the current one.
    virtual void setRenderTarget(const nvui::RenderTargetSharedPtr& target);
    virtual nvui::RenderTargetSharedPtr getRenderTarget() const { return m_renderTarget; }
    /// Applies the current input; true when the camera changed.
    virtual bool updateFrame(float dt) = 0;
    virtual void reset() {}

protected:
    /// The render target's size; false without a target.
    bool targetSize(int& width, int& height) const;

    nvui::RenderTargetSharedPtr m_renderTarget;
    nvsg::ViewStateSharedPtr m_viewState;
};

/// Current and previous pointer and wheel samples. A set reset bit makes the next sample its
/// own previous one, so the first move after a reset never jumps.
struct CursorState
{
    static constexpr int ResetPointer = 2;
    static constexpr int ResetWheel = 1;

    int x = 0;
    int y = 0;
    int previousX = 0;
    int previousY = 0;
    int wheel = 0;
    int previousWheel = 0;
    int resetFlags = ResetPointer | ResetWheel;

    void samplePointer(int newX, int newY);
    void sampleWheel(int newWheel);
    /// Zeroes the samples and arms both reset bits.
    void rearm();
    bool wheelMoved() const { return wheel != previousWheel; }
};

/// Pointer coordinates mapped onto -1..1 over the window, y up.
struct NormalisedPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

NormalisedPoint normalisePointer(int x, int y, int width, int height);
/// Whether two normalised points differ by more than float precision in x or y.
bool pointerMoved(const NormalisedPoint& a, const NormalisedPoint& b);

/// Axis locks of a pan or trackball drag: the locks asked for, the ones in force and whether
/// the major axis of the drag chooses them.
struct AxisLocks
{
    bool axis[3] = {false, false, false};
    bool active[3] = {false, false, false};
    bool lockMajorAxis = false;
};

/// The input properties a manipulator reads from its device, looked up by name once.
struct HIDProperties
{
    nvutil::Reflection* device = nullptr;

    bool readBool(const nvutil::Property* property) const;
    int readInt(const nvutil::Property* property) const;
    nvmath::Vec2i readPosition(const nvutil::Property* property) const;
};

/// Runs the operation of mode on manipulator, then a dolly when the wheel turned (unless the
/// mode's own operation is the dolly), whose answer then stands; true when the camera changed.
template <typename Operations>
bool runModeOperation(Operations& manipulator, ManipulatorMode mode, bool wheelMoved)
{
    bool changed = false;
    switch (mode) {
    case ManipulatorMode::Orbit: changed = manipulator.orbit(); break;
    case ManipulatorMode::Pan: changed = manipulator.pan(); break;
    case ManipulatorMode::Rotate: changed = manipulator.rotate(); break;
    case ManipulatorMode::Dolly: changed = manipulator.dolly(); break;
    case ManipulatorMode::Roll: changed = manipulator.roll(); break;
    case ManipulatorMode::Zoom: changed = manipulator.zoom(); break;
    case ManipulatorMode::DollyZoom: changed = manipulator.dollyZoom(); break;
    case ManipulatorMode::LookAt: changed = manipulator.lookAt(); break;
    case ManipulatorMode::None: break;
    }
    if (wheelMoved && mode != ManipulatorMode::Dolly)
        changed = manipulator.dolly();
    return changed;
}
