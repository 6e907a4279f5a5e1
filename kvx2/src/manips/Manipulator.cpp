/*
 * Supplies neutral defaults for manipulators and viewports, and helpers for concrete manipulators
 * to share. Base event handlers succeed without doing anything, and the default viewport has no
 * scene, picking or canvas, so a derived class overrides just what it uses. Callbacks sit in a
 * keyed list that notifyChanged walks. The geometry helpers build on the viewport's camera to turn
 * pixels into rays and points into handle sizes and depths.
 */
#include "kvx2/src/manips/Manipulator.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "kvtl/allocator.h"

#include <cmath>
#include <limits>
#include <new>

namespace kvx::manips {

ManipCanvas::~ManipCanvas() = default;
ManipViewport::~ManipViewport() = default;

SelectionFilter ManipViewport::getRenderFilter() const { return SelectionFilter(); }
Scene* ManipViewport::getScene() const { return nullptr; }

// Fails without touching the list or the result, so callers must check the status before reading
// either.
Status ManipViewport::select(SelectionList&, int, int, const SelectionFilter&, float, unsigned, Vector3ReferenceSnappedEntry*,
                             const std::vector<ShapeNode*>*) const
{
    return Status::kFail;
}

Status ManipViewport::castRay(const Ray&, const SelectionFilter&, float, Vector3ReferenceSnappedEntry&, float&,
                              const std::vector<ShapeNode*>*) const
{
    return Status::kFail;
}

// Reads the host's nodes again on each call; a caller that needs matching sizes within one
// operation should keep one copy.
ManipSettings ManipViewport::getSettings() const { return ManipSettings::fromHost(); }
ManipCanvas* ManipViewport::getCanvas() const { return nullptr; }

ManipSettings ManipSettings::fromHost()
{
    ManipSettings s;
    if (const Node* global = Application::getGlobalRoamingSettingsNode()) {
        s.manipSize = global->getAttribute(GlobalRoamingSettingsNode::kManipSize).asFloat();
        s.manipHandleSize = global->getAttribute(GlobalRoamingSettingsNode::kManipHandleSize).asFloat();
        s.upVector = global->getAttribute(GlobalRoamingSettingsNode::kUpVector).asVector3();
    }
    if (const Node* colours = Application::getColourSettingsNode()) {
        // The lookup is by name and may find nothing, in which case the colour keeps its default.
        auto colour = [colours](const wchar_t* name, Colour& out) {
            const ConstAttribute a = colours->findAttribute(name);
            if (a.isValid())
                out = a.asColour();
        };
        colour(L"ColourX", s.colourX);
        colour(L"ColourY", s.colourY);
        colour(L"ColourZ", s.colourZ);
        colour(L"ColourW", s.colourW);
        colour(L"DisabledColour", s.disabledColour);
        colour(L"SelectedColour0", s.selectedColour0);
        colour(L"SelectedColour1", s.selectedColour1);
    }
    return s;
}

Manipulator::~Manipulator() = default;

Status Manipulator::render(const ManipViewport&, unsigned) { return Status::kSuccess; }
Status Manipulator::onPress(const ManipViewport&, const ManipEvent&) { return Status::kSuccess; }
Status Manipulator::onRelease(const ManipViewport&, const ManipEvent&) { return Status::kSuccess; }
Status Manipulator::onDrag(const ManipViewport&, const ManipEvent&) { return Status::kSuccess; }
Status Manipulator::onPassive(const ManipViewport&, const ManipEvent&) { return Status::kSuccess; }
// Writes neither depth nor component, so callers must not read them after false.
bool Manipulator::hitTest(const ManipViewport&, const Frustum&, const ManipEvent&, float&, unsigned&) { return false; }
void Manipulator::selectManip(const ManipViewport&, unsigned, bool) {}
void Manipulator::cancelSelect() {}
const void* Manipulator::getChangePacket() const { return nullptr; }
void Manipulator::updateFromPacket(const void*) {}
void Manipulator::update() {}
void Manipulator::clearReferences() {}
void Manipulator::removeReference(Node*) {}

void Manipulator::onSceneChanged(Scene&, bool flag)
{
    if (!flag)
        update();
}

// Freed keys are reused, so a key kept after unregistering may later name another callback. With
// keys stored in the order 1, 0, 3 the candidate goes through 0, 1 and 2, and 2 is returned.
unsigned Manipulator::registerCallback(Callback function, void* userData)
{
    // The smallest key not in use: rescan from the first entry whenever the candidate is taken.
    unsigned key = 0;
    for (std::size_t i = 0; i < m_callbacks.size();) {
        if (m_callbacks[i].key == key) {
            ++key;
            i = 0;
        } else {
            ++i;
        }
    }
    m_callbacks.push_back(CallbackEntry{function, userData, key});
    return key;
}

Status Manipulator::unregisterCallback(unsigned key)
{
    for (auto it = m_callbacks.begin(); it != m_callbacks.end(); ++it)
        if (it->key == key) {
            m_callbacks.erase(it);
            return Status::kSuccess;
        }
    return Status::kFail;
}

Status Manipulator::onHighlight(unsigned component)
{
    // kFail here reports an unchanged highlight, not an error.
    if (component == m_highlighted)
        return Status::kFail;
    m_highlighted = component;
    return Status::kSuccess;
}

void Manipulator::notifyChanged()
{
    // A callback may register or unregister others: the count is read before every step.
    for (std::size_t i = 0; i < m_callbacks.size(); ++i) {
        // Works on a copy, because a callback that registers another can make the list reallocate
        // under a reference.
        const CallbackEntry entry = m_callbacks[i];
        if (entry.function != nullptr)
            entry.function(this, entry.userData);
    }
}

void* Manipulator::operator new(std::size_t size)
{
    void* block = kvtl::KVTLAlloc(size);
    // A throwing operator new must not return null, so a failed allocation becomes bad_alloc.
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* Manipulator::operator new[](std::size_t size) { return operator new(size); }
// Both forms of new take their blocks from KVTLAlloc, so both deletes must hand them to KVTLFree.
void Manipulator::operator delete(void* block) { kvtl::KVTLFree(block); }
void Manipulator::operator delete[](void* block) { kvtl::KVTLFree(block); }

// Gives the scale that keeps handles the same size on screen: in perspective a point 500 deep
// gives 0.5 and one 1000 deep gives 1. Without a camera or in an orthographic view distance is
// left unwritten, so the caller must initialise it.
float Manipulator::computeManipRatio(const ManipViewport& viewport, const Vector3& point, float* distance)
{
    if (!viewport.hasCamera())
        return 1.0f;
    if (viewport.isOrthographic())
        return viewport.getOrthographicSize();
    const Matrix camera = viewport.getCameraWorldMatrix();
    const Vector3 eye = camera.getTranslation();
    const Vector3 forward = (-camera.row(2)).getNormalised();
    // Depth along the line of sight, not the straight-line distance.
    const float d = std::fabs((point - eye).dot(forward));
    if (distance != nullptr)
        *distance = d;
    return d / 1000.0f;
}

// The point is written only on success, so the caller's earlier value survives a miss.
bool intersectPlane(const Plane& plane, const Ray& ray, Vector3& point)
{
    float t = 0.0f;
    if (!plane.lineIntersect(ray, t))
        return false;
    const Vector3 p = ray.getPointAt(t);
    // Behind the ray's origin is behind the camera: no point under the pointer.
    if (t < 0.0f || !p.isValid())
        return false;
    point = p;
    return true;
}

// The unit direction makes a parameter along the ray the distance from the point on the near
// plane.
Ray pickRay(const ManipViewport& viewport, const ManipEvent& event)
{
    Vector3 nearPoint, farPoint;
    viewport.getNearFarPoints(viewport.getCameraWorldMatrix(), nearPoint, farPoint, event.x, event.y);
    return Ray{nearPoint, (farPoint - nearPoint).getNormalised()};
}

Matrix cameraFacingFrame(const Matrix& camera, const Vector3& centre)
{
    Matrix m;
    // The camera's last two axes change places: row 1 lies along the view axis, and rows 0 and 2
    // span the screen plane.
    m.setRow(0, camera.row(0).getNormalised());
    m.setRow(1, camera.row(2).getNormalised());
    m.setRow(2, camera.row(1).getNormalised());
    m.setTranslation(centre);
    return m;
}

// Channels of 0.5 disabled and 1 axis give 0.625, so a quarter of the axis colour still tells
// disabled axes apart.
Colour mixDisabled(const Colour& disabled, const Colour& axis)
{
    return {disabled.r * 0.75f + axis.r * 0.25f, disabled.g * 0.75f + axis.g * 0.25f, disabled.b * 0.75f + axis.b * 0.25f,
            disabled.a * 0.75f + axis.a * 0.25f};
}

float lineOfSightDepth(const ManipViewport& viewport, const Vector3& point)
{
    float depth = 0.0f;
    Manipulator::computeManipRatio(viewport, point, &depth);
    // computeManipRatio writes no depth for an orthographic view, so it is worked out here. This
    // depth is signed and negative behind the camera, while the perspective one is absolute.
    if (viewport.isOrthographic()) {
        const Matrix camera = viewport.getCameraWorldMatrix();
        depth = (point - camera.getTranslation()).dot((-camera.row(2)).getNormalised());
    }
    return depth;
}

void drawHandleGlyph(ManipCanvas& canvas, const Matrix& camera, const Vector3& centre, float size, bool highlighted)
{
    const Colour yellow(0.9f, 0.9f, 0.2f, 1.0f);
    Matrix glyph = cameraFacingFrame(camera, centre);
    for (int r = 0; r < 3; ++r)
        glyph.setRow(r, glyph.row(r) * size);
    canvas.wireCircle(glyph, yellow, kManipPass);
    // Applied to rows already scaled by size, so size 2 gives the circle a scale of 2 and the
    // sphere 1.5.
    for (int r = 0; r < 3; ++r)
        glyph.setRow(r, glyph.row(r) * 0.75f);
    canvas.solidSphere(glyph, highlighted ? Colour::kWhite : yellow, kManipPass);
}

// Slot 0 decides the form: one vector attribute there, or else floats in all three slots. In other
// cases value keeps what it had.
bool readVectorHandles(const Attribute handles[3], Vector3& value)
{
    if (handles[0].isVector3()) {
        value = handles[0].asVector3();
        return true;
    }
    if (handles[0].isFloat() && handles[1].isFloat() && handles[2].isFloat()) {
        value = {handles[0].asFloat(), handles[1].asFloat(), handles[2].asFloat()};
        return true;
    }
    return false;
}

Status setVectorHandles(Attribute handles[3], Vector3& value, const Attribute& vector)
{
    if (!vector.isVector3())
        return Status::kFail;
    handles[0] = vector;
    // Clearing the other slots drops float handles left from the three-part form.
    handles[1] = handles[2] = Attribute();
    value = vector.asVector3();
    return Status::kSuccess;
}

Status setVectorHandles(Attribute handles[3], Vector3& value, const Attribute& x, const Attribute& y, const Attribute& z)
{
    // All three are checked before anything is stored, so a failure leaves the old handles whole.
    if (!x.isFloat() || !y.isFloat() || !z.isFloat())
        return Status::kFail;
    handles[0] = x;
    handles[1] = y;
    handles[2] = z;
    value = {x.asFloat(), y.asFloat(), z.asFloat()};
    return Status::kSuccess;
}

void releaseVectorHandles(Attribute handles[3], const Node* node)
{
    if (node != nullptr && handles[0].isValid() && handles[0].getNode() == node)
        handles[0] = handles[1] = handles[2] = Attribute();
}

void releaseHandle(Attribute& handle, const Node* node)
{
    // A null node matches nothing, so such a call leaves the handle bound.
    if (node != nullptr && handle.isValid() && handle.getNode() == node)
        handle = Attribute();
}

} // namespace kvx::manips
