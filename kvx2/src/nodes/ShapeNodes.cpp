/*
 * Draws, measures and hit-tests the shape data that sgShapeNode instances show, and builds
 * projection matrices for cameras. One data node can feed several instances through its Instances
 * attribute, so the drawing, bounds and picking methods take the instance or its transform as
 * arguments instead of storing them. ShapeNode also keeps a list of manipulators it owns plus a
 * borrowed pointer to the active one: a press chooses it, drags go to it and a release drops it,
 * in that order. JointNode takes its size in drawing, bounds and picking from one display size,
 * and reaches out to the transforms below its own for the links.
 */
#include "kvx2/src/nodes/ShapeNodes.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/Tool.h"
#include "kvx2/src/ToolManipulator.h"
#include "kvx2/src/Viewport.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/widgets/WidgetFactory.h"
#include "kvx2/src/widgets/JointLink.h"
#include "kvx2/src/widgets/Line.h"
#include "kvx2/src/widgets/WireFlat.h"
#include "kvx2/src/widgets/WireSpheres.h"
#include "kvx2/src/nodes/DataNodes.h"
#include "kvx2/src/nodes/NodeAllocation.h"
#include "kvx2/src/nodes/NodeHelpers.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/SettingsNodes.h"

#include <cfloat>
#include <cmath>

namespace kvx {

using nodes::addComputeSet;
using nodes::inputOwner;
using nodes::nodeAs;

// ---- ShapeNode

Node* ShapeNode::create() { return allocateNode<ShapeNode>(); }
Status ShapeNode::Register(Module& m)
{
    // The null argument stands where the camera and joint registrations pass registerComputeSets:
    // the base declares no compute sets of its own.
    return m.registerNode(TypeName(), kClassTypeId, Node::kClassTypeId, registerAttributes, nullptr, create,
                          L"Holds a shape in the scene, can be instanced in the viewport using an  sgShapeNode", false);
}
Status ShapeNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }
Status ShapeNode::registerAttributes(NodeTemplate& t)
{
    t.addNullAttribute(kInstances, L"Instances", NullOptions().docString(L"Reference to all instances of this data node"));
    return Status::kSuccess;
}

// Frees the manipulators still in the list; one taken out earlier with removeManip is no longer
// among them and stays with whoever removed it.
ShapeNode::~ShapeNode() { hideManips(); }

// Only a missing viewport ends the call early. When the box cannot be drawn or is not wanted, the
// manipulators are still rendered, so they do not depend on the style, the status or the instance.
Status ShapeNode::render(sgTransformNode* parent, sgShapeNode* instance, Viewport* viewport, int status, int style)
{
    if (viewport == nullptr)
        return Status::kSuccess;
    gl::Device* device = viewport->getDevice();
    if (style == Viewport::kBoundingBox && status != Viewport::kHidden && parent != nullptr && instance != nullptr && device != nullptr &&
        device->getWidgetFactory() != nullptr) {
        if (auto* box = static_cast<widgets::WireBox*>(viewport->getWidgetFactory().getWidget(widgets::WireBox::kTypeId))) {
            box->setColour(viewport->getStatusColour(Viewport::ObjectStatus(status)));
            const BoundingBox world = instance->getLocalBoundingBox().transformUsing(parent->getWorldMatrix());
            const Vector3 size = world.dimensions();
            const Vector3 centre = world.min + size * 0.5f;
            // The size becomes the scale and the centre goes into row 3, the translation row. A
            // world box from (1,1,1) to (3,5,3) has size (2,4,2) and centre (2,3,2), so those are
            // the scale and the position of the drawn box.
            Matrix placement = Matrix::fromScale(size);
            placement.at(3, 0) = centre.x;
            placement.at(3, 1) = centre.y;
            placement.at(3, 2) = centre.z;
            box->draw(placement, 0x1000);
        }
    }
    renderManips(viewport);
    return Status::kSuccess;
}

Status ShapeNode::calculateLocalBoundingBox(sgTransformNode*, sgShapeNode*, BoundingBox& box)
{
    box = BoundingBox();
    return Status::kSuccess;
}

bool ShapeNode::connectToInstance(sgShapeNode* instance, bool force)
{
    if (instance == nullptr)
        return false;
    // The link is made on the instance's side: its DataNode is the input and this shape's
    // Instances is the source. That is why the existing-connection test looks at the instance, and
    // why one Instances attribute can serve many of them.
    Attribute data = instance->getAttribute(sgShapeNode::kDataNode);
    if (!force && data.hasInputConnection())
        return false;
    return bool(data.connect(getAttribute(kInstances), true, false));
}

const std::int64_t* ShapeNode::getMirroredParams() const
{
    // The array is static so that the returned pointer stays valid after the call.
    static const std::int64_t none[] = {0};
    return none;
}

bool ShapeNode::forwardIntersects(const Ray& ray, float& distance, Vector3& normal, sgShapeNode* instance, unsigned mode, float tolerance)
{
    // Goes through the virtual ray test, so a derived class that overrides only intersects gets
    // this forward version too. The outputs may already be written when the result is false, so
    // callers must look at the result first.
    return intersects(ray, distance, normal, instance, mode, tolerance) && distance >= 0.0f;
}
bool ShapeNode::intersects(const Frustum&, sgShapeNode*, unsigned) { return false; }
bool ShapeNode::intersects(const Ray&, float&, Vector3&, sgShapeNode*, unsigned, float) { return false; }

sgShapeNode* ShapeNode::getFirstInstance() const
{
    // Walks the outputs in reverse, the same way getInstances does, so "first" means the first one
    // this iterator yields.
    ConstReverseOutputIterator it = getAttribute(kInstances).getOutputs();
    if (!it.next())
        return nullptr;
    return nodeAs<sgShapeNode>(const_cast<Node*>(it.getAttribute().getNode()));
}

// Appends to the list without clearing it. The result reports whether the list is empty
// afterwards, so entries the caller had put in beforehand also count as success.
Status ShapeNode::getInstances(Nodes& out) const
{
    ConstReverseOutputIterator it = getAttribute(kInstances).getOutputs();
    while (it.next())
        if (const Node* owner = it.getAttribute().getNode())
            out.push_back(const_cast<Node*>(owner));
    return out.empty() ? Status::kFail : Status::kSuccess;
}

bool ShapeNode::emptyCompute(const Node&, void**) { return true; }

void ShapeNode::addManip(ToolManipulator* manip)
{
    if (manip == nullptr)
        return;
    // The update comes before the manipulator joins the list, so it is current by the time
    // renderManips or a hit test can reach it.
    manip->update();
    m_manips.push_back(manip);
}

void ShapeNode::removeManip(ToolManipulator* manip)
{
    for (std::size_t i = 0; i < m_manips.size(); ++i) {
        if (m_manips[i] == manip) {
            // The active pointer is only borrowed from the list, so it must not outlive the entry.
            // Once the entry is erased the caller is responsible for the manipulator, because
            // hideManips will no longer delete it.
            if (manip == m_active)
                m_active = nullptr;
            m_manips.erase(m_manips.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

void ShapeNode::hideManips()
{
    // The active pointer is dropped first so that it never refers to a deleted manipulator.
    // Clearing the list afterwards keeps a second call, such as the one from the destructor, from
    // deleting the same objects again.
    m_active = nullptr;
    for (ToolManipulator* manip : m_manips)
        delete manip;
    m_manips.clear();
}

void ShapeNode::renderManips(Viewport* viewport)
{
    for (ToolManipulator* manip : m_manips)
        manip->render(viewport, 0x7000);
}

void ShapeNode::updateManips()
{
    for (ToolManipulator* manip : m_manips)
        manip->update();
}

void ShapeNode::updateOthers()
{
    // The active manipulator has just handled the event itself; the others are refreshed so that
    // they follow whatever the event changed.
    for (ToolManipulator* manip : m_manips)
        if (manip != m_active)
            manip->update();
}

bool ShapeNode::manipHitTest(Viewport* viewport, const ToolEvent& event, float& depth, int& component)
{
    // The depth is reset before the button test, so it holds FLT_MAX even when another button
    // makes the call return at once. The component is written only on a hit and otherwise keeps
    // the caller's value.
    depth = FLT_MAX;
    if (event.button() != ToolEvent::kLeft)
        return false;
    std::size_t index = 0;
    int hit = ToolManipulator::kNoComponent;
    if (!pickNearestManip(m_manips.data(), m_manips.size(), viewport, event, index, depth, hit))
        return false;
    component = hit;
    return true;
}

Status ShapeNode::onPress(Viewport* viewport, const ToolEvent& event)
{
    if (event.button() != ToolEvent::kLeft)
        return Status::kFail;
    std::size_t index = 0;
    float depth = FLT_MAX;
    int component = -1;
    if (!pickNearestManip(m_manips.data(), m_manips.size(), viewport, event, index, depth, component))
        return Status::kFail;
    // The component under the pointer is selected before the press is passed on, so the
    // manipulator already knows which part was grabbed when its own onPress runs. The extend flag
    // comes from the event's held keys.
    m_active = m_manips[index];
    m_active->selectManip(viewport, component, event.isHeld(ToolEvent::kExtendHeldBit));
    return m_active->onPress(viewport, event);
}

Status ShapeNode::onDrag(Viewport* viewport, const ToolEvent& event)
{
    // Having nothing to drag counts as success here, while onRelease reports failure in the same
    // situation. Clearing the pointer when the manipulators are hidden ends the drag for good: it
    // does not resume if they become visible again before the release.
    if (m_active == nullptr || !manipsVisible()) {
        m_active = nullptr;
        return Status::kSuccess;
    }
    const Status status = m_active->onDrag(viewport, event);
    updateOthers();
    return status;
}

// Fails unless an active, visible manipulator takes the event. The active pointer is cleared on
// both paths, so a drag arriving after the release has no target until the next press.
Status ShapeNode::onRelease(Viewport* viewport, const ToolEvent& event)
{
    Status status = Status::kFail;
    if (m_active != nullptr && manipsVisible()) {
        status = m_active->onRelease(viewport, event);
        updateOthers();
    }
    m_active = nullptr;
    return status;
}

bool ShapeNode::intersectsBoundingBox(const Ray& ray, float& distance, Vector3& normal, sgShapeNode* instance, unsigned, float tolerance)
{
    if (instance == nullptr)
        return false;
    const BoundingBox box = instance->getLocalBoundingBox();
    float t = 0.0f;
    if (!box.intersects(ray, tolerance, t))
        return false;
    const Vector3 hit = ray.getPointAt(t);
    // Measured from the box's centre, so boxes off the origin get the right face.
    const Vector3 local = hit - box.centre();
    // The face that was hit is the one whose plane lies closest to the hit point, so each
    // component of v is the gap between the point and that axis's pair of faces. With half extents
    // (1,2,1) and a local hit at (1,0.5,0.2), v is (0,1.5,0.8); x is smallest and local.x is
    // positive, so the normal is +X.
    const Vector3 half = box.dimensions() * 0.5f;
    const Vector3 v{std::fabs(std::fabs(local.x) - half.x), std::fabs(std::fabs(local.y) - half.y),
                    std::fabs(std::fabs(local.z) - half.z)};
    if (v.x < v.y && v.x < v.z)
        normal = local.x < 0.0f ? -Vector3::kOneX : Vector3::kOneX;
    else if (v.y < v.x && v.y < v.z)
        normal = local.y < 0.0f ? -Vector3::kOneY : Vector3::kOneY;
    else
        normal = local.z < 0.0f ? -Vector3::kOneZ : Vector3::kOneZ;
    distance = ray.distance(hit);
    return true;
}

bool ShapeNode::forwardIntersectsBoundingBox(const Ray& ray, float& distance, Vector3& normal, sgShapeNode* instance, unsigned mode,
                                             float tolerance)
{
    return intersectsBoundingBox(ray, distance, normal, instance, mode, tolerance) && distance >= 0.0f;
}

bool ShapeNode::rayForwardIntersectsBoundsOrIsInside(const Ray& ray, sgShapeNode* instance, float tolerance)
{
    if (instance == nullptr)
        return false;
    const BoundingBox box = instance->getLocalBoundingBox();
    float t = 0.0f;
    // The containment test comes first because a ray starting inside the box may have its box
    // intersection behind the origin, which the t test alone would reject.
    return box.contains(ray.origin) || (box.intersects(ray, tolerance, t) && t >= 0.0f);
}

bool ShapeNode::intersectsBoundingBox(const Frustum& frustum, sgShapeNode* instance, unsigned)
{
    // A box that is only partly in the frustum counts as a hit; just the fully outside result is
    // refused.
    return instance != nullptr && frustum.test(instance->getLocalBoundingBox()) != Frustum::kTestOutside;
}

// ---- CameraNode

Node* CameraNode::create() { return allocateNode<CameraNode>(); }
// Names ShapeNode as the base type, so the camera's own attribute numbers start at 7, directly
// after Instances at 6.
Status CameraNode::Register(Module& m)
{
    return m.registerNode(TypeName(), kClassTypeId, ShapeNode::kClassTypeId, registerAttributes, registerComputeSets, create,
                          L"A camera in the 3D viewport", false);
}
Status CameraNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }

Status CameraNode::registerAttributes(NodeTemplate& t)
{
    t.addFloatAttribute(kDistance, L"Distance", FloatOptions().defaultValue(0.0f).unitType(kUnitDistance)
                                                    .docString(L"Distance from the camera to the center of interest point"));
    t.addFloatAttribute(kNearPlane, L"NearPlane", FloatOptions().defaultValue(5.0f).unitType(kUnitDistance)
                                                      .docString(L"Distance from the camera to the near clipping plane"));
    t.addFloatAttribute(kFarPlane, L"FarPlane", FloatOptions().defaultValue(100.0f).unitType(kUnitDistance)
                                                    .docString(L"Distance from the camera to the far clipping plane"));
    // The angle is in radians, as getProjectionMatrix passes half of it straight to std::tan; the
    // default is 45 degrees.
    t.addFloatAttribute(kFOV, L"FOV", FloatOptions().defaultValue(0.7853982f).unitType(kUnitAngle).docString(L"The Field of view of the camera"));
    t.addBoolAttribute(kIsOrthographic, L"IsOrthographic",
                       BoolOptions().defaultValue(false).docString(L"Whether the projection mode of the camera is orthographic"));
    // The projection multiplies this by the viewport's pixel size, so it acts as scene units per
    // pixel: at the default 0.01, a view 800 pixels wide spans 8 units.
    t.addFloatAttribute(kOrthographicSize, L"OrthographicSize",
                        FloatOptions().defaultValue(0.01f)
                            .docString(L"Percentage of the viewport size used to create the relative size for the camera"));
    t.addNullAttribute(kActiveConnection, L"ActiveConnection", NullOptions().docString(L"Reference to settings node to store active camera"));
    t.addFloatAttribute(kMinimumZoomDistance, L"MinimumZoomDistance",
                        FloatOptions().defaultValue(kDefaultMinimumZoomDistance)
                            .docString(L"The minimum distance traveled in when the camera zooms in."));
    return Status::kSuccess;
}

Status CameraNode::registerComputeSets(NodeTemplate& t)
{
    // Ties the projection settings to ActiveConnection as its inputs, while emptyCompute supplies
    // no value. MinimumZoomDistance is left out of the inputs and does not enter the projection.
    return addComputeSet(t, {kDistance, kNearPlane, kFarPlane, kFOV, kIsOrthographic, kOrthographicSize}, {kActiveConnection},
                         emptyCompute);
}

Matrix CameraNode::getProjectionMatrix(int width, int height) const
{
    const float n = getNearPlane(), f = getFarPlane();
    // A flat or inverted depth range has no projection; keep the matrix finite.
    const float depth = f - n != 0.0f ? f - n : 1.0f;
    Matrix p;
    if (getIsOrthographic()) {
        // The view volume is centred on the axis, so right + left and top + bottom are zero and
        // the x and y offsets vanish. For 800 by 600 pixels at 0.01 the volume is 8 by 6 units,
        // giving scales of 0.25 and 0.333. A zero width or height is replaced by 1 to avoid
        // dividing by zero.
        const float s = getOrthographicSize();
        const float right = float(width) * s * 0.5f, top = float(height) * s * 0.5f;
        const float left = -right, bottom = -top;
        const float w = right - left != 0.0f ? right - left : 1.0f;
        const float h = top - bottom != 0.0f ? top - bottom : 1.0f;
        p = Matrix();
        p.at(0, 0) = 2.0f / w;
        p.at(1, 1) = 2.0f / h;
        p.at(2, 2) = -2.0f / depth;
        p.at(3, 0) = -(right + left) / w;
        p.at(3, 1) = -(top + bottom) / h;
        p.at(3, 2) = -(f + n) / depth;
        p.at(3, 3) = 1.0f;
        return p;
    }
    // The standard perspective of the vertical field of view; a zero height counts as one.
    const float aspect = float(width) / float(height > 0 ? height : 1);
    // At the default 45 degrees the tangent of the half angle is 0.414 and cot is 2.414; for an
    // 800 by 600 view the x scale is then 2.414 / 1.333 = 1.811. A zero angle would make cot
    // infinite, so it falls back to 1.
    const float tangent = std::tan(getFOV() * 0.5f);
    const float cot = tangent != 0.0f && std::isfinite(tangent) ? 1.0f / tangent : 1.0f;
    p.at(0, 0) = aspect != 0.0f ? cot / aspect : cot;
    p.at(1, 1) = cot;
    // Maps depth to the range -1 to 1 after the divide by w. With near 5 and far 100 the two terms
    // are -1.105 and -10.526: a point at z = -5 gives -5 over w = 5, so -1, and one at z = -100
    // gives 100 over 100, so 1.
    p.at(2, 2) = -(f + n) / depth;
    // Copies -z into w, which is what makes distant things smaller. The last diagonal element must
    // be 0 for this, or w would no longer be the plain distance along the view axis.
    p.at(2, 3) = -1.0f;
    p.at(3, 2) = -2.0f * f * n / depth;
    p.at(3, 3) = 0.0f;
    return p;
}

Matrix CameraNode::getProjectionMatrix(const Viewport* viewport) const
{
    // Without a viewport the projection is still usable, with a 4:3 shape.
    if (viewport == nullptr)
        return getProjectionMatrix(640, 480);
    return getProjectionMatrix(int(viewport->width()), int(viewport->height()));
}

Matrix CameraNode::getModelviewProjectionMatrix(const Viewport* viewport) const
{
    // Null is accepted throughout: the camera matrix is then a default one, and
    // getProjectionMatrix uses its own fallback size.
    Matrix world = viewport != nullptr ? viewport->getCameraWorldMatrix() : Matrix();
    world.at(3, 3) = 1.0f;
    return getProjectionMatrix(viewport) * world;
}

// ---- JointNode

Node* JointNode::create() { return allocateNode<JointNode>(); }
Status JointNode::Register(Module& m)
{
    return m.registerNode(TypeName(), kClassTypeId, ShapeNode::kClassTypeId, registerAttributes, registerComputeSets, create,
                          L"A joint in a skeleton, used for deforming geometry and meshes", false);
}
Status JointNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }

Status JointNode::registerAttributes(NodeTemplate& t)
{
    t.addFloatAttribute(kJointRadius, L"JointRadius",
                        FloatOptions().defaultValue(DefaultSize).unitType(kUnitDistance).docString(L"Defines the display size of the joint"));
    // Holds one element per connected child instance; connectChildInstance grows the array.
    t.addNullAttribute(kChildJoints, L"ChildJoints",
                       NullOptions().array(true).flags(Database::getDontAffectSelectionFlag())
                           .docString(L"A null attribute that maintains connections to all child joints"));
    t.addNullAttribute(kLimit, L"Limit", NullOptions().docString(L"Maintains a reference to this joint's limit."));
    t.addNullAttribute(kSoftLimit, L"SoftLimit", NullOptions().docString(L"Maintains a reference to this joint's soft limit."));
    return Status::kSuccess;
}

Status JointNode::registerComputeSets(NodeTemplate& t)
{
    // Makes Instances depend on the radius and on ChildJoints, though no value is computed.
    // ChildJoints is fed from the children's transforms, and the joint's bounding box stretches to
    // those children, so both inputs bear on what an instance shows.
    return addComputeSet(t, {kJointRadius, kChildJoints}, {kInstances}, emptyCompute);
}

// Drawing, bounds and picking all read this, so they stay in step when the display scale changes.
// With no settings node the scale is 1, and the default radius of 0.02 gives 0.02 x 1 x 0.5 =
// 0.01.
float JointNode::displaySize() const
{
    float scale = 1.0f;
    if (const Node* settings = Application::getGlobalRoamingSettingsNode())
        scale = settings->getAttribute(GlobalRoamingSettingsNode::kJointDisplayScale).asFloat();
    return scale * getJointRadius() * 0.5f;
}

// Joint glyphs draw with the scene's lines.
constexpr unsigned kJointPass = 0x1000;

Status JointNode::render(sgTransformNode* transform, sgShapeNode* instance, Viewport* viewport, int status, int style)
{
    if (viewport == nullptr)
        return Status::kSuccess;
    // The instance's material takes precedence, then the joint colour from the settings; grey
    // remains when neither exists. The status then gets the last word by shading whichever was
    // chosen.
    Colour colour = Colour::kGrey;
    if (const MaterialNode* material = instance != nullptr ? instance->getMaterial() : nullptr)
        colour = material->getDiffuseColour();
    else if (const auto* colours = nodeAs<ColourSettingsNode>(Application::getColourSettingsNode()))
        colour = colours->getJointColour();
    colour = viewport->getStatusColour(Viewport::ObjectStatus(status), colour);
    if (style == Viewport::kBoundingBox)
        return ShapeNode::render(transform, instance, viewport, status, style);
    gl::Device* device = viewport->getDevice();
    // The factory is used by reference below, so its absence has to be caught here. The individual
    // widgets may still be null, and each is tested before use so that one missing widget does not
    // stop the others.
    if (transform == nullptr || device == nullptr || device->getWidgetFactory() == nullptr)
        return Status::kSuccess;

    widgets::WidgetFactory& factory = viewport->getWidgetFactory();
    auto* sphere = static_cast<widgets::WireSphere*>(factory.getWidget(widgets::WireSphere::kTypeId));
    auto* link = static_cast<widgets::JointLink*>(factory.getWidget(widgets::JointLink::kTypeId));
    auto* line = static_cast<widgets::Line*>(factory.getWidget(widgets::Line::kTypeId));
    const float d = displaySize();
    const Matrix world = transform->getWorldMatrix();
    // Only the three axis rows are scaled; row 3 holds the position and must stay as it is, or the
    // glyph would slide towards the origin. The scaled rows also serve as the axis lines' offsets,
    // so each line ends on the sphere when the transform itself has no scale.
    Matrix scaled = world;
    for (int row = 0; row < 3; ++row)
        scaled.setRow(row, world.row(row) * d);
    if (sphere != nullptr) {
        sphere->setColour(colour);
        sphere->draw(scaled, kJointPass);
    }
    if (line != nullptr) {
        const Vector3 p = world.getTranslation();
        const Colour axisColours[3] = {Colour::kRed, Colour::kGreen, Colour::kBlue};
        for (int axis = 0; axis < 3; ++axis) {
            line->setColour(axisColours[axis]);
            line->draw(p, p + scaled.row(axis), kJointPass);
        }
    }
    if (link == nullptr)
        return Status::kSuccess;
    link->setColour(colour);
    link->setSize(d);
    // Looks at direct children only and needs a joint under each one. The link gets the unscaled
    // world matrix because its size has already been set separately through setSize.
    for (Node* child = transform->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        auto* childTransform = nodeAs<sgTransformNode>(child);
        if (childTransform != nullptr && childTransform->getSgShape() != nullptr && getJointNode(childTransform) != nullptr)
            link->draw(world, childTransform->getWorldMatrix(), kJointPass);
    }
    return Status::kSuccess;
}

Status JointNode::calculateLocalBoundingBox(sgTransformNode* transform, sgShapeNode*, BoundingBox& box)
{
    // Starts from a cube around the glyph, so the box has volume even for a joint without
    // children, then stretches it to each direct child joint's position. With a size of 0.01 and a
    // child at (0,1,0), the maximum becomes (0.01,1,0.01) while the minimum stays at -0.01. The
    // child's own glyph size is not added.
    const float d = displaySize();
    box.min = {-d, -d, -d};
    box.max = {d, d, d};
    if (transform == nullptr)
        return Status::kSuccess;
    // Child positions are read in world space, so they have to be brought back into this joint's
    // space before they can extend its local box.
    const Matrix toLocal = transform->getWorldMatrix().quickInvert();
    for (Node* child = transform->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        auto* childTransform = nodeAs<sgTransformNode>(child);
        if (childTransform == nullptr || getJointNode(childTransform) == nullptr)
            continue;
        box.expand(toLocal.transformVector(childTransform->getWorldMatrix().getTranslation()));
    }
    return Status::kSuccess;
}

sgTransformNode* JointNode::getFirstSgTransformParent() const
{
    // A joint shown by several instances is represented by the first one alone; with no instance
    // the result is null.
    const sgShapeNode* instance = getFirstInstance();
    return instance != nullptr ? instance->getParentSgTransform() : nullptr;
}

JointNode* JointNode::getJointNode(const sgTransformNode* transform)
{
    if (transform == nullptr)
        return nullptr;
    // Shapes that hold other data are passed over, so a joint is found even when it is not the
    // transform's first shape. Only direct children are searched.
    for (Node* child = transform->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        auto* shape = nodeAs<sgShapeNode>(child);
        if (shape == nullptr)
            continue;
        if (auto* joint = nodeAs<JointNode>(static_cast<Node*>(shape->getDataNode())))
            return joint;
    }
    return nullptr;
}

namespace {

// The transforms below a transform with no other transform between them.
void childTransforms(const Node* parent, pod_vector<sgTransformNode*>& out)
{
    // Recursion goes through nodes that are not transforms and stops at each transform it finds,
    // so transforms nested further down are left to that child.
    for (Node* child = parent->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (auto* t = nodeAs<sgTransformNode>(child))
            out.push_back(t);
        else
            childTransforms(child, out);
    }
}

// The point of the circle (centre 0, radius r, in the plane of normal n) nearest the ray, and
// its distance from the ray.
Vector3 closestPointOnCircle(const Ray& ray, const Vector3& n, float r, float& separation)
{
    Vector3 inPlane;
    const float facing = n.dot(ray.direction);
    if (std::fabs(facing) > 1e-6f) {
        // Finds where the ray crosses the circle's plane. For n = Z, origin (3,0,5) and direction
        // (0,0,-1), facing is -1 and t is 5, giving (3,0,0); with r = 0.01 the result is
        // (0.01,0,0) at a separation of 2.99. A crossing behind the origin is replaced by the
        // origin itself.
        const float t = -n.dot(ray.origin) / facing;
        inPlane = ray.getPointAt(t > 0.0f ? t : 0.0f);
    } else {
        inPlane = ray.origin;
    }
    // The clamped and the parallel cases can leave the point off the plane, so its component along
    // n is removed before it is pushed out to the radius.
    inPlane = inPlane - n * n.dot(inPlane);
    // A point at the centre has no direction, so some vector perpendicular to n is used. The 0.9
    // test avoids crossing X with an n close to X, which would give almost nothing. The normalise
    // after the comma belongs to this branch as well.
    if (!inPlane.normalise())
        inPlane = std::fabs(n.x) < 0.9f ? Vector3::kOneX.cross(n) : Vector3::kOneY.cross(n), inPlane.normalise();
    const Vector3 point = inPlane * r;
    Vector3 d = ray.direction;
    if (!d.normalise())
        d = -Vector3::kOneZ;
    // Clamping at zero measures from the ray's origin when the circle point lies behind it, not
    // from the backward extension of the ray.
    const float along = (point - ray.origin).dot(d);
    separation = (ray.origin + d * (along > 0.0f ? along : 0.0f) - point).magnitude();
    return point;
}

// The segment a-b against the ray: true when they pass within tolerance x the distance along
// the ray; point is on the segment, normal from the ray towards it.
bool closestPointOnLine(const Ray& ray, const Vector3& a, const Vector3& b, float tolerance, Vector3& point, Vector3& normal)
{
    // The direction is made unit length so that t below is a true distance and the formula for s
    // can leave out the d.d term.
    Vector3 d = ray.direction;
    if (!d.normalise())
        return false;
    const Vector3 e = b - a;
    const Vector3 w = ray.origin - a;
    const float ee = e.dot(e), de = d.dot(e), dw = d.dot(w), ew = e.dot(w);
    const float denominator = ee - de * de;
    // Solves for the nearest point along the segment. A ray from the origin towards -Z and a
    // segment from (-1,0.05,-10) to (1,0.05,-10) give ee = 4, de = 0 and ew = 2, so s = 0.5; the
    // separation is 0.05 at t = 10, a hit for tolerance 0.01 since the limit is 0.1. Parallel
    // lines project the origin onto the segment instead, and a zero-length segment uses a.
    float s = ee > 0.0f ? (denominator > 1e-12f ? (ew - de * dw) / denominator : ew / ee) : 0.0f;
    s = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
    point = a + e * s;
    float t = (point - ray.origin).dot(d);
    if (t < 0.0f)
        return false;
    const Vector3 onRay = ray.origin + d * t;
    normal = point - onRay;
    const float separation = normal.magnitude();
    // A ray that passes exactly through the segment leaves no direction between the two, so the
    // normal faces back along the ray.
    if (!normal.normalise())
        normal = -d;
    return separation < t * tolerance;
}

// The directions a link is built on: v runs from the joint to the child, f and g point sideways.
// They are unit length, and perpendicular to one another unless a coincident child makes them
// copies of the joint's axes.
struct LinkFrame
{
    Vector3 v, f, g;
};

LinkFrame linkFrame(const Matrix& joint, const Vector3& childPosition)
{
    LinkFrame frame;
    frame.v = childPosition - joint.getTranslation();
    if (frame.v.magnitude() < 0.0000001f) {
        // A child on the joint itself: the joint's own axes.
        frame.v = joint.row(0);
        frame.f = joint.row(1);
        frame.g = joint.row(2);
        frame.v.normalise();
        frame.f.normalise();
        frame.g.normalise();
        return frame;
    }
    // Scale and translation are stripped so that only the joint's rotation remains. The sideways
    // axes are chosen in that rotated space and turned back afterwards, which makes the link roll
    // with the joint.
    Matrix rotation = joint;
    rotation.orthonormalise();
    rotation.setTranslation(Vector3::kZero);
    const Matrix back = rotation.quickInvert();
    Vector3 h = back.rotateVector(frame.v);
    h.normalise();
    // Y is the reference unless the link runs within about 18 degrees of it, where the cross
    // product would shrink towards zero; X takes over there. For a link along +X, h is (1,0,0), so
    // f is (0,0,-1) and g is (0,1,0).
    const Vector3 axis = std::fabs(h.dot(Vector3::kOneY)) < 0.95f ? Vector3::kOneY : Vector3::kOneX;
    Vector3 f = axis.cross(h);
    f.normalise();
    const Vector3 g = h.cross(f);
    frame.f = rotation.rotateVector(f);
    frame.g = rotation.rotateVector(g);
    frame.v.normalise();
    return frame;
}

// The link pyramid's five points and its eight edges.
void linkPoints(const Vector3& jointPosition, const Vector3& childPosition, const LinkFrame& frame, float r, Vector3 out[5])
{
    // The square base sits r along the link and its corners lie r from its centre. With the joint
    // at the origin, the child at (1,0,0) and r = 0.1, the centre is (0.1,0,0), corner 0 is
    // (0.1,0,-0.1) and corner 1 is (0.1,-0.1,0). Consecutive corners are neighbours, which the
    // edge table relies on.
    const Vector3 c = jointPosition + frame.v * r;
    out[0] = c + frame.f * r;
    out[1] = c - frame.g * r;
    out[2] = c - frame.f * r;
    out[3] = c + frame.g * r;
    out[4] = childPosition;
}

// Indices into the output of linkPoints: the first four pairs run round the base and the last four
// join each corner to the child's position. The table and the point order must change together.
constexpr int kLinkEdges[8][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 4}, {2, 4}, {3, 4}};

// A segment is outside when clipping it against the planes leaves nothing.
bool segmentOutside(const Frustum& frustum, Vector3 a, Vector3 b)
{
    // Negative distances are outside. Each plane trims the segment and the next one sees only what
    // is left, so a segment that crosses several planes yet misses the volume is still rejected.
    for (const Plane& plane : frustum.planes) {
        const float da = plane.distance(a), db = plane.distance(b);
        if (da < 0.0f && db < 0.0f)
            return true;
        if (da < 0.0f || db < 0.0f) {
            // With distances -1 and 3 the fraction is -1 / -4 = 0.25, so the outside end moves a
            // quarter of the way along. The divisor cannot be zero because exactly one of the two
            // distances is negative here.
            const Vector3 cut = a + (b - a) * (da / (da - db));
            (da < 0.0f ? a : b) = cut;
        }
    }
    return false;
}

} // namespace

bool JointNode::forwardIntersects(const Ray& ray, float& distance, Vector3& normal, sgShapeNode* instance, unsigned mode, float tolerance)
{
    const float r = displaySize();
    // Serves both as the starting value for the nearest-hit search and as the mark for no hit,
    // which the final return tests. A miss therefore leaves FLT_MAX in the caller's distance.
    distance = FLT_MAX;
    for (const Vector3& axis : {Vector3::kOneX, Vector3::kOneY, Vector3::kOneZ}) {
        float separation = 0.0f;
        const Vector3 point = closestPointOnCircle(ray, axis, r, separation);
        const float t = ray.distance(point);
        // The permitted gap grows with distance, so the thin circles stay equally easy to hit in a
        // perspective view whether near or far.
        if (separation < t * tolerance && t < distance) {
            distance = t;
            // The circles are centred on the joint, so the direction to the point is the outward
            // normal. A display size of zero gives no direction, and X is used.
            normal = point;
            if (!normal.normalise())
                normal = Vector3::kOneX;
        }
    }
    sgTransformNode* transform = instance != nullptr ? instance->getParentSgTransform() : nullptr;
    if ((mode & 0x40) == 0 && transform != nullptr) {
        const Matrix joint = transform->getWorldMatrix();
        // The links are built from world positions, so the ray is moved out of the joint's space
        // first: its origin as a point, its direction by rotation only.
        const Ray world{joint.transformVector(ray.origin), joint.rotateVector(ray.direction)};
        pod_vector<sgTransformNode*> children;
        // Collects the nearest transforms below, also through other nodes, without testing whether
        // they carry a joint.
        childTransforms(transform, children);
        for (sgTransformNode* child : children) {
            const Vector3 childPosition = child->getWorldMatrix().getTranslation();
            Vector3 points[5];
            linkPoints(joint.getTranslation(), childPosition, linkFrame(joint, childPosition), r, points);
            for (const auto& edge : kLinkEdges) {
                Vector3 point, edgeNormal;
                if (!closestPointOnLine(world, points[edge[0]], points[edge[1]], tolerance, point, edgeNormal))
                    continue;
                const float t = world.distance(point);
                if (t < distance) {
                    distance = t;
                    normal = edgeNormal;
                }
            }
        }
    }
    return distance < FLT_MAX;
}

bool JointNode::intersects(const Frustum& frustum, sgShapeNode* instance, unsigned)
{
    const float r = displaySize();
    // The sphere is outside only when it lies wholly behind one plane.
    if (frustum.test(Vector3::kZero, r) != Frustum::kTestOutside)
        return true;
    sgTransformNode* transform = instance != nullptr ? instance->getParentSgTransform() : nullptr;
    if (transform == nullptr)
        return false;
    pod_vector<sgTransformNode*> children;
    childTransforms(transform, children);
    for (sgTransformNode* child : children) {
        // The frustum is in the joint's space, so the child's local position is used with the
        // joint at the origin and a default matrix. The ray test does the same work in world
        // space.
        const Vector3 childPosition = child->getLocalMatrix().getTranslation();
        Vector3 points[5];
        linkPoints(Vector3::kZero, childPosition, linkFrame(Matrix(), childPosition), r, points);
        for (const auto& edge : kLinkEdges)
            if (!segmentOutside(frustum, points[edge[0]], points[edge[1]]))
                return true;
    }
    return false;
}

bool JointNode::connectChildInstance(sgShapeNode* child)
{
    sgTransformNode* childTransform = child != nullptr ? child->getParentSgTransform() : nullptr;
    if (childTransform == nullptr)
        return false;
    AttributeArray children = getAttributeArray(kChildJoints);
    // The old size is the index of the new last element. Each call appends one without looking for
    // an earlier entry, so connecting the same child twice gives two elements.
    const std::size_t n = children.size();
    children.resize(n + 1);
    children[n].connect(childTransform->getAttribute(sgTransformNode::kWorldMinBound), false, false);
    return true;
}

bool JointNode::connectToInstance(sgShapeNode* instance, bool force)
{
    // The base result is not passed on, and this override returns true on every path, so callers
    // cannot tell from it whether the data connection was made.
    ShapeNode::connectToInstance(instance, force);
    sgTransformNode* transform = instance != nullptr ? instance->getParentSgTransform() : nullptr;
    // The instance must already sit under its transform, and that under the parent joint's
    // transform, when this is called. Otherwise the walk ends here and the parent joint gets no
    // ChildJoints element.
    Node* grandparent = transform != nullptr ? transform->getParent() : nullptr;
    if (grandparent == nullptr)
        return true;
    for (Node* child = grandparent->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        auto* shape = nodeAs<sgShapeNode>(child);
        if (shape == nullptr)
            continue;
        // The shapes beside the instance's transform belong to the parent joint. Each one that
        // shows a joint receives the child, so several joint shapes under one transform are all
        // linked.
        if (auto* parentJoint = nodeAs<JointNode>(static_cast<Node*>(shape->getDataNode())))
            parentJoint->connectChildInstance(instance);
    }
    return true;
}

} // namespace kvx
