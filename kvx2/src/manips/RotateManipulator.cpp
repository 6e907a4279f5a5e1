/*
 * Turns a connected rotation by dragging one of three axis rings or, outside gimbal mode, a larger
 * camera-facing ring. hitTest() rebuilds the rings from the connected frame and leaves the nearest
 * one hit as the active ring; selectManip() marks the component, and onDrag() turns each later
 * pick ray into a total angle since the grab. That angle goes to the reference object as an offset
 * suited to the render mode, and to the change packet for the callbacks. A drag relies on the
 * state left by the last hit test, so the rings must not be rebuilt while it runs.
 */
#include "kvx2/src/manips/RotateManipulator.h"

#include "kvx2/src/Node.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"
#include "kvtl/allocator.h"

#include <cmath>
#include <new>

namespace kvx::manips {

namespace {

constexpr float kPi = 3.14159265358979f;

// Removes from w its part along the ray and measures the rest, which is right only for a unit
// direction. The line is treated as endless both ways.
float distanceToLine(const Ray& ray, const Vector3& p)
{
    const Vector3 w = p - ray.origin;
    return (w - ray.direction * w.dot(ray.direction)).magnitude();
}


// An empty frame, or one of another type, counts as identity, so callers need no check of their
// own.
Matrix frameMatrixOf(const ConstAttribute& frame)
{
    if (frame.isQuat())
        return Matrix::fromQuat(frame.asQuat());
    if (frame.isMatrix())
        return frame.asMatrix();
    return Matrix::kIdentity;
}

// Strips scale from the three axis rows and leaves the translation, so a scaled parent cannot
// stretch the rings; their size comes from the radius alone.
void normaliseAxes(Matrix& m)
{
    for (int r = 0; r < 3; ++r)
        m.setRow(r, m.row(r).getNormalised());
}

} // namespace

void RotateCircle::init(const Vector3& centre, const Vector3& u, const Vector3& v, double radius)
{
    m_circle.centre = centre;
    m_circle.u = u;
    m_circle.v = v;
    m_circle.radius = float(radius);
}

// Finds the point of the circle nearest the ray's line by search. The distance around a tilted
// circle can have more than one local minimum, so the whole circle is sampled before the search
// narrows. Returns false for degenerate axes, a radius that is not positive (NaN included) or a
// result that is not finite.
bool RotateCircle::closestPoint(const Circle& c, const Ray& ray, Vector3& point, float& distance)
{
    Vector3 u = c.u, v = c.v;
    if (!u.normalise() || !v.normalise() || !(c.radius > 0.0f) || !ray.direction.isValid())
        return false;
    const Ray line{ray.origin, ray.direction.getNormalised()};
    auto at = [&](float angle) { return c.centre + (u * std::cos(angle) + v * std::sin(angle)) * c.radius; };
    // Coarse samples, then a narrowing search around the best one.
    constexpr int kSamples = 72;
    const float step = 2.0f * kPi / kSamples;
    float best = 0.0f, bestDistance = distanceToLine(line, at(0.0f));
    for (int i = 1; i < kSamples; ++i) {
        const float d = distanceToLine(line, at(float(i) * step));
        if (d < bestDistance) {
            bestDistance = d;
            best = float(i) * step;
        }
    }
    // The samples lie 5 degrees apart, so the bracket is 10 degrees wide. Each pass keeps two
    // thirds of it, and 40 passes shrink it to about a ten-millionth, beyond what float angles
    // resolve. A bracket that starts below zero is harmless because sine and cosine are periodic.
    float lo = best - step, hi = best + step;
    for (int i = 0; i < 40; ++i) {
        const float a = lo + (hi - lo) / 3.0f, b = hi - (hi - lo) / 3.0f;
        if (distanceToLine(line, at(a)) < distanceToLine(line, at(b)))
            hi = b;
        else
            lo = a;
    }
    point = at((lo + hi) * 0.5f);
    distance = distanceToLine(line, point);
    return point.isValid() && std::isfinite(distance);
}

// Tests the ring and, on a hit, prepares it for dragging: the turn count and angle are zeroed and
// u and v are rotated so that u points at the grab. update() can then measure every angle from u.
bool RotateCircle::hitTest(const Ray& ray, const ConstAttribute& angleSource)
{
    Vector3 p;
    float distance = 0.0f;
    if (!closestPoint(m_circle, ray, p, distance))
        return false;
    m_distanceFromRay = distance;
    m_distanceFromRayOrigin = (p - ray.origin).dot(ray.direction.getNormalised());
    // The tolerance is a tenth of the radius, so it scales with the ring: for radius 2 a miss
    // distance of 0.15 is a hit and 0.3 is not.
    if (distance / m_circle.radius > 0.1f)
        return false;
    m_currentAngle = 0.0f;
    m_turns = 0.0f;
    m_startAngle = angleSource.isValid() ? angleSource.asFloat() : 0.0f;
    const Vector3 n = m_circle.u.cross(m_circle.v).getNormalised();
    m_plane = Plane(m_circle.centre, n);
    const Vector3 d = (p - m_circle.centre).getNormalised();
    m_intersectPoint = d;

    const Vector3& u = m_circle.u;
    // Rounding can push the cosine just past 1, where acos would return NaN, hence the clamp.
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, u.dot(d) / u.dot(u)));
    Vector3 axis = u.cross(d);
    // Grabbed at u itself: no turn, and the ring's normal is the axis.
    if (!axis.normalise())
        axis = n;
    Quat q = Quat::fromAxisAngle(axis, std::acos(cosine));
    // A grab more than half a turn round from u gives an axis opposed to the ring's normal.
    // Flipping it keeps positive angles on the same side for every grab; a negated quaternion
    // stands for the same rotation, so u still lands on the grab point.
    if (axis.dot(n) < 0.0f) {
        axis = -axis;
        q = q.negated();
    }
    m_rotationAxis = axis;
    m_circle.u = q.rotateVector(m_circle.u);
    m_circle.v = q.rotateVector(m_circle.v);
    return true;
}

// Measures the signed angle from the grab direction to the point now nearest the ray. acos yields
// 0 to pi, and the side of the rotation axis on which u cross d falls supplies the sign. If no
// point is found the previous angle stands.
void RotateCircle::update(const Ray& ray)
{
    Vector3 p;
    float distance = 0.0f;
    if (!closestPoint(m_circle, ray, p, distance))
        return;
    const Vector3 d = (p - m_circle.centre).getNormalised();
    const Vector3& u = m_circle.u;
    const float c = std::fmax(-1.0f, std::fmin(1.0f, u.dot(d) / u.dot(u)));
    float angle = std::acos(c);
    Vector3 side = u.cross(d);
    if (side.normalise() && side.dot(m_rotationAxis) < 0.0f)
        angle = -angle;
    setNewAngle(angle);
}

// Follows the angle across the seam at half a turn, so a drag can go round more than once. Going
// from 3.0 to -3.0 is a jump of -6, below -pi, so 2 pi is added to the turns and the sum carries
// on to about 3.28. This assumes that the pointer moves less than half a turn between two calls.
void RotateCircle::setNewAngle(float angle)
{
    const float jump = angle - m_currentAngle;
    if (jump > kPi)
        m_turns -= 2.0f * kPi;
    else if (jump < -kPi)
        m_turns += 2.0f * kPi;
    m_currentAngle = angle;
}

// Draws the swept sector from the grab direction to the current angle, with a line along each
// edge. Full turns are left out, so a second lap looks like the first.
void RotateCircle::render(ManipCanvas& canvas, float scale) const
{
    const float r = m_circle.radius * scale;
    Matrix disc;
    disc.setRow(0, m_circle.u * (r * 0.98f));
    disc.setRow(1, m_rotationAxis);
    disc.setRow(2, m_circle.v * (r * 0.98f));
    disc.setTranslation(m_circle.centre);
    canvas.solidDisc(disc, 0.0f, m_currentAngle, Colour(0, 0, 0, 0), kSolidPass);
    const Colour grey(0.7f, 0.7f, 0.7f, 0.0f);
    canvas.line(m_circle.centre + m_circle.u * r, m_circle.centre, grey, kLinePass);
    const float a = m_currentAngle;
    canvas.line(m_circle.centre, m_circle.centre + (m_circle.u * std::cos(a) + m_circle.v * std::sin(a)) * r, grey, kLinePass);
}

// newOnKvtl() throws rather than return null, so the other methods use m_reference without a
// check.
RotateManipulator::RotateManipulator() : m_reference(newOnKvtl<RotationReference>(nullptr)) {}

RotateManipulator::RotateManipulator(const RotateManipulator& other)
    : TriadManipulator(other), m_dragAxis(other.m_dragAxis), m_dragRotation(other.m_dragRotation), m_grab(other.m_grab),
      m_grabCopy(other.m_grabCopy), m_reference(newOnKvtl<RotationReference>(other.m_reference)), m_renderMode(other.m_renderMode),
      m_packet(other.m_packet)
{
    for (int i = 0; i < 4; ++i)
        m_rings[i] = other.m_rings[i];
    // The active ring points into the object's own array, so the copy takes the same index in its
    // own rings; copying the pointer would tie it to the other object's lifetime.
    m_activeRing = other.m_activeRing != nullptr ? m_rings + (other.m_activeRing - other.m_rings) : nullptr;
}

RotateManipulator& RotateManipulator::operator=(const RotateManipulator& other)
{
    if (this == &other)
        return *this;
    TriadManipulator::operator=(other);
    m_dragAxis = other.m_dragAxis;
    m_dragRotation = other.m_dragRotation;
    m_grab = other.m_grab;
    m_grabCopy = other.m_grabCopy;
    for (int i = 0; i < 4; ++i)
        m_rings[i] = other.m_rings[i];
    *m_reference = *other.m_reference;
    // Rebased by index as in the copy constructor. The reference object above is assigned by
    // value, so each manipulator keeps the allocation it must free.
    m_activeRing = other.m_activeRing != nullptr ? m_rings + (other.m_activeRing - other.m_rings) : nullptr;
    m_renderMode = other.m_renderMode;
    m_packet = other.m_packet;
    return *this;
}

RotateManipulator::~RotateManipulator()
{
    // The block came from the KVTL heap through newOnKvtl(), so it has to go back the same way and
    // not through plain delete.
    deleteOnKvtl(m_reference);
}

// Runs before a connection is made and acts only if nothing is connected yet, so adding to a live
// connection keeps the drag states.
void RotateManipulator::resetManipState()
{
    if (m_reference->getNumAttributes() == 0)
        for (int i = 0; i < 4; ++i)
            m_states[i] = kIdle;
}

Status RotateManipulator::connected(Status status)
{
    // Pulls the new values in at once, so the location is current without waiting for the next
    // update().
    if (status)
        update();
    return status;
}

Status RotateManipulator::connect(Attribute rotation, Attribute frame, Attribute translation)
{
    resetManipState();
    return connected(m_reference->connectWithFrame(rotation, frame, translation));
}

Status RotateManipulator::connect(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute translation)
{
    resetManipState();
    return connected(m_reference->connectWithFrame(x, y, z, frame, translation));
}

Status RotateManipulator::connect(Attribute x, Attribute y, Attribute z, Attribute fourth, Attribute frame, Attribute translation)
{
    resetManipState();
    return connected(m_reference->connectWithFrame(x, y, z, fourth, frame, translation));
}

Status RotateManipulator::connect(sgTransformNode* node)
{
    if (node == nullptr)
        return Status::kFail;
    // With no input driving the local matrix there are no rotation channels to reach, so just the
    // world matrix is connected, as the frame. Otherwise the data node feeding the transform is
    // handed this manipulator to make the connection itself.
    if (!node->getAttribute(sgTransformNode::kLocalMatrix).hasInputConnection())
        return connected(m_reference->connectFrame(node->getAttribute(sgTransformNode::kWorldMatrix)));
    Node* data = node->getDataNode();
    if (data == nullptr || !data->is(TransformBaseNode::kClassTypeId))
        return Status::kFail;
    return static_cast<TransformBaseNode*>(data)->connectRotation(*this, *node);
}

Status RotateManipulator::disconnectAll()
{
    m_reference->disconnectAll();
    unselectManip();
    return Status::kSuccess;
}

// Moves the frame to where the rings belong. World mode drops all rotation and keeps the position
// of the frame's owner; if there is no owner the frame is left as it was.
void RotateManipulator::extractWorldGimbalFrame(const Node* node, Matrix& frame) const
{
    auto worldAligned = [this, &frame]() {
        const Node* owner = m_reference->getLastAttributeFrame().getNode();
        if (owner == nullptr)
            return;
        const Vector3 t = owner->getAttribute(sgTransformNode::kWorldMatrix).asMatrix().getTranslation();
        frame = Matrix::fromTranslation(t);
    };
    if (m_renderMode == kRenderWorld) {
        worldAligned();
        return;
    }
    if (node != nullptr && node->is(TransformNode::kClassTypeId)) {
        // The node's own frame before its rotation channels.
        const auto* transform = static_cast<const TransformNode*>(node);
        Quat pre;
        transform->getPreRotation(pre);
        // Computed before the frame is replaced, because the translation is expressed in the frame
        // without the pre-rotation. With an unrotated, unscaled frame at (10, 0, 0) and a node
        // translation of (0, 2, 0) the origin is (10, 2, 0).
        const Vector3 origin = frame.getTranslation() + frame.rotateVector(transform->getTranslation());
        frame = Matrix::fromQuat(pre) * frame;
        frame.setTranslation(origin);
        return;
    }
    frame.setTranslation(frame.getTranslation() + frame.rotateVector(m_reference->getLastAttributeTranslation().asVector3()));
}

Matrix RotateManipulator::ringFrame() const
{
    Matrix m = frameMatrixOf(m_reference->getLastAttributeFrame());
    if (const Node* node = m_reference->getLastAttributeX().getNode())
        extractWorldGimbalFrame(node, m);
    return m;
}

bool RotateManipulator::hitTest(const ManipViewport& viewport, const Frustum&, const ManipEvent& event, float& depth,
                                unsigned& component)
{
    if (m_reference->getNumAttributes() == 0)
        return false;
    component = kNoComponent;
    m_reference->update();
    Matrix m = ringFrame();
    const ManipSettings settings = viewport.getSettings();
    // In screen-size mode the ratio is depth / 1000 for a perspective camera: at depth 50, scale
    // 100 and manipSize 1 the radius is 5.
    const float radius =
        m_sizingMode == kFixedSize ? m_scale : m_scale * computeManipRatio(viewport, m, &depth) * settings.manipSize;
    normaliseAxes(m);
    const Vector3 centre = m.getTranslation();
    const Matrix camera = viewport.getCameraWorldMatrix();
    // Ring i spans the two axes other than i, ordered so that u cross v is axis i: Y cross Z is X
    // for the first. Positive angles therefore turn positively about the axis.
    Vector3 u[3] = {Vector3::kOneY, Vector3::kOneZ, Vector3::kOneX};
    Vector3 v[3] = {Vector3::kOneZ, Vector3::kOneX, Vector3::kOneY};

    if (m_renderMode == kRenderGimbal) {
        const Attribute ax = m_reference->getLastAttributeX(), ay = m_reference->getLastAttributeY(),
                        az = m_reference->getLastAttributeZ();
        const Quat channel[3] = {Quat::fromAxisAngle(Vector3::kOneX, ax.asFloat()),
                                 Quat::fromAxisAngle(Vector3::kOneY, ay.asFloat()),
                                 Quat::fromAxisAngle(Vector3::kOneZ, az.asFloat())};
        // These values stay in force when the order attribute is outside 0 to 5; each ring then
        // follows its own channel alone.
        Quat ring[3] = {channel[0], channel[1], channel[2]};
        static constexpr int kOrder[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        const int order = m_reference->getLastAttributeOrder().asInt();
        if (order >= 0 && order < 6) {
            // Order ABC: C is turned by its own channel, B by C then B, A by all three.
            const int a = kOrder[order][0], b = kOrder[order][1], c = kOrder[order][2];
            ring[c] = channel[c];
            ring[b] = channel[c] * channel[b];
            ring[a] = channel[c] * channel[b] * channel[a];
        }
        for (int i = 0; i < 3; ++i) {
            u[i] = m.rotateVector(ring[i].rotateVector(u[i]));
            v[i] = m.rotateVector(ring[i].rotateVector(v[i]));
        }
    } else if (m_renderMode == kRenderLocal) {
        const Quat last = m_reference->getLastRotation();
        for (int i = 0; i < 3; ++i) {
            u[i] = m.rotateVector(last.rotateVector(u[i]));
            v[i] = m.rotateVector(last.rotateVector(v[i]));
        }
    }
    for (int i = 0; i < 3; ++i)
        m_rings[i].init(centre, u[i].getNormalised(), v[i].getNormalised(), double(radius));
    m_rings[3].init(centre, camera.row(0).getNormalised(), camera.row(1).getNormalised(), 1.2 * double(radius));

    const Ray ray = pickRay(viewport, event);
    const Attribute sources[3] = {m_reference->getLastAttributeX(), m_reference->getLastAttributeY(),
                                  m_reference->getLastAttributeZ()};
    float nearest = kNoDepth;
    // Gimbal mode drives single channels, which a turn about the view direction does not match, so
    // the fourth ring is skipped.
    const unsigned rings = m_renderMode == kRenderGimbal ? 3u : 4u;
    for (unsigned i = 0; i < rings; ++i) {
        const bool hit = m_rings[i].hitTest(ray, i < 3 ? ConstAttribute(sources[i]) : ConstAttribute());
        if (hit && m_rings[i].distanceFromRayOrigin() < nearest) {
            nearest = m_rings[i].distanceFromRayOrigin();
            component = i;
        }
    }
    if (component == kNoComponent)
        return false;
    m_dragAxis = component == kCentre ? camera.row(2) : Matrix::kIdentity.row(int(component));
    m_activeRing = &m_rings[component];
    m_grab = (m_activeRing->intersectPoint()).getNormalised();
    m_grabCopy = m_grab;
    depth = nearest;
    // A grab on the far half of an axis ring is not a hit.
    if (component != kCentre && m_grab.dot((-camera.row(2)).getNormalised()) > 0.25f)
        component = kNoComponent;
    return component != kNoComponent;
}

void RotateManipulator::selectManip(const ManipViewport& viewport, unsigned component, bool modifier)
{
    m_selected = component;
    // Every component is first set to the other-dragged state, then the chosen one is overwritten;
    // the reverse order would lose it. The bound below also keeps kNoComponent from indexing the
    // array.
    setAllStates(kOtherDragged);
    if (component == kNoComponent)
        m_highlighted = kNoComponent;
    else if (component < 5)
        m_states[component] = kDragged;
    setupSelect(viewport.getCameraWorldMatrix(), m_location, TriadComponent(component), modifier);
}

Status RotateManipulator::onPress(const ManipViewport&, const ManipEvent&)
{
    m_reference->finalise();
    return Status::kSuccess;
}

Status RotateManipulator::onDrag(const ManipViewport& viewport, const ManipEvent& event)
{
    const Quat previous = m_packet.lastDragRotation;
    const Ray ray = pickRay(viewport, event);
    if (m_activeRing != nullptr) {
        m_activeRing->update(ray);
        // This is the whole angle since the grab, not the step since the last event, and the
        // offsets below are built from it as totals.
        const float a = m_activeRing->getFullAngleOffset();
        switch (m_renderMode) {
        case kRenderGimbal: {
            Vector3 offset;
            if (m_selected == kAxisX)
                offset.x = a;
            else if (m_selected == kAxisY)
                offset.y = a;
            else if (m_selected == kAxisZ)
                offset.z = a;
            if (m_selected <= kAxisZ)
                m_dragRotation = Quat::fromAxisAngle(m_dragAxis, a);
            m_reference->applyOffset(offset);
            m_packet.kind = 1;
            m_packet.lastDragRotation = m_dragRotation;
            break;
        }
        case kRenderLocal: {
            m_packet.kind = 0;
            Quat q;
            // An axis ring turns about a unit axis in the object's own space, so it uses the local
            // offset. The view ring's axis is already expressed in the space of the rings and goes
            // through the plain offset.
            if (m_selected <= kAxisZ) {
                q = Quat::fromAxisAngle(Matrix::kIdentity.row(int(m_selected)), a);
                m_reference->applyLocalOffset(q);
            } else {
                q = Quat::fromAxisAngle(m_activeRing->getRotationAxis(), a);
                m_reference->applyOffset(q);
            }
            m_packet.lastDragRotation = q;
            break;
        }
        case kRenderWorld: {
            const Quat q = Quat::fromAxisAngle(m_activeRing->getRotationAxis(), a);
            m_reference->applyOffset(q);
            m_packet.kind = 1;
            m_packet.lastDragRotation = q;
            break;
        }
        default: break;
        }
    }
    // The step is the part of the new total that the previous total lacks: from 30 to 45 degrees
    // about one axis it is 15 degrees.
    m_packet.stepRotation = m_packet.lastDragRotation * previous.conjugate();
    notifyChanged();
    return Status::kSuccess;
}

Status RotateManipulator::onRelease(const ManipViewport&, const ManipEvent&)
{
    // The release also notifies, so the step is cleared first; a callback that accumulates steps
    // would otherwise apply the last one twice.
    m_packet.stepRotation = Quat::kIdentity;
    unselectManip();
    notifyChanged();
    m_reference->finalise();
    m_location = Matrix::fromQuat(m_dragRotation) * m_location;
    m_selected = kNoComponent;
    m_highlighted = kNoComponent;
    return Status::kSuccess;
}

void RotateManipulator::update()
{
    m_reference->update();
    // While a component is selected the location is left alone, so the values written by the drag
    // do not move it; onRelease() clears the selection and lets it follow again.
    if (m_reference->getNumAttributes() == 0 || m_selected != kNoComponent)
        return;
    m_location = Matrix::fromQuatTranslation(m_reference->getLastRotation(), m_reference->getLastAttributeTranslation().asVector3());
}

void RotateManipulator::clearReferences()
{
    m_reference->disconnectAll();
    update();
}

void RotateManipulator::removeReference(Node* node)
{
    m_reference->disconnect(node);
    update();
}

Status RotateManipulator::render(const ManipViewport& viewport, unsigned pass)
{
    ManipCanvas* canvas = viewport.getCanvas();
    if (m_reference->getNumAttributes() == 0 || canvas == nullptr)
        return Status::kSuccess;
    const ManipSettings settings = viewport.getSettings();
    Matrix m = ringFrame();
    if (m_renderMode == kRenderLocal)
        m = Matrix::fromQuat(m_reference->getLastRotation()) * m;
    normaliseAxes(m);

    const Attribute x = m_reference->getLastAttributeX();
    // An X channel that is missing or cannot be set gives the disabled colours and suppresses the
    // drag feedback.
    const bool enabled = x.isValid() && x.isSettable();
    TriadHandleLook look;
    look.state = 1;
    look.sizingMode = m_sizingMode;
    setLookColours(look, settings, enabled);
    look.handleSize = settings.manipHandleSize;
    look.size = m_sizingMode == kFixedSize ? m_scale : m_scale * settings.manipSize;
    // The mark of the last dragged component gives way while that component is highlighted.
    auto lastDragged = [this](unsigned c) { return m_states[c] == kDraggedLast && m_highlighted != c; };

    if (m_renderMode == kRenderGimbal) {
        if (enabled) {
            if (m_selected == kNoComponent)
                look.state = lastDragged(kAxisX) ? 10 : lastDragged(kAxisZ) ? 11 : lastDragged(kAxisY) ? 12 : 1;
            else if (m_selected <= kAxisZ)
                look.state = 4 + int(m_selected);
            if (m_selected != kNoComponent && m_activeRing != nullptr)
                m_activeRing->render(*canvas, m_scale);
        }
        const Vector3 angles{x.asFloat(), m_reference->getLastAttributeY().asFloat(), m_reference->getLastAttributeZ().asFloat()};
        canvas->gimbalManip(look, m, angles, m_reference->getLastAttributeOrder().asInt(), pass);
        return Status::kSuccess;
    }
    if (enabled) {
        if (m_selected == kNoComponent) {
            look.state = lastDragged(kAxisX) ? 10
                         : lastDragged(kAxisY) ? 11
                         : lastDragged(kAxisZ) ? 12
                         : lastDragged(kCentre) ? 3
                                                : 1;
        } else if (m_selected <= kCentre) {
            // Indexed by component: X, Y and Z give 4, 5 and 6, the centre gives 2. The enclosing
            // test keeps the index within the table.
            static constexpr int kSelectedStates[4] = {4, 5, 6, 2};
            look.state = kSelectedStates[m_selected];
            // hitTest() builds the view ring 1.2 times as large as the others; the factor brings
            // its sector back to about their size, as 1.2 * 0.832 is 0.998.
            if (m_activeRing != nullptr)
                m_activeRing->render(*canvas, m_selected == kCentre ? m_scale * 0.832f : m_scale);
        }
    }
    canvas->rotateManip(look, m, m_grab, m_grabCopy, pass);
    return Status::kSuccess;
}

} // namespace kvx::manips
