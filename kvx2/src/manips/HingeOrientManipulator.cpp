/*
 * Aims hinge joints with a draggable target and an up sphere, and turns the result into a rotation
 * offset and a distance for every entry. The order of calls matters: hit testing stores a pointer
 * reference, selection builds the drag plane or axis, the press stores the start point and start
 * offsets, and drags work from all of these. Values are read from the attributes into cached entry
 * fields by update, solved in onDrag, written back and read again. The last entry alone places the
 * handles, while a drag writes to all entries.
 */
#include "kvx2/src/manips/HingeOrientManipulator.h"

#include "kvx2/src/Node.h"
#include "kvx2/src/manips/AimManipulator.h"
#include "kvx2/src/manips/TriadManipulator.h"

#include <cmath>

namespace kvx::manips {

// Copies the handles into a new entry without checking their types, then reads them at once so
// that the cached values are current. The new entry becomes the last one and so takes over placing
// the handles.
Status HingeOrientManipulator::connect(const Attribute& jointFrame, const Attribute& localFrame, const Attribute& parentFrame,
                                       const Attribute& worldFrame, const Attribute& fifthFrame, const Attribute& limitedLocalFrame,
                                       const Attribute& rotationOffset, const Attribute& distanceOffset, const Attribute& endPosition,
                                       const Attribute& upVector)
{
    Entry e;
    e.jointFrameAttribute = jointFrame;
    e.localFrameAttribute = localFrame;
    e.parentFrameAttribute = parentFrame;
    e.worldFrameAttribute = worldFrame;
    e.fifthFrameAttribute = fifthFrame;
    e.limitedLocalFrameAttribute = limitedLocalFrame;
    e.rotationOffsetAttribute = rotationOffset;
    e.distanceOffsetAttribute = distanceOffset;
    e.endPositionAttribute = endPosition;
    e.upVectorAttribute = upVector;
    if (!m_entries.push_back(e))
        return Status::kFail;
    update();
    return Status::kSuccess;
}

Status HingeOrientManipulator::disconnect(const ConstAttribute& attribute)
{
    removeReference(const_cast<Node*>(attribute.getNode()));
    return Status::kSuccess;
}

// The member pointer lets one check serve all the attribute setters. A bad index, an invalid
// attribute or a wrong type leaves the entry as it was; an accepted handle reaches the cached
// value only at the next update().
Status HingeOrientManipulator::setHandle(std::size_t index, const Attribute& a, AttributeTypeId type, Attribute Entry::*member)
{
    if (index >= m_entries.size() || !a.isValid() || a.getTypeId() != type)
        return Status::kFail;
    m_entries[index].*member = a;
    return Status::kSuccess;
}

Matrix HingeOrientManipulator::swingFrame() const
{
    Quat swing = getLastLimitedLocalFrame().toQuat();
    swing.separateSwingFromTwistAndSwing();
    // Matrices act on row vectors, so the leftmost factor applies first: limited rotation, local
    // frame, parent frame. Going through a quaternion has dropped the limited frame's translation,
    // and orthonormalising removes scale that would stretch the axis lines render draws.
    Matrix sw = Matrix::fromQuat(swing) * getLastLocalFrame() * getLastParentFrame();
    sw.orthonormalise();
    return sw;
}

Vector3 HingeOrientManipulator::getTargetPoint() const
{
    Vector3 end = getLastEndPosition();
    // Only the direction of the end position counts; the distance sets the length. An end of
    // (2,0,0) at distance 3 gives (3,0,0) before the frame is applied, and distance 0 gives
    // (0.001,0,0), which keeps the target off the joint.
    end.normalise();
    return limitedWorldFrame().transformVector(end * std::fmax(getLastDistanceOffset().as(Distance::kMetres), 0.001f));
}

Ray HingeOrientManipulator::pointerRay(const ManipViewport& viewport, const ManipEvent& event) const
{
    return aimPointerRay(viewport, event);
}

// Tests the triad first and lets the up sphere win only when its hit has the smaller depth. It
// also prepares the drag: m_limitedWorld, m_pointerReference and, for the sphere, the drag plane
// are set here.
bool HingeOrientManipulator::hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                                     unsigned& component)
{
    depth = kNoDepth;
    component = kNoComponent;
    const ManipSettings settings = viewport.getSettings();
    const float r = computeManipRatio(viewport, swingFrame(), nullptr);
    m_limitedWorld = limitedWorldFrame();
    const Vector3 target = getTargetPoint();
    Matrix location = m_renderMode == 0 ? m_limitedWorld : Matrix::kIdentity;
    location.setTranslation(target);
    if (!TriadManipulator::performHitTest(viewport, frustum, event, depth, component, location, 1.0f, kScreenSize))
        depth = kNoDepth;

    const Vector3 up = m_limitedWorld.transformVector(getLastUpVector());
    const Ray ray = pointerRay(viewport, event);
    Vector3 onSphere;
    // With the default settings the radius is 0.25 * 0.5 * 100 = 12.5 times r. render scales the
    // drawn sphere by the same product, so the two must change together.
    if (Sphere(up, settings.manipHandleSize * 0.5f * r * settings.manipSize).intersects(ray, onSphere) &&
        ray.origin.distanceTo(onSphere) < depth) {
        depth = ray.origin.distanceTo(onSphere);
        // The up drag turns about the aim direction.
        const Vector3 aim = m_limitedWorld.rotateVector(getLastEndPosition().getNormalised());
        m_setup.plane = Plane(m_limitedWorld.getTranslation(), aim);
        Vector3 onPlane;
        if (intersectPlane(m_setup.plane, ray, onPlane))
            m_pointerReference = (onPlane - m_limitedWorld.getTranslation()).getNormalised();
        component = kUpSphere;
    } else {
        // For the aim handles the reference is the full vector from joint to target, not a unit
        // direction; onDrag adds the pointer's travel to it.
        m_pointerReference = target - m_limitedWorld.getTranslation();
    }
    return depth < kNoDepth;
}

void HingeOrientManipulator::selectManip(const ManipViewport& viewport, unsigned component, bool modifier)
{
    m_selected = component;
    for (int& s : m_states)
        s = TriadManipulator::kOtherDragged;
    if (component < 5)
        m_states[component] = TriadManipulator::kDragged;
    // The up sphere keeps the drag plane its hit test chose.
    if (component == kUpSphere)
        return;
    const Matrix lw = limitedWorldFrame();
    Matrix location = m_renderMode == 0 ? lw : Matrix::kIdentity;
    location.setTranslation(lw.transformVector(getLastEndPosition() * getLastDistanceOffset().as(Distance::kMetres)));
    setupAimDrag(viewport.getCameraWorldMatrix(), location, component, modifier, 0.0f, m_setup);
}

bool HingeOrientManipulator::resolvePointer(const ManipViewport& viewport, const ManipEvent& event, Vector3& resolved) const
{
    if (viewport.isOrthographic()) {
        // The orthographic result is an offset from the viewport centre in world units, not a
        // world point. In an 800 by 600 view with size 0.01, pixel (500, 200) gives 1 along the
        // camera's right and 1 along its up. onDrag uses only the difference of two results, so
        // the missing origin cancels out.
        const Matrix c = viewport.getCameraWorldMatrix();
        const float size = viewport.getOrthographicSize();
        Vector3 v = c.row(0) * ((float(event.x) - float(viewport.width()) * 0.5f) * size) -
                    c.row(1) * ((float(event.y) - float(viewport.height()) * 0.5f) * size);
        if (!m_setup.planar)
            v = m_setup.axisRay.direction * v.dot(m_setup.axisRay.direction);
        resolved = v;
        return true;
    }
    Vector3 q;
    if (!intersectPlane(m_setup.plane, pointerRay(viewport, event), q))
        return false;
    resolved = m_setup.planar ? q : m_setup.axisRay.project(q) - m_setup.axisRay.origin;
    return true;
}

void HingeOrientManipulator::unselectManip()
{
    int dragged = -1;
    for (int i = 0; i < 5 && dragged < 0; ++i)
        if (m_states[i] == TriadManipulator::kDragged)
            dragged = i;
    // With nothing dragged the states stay as they are, so the call in onPress does not wipe the
    // kDraggedLast mark left by a release.
    if (dragged < 0)
        return;
    for (int& s : m_states)
        s = TriadManipulator::kIdle;
    m_states[dragged] = TriadManipulator::kDraggedLast;
}

Status HingeOrientManipulator::onPress(const ManipViewport& viewport, const ManipEvent& event)
{
    unselectManip();
    update();
    // Up drags turn this snapshot and not the current offset, so the turn is measured from the
    // press and does not build up with every event.
    for (Entry& e : m_entries)
        e.startRotationOffset = e.rotationOffset;
    // Drags apply only the travel from this point; after a miss the aim handles move only by
    // snapping to a joint.
    m_pressResolved = resolvePointer(viewport, event, m_pressPoint);
    return m_highlighted != kNoComponent ? Status::kSuccess : Status::kFail;
}

Status HingeOrientManipulator::onDrag(const ManipViewport& viewport, const ManipEvent& event)
{
    update();
    if (m_entries.empty())
        return Status::kFail;
    const Matrix w = getLastWorldFrame();
    if (m_selected == kUpSphere) {
        Vector3 q;
        if (!intersectPlane(m_setup.plane, pointerRay(viewport, event), q))
            return Status::kSuccess;
        const Vector3 origin = (getLastLimitedLocalFrame() * w).getTranslation();
        const Vector3 to = (q - origin).getNormalised();
        // The axis is to × reference, so the negative angle turns the reference toward the
        // pointer: reference (1,0,0) and to (0,1,0) give axis (0,0,-1) and -90 degrees, which
        // takes X to Y.
        const Vector3 axis = to.cross(m_pointerReference);
        // Equal or opposite directions give no axis to normalise, so the event is ignored.
        if (axis.magnitude() <= 1e-5f)
            return Status::kSuccess;
        // Rounding can push the dot product just past 1, where acos returns NaN, hence the clamp.
        const float angle = -std::acos(std::fmax(-1.0f, std::fmin(1.0f, to.dot(m_pointerReference))));
        const Matrix r = Matrix::fromQuat(Quat::fromAxisAngle(axis.getNormalised(), angle));
        const Matrix wInverse = w.quickInvert();
        for (Entry& e : m_entries) {
            const Matrix j = e.jointFrame, jInverse = e.jointFrame.quickInvert();
            const Matrix l = e.localFrame, lInverse = e.localFrame.quickInvert();
            // Wraps the turn r between the way from the joint frame's space to the world (j,
            // inverse l, w) and the way back. With r the identity the factors cancel and the start
            // offset is left.
            const Matrix turned = Matrix::fromQuat(e.startRotationOffset) * j * lInverse * w * r * wInverse * l * jInverse;
            e.rotationOffset = turned.toQuat();
            if (e.rotationOffsetAttribute.isValid())
                e.rotationOffsetAttribute.setQuat(e.rotationOffset);
        }
    } else if (m_selected <= kCentre) {
        Vector3 target;
        Vector3 resolved;
        if (!(m_snapMode == 2 && jointUnderPointer(viewport, event, target))) {
            // Without a start, or with the pointer off the plane, the aim stays as it is.
            if (!m_pressResolved || !resolvePointer(viewport, event, resolved))
                return Status::kSuccess;
            // Press point (1,0,0), pointer now at (1,2,0), reference (3,0,0) and a world frame at
            // the origin give (3,2,0): the target follows the pointer's travel without jumping to
            // the pointer.
            target = resolved - m_pressPoint + m_pointerReference + w.getTranslation();
        }
        for (Entry& e : m_entries) {
            const Matrix m = e.limitedLocalFrame * e.worldFrame;
            Matrix aim;
            const Vector3 first = (target - m.getTranslation()).getNormalised();
            const Vector3 second = m.rotateVector(e.upVector).getNormalised();
            const Vector3 third = first.cross(second).getNormalised();
            aim.setRow(0, first);
            aim.setRow(1, third.cross(first));
            aim.setRow(2, third);
            aim.setTranslation(e.worldFrame.getTranslation());
            Matrix rest;
            const Vector3 end = e.endPosition.getNormalised(), up = e.upVector.getNormalised();
            // With the default end (1,0,0) and up (0,1,0) these rows form the identity, and rest
            // drops out of the product below.
            rest.setRow(0, end);
            rest.setRow(1, up);
            rest.setRow(2, end.cross(up).getNormalised());
            if (e.distanceOffsetAttribute.isValid())
                e.distanceOffsetAttribute.setFloat(target.distanceTo(m.getTranslation()));
            // Solves offset * joint * inverse local * world = rest * aim for the offset, using the
            // entry's own frames; toQuat then keeps just the rotation.
            const Matrix offset = rest * aim * e.worldFrame.quickInvert() * e.localFrame * e.jointFrame.quickInvert();
            e.rotationOffset = offset.toQuat();
            if (e.rotationOffsetAttribute.isValid())
                e.rotationOffsetAttribute.setQuat(e.rotationOffset);
        }
    }
    // Reads the written attributes back before the callbacks run, so that they see the new values.
    update();
    notifyChanged();
    return Status::kSuccess;
}

Status HingeOrientManipulator::onRelease(const ManipViewport&, const ManipEvent&)
{
    unselectManip();
    // unselectManip changes only the states; without this, later drag events would still move the
    // joints.
    m_selected = kNoComponent;
    notifyChanged();
    return Status::kSuccess;
}

void HingeOrientManipulator::update()
{
    for (Entry& e : m_entries) {
        if (e.jointFrameAttribute.isValid())
            e.jointFrame = e.jointFrameAttribute.asMatrix();
        if (e.localFrameAttribute.isValid())
            e.localFrame = e.localFrameAttribute.asMatrix();
        if (e.parentFrameAttribute.isValid())
            e.parentFrame = e.parentFrameAttribute.asMatrix();
        if (e.limitedLocalFrameAttribute.isQuat())
            e.limitedLocalFrame = Matrix::fromQuat(e.limitedLocalFrameAttribute.asQuat());
        else if (e.limitedLocalFrameAttribute.isValid())
            e.limitedLocalFrame = e.limitedLocalFrameAttribute.asMatrix();
        if (e.rotationOffsetAttribute.isValid())
            e.rotationOffset = e.rotationOffsetAttribute.asQuat();
        if (e.endPositionAttribute.isValid())
            e.endPosition = e.endPositionAttribute.asVector3();
        if (e.distanceOffsetAttribute.isValid())
            e.distanceOffset = e.distanceOffsetAttribute.asFloat();
        if (e.worldFrameAttribute.isValid())
            e.worldFrame = e.worldFrameAttribute.asMatrix();
        if (e.fifthFrameAttribute.isValid())
            e.fifthFrame = e.fifthFrameAttribute.asMatrix();
        if (e.upVectorAttribute.isValid())
            e.upVector = e.upVectorAttribute.asVector3();
    }
}

void HingeOrientManipulator::clearReferences() { m_entries.clear(); }

void HingeOrientManipulator::removeReference(Node* node)
{
    if (node == nullptr)
        return;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        for (const Attribute* a : {&it->jointFrameAttribute, &it->localFrameAttribute, &it->parentFrameAttribute,
                                   &it->limitedLocalFrameAttribute, &it->rotationOffsetAttribute, &it->distanceOffsetAttribute,
                                   &it->endPositionAttribute, &it->upVectorAttribute, &it->worldFrameAttribute,
                                   &it->fifthFrameAttribute})
            if (a->isValid() && a->getNode() == node) {
                // Erasing invalidates the iterator, so the search must end here; one call removes
                // at most one entry.
                m_entries.erase(it);
                return;
            }
}

Status HingeOrientManipulator::render(const ManipViewport& viewport, unsigned pass)
{
    update();
    ManipCanvas* canvas = viewport.getCanvas();
    if (canvas == nullptr)
        return Status::kSuccess;
    const ManipSettings settings = viewport.getSettings();
    const Matrix sw = swingFrame();
    const float r = computeManipRatio(viewport, sw, nullptr);
    const Colour axes[3] = {Colour::kRed, Colour::kGreen, Colour::kBlue};
    for (int i = 0; i < 3; ++i)
        canvas->line(sw.getTranslation(), sw.getTranslation() + sw.row(i) * r, axes[i], pass);
    Vector3 end = getLastEndPosition();
    end.normalise();
    const Matrix lw = limitedWorldFrame();
    // Unlike getTargetPoint this applies no minimum distance, so at distance 0 the handle is drawn
    // on the joint.
    const Vector3 g = lw.transformVector(end * getLastDistanceOffset().as(Distance::kMetres));
    Matrix handle = m_renderMode == 0 ? m_limitedWorld : Matrix::kIdentity;
    handle.setTranslation(g);
    canvas->translateManip(aimHandleLook(settings, m_selected, m_states, m_highlighted, m_setup.centreMode, m_widgetState), handle, pass);
    const Colour cyan(0.3f, 0.8f, 0.8f, 1.0f);
    canvas->line(g, sw.getTranslation(), cyan, kLinePass);
    const float s = settings.manipSize * settings.manipHandleSize * 0.5f * r;
    Matrix sphere = m_limitedWorld;
    for (int i = 0; i < 3; ++i)
        sphere.setRow(i, sphere.row(i) * s);
    sphere.setTranslation(lw.transformVector(getLastUpVector()));
    canvas->solidSphere(sphere, m_highlighted == kUpSphere ? Colour::kWhite : cyan, pass);
    return Status::kSuccess;
}

} // namespace kvx::manips
