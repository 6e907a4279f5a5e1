#pragma once

// The common base of the three-axis handles (translate, rotate, scale): a located frame with
// a scale, the selection state of five components, the plane and rays a drag is resolved
// against, the picking of axes and centre box, and the helpers that turn a pick ray into
// distances or an angle.

#include "kvx2/src/manips/Manipulator.h"

namespace kvx::manips {

class KVX2_API TriadManipulator : public Manipulator
{
public:
    enum TriadComponent : unsigned { kAxisX = 0, kAxisY = 1, kAxisZ = 2, kCentre = 3, kSpare = 4 };
    /// 0 idle, 1 another component is dragged, 2 this one is dragged, 3 this one was dragged last.
    enum ComponentState : int { kIdle = 0, kOtherDragged = 1, kDragged = 2, kDraggedLast = 3 };

    float getScale() const { return m_scale; }
    void setScale(float scale) { m_scale = scale; }
    const Matrix& getLocation() const { return m_location; }
    unsigned getSelectedComponent() const { return m_selected; }
    int getComponentState(unsigned component) const { return component < 5 ? m_states[component] : kIdle; }
    int getCentreMode() const { return m_centreMode; }
    bool isPlanar() const { return m_planar; }
    const Ray& getAxisRay() const { return m_axisRay; }
    const Ray& getSecondRay() const { return m_secondRay; }
    const Plane& getDragPlane() const { return m_dragPlane; }

    bool hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                 unsigned& component) override;
    void cancelSelect() override;

    /// Picks the centre box (which wins) and the three axes of a handle at the location.
    static bool performHitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                               unsigned& component, const Matrix& location, float scale, ManipSizingMode mode);

protected:
    virtual void setupSelect(const Matrix& camera, const Matrix& location, TriadComponent component, bool modifier);
    /// The dragged component is remembered (state 3), every other one becomes idle.
    void unselectManip();
    void setAllStates(int state);

    static bool testForAxisHit(const Ray& ray, bool enabled, const BoundingBox& tip, const BoundingBox& shaft, float& depth,
                               float tolerance);
    void resolveDistance(const Ray& ray, float& distance, float start) const;
    void resolveDistance2D(const Ray& ray, float& first, float& second, float firstStart, float secondStart) const;
    void resolveDistance3D(const Ray& ray, float& distance, float start) const;
    void resolveAngle(const Matrix& frame, const Vector3& start, const Vector3& reference, const Vector3& axis, const Ray& ray,
                      float& angle) const;
    /// The state of a triad handle widget for the selection and hover state.
    int widgetState(int current) const;
    /// Colours of a triad handle: the hovered part white, the disabled look mixed in.
    void setLookColours(TriadHandleLook& look, const ManipSettings& settings, bool enabled) const;

    unsigned m_selected = kNoComponent;
    int m_states[5] = {0, 0, 0, 0, 0};
    int m_centreMode = 0;
    bool m_planar = false;
    float m_scale = 1.0f;
    Ray m_axisRay;
    Ray m_secondRay;
    Plane m_dragPlane;
    Matrix m_location;
    Matrix m_frameFallback;
};

} // namespace kvx::manips
