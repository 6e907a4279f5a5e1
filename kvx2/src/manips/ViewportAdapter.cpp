/*
 * Connects the manipulators to a real viewport in both directions. Tool events enter through
 * ToolManipulatorAdapter, which wraps the viewport in a temporary ViewportManipView and forwards
 * the call to the manipulator it owns. The manipulator then asks that view for camera data, picks
 * and ray casts, and draws through its canvas, which fetches widgets from the device's factory.
 * The view lives only for the one call, so a manipulator must not keep a reference to it or to its
 * canvas.
 */
#include "kvx2/src/manips/ViewportAdapter.h"

#include "kvx2/src/Scene.h"
#include "kvx2/src/SelectionList.h"
#include "kvx2/src/Tool.h"
#include "kvx2/src/Viewport.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "kvx2/src/nodes/ShapeNodes.h"
#include "kvx2/src/widgets/Handles.h"
#include "kvx2/src/widgets/Line.h"
#include "kvx2/src/widgets/Locator.h"
#include "kvx2/src/widgets/SolidCircle.h"
#include "kvx2/src/widgets/SolidDisc.h"
#include "kvx2/src/widgets/SolidSphere.h"
#include "kvx2/src/widgets/WidgetFactory.h"
#include "kvx2/src/widgets/WireRound.h"

namespace kvx::manips {

namespace {

// Copies the settings shared by the four manipulator handles into the widget, and must run before
// draw. The widget comes from a factory and may still carry the values of an earlier draw, so each
// field is set every time. Handle size and centre mode are left to the translate and scale
// callers.
void applyLook(widgets::HandleWidget& handle, const TriadHandleLook& look)
{
    handle.setState(unsigned(look.state));
    handle.setColourX(look.colourX);
    handle.setColourY(look.colourY);
    handle.setColourZ(look.colourZ);
    handle.setColour(look.colour);
    handle.setOutlineColour(look.outlineColour);
    handle.setSelectedColour(look.selectedColour);
    handle.setSize(look.size);
    // Any sizing mode other than kFixedSize ends up as kViewSized.
    handle.setSizingMode(look.sizingMode == Manipulator::kFixedSize ? widgets::HandleWidget::kFixedSize
                                                                     : widgets::HandleWidget::kViewSized);
}

// Converts to the list type the selection calls take. A null input gives an empty list; callers
// test the original pointer again, so that "no list" still reaches the selection as null.
Nodes excludedNodes(const std::vector<ShapeNode*>* excluded)
{
    Nodes nodes;
    if (excluded != nullptr)
        for (ShapeNode* shape : *excluded)
            nodes.push_back(shape);
    return nodes;
}

} // namespace

// An explicit device wins over the viewport's own. Both may be null, which widget() catches later.
WidgetCanvas::WidgetCanvas(const Viewport& viewport, gl::Device* device)
    : m_viewport(viewport), m_device(device != nullptr ? device : viewport.getDevice())
{
}

// Gives null without a device or a factory, and each drawing method then does nothing, so callers
// need no check of their own.
template <typename W>
W* WidgetCanvas::widget() const
{
    if (m_device == nullptr || m_device->getWidgetFactory() == nullptr)
        return nullptr;
    // The cast is unchecked: W::kTypeId has to be the id under which the factory hands out exactly
    // a W.
    return static_cast<W*>(m_device->getWidgetFactory()->getWidget(W::kTypeId));
}

void WidgetCanvas::line(const Vector3& from, const Vector3& to, const Colour& colour, unsigned pass)
{
    if (auto* w = widget<widgets::Line>()) {
        // The colour is widget state and not an argument of draw, so it has to be set first. The
        // same order holds for the other simple shapes below.
        w->setColour(colour);
        w->draw(from, to, pass);
    }
}

void WidgetCanvas::locator(const Matrix& frame, const Colour& colour, unsigned pass)
{
    if (auto* w = widget<widgets::Locator>()) {
        w->setColour(colour);
        w->draw(frame, pass);
    }
}

void WidgetCanvas::wireCircle(const Matrix& frame, const Colour& colour, unsigned pass)
{
    if (auto* w = widget<widgets::WireCircle>()) {
        w->setColour(colour);
        w->draw(frame, pass);
    }
}

void WidgetCanvas::solidSphere(const Matrix& frame, const Colour& colour, unsigned pass)
{
    if (auto* w = widget<widgets::SolidSphere>()) {
        w->setColour(colour);
        w->draw(frame, pass);
    }
}

void WidgetCanvas::solidCircle(const Matrix& frame, const Colour& colour, unsigned pass)
{
    if (auto* w = widget<widgets::SolidCircle>()) {
        w->setColour(colour);
        w->draw(frame, pass);
    }
}

void WidgetCanvas::solidDisc(const Matrix& frame, float startAngle, float endAngle, const Colour& colour, unsigned pass)
{
    if (auto* w = widget<widgets::SolidDisc>()) {
        w->setColour(colour);
        w->draw(frame, startAngle, endAngle, pass);
    }
}

void WidgetCanvas::translateManip(const TriadHandleLook& look, const Matrix& location, unsigned pass)
{
    if (auto* w = widget<widgets::TranslateManip>()) {
        applyLook(*w, look);
        // Set here and in scaleManip because applyLook does not cover these two values.
        w->setHandleSize(look.handleSize);
        w->setCenterMode(unsigned(look.centreMode));
        w->draw(location, m_viewport, pass);
    }
}

void WidgetCanvas::scaleManip(const TriadHandleLook& look, const Matrix& location, const Vector3& scale, unsigned pass)
{
    if (auto* w = widget<widgets::ScaleManip>()) {
        applyLook(*w, look);
        w->setHandleSize(look.handleSize);
        w->setCenterMode(unsigned(look.centreMode));
        w->draw(location, m_viewport, scale, pass);
    }
}

void WidgetCanvas::rotateManip(const TriadHandleLook& look, const Matrix& frame, const Vector3& grab, const Vector3& grabCopy,
                               unsigned pass)
{
    if (auto* w = widget<widgets::RotateManip>()) {
        applyLook(*w, look);
        // Both points are widget state that draw does not take, so they must be in place before
        // it.
        w->setPoints(grab, grabCopy);
        w->draw(frame, m_viewport, pass);
    }
}

void WidgetCanvas::gimbalManip(const TriadHandleLook& look, const Matrix& frame, const Vector3& angles, int rotationOrder,
                               unsigned pass)
{
    if (auto* w = widget<widgets::GimbalManip>()) {
        applyLook(*w, look);
        // An order outside 0 to 5 falls back to 0, so 7 and -1 both draw as order 0 and no value
        // outside that range is cast to RotationOrder.
        w->draw(frame, angles, RotationOrder(rotationOrder >= 0 && rotationOrder < 6 ? rotationOrder : 0), m_viewport, pass);
    }
}

unsigned ViewportManipView::width() const { return m_viewport.width(); }
unsigned ViewportManipView::height() const { return m_viewport.height(); }

// Needs the settings node, the camera and the camera's transform together; one missing is enough
// for false.
bool ViewportManipView::hasCamera() const
{
    const CameraSettingsNode* settings = m_viewport.getCameraSettings();
    return settings != nullptr && m_viewport.getCamera() != nullptr && settings->getCameraTransform() != nullptr;
}

Matrix ViewportManipView::getCameraWorldMatrix() const { return m_viewport.getCameraWorldMatrix(); }

// Without a camera the view counts as perspective.
bool ViewportManipView::isOrthographic() const
{
    const CameraNode* camera = m_viewport.getCamera();
    return camera != nullptr && camera->getIsOrthographic();
}

// The fallback of 1 gives callers a nonzero size when there is no camera.
float ViewportManipView::getOrthographicSize() const
{
    const CameraNode* camera = m_viewport.getCamera();
    return camera != nullptr ? camera->getOrthographicSize() : 1.0f;
}

// Falls back to 1000 without a camera, so a ray length built from it stays finite.
float ViewportManipView::getFarPlane() const
{
    const CameraNode* camera = m_viewport.getCamera();
    return camera != nullptr ? camera->getFarPlane() : 1000.0f;
}

void ViewportManipView::getNearFarPoints(const Matrix& camera, Vector3& nearPoint, Vector3& farPoint, int x, int y) const
{
    m_viewport.getNearFarPoints(camera, nearPoint, farPoint, float(x), float(y));
}

SelectionFilter ViewportManipView::getRenderFilter() const { return m_viewport.getRenderFilter(); }
Scene* ViewportManipView::getScene() const { return m_viewport.getScene(); }

// Writes the result whatever the status is, so after a failure it holds only what the hit
// contained. Callers must check the status and the list before using it, as the screen space
// snapping does.
Status ViewportManipView::select(SelectionList& list, int x, int y, const SelectionFilter& filter, float tolerance, unsigned flags,
                                 Vector3ReferenceSnappedEntry* result, const std::vector<ShapeNode*>* excluded) const
{
    const Nodes skip = excludedNodes(excluded);
    RaySelectionResult hit;
    // The hit record is requested only when the caller wants one, and the exclusion list is passed
    // only when one was given.
    const Status status = m_viewport.select(list, x, y, &filter, false, tolerance, flags, result != nullptr ? &hit : nullptr,
                                            excluded != nullptr ? &skip : nullptr);
    if (result != nullptr) {
        result->shapeInstance = hit.shape;
        result->hitPoint = hit.point;
        result->surfaceNormal = hit.normal;
    }
    return status;
}

// Without a scene it fails and leaves result and distance untouched. Otherwise both are
// overwritten even when the selection fails, so a distance preset by the caller does not survive,
// and the status has to be tested first.
Status ViewportManipView::castRay(const Ray& ray, const SelectionFilter& filter, float tolerance, Vector3ReferenceSnappedEntry& result,
                                  float& distance, const std::vector<ShapeNode*>* excluded) const
{
    Scene* scene = m_viewport.getScene();
    if (scene == nullptr)
        return Status::kFail;
    const Nodes skip = excludedNodes(excluded);
    SelectionList list;
    RaySelectionResult hit;
    const Status status = scene->select(&m_viewport, ray, &filter, list, true, 0, tolerance, false, &hit, excluded != nullptr ? &skip : nullptr);
    result.shapeInstance = hit.shape;
    result.hitPoint = hit.point;
    result.surfaceNormal = hit.normal;
    // Callers use this depth as the distance along the ray from its origin.
    distance = hit.depth;
    return status;
}

// Null without a device, so callers must test it before drawing. The pointer leads into this view
// and ends with it.
ManipCanvas* ViewportManipView::getCanvas() const { return m_canvas.hasDevice() ? &m_canvas : nullptr; }

ManipEvent toManipEvent(const ToolEvent& event)
{
    // Only the low eight bits of the button word are passed on: 0x101 arrives as 0x01.
    return ManipEvent{event.getX(), event.getY(), event.buttons() & 0xFFu};
}

// The adapter owns the manipulator, so nobody else may delete it. The forwarding methods use it
// without a null check.
ToolManipulatorAdapter::~ToolManipulatorAdapter() { delete m_manipulator; }

void ToolManipulatorAdapter::render(Viewport* viewport, unsigned passId)
{
    if (viewport != nullptr)
        m_manipulator->render(ViewportManipView(*viewport), passId);
}

// A null viewport gives kFail without reaching the manipulator, and the same goes for release and
// drag.
Status ToolManipulatorAdapter::onPress(Viewport* viewport, const ToolEvent& event)
{
    return viewport != nullptr ? m_manipulator->onPress(ViewportManipView(*viewport), toManipEvent(event)) : Status(Status::kFail);
}

Status ToolManipulatorAdapter::onRelease(Viewport* viewport, const ToolEvent& event)
{
    return viewport != nullptr ? m_manipulator->onRelease(ViewportManipView(*viewport), toManipEvent(event)) : Status(Status::kFail);
}

Status ToolManipulatorAdapter::onDrag(Viewport* viewport, const ToolEvent& event)
{
    return viewport != nullptr ? m_manipulator->onDrag(ViewportManipView(*viewport), toManipEvent(event)) : Status(Status::kFail);
}

// A null viewport returns false and leaves depth and component as they were. Otherwise component
// is written on a miss too, and it is kNoComponent unless the manipulator changed it.
bool ToolManipulatorAdapter::hitTest(Viewport* viewport, const Frustum& frustum, const ToolEvent& event, float& depth, int& component)
{
    if (viewport == nullptr)
        return false;
    unsigned hit = kNoComponent;
    const bool result = m_manipulator->hitTest(ViewportManipView(*viewport), frustum, toManipEvent(event), depth, hit);
    component = int(hit);
    return result;
}

void ToolManipulatorAdapter::selectManip(Viewport* viewport, int component, bool extend)
{
    // Reverses the conversion to int made in hitTest, so the manipulator gets back the id it
    // reported.
    if (viewport != nullptr)
        m_manipulator->selectManip(ViewportManipView(*viewport), unsigned(component), extend);
}

Status ToolManipulatorAdapter::onHighlight(int component) { return m_manipulator->onHighlight(unsigned(component)); }
void ToolManipulatorAdapter::update() { m_manipulator->update(); }

void ToolManipulatorAdapter::onSceneChanged(Scene* scene, bool flag)
{
    // The manipulator takes the scene by reference, so a null scene has to stop here.
    if (scene != nullptr)
        m_manipulator->onSceneChanged(*scene, flag);
}

void ToolManipulatorAdapter::clearReferences() { m_manipulator->clearReferences(); }
void ToolManipulatorAdapter::removeReference(Node* node) { m_manipulator->removeReference(node); }

} // namespace kvx::manips
