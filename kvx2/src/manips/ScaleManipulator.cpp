/*
 * Scales connected attributes by dragging an axis handle or the centre of a triad. Connecting and
 * disconnecting go to the owned Vector3Reference and end in update, which places the triad at the
 * last connected attribute. A gesture runs through hitTest, which sets the handle length,
 * selectManip, which sets up the drag plane and rays, onPress, which records the start distance,
 * and then onDrag, which turns the distance into a factor per axis. That order matters, since each
 * step reads what the earlier ones stored. onRelease returns the factors to 1 for the next
 * gesture.
 */
#include "kvx2/src/manips/ScaleManipulator.h"

#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"
#include "kvtl/allocator.h"

#include <cmath>
#include <new>

namespace kvx::manips {

ScaleManipulator::ScaleManipulator() : m_reference(newOnKvtl<Vector3Reference>(nullptr)) {}

// The copy gets a Vector3Reference of its own, because each destructor deletes the one it holds;
// sharing the pointer would delete it twice.
ScaleManipulator::ScaleManipulator(const ScaleManipulator& other)
    : TriadManipulator(other), m_reference(newOnKvtl<Vector3Reference>(other.m_reference)), m_scaleVector(other.m_scaleVector),
      m_unitLength(other.m_unitLength)
{
}

ScaleManipulator& ScaleManipulator::operator=(const ScaleManipulator& other)
{
    if (this == &other)
        return *this;
    // The contents of the reference are assigned and the pointer is kept, so both manipulators go
    // on owning separate objects.
    TriadManipulator::operator=(other);
    *m_reference = *other.m_reference;
    m_scaleVector = other.m_scaleVector;
    m_unitLength = other.m_unitLength;
    return *this;
}

ScaleManipulator::~ScaleManipulator()
{
    deleteOnKvtl(m_reference);
}

// Runs before an attribute is added, so the handle states are set to idle only for the first
// connection; adding another to a filled list leaves them as they are.
void ScaleManipulator::resetManipState()
{
    if (m_reference->getNumAttributes() == 0)
        setAllStates(kIdle);
}

// The argument is evaluated before the call, so the reference has already changed when update
// places the triad. The update runs after a failed connect too, and the caller still gets the
// original status.
Status ScaleManipulator::connected(Status status)
{
    update();
    return status;
}

Status ScaleManipulator::connect(Attribute vector)
{
    resetManipState();
    return connected(m_reference->connect(vector));
}

Status ScaleManipulator::connect(Attribute x, Attribute y, Attribute z)
{
    resetManipState();
    return connected(m_reference->connect(x, y, z));
}

Status ScaleManipulator::connectFrame(Attribute value, Attribute frame, Attribute world, Attribute local, Attribute offset,
                                      Attribute preRotation, Attribute rotation)
{
    resetManipState();
    return connected(m_reference->connectFrame(value, frame, world, local, offset, preRotation, rotation));
}

Status ScaleManipulator::connectFrame(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute world, Attribute local,
                                      Attribute offset, Attribute preRotation, Attribute rotation)
{
    resetManipState();
    return connected(m_reference->connectFrame(x, y, z, frame, world, local, offset, preRotation, rotation));
}

Status ScaleManipulator::connectFrame(Attribute value, Attribute frame, Attribute world, Attribute local, Attribute offset,
                                      Attribute preRotationX, Attribute preRotationY, Attribute preRotationZ, Attribute rotationX,
                                      Attribute rotationY, Attribute rotationZ)
{
    resetManipState();
    return connected(m_reference->connectFrame(value, frame, world, local, offset, preRotationX, preRotationY, preRotationZ,
                                               rotationX, rotationY, rotationZ));
}

Status ScaleManipulator::connectFrame(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute world, Attribute local,
                                      Attribute offset, Attribute preRotationX, Attribute preRotationY, Attribute preRotationZ,
                                      Attribute rotationX, Attribute rotationY, Attribute rotationZ)
{
    resetManipState();
    return connected(m_reference->connectFrame(x, y, z, frame, world, local, offset, preRotationX, preRotationY, preRotationZ,
                                               rotationX, rotationY, rotationZ));
}

Status ScaleManipulator::connect(sgTransformNode* node)
{
    if (node == nullptr)
        return Status::kFail;
    TransformNode* data = node->getTransformNode();
    if (data == nullptr)
        return Status::kFail;
    // The parent's world matrix serves as the frame, and the three pre-rotation and three rotation
    // channels select the overload that takes single value attributes for them. The scale
    // attribute passed first is also the key by which disconnect(node) finds the entry.
    return connectFrame(data->getAttribute(TransformNode::kScale), node->getAttribute(sgTransformNode::kParentWorldMatrix),
                        node->getAttribute(sgTransformNode::kWorldMatrix), node->getAttribute(sgTransformNode::kLocalMatrix),
                        data->getAttribute(TransformNode::kTranslation), data->getAttribute(TransformNode::kPreRotationX),
                        data->getAttribute(TransformNode::kPreRotationY), data->getAttribute(TransformNode::kPreRotationZ),
                        data->getAttribute(TransformNode::kRotationX), data->getAttribute(TransformNode::kRotationY),
                        data->getAttribute(TransformNode::kRotationZ));
}

Status ScaleManipulator::disconnect(const ConstAttribute& attribute)
{
    const Status status = m_reference->disconnect(attribute);
    update();
    return status;
}

Status ScaleManipulator::disconnect(sgTransformNode* node)
{
    if (node == nullptr)
        return Status::kFail;
    TransformNode* data = node->getTransformNode();
    // Without transform data there is no scale attribute to look for, so the world matrix
    // attribute is the key instead.
    const Status status = m_reference->disconnect(data != nullptr ? ConstAttribute(data->getAttribute(TransformNode::kScale))
                                                                  : ConstAttribute(node->getAttribute(sgTransformNode::kWorldMatrix)));
    update();
    return status;
}

bool ScaleManipulator::hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                               unsigned& component)
{
    if (m_reference->getNumAttributes() == 0)
        return false;
    // The handle length has to be set here because onDrag divides by it. It follows the view
    // through computeManipRatio, so a drag is measured against the handle's size at the time of
    // the hit test.
    m_unitLength = viewport.getSettings().manipSize * computeManipRatio(viewport, m_location, &depth);
    return TriadManipulator::hitTest(viewport, frustum, event, depth, component);
}

void ScaleManipulator::update()
{
    const std::size_t count = m_reference->getNumAttributes();
    // With nothing connected the triad returns to the identity, so no location of a removed
    // attribute lingers.
    if (count == 0) {
        m_location = Matrix::kIdentity;
        return;
    }
    m_reference->update();
    m_location = m_reference->getAttributeWorld(count - 1).asMatrix();
    // Taking the scale out leaves unit axes, so the object's own scale does not stretch the triad
    // or the drag axes taken from its rows.
    m_location.orthonormalise();
}

void ScaleManipulator::selectManip(const ManipViewport& viewport, unsigned component, bool modifier)
{
    m_selected = component;
    m_modifier = modifier;
    setAllStates(kOtherDragged);
    // Components of 5 and above have no state set here, and all handles then stay at
    // kOtherDragged.
    if (component < 5)
        m_states[component] = kDragged;
    setupSelect(viewport.getCameraWorldMatrix(), m_location, TriadComponent(component), modifier);
}

void ScaleManipulator::setupSelect(const Matrix& camera, const Matrix& location, TriadComponent component, bool modifier)
{
    const Vector3 t = location.getTranslation();
    const Vector3 cz = camera.row(2).getNormalised();
    // The default drag plane passes through the triad and faces the camera; only a centre drag
    // with a centre mode of 1 to 3 replaces it below.
    m_dragPlane = Plane(t, cz);
    if (component <= kAxisZ) {
        m_planar = modifier;
        m_axisRay = Ray{t, (location.row(int(component))).getNormalised()};
        // A modified axis drag leaves its axis out, and the centre handle remembers that choice: X
        // gives mode 2, which scales Y and Z, Y gives mode 3 for X and Z, and Z gives mode 1 for X
        // and Y. Later centre drags use the mode until a modified centre drag sets it back to 0.
        if (modifier)
            m_centreMode = component == kAxisX ? 2 : component == kAxisY ? 3 : 1;
        return;
    }
    if (component != kCentre)
        return;
    m_planar = true;
    m_axisRay = Ray{t, camera.row(0).getNormalised()};
    m_secondRay = Ray{t, camera.row(1).getNormalised()};
    if (modifier) {
        m_centreMode = 0;
        return;
    }
    // The plane's normal is the axis that is not scaled, so the pointer moves in the plane of the
    // two that are. Mode 0 keeps the plane facing the camera.
    if (m_centreMode == 1)
        m_dragPlane = Plane(t, location.row(2));
    else if (m_centreMode == 2)
        m_dragPlane = Plane(t, location.row(0));
    else if (m_centreMode == 3)
        m_dragPlane = Plane(t, location.row(1));
}

Ray ScaleManipulator::dragRay(const ManipViewport& viewport, const ManipEvent& event) const
{
    if (!viewport.isOrthographic())
        return pickRay(viewport, event);
    // A ray through the pointer parallel to the view.
    const Matrix c = viewport.getCameraWorldMatrix();
    const float size = viewport.getOrthographicSize();
    // The offset from the viewport centre in pixels times the orthographic size gives world units.
    // With a width of 800, x at 500 and a size of 0.01, the origin moves (500 - 400) * 0.01 = 1
    // along the camera's first row. The y term is subtracted, so a larger event y moves it against
    // the second row.
    const Vector3 origin = c.getTranslation() + c.row(0) * ((float(event.x) - float(viewport.width()) * 0.5f) * size) -
                           c.row(1) * ((float(event.y) - float(viewport.height()) * 0.5f) * size);
    return Ray{origin, (-c.row(2)).getNormalised()};
}

Status ScaleManipulator::onPress(const ManipViewport& viewport, const ManipEvent& event)
{
    m_reference->update();
    const Ray ray = dragRay(viewport, event);
    // The distances start as NaN so that one left unwritten fails the isfinite tests below instead
    // of passing for a real distance of 0.
    float first = NAN, second = NAN;
    if (m_planar && m_selected == kCentre)
        resolveDistance3D(ray, first, 0.0f);
    else if (m_planar)
        resolveDistance2D(ray, first, second, 0.0f, 0.0f);
    else
        resolveDistance(ray, first, 0.0f);
    // A press whose ray misses the drag plane has no start: the gesture then scales nothing.
    m_pressResolved = std::isfinite(first);
    if (m_pressResolved) {
        m_firstPress = first;
        m_secondPress = std::isfinite(second) ? second : 0.0f;
    }
    return Status::kSuccess;
}

Status ScaleManipulator::onDrag(const ManipViewport& viewport, const ManipEvent& event)
{
    const Ray ray = dragRay(viewport, event);
    float d = NAN;
    if (m_selected == kCentre)
        resolveDistance3D(ray, d, m_firstPress);
    else
        resolveDistance(ray, d, m_firstPress);
    // A step whose ray misses the drag plane, or a handle of no length, leaves the scales as
    // the last step wrote them.
    if (m_pressResolved && std::isfinite(d) && std::fabs(m_unitLength) > 1e-12f) {
        // No movement gives a factor of 1, and a full handle length adds 1: with a length of 2, a
        // distance of 1 gives 1.5, -2 gives 0, and anything below that turns the factor negative.
        // The distance is measured against the press, so the factor covers the whole gesture.
        const float s = d / m_unitLength + 1.0f;
        switch (m_selected) {
        // The modifier swaps the scaled axes for the other two: at a factor of 1.5 the X handle
        // gives (1.5, 1, 1) without it and (1, 1.5, 1.5) with it.
        case kAxisX: m_scaleVector = m_modifier ? Vector3(1, s, s) : Vector3(s, 1, 1); break;
        case kAxisY: m_scaleVector = m_modifier ? Vector3(s, 1, s) : Vector3(1, s, 1); break;
        case kAxisZ: m_scaleVector = m_modifier ? Vector3(s, s, 1) : Vector3(1, 1, s); break;
        case kCentre:
            switch (m_centreMode) {
            case 0: m_scaleVector = {s, s, s}; break;
            case 1: m_scaleVector = {s, s, 1}; break;
            case 2: m_scaleVector = {1, s, s}; break;
            case 3: m_scaleVector = {s, 1, s}; break;
            default: break;
            }
            break;
        default: break;
        }
        m_reference->applyScaling(m_scaleVector);
    }
    // Listeners are told of every drag event, including one that left the scales alone.
    notifyChanged();
    return Status::kSuccess;
}

Status ScaleManipulator::onRelease(const ManipViewport&, const ManipEvent&)
{
    unselectManip();
    // The notification goes out before the factors and the selection are cleared, so a listener
    // can still read the final ones. The reset afterwards also lets render draw the handles at
    // their normal length.
    notifyChanged();
    m_scaleVector = {1, 1, 1};
    m_selected = kNoComponent;
    return Status::kSuccess;
}

void ScaleManipulator::clearReferences()
{
    m_reference->disconnectAll();
    update();
}

void ScaleManipulator::removeReference(Node* node)
{
    m_reference->disconnect(node);
    // The triad moves to whichever entry is now last, or to the identity when none is left.
    update();
}

Status ScaleManipulator::render(const ManipViewport& viewport, unsigned pass)
{
    ManipCanvas* canvas = viewport.getCanvas();
    // Having nothing to draw, or no canvas to draw on, counts as success.
    if (m_reference->getNumAttributes() == 0 || canvas == nullptr)
        return Status::kSuccess;
    const ManipSettings settings = viewport.getSettings();
    m_widgetState = widgetState(m_widgetState);
    TriadHandleLook look;
    look.state = m_widgetState;
    setLookColours(look, settings, true);
    look.handleSize = settings.manipHandleSize;
    // In kFixedSize mode m_scale is the size itself; in the other modes it multiplies the size
    // from the settings, so a manipSize of 2 and an m_scale of 1.5 draw at 3.
    look.size = m_sizingMode == kFixedSize ? m_scale : settings.manipSize * m_scale;
    look.centreMode = m_centreMode;
    look.sizingMode = m_sizingMode;
    canvas->scaleManip(look, m_location, m_scaleVector, pass);
    return Status::kSuccess;
}

} // namespace kvx::manips
