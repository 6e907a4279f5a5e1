#pragma once

// How the manipulators meet the interaction layer: the viewport seen through the manipulator
// interface, a canvas that draws the handle widgets through the device's widget factory, and
// a tool manipulator that lets a tool drive a manipulator of this library.

#include "kvx2/src/ToolManipulator.h"
#include "kvx2/src/manips/Manipulator.h"

namespace kvx {

class Viewport;
class ToolEvent;

namespace gl {
class Device;
}

namespace manips {

/// Draws through the widget factory of the viewport's device; nothing without a device.
class KVX2_API WidgetCanvas : public ManipCanvas
{
public:
    /// The device's widgets; the viewport's (the host's) device when none is given.
    explicit WidgetCanvas(const Viewport& viewport, gl::Device* device = nullptr);

    void line(const Vector3& from, const Vector3& to, const Colour& colour, unsigned pass) override;
    void locator(const Matrix& frame, const Colour& colour, unsigned pass) override;
    void wireCircle(const Matrix& frame, const Colour& colour, unsigned pass) override;
    void solidSphere(const Matrix& frame, const Colour& colour, unsigned pass) override;
    void solidCircle(const Matrix& frame, const Colour& colour, unsigned pass) override;
    void solidDisc(const Matrix& frame, float startAngle, float endAngle, const Colour& colour, unsigned pass) override;
    void translateManip(const TriadHandleLook& look, const Matrix& location, unsigned pass) override;
    void scaleManip(const TriadHandleLook& look, const Matrix& location, const Vector3& scale, unsigned pass) override;
    void rotateManip(const TriadHandleLook& look, const Matrix& frame, const Vector3& grab, const Vector3& grabCopy,
                     unsigned pass) override;
    void gimbalManip(const TriadHandleLook& look, const Matrix& frame, const Vector3& angles, int rotationOrder,
                     unsigned pass) override;
    bool hasDevice() const { return m_device != nullptr; }

private:
    template <typename W>
    W* widget() const;

    const Viewport& m_viewport;
    gl::Device* m_device;
};

/// A viewport of the interaction layer as the manipulators see it.
class KVX2_API ViewportManipView : public ManipViewport
{
public:
    /// Draws with the given device's widgets, or the viewport's when none is given.
    explicit ViewportManipView(const Viewport& viewport, gl::Device* device = nullptr) : m_viewport(viewport), m_canvas(viewport, device) {}

    unsigned width() const override;
    unsigned height() const override;
    bool hasCamera() const override;
    Matrix getCameraWorldMatrix() const override;
    bool isOrthographic() const override;
    float getOrthographicSize() const override;
    float getFarPlane() const override;
    void getNearFarPoints(const Matrix& camera, Vector3& nearPoint, Vector3& farPoint, int x, int y) const override;
    SelectionFilter getRenderFilter() const override;
    Scene* getScene() const override;
    Status select(SelectionList& list, int x, int y, const SelectionFilter& filter, float tolerance, unsigned flags,
                  Vector3ReferenceSnappedEntry* result, const std::vector<ShapeNode*>* excluded) const override;
    Status castRay(const Ray& ray, const SelectionFilter& filter, float tolerance, Vector3ReferenceSnappedEntry& result,
                   float& distance, const std::vector<ShapeNode*>* excluded) const override;
    ManipCanvas* getCanvas() const override;

private:
    const Viewport& m_viewport;
    mutable WidgetCanvas m_canvas;
};

/// The pointer event of the interaction layer as a manipulator event.
KVX2_API ManipEvent toManipEvent(const ToolEvent& event);

/// Lets a tool own and drive a manipulator of this library.
class KVX2_API ToolManipulatorAdapter : public ToolManipulator
{
public:
    /// Takes ownership of the manipulator.
    explicit ToolManipulatorAdapter(Manipulator* manipulator) : m_manipulator(manipulator) {}
    ~ToolManipulatorAdapter() override;

    Manipulator* manipulator() const { return m_manipulator; }

    void render(Viewport* viewport, unsigned passId) override;
    Status onPress(Viewport* viewport, const ToolEvent& event) override;
    Status onRelease(Viewport* viewport, const ToolEvent& event) override;
    Status onDrag(Viewport* viewport, const ToolEvent& event) override;
    bool hitTest(Viewport* viewport, const Frustum& frustum, const ToolEvent& event, float& depth, int& component) override;
    void selectManip(Viewport* viewport, int component, bool extend) override;
    Status onHighlight(int component) override;
    void update() override;
    void onSceneChanged(Scene* scene, bool flag) override;
    void clearReferences() override;
    void removeReference(Node* node) override;

private:
    Manipulator* m_manipulator;
};

} // namespace manips
} // namespace kvx
