/*
 * Holds what the manipulators share: the view state and render target, the cursor history and the
 * reading of device properties. A manipulator samples the pointer and wheel once per frame, then
 * normalises the current and previous positions and compares them to see whether a drag has moved.
 */
#include "app/viewport/Manipulator.h"

#include <cmath>
#include <limits>

Manipulator::~Manipulator()
{
    m_viewState.reset();
    m_renderTarget.reset();
}

void Manipulator::setViewState(const nvsg::ViewStateSharedPtr& viewState)
{
    if (!(viewState == m_viewState))
        m_viewState = viewState;
}

void Manipulator::setRenderTarget(const nvui::RenderTargetSharedPtr& target)
{
    if (!(target == m_renderTarget))
        m_renderTarget = target;
}

bool Manipulator::targetSize(int& width, int& height) const
{
    if (!m_renderTarget)
        return false;
    unsigned w = 0;
    unsigned h = 0;
    m_renderTarget->getSize(w, h);
    width = int(w);
    height = int(h);
    return true;
}

// After a reset, a first sample of 120 gives a step of 0; a next one of 125 gets 120 as its
// previous value, a step of 5.
void CursorState::samplePointer(int newX, int newY)
{
    if (resetFlags & ResetPointer) {
        previousX = newX;
        previousY = newY;
        resetFlags &= ~ResetPointer;
    } else {
        previousX = x;
        previousY = y;
    }
    x = newX;
    y = newY;
}

void CursorState::sampleWheel(int newWheel)
{
    if (resetFlags & ResetWheel) {
        previousWheel = newWheel;
        resetFlags &= ~ResetWheel;
    } else {
        previousWheel = wheel;
    }
    wheel = newWheel;
}

void CursorState::rearm()
{
    *this = CursorState{};
}

// In an 800 by 600 window, (600, 150) gives (0.5, 0.5). Width and height must not be zero, as half
// of each is a divisor.
NormalisedPoint normalisePointer(int x, int y, int width, int height)
{
    const float halfW = float(width) * 0.5f;
    const float halfH = float(height) * 0.5f;
    return {(float(x) - halfW) / halfW, (halfH - float(y)) / halfH};
}

bool pointerMoved(const NormalisedPoint& a, const NormalisedPoint& b)
{
    const float eps = std::numeric_limits<float>::epsilon();
    return std::fabs(a.x - b.x) > eps || std::fabs(a.y - b.y) > eps;
}

// Reads as false without a device or when the property yields no value.
bool HIDProperties::readBool(const nvutil::Property* property) const
{
    bool value = false;
    return device && device->getValue(property, value) && value;
}

int HIDProperties::readInt(const nvutil::Property* property) const
{
    int value = 0;
    if (device)
        device->getValue(property, value);
    return value;
}

nvmath::Vec2i HIDProperties::readPosition(const nvutil::Property* property) const
{
    nvmath::Vec2i value;
    if (device)
        device->getValue(property, value);
    return value;
}
