/*
 * Turns entries towards a shared world target and twists them from an up sphere, with picking and
 * drawing to match. A press that hits runs update, hitTest and selectManip in that order, which
 * fills m_setup with the drag plane and rays; onDrag then meets the pointer ray with that plane
 * and turns the offset since the press into rotations and distances. Values live both in
 * attributes and in an entry's cached members: update copies attributes into the cache, and
 * aimStep writes results back. The free functions at the end work on passed-in state.
 */
#include "kvx2/src/manips/AimManipulator.h"

#include "kvx2/src/Node.h"
#include "kvx2/src/SelectionList.h"
#include "kvx2/src/manips/TriadManipulator.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"

#include <cmath>

namespace kvx::manips {

namespace {

constexpr unsigned kJointType = 2004;
constexpr unsigned kSgTransformType = 2003;

// Signed, so the pair of distances along two rays tells the point's direction about their
// origin over a whole turn.
float signedDistanceAlong(const Ray& ray, const Vector3& p)
{
    return (p - ray.origin).dot(ray.direction.getNormalised());
}

/// The pair normalised by its length; unchanged when both are zero.
void normalisePair(float& a, float& b)
{
    const float length = std::sqrt(a * a + b * b);
    if (length > 0.0f) {
        a /= length;
        b /= length;
    }
}

// Divides component by component. A zero or negative scale leaves its component undivided, which
// avoids a division by zero: v (4, 6, 5) with scale (2, 3, 0) gives (2, 2, 5).
Vector3 dividedByScale(const Vector3& v, const Matrix& frame)
{
    const Vector3 s = frame.getScale();
    return {s.x > 0.0f ? v.x / s.x : v.x, s.y > 0.0f ? v.y / s.y : v.y, s.z > 0.0f ? v.z / s.z : v.z};
}

} // namespace

// Appends an entry, which becomes the one the getLast functions, drawing and picking use. An
// invalid attribute is accepted and leaves the member's default, such as a distance of 1; the up
// vector and end position keep their defaults until set by index.
Status AimManipulator::connect(const Attribute& rotation, const Attribute& parentFrame, const Attribute& distance)
{
    Entry e;
    e.rotationAttribute = rotation;
    e.parentFrameAttribute = parentFrame;
    e.distanceAttribute = distance;
    if (parentFrame.isValid())
        e.parentFrame = parentFrame.asMatrix();
    if (rotation.isValid())
        e.rotation = rotation.asQuat();
    if (distance.isValid())
        e.distance = distance.asFloat();
    return m_entries.push_back(e) ? Status::kSuccess : Status::kFail;
}

// Drops an entry by the attribute's node, not by the attribute itself, so a parent frame, rotation
// or distance handle on that node is enough to match. Success is returned even when nothing
// matched.
Status AimManipulator::disconnect(const ConstAttribute& attribute)
{
    removeReference(const_cast<Node*>(attribute.getNode()));
    return Status::kSuccess;
}

namespace {

/// An entry's handle takes an attribute of its type when the index is in range.
template <typename Entry>
Status setEntryHandle(vector<Entry>& entries, std::size_t index, const Attribute& attribute, AttributeTypeId type,
                      Attribute Entry::*member)
{
    if (index >= entries.size() || !attribute.isValid() || attribute.getTypeId() != type)
        return Status::kFail;
    entries[index].*member = attribute;
    return Status::kSuccess;
}

} // namespace

Status AimManipulator::setParentFrame(const Attribute& a, std::size_t index)
{
    return setEntryHandle(m_entries, index, a, kAttributeMatrix, &Entry::parentFrameAttribute);
}
Status AimManipulator::setRotation(const Attribute& a, std::size_t index)
{
    return setEntryHandle(m_entries, index, a, kAttributeQuat, &Entry::rotationAttribute);
}
Status AimManipulator::setDistance(const Attribute& a, std::size_t index)
{
    return setEntryHandle(m_entries, index, a, kAttributeFloat, &Entry::distanceAttribute);
}
Status AimManipulator::setUpVector(const Attribute& a, std::size_t index)
{
    return setEntryHandle(m_entries, index, a, kAttributeVector3, &Entry::upVectorAttribute);
}
Status AimManipulator::setEndPosition(const Attribute& a, std::size_t index)
{
    return setEntryHandle(m_entries, index, a, kAttributeVector3, &Entry::endPositionAttribute);
}

// The value setters change the cache and leave the handle in place, so where a valid parent frame,
// rotation or distance attribute is connected, the next update overwrites what was set here.
Status AimManipulator::setParentFrame(const Matrix& frame, std::size_t index)
{
    if (index >= m_entries.size())
        return Status::kFail;
    m_entries[index].parentFrame = frame;
    return Status::kSuccess;
}

Status AimManipulator::setRotation(const Quat& rotation, std::size_t index)
{
    if (index >= m_entries.size())
        return Status::kFail;
    m_entries[index].rotation = rotation;
    return Status::kSuccess;
}

Status AimManipulator::setDistance(const Distance& distance, std::size_t index)
{
    if (index >= m_entries.size())
        return Status::kFail;
    m_entries[index].distance = distance.as(Distance::kMetres);
    return Status::kSuccess;
}

Status AimManipulator::setUpVector(const Vector3& up, std::size_t index)
{
    if (index >= m_entries.size())
        return Status::kFail;
    m_entries[index].upVector = up;
    return Status::kSuccess;
}

Status AimManipulator::setEndPosition(const Vector3& end, std::size_t index)
{
    if (index >= m_entries.size())
        return Status::kFail;
    m_entries[index].endPosition = end;
    m_entries[index].endStartPosition = end;
    return Status::kSuccess;
}

Status AimManipulator::setJointDisplayScale(float scale, std::size_t index)
{
    if (index >= m_entries.size())
        return Status::kFail;
    m_entries[index].jointDisplayScale = scale;
    return Status::kSuccess;
}

Matrix AimManipulator::getLastParentFrame() const { return m_entries.empty() ? Matrix::kIdentity : m_entries.back().parentFrame; }
Quat AimManipulator::getLastRotation() const { return m_entries.empty() ? Quat::kIdentity : m_entries.back().rotation; }
Distance AimManipulator::getLastDistance() const
{
    return Distance(m_entries.empty() ? 0.0f : m_entries.back().distance, Distance::kMetres);
}
Vector3 AimManipulator::getLastEndPosition() const { return m_entries.empty() ? Vector3::kZero : m_entries.back().endPosition; }
Vector3 AimManipulator::getLastEndStartPosition() const
{
    return m_entries.empty() ? Vector3::kZero : m_entries.back().endStartPosition;
}
Vector3 AimManipulator::getLastUpVector() const { return m_entries.empty() ? Vector3::kZero : m_entries.back().upVector; }

Matrix AimManipulator::jointFrame() const
{
    // The rotation is applied first and the parent frame second, which takes a point from joint
    // space through parent space to world space.
    return Matrix::fromQuat(getLastRotation()) * getLastParentFrame();
}

Vector3 AimManipulator::getTargetPoint() const
{
    if (m_entries.empty())
        return Vector3::kZero;
    const Entry& e = m_entries.back();
    // Just the direction of the end position counts here, and the length comes from the distance:
    // an end of (0, 2, 0) with distance 3 gives the local point (0, 3, 0).
    Vector3 end = e.endPosition;
    end.normalise();
    return jointFrame().transformVector(end * e.distance);
}

Vector3 AimManipulator::getUpPoint() const
{
    return jointFrame().transformVector(m_entries.empty() ? Vector3::kZero : m_entries.back().upVector);
}

// Besides reporting the hit, this updates m_pointerReference, which onDrag compares with the
// pointer to ignore a sphere drag that has not turned yet. A call between press and drag therefore
// changes that reference.
bool AimManipulator::hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                             unsigned& component)
{
    depth = kNoDepth;
    component = kNoComponent;
    const Matrix j = jointFrame();
    const Vector3 target = getTargetPoint();
    Matrix location = m_renderMode == 0 ? j : Matrix::kIdentity;
    location.setTranslation(target);
    if (!TriadManipulator::performHitTest(viewport, frustum, event, depth, component, location, 1.0f, kScreenSize))
        depth = kNoDepth;

    const ManipSettings settings = viewport.getSettings();
    const float r = computeManipRatio(viewport, j, nullptr);
    const Ray ray = aimPointerRay(viewport, event);
    Vector3 onSphere;
    const Matrix p = getLastParentFrame();
    // The sphere replaces the handle only when strictly nearer.
    if (Sphere(getUpPoint(), settings.manipHandleSize * 0.5f * r * settings.manipSize).intersects(ray, onSphere) &&
        ray.origin.distanceTo(onSphere) < depth) {
        depth = ray.origin.distanceTo(onSphere);
        Vector3 onPlane;
        if (intersectPlane(Plane(j.getTranslation(), j.row(2)), ray, onPlane))
            m_pointerReference = j.transformVector(onPlane);
        component = kUpSphere;
    } else {
        m_pointerReference = target - p.getTranslation();
    }
    return depth < kNoDepth;
}

void AimManipulator::selectManip(const ManipViewport& viewport, unsigned component, bool modifier)
{
    m_selected = component;
    m_modifier = modifier;
    for (int& s : m_states)
        s = TriadManipulator::kOtherDragged;
    if (component < 5)
        m_states[component] = TriadManipulator::kDragged;

    const Matrix p = getLastParentFrame();
    if (component == kUpSphere) {
        // The sphere turns about the parent's Y axis, so its plane passes through the parent
        // origin with Y as normal, and the X and Z rays span it. onDrag reads the pointer as a
        // pair of signed distances along them.
        m_setup.planar = false;
        m_setup.plane = Plane(p.getTranslation(), p.row(1));
        m_setup.axisRay = Ray{p.getTranslation(), p.row(0).getNormalised()};
        m_setup.secondRay = Ray{p.getTranslation(), p.row(2).getNormalised()};
        return;
    }
    // The target handle's axes are the world axes, as the location is a bare translation; the
    // centre handle instead takes both place and axes from the parent frame.
    Matrix l = Matrix::fromTranslation(getTargetPoint());
    if (component == kCentre)
        l = p;
    const ManipSettings settings = viewport.getSettings();
    const float x = settings.manipSize * settings.manipHandleSize * 0.5f * computeManipRatio(viewport, getTargetPoint(), nullptr);
    setupAimDrag(viewport.getCameraWorldMatrix(), l, component, modifier, x, m_setup);
}

// Projects the point onto the ray and measures the signed offset from the ray origin, with the
// parent's scale divided out: under a uniform parent scale of 2, an offset of 4 counts as 2.
float AimManipulator::distanceAlong(const Ray& ray, const Vector3& point) const
{
    const Vector3 along = ray.project(point) - ray.origin;
    return dividedByScale(along, getLastParentFrame()).dot(ray.direction);
}

// Turns a pointer ray into one or two distances on the drag plane. For a plain axis the second is
// zero. A miss, or a result that is infinite or not a number, returns false, and both callers then
// skip the distances.
bool AimManipulator::resolve(const Ray& pointer, float& first, float& second) const
{
    Vector3 q;
    if (!intersectPlane(m_setup.plane, pointer, q))
        return false;
    first = distanceAlong(m_setup.axisRay, q);
    second = m_setup.planar ? distanceAlong(m_setup.secondRay, q) : 0.0f;
    return std::isfinite(first) && std::isfinite(second);
}

// Without a dragged part the states stay as they are, so the last-dragged mark survives a press
// that starts no drag and a second call after release. Otherwise the first dragged part becomes
// kDraggedLast and the rest go idle.
void AimManipulator::unselectManip()
{
    int dragged = -1;
    for (int i = 0; i < 5; ++i)
        if (m_states[i] == TriadManipulator::kDragged)
            dragged = dragged < 0 ? i : dragged;
    if (dragged < 0)
        return;
    for (int& s : m_states)
        s = TriadManipulator::kIdle;
    m_states[dragged] = TriadManipulator::kDraggedLast;
}

Status AimManipulator::onPress(const ManipViewport& viewport, const ManipEvent& event)
{
    unselectManip();
    update();
    for (Entry& e : m_entries)
        e.startRotation = e.rotation;
    const Ray ray = aimPointerRay(viewport, event);
    Vector3 q;
    if (!viewport.isOrthographic() && intersectPlane(m_setup.plane, ray, q)) {
        m_upDragStart[0] = signedDistanceAlong(m_setup.axisRay, q);
        m_upDragStart[1] = signedDistanceAlong(m_setup.secondRay, q);
        normalisePair(m_upDragStart[0], m_upDragStart[1]);
    }
    float depth = kNoDepth;
    unsigned component = kNoComponent;
    if (hitTest(viewport, Frustum(), event, depth, component)) {
        selectManip(viewport, component, event.isHeld(5));
        // The press distances become the zero point of the drag; onDrag subtracts them, so the
        // target does not jump to the pointer when the handle was grabbed off its centre.
        float first = 0.0f, second = 0.0f;
        if (resolve(ray, first, second)) {
            m_startDistances[0] = first;
            m_startDistances[1] = second;
        }
        m_pressTarget = getTargetPoint();
        for (Entry& e : m_entries)
            e.endStartPosition = e.endPosition;
    }
    return m_highlighted != kNoComponent ? Status::kSuccess : Status::kFail;
}

// Builds a frame in parent space whose Y row is the aim direction: Z is up cross Y and X is Y
// cross Z, so the up vector sets the roll. With up (1, 0, 0) and aim (0, 1, 0) this gives Z (0, 0,
// 1) and X (1, 0, 0), the identity rotation.
void AimManipulator::aimStep(Entry& e)
{
    // The length must be taken before the next step normalises the end position, after which it
    // would read 1. The cached distance follows at the next update.
    if (e.distanceAttribute.isValid())
        e.distanceAttribute.setFloat(e.endPosition.magnitude());
    e.endPosition = e.endPosition.getNormalised();
    const Vector3 y = e.endPosition;
    const Vector3 x0 = e.upVector.getNormalised();
    Vector3 z = x0.cross(y);
    // Up and aim along one line have a zero cross product, so a fixed Z is used: with both at (0,
    // 1, 0), Z is (1, 0, 0) and X comes out as (0, 0, -1).
    if (!z.normalise())
        z = Vector3::kOneX;
    const Vector3 x = y.cross(z).getNormalised();
    Matrix frame;
    frame.setRow(0, x);
    frame.setRow(1, y);
    frame.setRow(2, z);
    e.rotation = frame.toQuat();
    if (e.rotationAttribute.isValid())
        e.rotationAttribute.setQuat(e.rotation);
}

Status AimManipulator::onDrag(const ManipViewport& viewport, const ManipEvent& event)
{
    update();
    if (m_entries.empty())
        return Status::kFail;
    const Ray ray = aimPointerRay(viewport, event);
    const Matrix p = getLastParentFrame();
    if (m_selected == kUpSphere) {
        Vector3 q;
        if (!intersectPlane(m_setup.plane, ray, q))
            return Status::kSuccess;
        m_upDrag[0] = signedDistanceAlong(m_setup.axisRay, q);
        m_upDrag[1] = signedDistanceAlong(m_setup.secondRay, q);
        normalisePair(m_upDrag[0], m_upDrag[1]);
        Vector3 m = p.inverseTransformVector(q);
        if (!m.normalise() || m.cross(m_pointerReference.getNormalised()).magnitude() <= 1e-5f)
            return Status::kSuccess;
        for (Entry& e : m_entries) {
            // The pairs become unit vectors in the XZ plane, and the angle between them is the
            // twist since the press: from (1, 0) to (0, 1) the axis is (0, -1, 0) and the angle 90
            // degrees.
            const Vector3 v = Vector3(m_upDragStart[0], 0.0f, m_upDragStart[1]).getNormalised();
            const Vector3 w = Vector3(m_upDrag[0], 0.0f, m_upDrag[1]).getNormalised();
            Vector3 axis = v.cross(w);
            if (axis.magnitude() < 1e-5f)
                axis = Vector3::kOneY;
            const float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, v.dot(w))));
            Quat twist = Quat::fromAxisAngle(axis.getNormalised(), angle);
            if (twist.dot(e.startRotation) < 0.0f)
                twist = twist.negated();
            // The product uses the start rotation rather than the current one, so repeated drag
            // events do not add up.
            Quat r = e.startRotation * twist;
            r.normalise();
            e.rotation = r;
            if (e.rotationAttribute.isValid())
                e.rotationAttribute.setQuat(r);
        }
    } else if (m_selected <= kCentre && !viewport.isOrthographic()) {
        float first = 0.0f, second = 0.0f;
        // A pointer ray that misses the drag plane leaves the aim as it is.
        if (!resolve(ray, first, second))
            return Status::kSuccess;
        first -= m_startDistances[0];
        second -= m_startDistances[1];
        if (m_setup.planar) {
            // The target follows the pointer: the press target moved by the in-plane
            // displacement since the press, or the joint under the pointer.
            Vector3 target = m_pressTarget + m_setup.axisRay.direction * first + m_setup.secondRay.direction * second;
            if (m_snapMode == 2)
                jointUnderPointer(viewport, event, target);
            for (Entry& e : m_entries) {
                // One world target is converted into the space of the entry's own parent, so
                // joints under different parents aim at the same point.
                e.endPosition = e.parentFrame.inverseTransformVector(target);
                aimStep(e);
            }
        } else {
            // Measured from the press target, so the press itself does not move it.
            const Vector3 point = m_pressTarget + m_setup.axisRay.direction * first;
            for (Entry& e : m_entries) {
                e.endPosition = e.parentFrame.inverseTransformVector(point);
                aimStep(e);
            }
        }
    }
    update();
    notifyChanged();
    return Status::kSuccess;
}

Status AimManipulator::onRelease(const ManipViewport&, const ManipEvent&)
{
    unselectManip();
    m_selected = kNoComponent;
    notifyChanged();
    // The end position returns to its value from the press; the rotation and distance the drag
    // produced stay.
    for (Entry& e : m_entries)
        e.endPosition = e.endStartPosition;
    return Status::kSuccess;
}

void AimManipulator::update()
{
    for (Entry& e : m_entries) {
        if (e.parentFrameAttribute.isValid())
            e.parentFrame = e.parentFrameAttribute.asMatrix();
        if (e.rotationAttribute.isValid())
            e.rotation = e.rotationAttribute.asQuat();
        if (e.distanceAttribute.isValid())
            e.distance = e.distanceAttribute.asFloat();
    }
}

void AimManipulator::clearReferences() { m_entries.clear(); }

void AimManipulator::removeReference(Node* node)
{
    if (node == nullptr)
        return;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        for (const Attribute* a : {&it->parentFrameAttribute, &it->rotationAttribute, &it->distanceAttribute})
            if (a->isValid() && a->getNode() == node) {
                m_entries.erase(it);
                return;
            }
}

Status AimManipulator::render(const ManipViewport& viewport, unsigned pass)
{
    update();
    ManipCanvas* canvas = viewport.getCanvas();
    if (canvas == nullptr)
        return Status::kSuccess;
    const ManipSettings settings = viewport.getSettings();
    const Matrix p = getLastParentFrame();
    const Matrix j = jointFrame();
    const float r = computeManipRatio(viewport, p, nullptr);
    const Colour axes[3] = {Colour::kRed, Colour::kGreen, Colour::kBlue};
    for (int i = 0; i < 3; ++i)
        canvas->line(p.getTranslation(), p.getTranslation() + p.row(i) * r, axes[i], pass);

    // The handle's direction comes from the end start position, which holds still while aimStep
    // rewrites the end position in a drag; the handle still moves through the joint's rotation and
    // distance.
    Vector3 endStart = getLastEndStartPosition();
    endStart.normalise();
    const Vector3 g = j.transformVector(endStart * getLastDistance().as(Distance::kMetres));
    const TriadHandleLook look = aimHandleLook(settings, m_selected, m_states, m_highlighted, m_setup.centreMode, m_widgetState);
    canvas->translateManip(look, Matrix::fromTranslation(g), pass);
    const Colour cyan(0.3f, 0.8f, 0.8f, 1.0f);
    canvas->line(g, p.getTranslation(), cyan, kLinePass);
    const float s = settings.manipSize * settings.manipHandleSize * 0.5f * r;
    Matrix sphere = j;
    for (int i = 0; i < 3; ++i)
        sphere.setRow(i, sphere.row(i) * s);
    sphere.setTranslation(getUpPoint());
    canvas->solidSphere(sphere, m_highlighted == kUpSphere ? Colour::kWhite : cyan, pass);
    return Status::kSuccess;
}

// Fills setup for a component. A plain axis drag keeps the camera-facing plane set first and
// measures along one ray; the centre and modifier drags use two rays spanning a plane. A component
// past kAxisZ other than the centre changes nothing but the plane.
void setupAimDrag(const Matrix& camera, const Matrix& location, unsigned component, bool modifier, float axisOffset,
                  AimDragSetup& setup)
{
    const Vector3 t = location.getTranslation();
    setup.plane = Plane(t, camera.row(2));
    auto axis = [&location](int r) { return location.row(r).getNormalised(); };
    auto plane = [&](const Vector3& normal, const Vector3& first, const Vector3& second, int centreMode) {
        setup.planar = true;
        setup.plane = Plane(t, normal);
        setup.axisRay = Ray{t, first.getNormalised()};
        setup.secondRay = Ray{t, second.getNormalised()};
        setup.centreMode = centreMode;
    };
    if (component == AimManipulator::kCentre) {
        // Without the modifier the centre reuses the plane the last modified axis drag left in
        // centreMode: after a modified X drag it is 2, the plane across X. With the modifier it
        // goes back to the camera plane, and centreMode returns to 0.
        switch (modifier ? 0 : setup.centreMode) {
        case 1: plane(axis(2), axis(0), axis(1), 1); break;
        case 2: plane(axis(0), axis(1), axis(2), 2); break;
        case 3: plane(axis(1), axis(2), axis(0), 3); break;
        default: plane(camera.row(2), camera.row(0), camera.row(1), 0); break;
        }
        return;
    }
    if (component > AimManipulator::kAxisZ)
        return;
    if (modifier) {
        if (component == AimManipulator::kAxisX)
            plane(axis(0), axis(1), axis(2), 2);
        else if (component == AimManipulator::kAxisY)
            plane(axis(1), axis(2), axis(0), 3);
        else
            plane(axis(2), axis(0), axis(1), 1);
        return;
    }
    setup.planar = false;
    setup.axisRay = Ray{t + axis(int(component)) * axisOffset, axis(int(component))};
}

Ray aimPointerRay(const ManipViewport& viewport, const ManipEvent& event)
{
    Vector3 nearPoint, farPoint;
    const Matrix camera = viewport.getCameraWorldMatrix();
    viewport.getNearFarPoints(camera, nearPoint, farPoint, event.x, event.y);
    // Pointer rays of an orthographic camera are parallel, so the direction is the camera's view
    // axis, minus its Z row, and the pointer affects just the origin.
    if (viewport.isOrthographic())
        return Ray{nearPoint, (-camera.row(2)).getNormalised()};
    return Ray{nearPoint, (farPoint - nearPoint).getNormalised()};
}

bool jointUnderPointer(const ManipViewport& viewport, const ManipEvent& event, Vector3& position)
{
    SelectionFilter filter;
    filter.clearNodeFilter();
    filter.addNodeType(kJointType);
    filter.intersect(viewport.getRenderFilter());
    SelectionList list;
    if (!viewport.select(list, event.x, event.y, filter, 5.0f, 64, nullptr, nullptr) || list.empty())
        return false;
    const Node* joint = list.getLastSelectedNode(kSgTransformType);
    if (joint == nullptr)
        return false;
    position = static_cast<const sgTransformNode*>(joint)->getWorldMatrix().getTranslation();
    return true;
}

// Chooses the look's state from the selection. widgetState is read and written: while the up
// sphere is selected neither branch applies, so the state from the previous call is kept.
TriadHandleLook aimHandleLook(const ManipSettings& settings, unsigned selected, const int states[5], unsigned highlighted,
                              int centreMode, int& widgetState)
{
    static constexpr int kSelectedStates[4] = {4, 5, 6, 2};
    if (selected <= AimManipulator::kCentre) {
        widgetState = kSelectedStates[selected];
    } else if (selected == kNoComponent) {
        // A part dragged last keeps its own state until the pointer hovers over it: states[1] as
        // kDraggedLast gives 11, or 1 while part 1 is highlighted.
        auto last = [&](unsigned c) { return states[c] == TriadManipulator::kDraggedLast && highlighted != c; };
        widgetState = last(0) ? 10 : last(1) ? 11 : last(2) ? 12 : last(3) ? 3 : 1;
    }
    TriadHandleLook look;
    look.state = widgetState;
    look.colourX = highlighted == 0 ? Colour::kWhite : settings.colourX;
    look.colourY = highlighted == 1 ? Colour::kWhite : settings.colourY;
    look.colourZ = highlighted == 2 ? Colour::kWhite : settings.colourZ;
    look.colour = highlighted == 3 ? Colour::kWhite : settings.colourW;
    look.outlineColour = settings.selectedColour1;
    look.selectedColour = settings.selectedColour0;
    look.handleSize = settings.manipHandleSize;
    look.size = settings.manipSize;
    look.sizingMode = Manipulator::kScreenSize;
    look.centreMode = centreMode;
    return look;
}

} // namespace kvx::manips
