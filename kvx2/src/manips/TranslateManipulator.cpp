/*
 * Turns mouse gestures on a triad into world offsets and hands them to a Vector3Reference, which
 * writes the connected positions. selectManip comes first: it picks the axis or plane through
 * setupSelect and sets the reference's snapping. onPress then records where the gesture starts,
 * onDrag measures from that start, and onRelease ends the selection. Between gestures update()
 * rebuilds m_location, the frame that is drawn and dragged, from the last connected attribute and
 * the axis alignment.
 */
#include "kvx2/src/manips/TranslateManipulator.h"

#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"
#include "kvtl/allocator.h"

#include <cmath>
#include <new>

namespace kvx::manips {

TranslateManipulator::TranslateManipulator() : m_reference(newOnKvtl<Vector3Reference>(nullptr)) {}

// Creates a reference of its own from the other's. The press distances and m_pressResolved are not
// copied, so the copy starts without a resolved press.
TranslateManipulator::TranslateManipulator(const TranslateManipulator& other)
    : TriadManipulator(other), m_reference(newOnKvtl<Vector3Reference>(other.m_reference)), m_alignment(other.m_alignment),
      m_snapMode(other.m_snapMode), m_snapThreshold(other.m_snapThreshold), m_discreteSize(other.m_discreteSize),
      m_discrete(other.m_discrete)
{
}

// Assigns through m_reference, so the object owned here keeps its address and is still freed once.
// The press state of this manipulator is left as it was.
TranslateManipulator& TranslateManipulator::operator=(const TranslateManipulator& other)
{
    if (this == &other)
        return *this;
    TriadManipulator::operator=(other);
    *m_reference = *other.m_reference;
    m_alignment = other.m_alignment;
    m_snapMode = other.m_snapMode;
    m_snapThreshold = other.m_snapThreshold;
    m_discreteSize = other.m_discreteSize;
    m_discrete = other.m_discrete;
    return *this;
}

TranslateManipulator::~TranslateManipulator() { deleteOnKvtl(m_reference); }

// Sets the handles to idle only while nothing is connected. The connect methods therefore call it
// before they connect: afterwards the count would no longer be zero, and for a further attribute
// the current states are kept.
void TranslateManipulator::resetManipState()
{
    if (m_reference->getNumAttributes() == 0)
        setAllStates(kIdle);
}

Status TranslateManipulator::connect(Attribute vector)
{
    resetManipState();
    // An attribute with an input connection takes its value from there, so it is refused before
    // the reference learns of it.
    if (refuseDriven(vector))
        return Status::kFail;
    return m_reference->connect(vector);
}

// A constant is no attribute that could be driven, so it skips the check made by the other
// overloads.
Status TranslateManipulator::connect(const Vector3& constant) { return m_reference->connect(constant); }

Status TranslateManipulator::connect(Attribute x, Attribute y, Attribute z)
{
    resetManipState();
    if (refuseDriven(x) || refuseDriven(y) || refuseDriven(z))
        return Status::kFail;
    return m_reference->connect(x, y, z);
}

Status TranslateManipulator::connectFrame(Attribute translation, Attribute parentWorld, Attribute world, Attribute local,
                                          Attribute preRotation, Attribute rotation)
{
    resetManipState();
    if (refuseDriven(translation))
        return Status::kFail;
    // The empty Attribute fills the reference's offset slot, which translation does not use. Only
    // the translation is checked for an input connection, because the matrices and rotations serve
    // to describe the frame.
    return m_reference->connectFrame(translation, parentWorld, world, local, Attribute(), preRotation, rotation);
}

Status TranslateManipulator::connectFrame(Attribute translation, Attribute parentWorld, Attribute world, Attribute local,
                                          Attribute preRotationX, Attribute preRotationY, Attribute preRotationZ,
                                          Attribute rotationX, Attribute rotationY, Attribute rotationZ)
{
    resetManipState();
    if (refuseDriven(translation))
        return Status::kFail;
    return m_reference->connectFrame(translation, parentWorld, world, local, Attribute(), preRotationX, preRotationY,
                                     preRotationZ, rotationX, rotationY, rotationZ);
}

Status TranslateManipulator::connectFrame(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute world, Attribute local,
                                          Attribute preRotation, Attribute rotation)
{
    resetManipState();
    // One driven component refuses the whole connection, so x, y and z are connected together or
    // not at all.
    if (refuseDriven(x) || refuseDriven(y) || refuseDriven(z))
        return Status::kFail;
    return m_reference->connectFrame(x, y, z, frame, world, local, Attribute(), preRotation, rotation);
}

Status TranslateManipulator::connectFrame(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute world, Attribute local,
                                          Attribute preRotationX, Attribute preRotationY, Attribute preRotationZ,
                                          Attribute rotationX, Attribute rotationY, Attribute rotationZ)
{
    resetManipState();
    if (refuseDriven(x) || refuseDriven(y) || refuseDriven(z))
        return Status::kFail;
    return m_reference->connectFrame(x, y, z, frame, world, local, Attribute(), preRotationX, preRotationY, preRotationZ,
                                     rotationX, rotationY, rotationZ);
}

Status TranslateManipulator::connect(sgTransformNode* node)
{
    if (node == nullptr)
        return Status::kFail;
    Attribute local = node->getAttribute(sgTransformNode::kLocalMatrix);
    if (!local.hasInputConnection()) {
        // A placement only: the handle sits at the node and drags write nothing.
        resetManipState();
        return m_reference->connectFrame(node->getAttribute(sgTransformNode::kWorldMatrix), local);
    }
    Node* data = node->getDataNode();
    // The type test has to come before the cast below, since static_cast does not check the class
    // at run time.
    if (data == nullptr || !data->is(TransformBaseNode::kClassTypeId))
        return Status::kFail;
    // The data node does the connecting: it gets this manipulator and the scene graph node and
    // chooses which attributes to pass back.
    return static_cast<TransformBaseNode*>(data)->connectTranslation(*this, *node);
}

Status TranslateManipulator::disconnect(sgTransformNode* node)
{
    if (node == nullptr)
        return Status::kFail;
    TransformNode* data = node->getTransformNode();
    if (data == nullptr)
        return Status::kFail;
    // Removes the connection by its translation attribute, so it works only for nodes that have a
    // TransformNode behind them.
    return m_reference->disconnect(data->getAttribute(TransformNode::kTranslation));
}

void TranslateManipulator::setLocalValue(const Vector3& value)
{
    // Moves the drawn triad at once, so it does not wait for the next update().
    m_location.setTranslation(value);
    m_reference->setLocalValue(value);
}

void TranslateManipulator::setFrame(Attribute frame)
{
    // Anything but a matrix attribute is ignored and the earlier frame stays.
    if (frame.isMatrix())
        m_reference->setFrame(frame);
}

void TranslateManipulator::setDiscreteSize(float size)
{
    // The size is kept here for the getter and in the reference for use, so both have to be set
    // together.
    m_discreteSize = size;
    m_reference->setDiscreteSize(size);
}

void TranslateManipulator::setEnableDiscreteIcrement(bool on)
{
    m_discrete = on;
    m_reference->setEnableDiscreteIcrement(on);
}

void TranslateManipulator::setAxisAlignment(AxisAlignment alignment)
{
    m_alignment = alignment;
    // Turns the triad to the new axes at once; without it the old rows would stay until something
    // else called update().
    update();
}

bool TranslateManipulator::hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                                   unsigned& component)
{
    // With nothing connected the triad is not drawn either, so it must not catch clicks.
    if (m_reference->getNumAttributes() == 0)
        return false;
    return TriadManipulator::hitTest(viewport, frustum, event, depth, component);
}

// Fixes the geometry of the coming drag: the rays through the triad's origin along which distances
// are measured, and the plane that the mouse ray is cut with. Rows are normalised so that a scaled
// frame does not stretch the distances.
void TranslateManipulator::setupSelect(const Matrix& camera, const Matrix& location, TriadComponent component, bool modifier)
{
    const Vector3 t = location.getTranslation();
    const Vector3 lx = location.row(0).getNormalised(), ly = location.row(1).getNormalised(), lz = location.row(2).getNormalised();
    const Vector3 cx = camera.row(0).getNormalised(), cy = camera.row(1).getNormalised(), cz = camera.row(2).getNormalised();
    // The default plane faces the camera and serves the single-axis drag; the planar choices below
    // replace it.
    m_dragPlane = Plane(t, cz);
    // Sets up a drag in two directions and remembers the plane in m_centreMode, so that a later
    // drag of the centre box can repeat it.
    auto plane = [&](const Vector3& axis, const Vector3& second, const Vector3& normal, int centreMode) {
        m_planar = true;
        m_axisRay = Ray{t, axis};
        m_secondRay = Ray{t, second};
        m_dragPlane = Plane(t, normal);
        m_centreMode = centreMode;
    };
    if (component == kCentre) {
        // The modifier sends the centre box back to the view plane, and mode 0 is stored again, so
        // later drags without the modifier stay there too.
        const int mode = modifier ? 0 : m_centreMode;
        switch (mode) {
        case 1: plane(lx, ly, lz, 1); break;
        case 2: plane(ly, lz, lx, 2); break;
        case 3: plane(lz, lx, ly, 3); break;
        default: plane(cx, cy, cz, 0); break;
        }
        return;
    }
    if (component > kAxisZ)
        return;
    // The picked axis becomes the plane's normal. X with the modifier moves along Y and Z and
    // stores mode 2, which the centre box then maps to the same plane in case 2.
    if (modifier) {
        if (component == kAxisX)
            plane(ly, lz, lx, 2);
        else if (component == kAxisY)
            plane(lz, lx, ly, 3);
        else
            plane(lx, ly, lz, 1);
        return;
    }
    m_planar = false;
    m_axisRay = Ray{t, component == kAxisX ? lx : component == kAxisY ? ly : lz};
}

void TranslateManipulator::selectManip(const ManipViewport& viewport, unsigned component, bool modifier)
{
    m_selected = component;
    // All handles are first marked as belonging to a drag of another one, then the picked one is
    // corrected. The bound keeps a component such as "none" from writing past the states.
    setAllStates(kOtherDragged);
    if (component < 5)
        m_states[component] = kDragged;
    // Needs the current m_location, since the rays and the plane are fixed here and not refreshed
    // during the drag.
    setupSelect(viewport.getCameraWorldMatrix(), m_location, TriadComponent(component), modifier);

    // Cleared for each selection, so that orientation from an earlier oriented surface snap does
    // not carry over; only that mode turns it on again.
    m_reference->setSnapOrientation(false);
    switch (m_snapMode) {
    case kSnapNone: m_reference->setSnapMode(Vector3Reference::kSnapFree); break;
    case kSnapGrid: {
        // The grid is taken as lying across the view direction in an orthographic view, and across
        // the up vector otherwise. A unit vector can have only one component above 0.8, since two
        // would already give 0.64 + 0.64 = 1.28, so the order of the tests does not matter.
        const Vector3 v =
            viewport.isOrthographic() ? viewport.getCameraWorldMatrix().row(2) : viewport.getSettings().upVector;
        if (std::fabs(v.x) > 0.8f)
            m_reference->setSnapMode(Vector3Reference::kSnapGridX);
        else if (std::fabs(v.y) > 0.8f)
            m_reference->setSnapMode(Vector3Reference::kSnapGridY);
        else if (std::fabs(v.z) > 0.8f)
            m_reference->setSnapMode(Vector3Reference::kSnapGridZ);
        break;
    }
    case kSnapPoints: m_reference->setSnapMode(Vector3Reference::kSnapJoints); break;
    case kSnapSurfaces: m_reference->setSnapMode(Vector3Reference::kSnapSurfaces); break;
    case kSnapSurfacesOriented:
        m_reference->setSnapMode(Vector3Reference::kSnapSurfaces);
        m_reference->setSnapOrientation(true);
        break;
    // Leaves whatever mode the reference already has.
    case kSnapKeep: break;
    default: m_reference->setSnapMode(Vector3Reference::kSnapFree); break;
    }
}

Status TranslateManipulator::onPress(const ManipViewport& viewport, const ManipEvent& event)
{
    // Refreshes the reference before the start is measured, so the gesture begins from current
    // values.
    m_reference->update();
    if (viewport.isOrthographic()) {
        // Pixels are counted from the viewport centre and scaled to world units. With a width of
        // 800, a size of 0.1 and x = 500 the start is (500 - 400) * 0.1 = 10. No ray is needed, so
        // the press is always resolved.
        const float size = viewport.getOrthographicSize();
        m_firstPress = (float(event.x) - float(viewport.width()) * 0.5f) * size;
        m_secondPress = (float(event.y) - float(viewport.height()) * 0.5f) * size;
        m_pressResolved = true;
        return Status::kSuccess;
    }
    // A press whose ray misses the drag plane has no start: the gesture then moves nothing.
    float first = NAN, second = NAN;
    const Ray ray = pickRay(viewport, event);
    // The start arguments are zero here because there is no earlier point; the results become the
    // start values passed in by onDrag.
    if (m_planar)
        resolveDistance2D(ray, first, second, 0.0f, 0.0f);
    else
        resolveDistance(ray, first, 0.0f);
    // NAN from the initialisation survives when no distance is written, and isfinite then turns it
    // into an unresolved press.
    m_pressResolved = std::isfinite(first);
    if (m_pressResolved) {
        m_firstPress = first;
        m_secondPress = m_planar ? second : 0.0f;
    }
    return Status::kSuccess;
}

Status TranslateManipulator::onDrag(const ManipViewport& viewport, const ManipEvent& event)
{
    Vector3 offset;
    // A press without a start keeps the whole gesture from moving anything, even if later rays do
    // hit the plane.
    bool resolved = m_pressResolved;
    if (viewport.isOrthographic()) {
        const Matrix camera = viewport.getCameraWorldMatrix();
        const float size = viewport.getOrthographicSize();
        // Measured from the press and not from the last step, so the offset covers the whole
        // gesture. With a start of 10 and the mouse now at x = 520, it is 12 - 10 = 2 along the
        // camera's first row.
        const float a = (float(event.x) - float(viewport.width()) * 0.5f) * size - m_firstPress;
        const float b = (float(event.y) - float(viewport.height()) * 0.5f) * size - m_secondPress;
        // Screen y grows downwards.
        offset = camera.row(0) * a - camera.row(1) * b;
        if (!m_planar)
            offset = m_axisRay.direction * offset.dot(m_axisRay.direction);
    } else if (resolved) {
        float first = NAN, second = NAN;
        const Ray ray = pickRay(viewport, event);
        if (m_planar)
            resolveDistance2D(ray, first, second, m_firstPress, m_secondPress);
        else
            resolveDistance(ray, first, m_firstPress);
        // A ray parallel to the drag plane leaves the positions where the last step put them.
        resolved = std::isfinite(first);
        if (resolved)
            offset = m_axisRay.direction * first + (m_planar ? m_secondRay.direction * second : Vector3::kZero);
    }
    m_reference->setSnapThreshold(m_snapThreshold * 0.5f);
    // An unresolved or invalid offset is dropped here, as is an alignment outside the enum. The
    // last argument tells the reference whether the centre box is being dragged.
    if (resolved && offset.isValid() && m_alignment >= kWorldAxes && m_alignment <= kObjectAxes)
        m_reference->applyWorldOffset(viewport, event, offset, m_selected == kCentre);
    // Sent for each drag event, also when no offset was applied.
    notifyChanged();
    return Status::kSuccess;
}

Status TranslateManipulator::onRelease(const ManipViewport&, const ManipEvent&)
{
    unselectManip();
    notifyChanged();
    m_selected = kNoComponent;
    return Status::kSuccess;
}

void TranslateManipulator::onSceneChanged(Scene&, bool flag)
{
    // Snapping results may refer to the scene as it was, so they are dropped before the triad is
    // placed anew; a set flag skips both.
    if (flag)
        return;
    m_reference->clearSnapping();
    update();
}

void TranslateManipulator::update()
{
    const std::size_t count = m_reference->getNumAttributes();
    // Has to come first, as count - 1 would wrap round for an empty list. The triad falls back to
    // the origin with plain axes.
    if (count == 0) {
        m_location = Matrix::kIdentity;
        return;
    }
    // With several connections the last one decides where the triad stands and how it is turned.
    const Attribute frame = m_reference->getAttributeFrame(count - 1);
    const Attribute world = m_reference->getAttributeWorld(count - 1);
    const Vector3 translation = m_location.getTranslation();
    // Remembers the last valid frame, so local axes keep their direction when the frame attribute
    // is gone.
    if (frame.isValid())
        m_frameFallback = frame.asMatrix();
    switch (m_alignment) {
    case kWorldAxes:
        for (int r = 0; r < 3; ++r)
            m_location.setRow(r, Matrix::kIdentity.row(r));
        break;
    case kLocalAxes: {
        const Matrix& axes = frame.isValid() ? frame.asMatrix() : m_frameFallback;
        for (int r = 0; r < 3; ++r)
            m_location.setRow(r, axes.row(r));
        break;
    }
    case kObjectAxes:
        if (world.isValid())
            for (int r = 0; r < 3; ++r)
                m_location.setRow(r, world.asMatrix().row(r));
        break;
    default: break;
    }
    // Without a world matrix the triad stays at its earlier position, which is why the translation
    // was saved before the rows were changed.
    m_location.setTranslation(world.isValid() ? world.asMatrix().getTranslation() : translation);
}

void TranslateManipulator::clearReferences()
{
    m_reference->disconnectAll();
    update();
}

void TranslateManipulator::removeReference(Node* node)
{
    m_reference->disconnect(node);
    // Must follow the disconnect, so that the triad moves to the last remaining connection or back
    // to identity.
    update();
}

// Gives a world size per unit of handle size. A perspective depth of 500 gives 500 / 2000 = 0.25,
// so the result grows with distance and the snap ring keeps its apparent size; without a camera it
// is 1.
float TranslateManipulator::calculateScaleRatio(const ManipViewport& viewport) const
{
    if (!viewport.hasCamera())
        return 1.0f;
    if (viewport.isOrthographic())
        return viewport.getOrthographicSize();
    float depth = 0.0f;
    computeManipRatio(viewport, m_location.getTranslation(), &depth);
    return depth / 2000.0f;
}

Status TranslateManipulator::render(const ManipViewport& viewport, unsigned pass)
{
    const std::size_t count = m_reference->getNumAttributes();
    ManipCanvas* canvas = viewport.getCanvas();
    if (count == 0 || canvas == nullptr)
        return Status::kSuccess;
    const ManipSettings settings = viewport.getSettings();
    const Attribute x = m_reference->getAttributeX(count - 1);
    // The last connection's x stands for the whole triad: if it cannot be set, the triad takes its
    // disabled colours and widget state 1.
    const bool enabled = x.isValid() && x.isSettable();
    m_widgetState = enabled ? widgetState(m_widgetState) : 1;

    TriadHandleLook look;
    look.state = m_widgetState;
    setLookColours(look, settings, enabled);
    look.handleSize = settings.manipHandleSize;
    // A fixed size ignores the user's setting. With m_scale 2 and manipSize 3 the size is 2 when
    // fixed and 6 otherwise.
    look.size = m_sizingMode == kFixedSize ? m_scale : m_scale * settings.manipSize;
    look.centreMode = m_centreMode;
    look.sizingMode = m_sizingMode;
    canvas->translateManip(look, m_location, pass);

    // Draws a ring around the snap point, lying flat on the surface that was hit.
    if (m_reference->getSnapped(count - 1)) {
        const Vector3* normalPointer = m_reference->getSnapSurfaceNormal(count - 1);
        const Vector3 n = (normalPointer != nullptr ? *normalPointer : Vector3::kOneY).getNormalised();
        // The helper axis must not be parallel to the normal, or the cross product would vanish. A
        // normal of (0, 1, 0) gives up = 1 and picks X, so a = (0, 0, -1) and b = (1, 0, 0); other
        // normals use Y.
        const float up = std::fabs(n.dot(Vector3::kOneY));
        const Vector3 r = up > 0.9999f && up < 1.0001f ? Vector3::kOneX : Vector3::kOneY;
        const Vector3 a = n.cross(r).getNormalised();
        const Vector3 b = a.cross(n).getNormalised();
        const float s = m_scale * settings.manipSize * calculateScaleRatio(viewport);
        Matrix ring;
        ring.setRow(0, a * s);
        // The normal goes into row 1 because the circle is drawn across rows 0 and 2.
        ring.setRow(1, n * s);
        ring.setRow(2, b * s);
        const Vector3* hit = m_reference->getSnapHitPoint(count - 1);
        ring.setTranslation(hit != nullptr ? *hit : Vector3::kZero);
        canvas->wireCircle(ring, look.colour, pass);
    }
    return Status::kSuccess;
}

} // namespace kvx::manips
