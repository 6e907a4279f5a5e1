/*
 * Defines the node types that hold application, plug-in, colour and camera settings, and registers
 * the scene node types by id. Values live in node attributes, so the typed accessors are thin
 * wrappers that add unit conversion, while setter rules keep the near and far pairs in order. The
 * camera settings hold the active camera as a connection and derive its transforms from the graph
 * on each call. Registration has two routes: the settings types go through a shared template, and
 * the scene types are looked up in a table that maps a type id to its register function.
 */
#include "kvx2/src/nodes/SettingsNodes.h"

#include "kvx2/src/Database.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/Module.h"
#include "kvx2/src/nodes/ConstraintNodes.h"
#include "kvx2/src/nodes/DataNodes.h"
#include "kvx2/src/nodes/GeometryNodes.h"
#include "kvx2/src/nodes/NodeAllocation.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/ShapeNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"

#include <cfloat>
#include <new>
#include <utility>

namespace kvx {

namespace {

// T has to provide TypeName, kClassTypeId, registerAttributes and create as statics. Node is
// passed as the base type of each class registered this way, so it suits only types that extend
// Node directly.
template <typename T>
Status registerType(Module& module, const wchar_t* doc)
{
    return module.registerNode(T::TypeName(), T::kClassTypeId, Node::kClassTypeId, T::registerAttributes, nullptr,
                               T::create, doc, false);
}

// Reads the value held in the element itself instead of going through asFloat, which lets a setter
// rule look at the partner value exactly as stored. A node without that element yields 0.
float storedFloat(const Node* node, std::size_t id)
{
    const db2::Element* e = node->getAttribute(id).element();
    return e != nullptr ? *e->value().get<float>() : 0.0f;
}

using Roaming = GlobalRoamingSettingsNode;

// The near value never passes the far one (both read as stored).
void nearClipRule(Node* node, float value, float& stored)
{
    // With far at 1000, a near value of 5 is stored as 5 and one of 1500 as 1000; equal planes are
    // allowed. Because each rule looks at the partner's current value, the order of two writes
    // matters. Going from 0.1 and 1000 to 2000 and 5000 works if far is set first; setting near
    // first stores 1000, and the later far write does not correct it.
    const float far = storedFloat(node, Roaming::kCameraFarClipPlane);
    stored = far < value ? far : value;
}
void farClipRule(Node* node, float value, float& stored)
{
    // The mirror of the near rule: with near at 0.1, a far value of 0.05 is stored as 0.1. When
    // both planes move below the current near value, near has to be written first.
    const float near = storedFloat(node, Roaming::kCameraNearClipPlane);
    stored = near > value ? near : value;
}
void nearFadeRule(Node* node, float value, float& stored)
{
    // With the far fade at 200, a near fade of 250 is stored as 200. The partner is left as it is;
    // only the value being written gives way.
    const float far = storedFloat(node, Roaming::kGridFarFade);
    stored = far < value ? far : value;
}
void farFadeRule(Node* node, float value, float& stored)
{
    // With the near fade at 100, a far fade of 50 is stored as 100. To move the whole range
    // upwards, write the far fade before the near one.
    const float near = storedFloat(node, Roaming::kGridNearFade);
    stored = near > value ? near : value;
}

} // namespace

// ---- GlobalLocalSettingsNode

Node* GlobalLocalSettingsNode::create() { return allocateNode<GlobalLocalSettingsNode>(); }
Status GlobalLocalSettingsNode::Register(Module& m)
{
    return registerType<GlobalLocalSettingsNode>(m, L"Stores local user settings which are global to the application all in one place.");
}
Status GlobalLocalSettingsNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }
// The type adds no attributes of its own; a node of it has just what Node provides.
Status GlobalLocalSettingsNode::registerAttributes(NodeTemplate&) { return Status::kSuccess; }

// ---- GlobalRoamingSettingsNode

Node* GlobalRoamingSettingsNode::create() { return allocateNode<GlobalRoamingSettingsNode>(); }
Status GlobalRoamingSettingsNode::Register(Module& m)
{
    return registerType<GlobalRoamingSettingsNode>(m, L"Stores roaming user settings which are global to the application all in one place.");
}
Status GlobalRoamingSettingsNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }

Status GlobalRoamingSettingsNode::registerAttributes(NodeTemplate& t)
{
    EnumOptions distance;
    distance.docString(L"The type of distance units to use in the UI.");
    // The choice values are the Distance::Unit values themselves, so getDistanceUnits can cast the
    // stored integer straight back.
    for (int unit = 0; unit < Distance::kNumUnits; ++unit)
        distance.choice(unsigned(unit), Distance::getUnitName(Distance::Unit(unit)));
    // The custom choice lies outside the loop's range and has to equal kCustomDistanceUnit, which
    // the distance accessors test for. If Distance gained a ninth unit, the loop would use 8 as
    // well and the two choices would collide.
    distance.choice(8, L"Custom").defaultValue(2);
    t.addEnumAttribute(kDistanceUnits, L"DistanceUnits", distance);
    t.addFloatAttribute(kCustomDistanceUnitToMeters, L"CustomDistanceUnitToMeters",
                        // A factor of 0 would make every custom distance infinite and store every one as 0.
                        FloatOptions().defaultValue(1.0f).min(0.001f).docString(L"The size of custom distance units (when used) in the UI."));
    t.addEnumAttribute(kAngleUnits, L"AngleUnits",
                       EnumOptions().docString(L"The type of angle units to use in the UI.").choice(0, L"Radians").choice(1, L"Degrees").defaultValue(1));
    t.addEnumAttribute(kMassUnits, L"MassUnits",
                       EnumOptions().docString(L"The type of mass units to use in the UI.").choice(0, L"Kilogram").defaultValue(0));
    EnumOptions time;
    time.docString(L"The type of time units to use in the UI.");
    // As with distances, the choice values equal the Time::Unit values, which getTimeUnits relies
    // on when it casts.
    for (int unit = 0; unit < Time::kNumUnits; ++unit)
        time.choice(unsigned(unit), Time::getUnitName(Time::Unit(unit)));
    time.defaultValue(Time::k24FPS);
    t.addEnumAttribute(kTimeUnits, L"TimeUnits", time);
    t.addVector3Attribute(kUpVector, L"UpVector", Vector3Options().defaultValue(Vector3::kOneY).docString(L"Up vector for the world"));
    // FLT_MIN is the smallest positive normal float, not the most negative one, so as a minimum it
    // rules out zero and negative sizes while leaving practically every positive size available.
    t.addFloatAttribute(kJointDisplayScale, L"JointDisplayScale",
                        FloatOptions().defaultValue(1.25f).min(FLT_MIN).max(FLT_MAX).unitType(kUnitDistance).docString(L"Size of joints in the viewport"));
    t.addFloatAttribute(kLocatorDisplayScale, L"LocatorDisplayScale",
                        FloatOptions().defaultValue(1.0f).min(FLT_MIN).max(FLT_MAX).unitType(kUnitDistance).docString(L"Size of locators in the viewport"));
    t.addFloatAttribute(kManipSize, L"ManipSize", FloatOptions().defaultValue(100.0f).docString(L"Size of manipulators"));
    t.addFloatAttribute(kManipHandleSize, L"ManipHandleSize", FloatOptions().defaultValue(0.25f).docString(L"Size of the manipulators handle"));
    t.addBoolAttribute(kShowAttributeEditorHelp, L"ShowAttributeEditorHelp", BoolOptions().defaultValue(true));
    t.addBoolAttribute(kGridEnabled, L"GridEnabled", BoolOptions().defaultValue(true));
    const wchar_t* gridDoc = L"The amount of spacing between major grid lines of the grid in viewports.";
    t.addFloatAttribute(kGridSpacing, L"GridSpacing", FloatOptions().defaultValue(1.0f).min(FLT_MIN).unitType(kUnitDistance).docString(gridDoc));
    // The setter ties this value to GridNearFade, just as the setter below ties that one to this.
    // Both defaults, 200 and 100, already satisfy the rules, and any new defaults should keep near
    // at or below far.
    t.addFloatAttribute(kGridFarFade, L"GridFarFade",
                        FloatOptions().defaultValue(200.0f).min(0.01f).unitType(kUnitDistance).setter(farFadeRule).docString(gridDoc));
    t.addFloatAttribute(kGridNearFade, L"GridNearFade",
                        FloatOptions().defaultValue(100.0f).min(0.01f).unitType(kUnitDistance).setter(nearFadeRule).docString(gridDoc));
    t.addBoolAttribute(kParentToSelected, L"ParentToSelected",
                       BoolOptions().defaultValue(false).docString(L"Controls whether created objects are parented to selected object or not."));
    t.addBoolAttribute(kJointLimitCoupledOffsets, L"JointLimitCoupledOffsets",
                       BoolOptions().defaultValue(false).docString(L"Controls whether rotating the joint limits offset also rotates the limit itself"));
    // The clip planes are paired through their setters in the same way as the grid fades, with 0.1
    // and 1000 as a valid starting range.
    t.addFloatAttribute(kCameraNearClipPlane, L"CameraNearClipPlane",
                        FloatOptions().defaultValue(0.1f).min(FLT_MIN).max(FLT_MAX).unitType(kUnitDistance).setter(nearClipRule)
                            .docString(L"Near clip plane to use when reseting cameras"));
    t.addFloatAttribute(kCameraFarClipPlane, L"CameraFarClipPlane",
                        FloatOptions().defaultValue(1000.0f).min(FLT_MIN).max(FLT_MAX).unitType(kUnitDistance).setter(farClipRule)
                            .docString(L"Far clip plane to use when reseting cameras"));
    t.addFloatAttribute(kTwistLimitSize, L"TwistLimitSize",
                        FloatOptions().defaultValue(0.4f).unitType(kUnitDistance)
                            .docString(L"Controls the size of the twist limits relative to the swing cones"));
    t.addBoolAttribute(kNavigatorFollowSelection, L"NavigatorFollowSelection", BoolOptions().defaultValue(true));
    return Status::kSuccess;
}

// The result can be kCustomDistanceUnit, which is not one of the units listed by Distance. Test
// for it before passing the unit to a Distance conversion, as the two accessors below do.
Distance::Unit GlobalRoamingSettingsNode::getDistanceUnits() const { return Distance::Unit(getAttribute(kDistanceUnits).asInt()); }
bool GlobalRoamingSettingsNode::setDistanceUnits(Distance::Unit unit) { return getAttribute(kDistanceUnits).setInt(unit); }
float GlobalRoamingSettingsNode::getCustomDistanceUnitToMeters() const { return getAttribute(kCustomDistanceUnitToMeters).asFloat(); }
bool GlobalRoamingSettingsNode::setCustomDistanceUnitToMeters(float metres) { return getAttribute(kCustomDistanceUnitToMeters).setFloat(metres); }
Angle::Unit GlobalRoamingSettingsNode::getAngleUnits() const { return Angle::Unit(getAttribute(kAngleUnits).asInt()); }
GlobalRoamingSettingsNode::MassUnits GlobalRoamingSettingsNode::getMassUnits() const
{
    return MassUnits(getAttribute(kMassUnits).asInt());
}
Time::Unit GlobalRoamingSettingsNode::getTimeUnits() const { return Time::Unit(getAttribute(kTimeUnits).asInt()); }
const Vector3& GlobalRoamingSettingsNode::getUpVector() const { return getAttribute(kUpVector).asVector3(); }
bool GlobalRoamingSettingsNode::setUpVector(const Vector3& up) { return getAttribute(kUpVector).setVector3(up); }

// Gives a stored length in the unit chosen for the UI. For the custom unit the raw value is
// divided by the metres per unit: a stored 3 with a factor of 0.5 reads as 6. The other units
// leave the conversion to the attribute.
float GlobalRoamingSettingsNode::getDistanceAttribute(std::size_t id) const
{
    const Distance::Unit unit = getDistanceUnits();
    if (unit == kCustomDistanceUnit)
        return getAttribute(id).asFloat() / getCustomDistanceUnitToMeters();
    return getAttribute(id).asFloatDistance(unit);
}

// The inverse of getDistanceAttribute: 6 custom units at a factor of 0.5 are stored as 3. Changing
// the unit or the factor later does not rewrite stored lengths; it only changes the number they
// are shown as.
bool GlobalRoamingSettingsNode::setDistanceAttribute(std::size_t id, float value)
{
    const Distance::Unit unit = getDistanceUnits();
    if (unit == kCustomDistanceUnit)
        return getAttribute(id).setFloat(value * getCustomDistanceUnitToMeters());
    return getAttribute(id).setFloatDistance(value, unit);
}

// ---- plug-in settings

Node* PluginSettingsRootNode::create() { return allocateNode<PluginSettingsRootNode>(); }
Status PluginSettingsRootNode::Register(Module& m) { return registerType<PluginSettingsRootNode>(m, L"Container node for plugin settings nodes"); }
Status PluginSettingsRootNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }
Status PluginSettingsRootNode::registerAttributes(NodeTemplate& t)
{
    // The literal 6 is the id that getSearchPaths reads, so the two have to change together.
    return t.addStringArrayAttribute(6, L"SearchPaths", StringArrayOptions().docString(L"Contains a list of all of the search paths for plug-ins"));
}
const StringArray& PluginSettingsRootNode::getSearchPaths() const { return getAttribute(6).asStringArray(); }

// Searches direct children only and returns the first whose path is exactly equal; no normalising
// is done, so another spelling of the same path does not match. The type test has to come first,
// because attribute 6 is the path only on a PluginSettingsNode; on this root, for example, it is
// the string array of search paths.
Node* PluginSettingsRootNode::findPluginSettings(const String& path) const
{
    for (Node* child = getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->is(PluginSettingsNode::kClassTypeId) && child->getAttribute(6).asString() == path)
            return child;
    return nullptr;
}

Node* PluginSettingsNode::create() { return allocateNode<PluginSettingsNode>(); }
Status PluginSettingsNode::Register(Module& m) { return registerType<PluginSettingsNode>(m, L"Settings for plugins"); }
Status PluginSettingsNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }
Status PluginSettingsNode::registerAttributes(NodeTemplate& t)
{
    // findPluginSettings compares this attribute by its id, so Path has to stay at 6.
    t.addStringAttribute(6, L"Path", StringOptions());
    t.addBoolAttribute(7, L"LoadOnStartup", BoolOptions().defaultValue(true));
    return Status::kSuccess;
}

// ---- colours

Node* ColourSettingsNode::create() { return allocateNode<ColourSettingsNode>(); }
Status ColourSettingsNode::Register(Module& m) { return registerType<ColourSettingsNode>(m, L"Holds colour settings for the 3D viewport"); }
Status ColourSettingsNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }

Status ColourSettingsNode::registerAttributes(NodeTemplate& t)
{
    struct Entry { const wchar_t* name; Colour colour; const wchar_t* doc; };
    // The position of a row fixes its attribute id: row 0, BackgroundColour, becomes 6 and row 4,
    // DefaultColour, becomes 10. Inserting or reordering rows therefore renumbers the colours that
    // follow, and code that refers to them by id has to change too. Keep kNumColours equal to the
    // number of rows, since it sets both the array size and the loop's end.
    const Entry colours[kNumColours] = {
        {L"BackgroundColour", {0.35f, 0.35f, 0.35f}, L"Colour of the 3D viewport background"},
        {L"GridColour0", {0.5f, 0.5f, 0.5f}, L"Colour of the unit divisions on the grid"},
        {L"GridColour1", {0.2f, 0.2f, 0.2f}, L"Colour of the 5 unit divisions on the grid"},
        {L"GridColour2", {0.8f, 0.8f, 0.8f}, L"Colour of the 10 unit divisions on the grid"},
        {L"DefaultColour", {0.031f, 0.184f, 0.447f}, L"Default colour for rendered objects"},
        {L"JointColour", {0.3f, 0.3f, 0.7f}, L"Colour for joints"},
        {L"LocatorColour", {0, 1, 1}, L"Colour for locators"},
        {L"PolygonColour", {0, 0.016f, 0.37f}, L"Colour for polygons"},
        {L"RigPhysicsBodyColour", {0.5f, 0.5f, 0.5f}, L"Colour for rig physics bodies"},
        {L"GhostRigPhysicsBodyColour", {0.3f, 0.3f, 0.7f}, L"Colour for ghost rig physics bodies"},
        {L"EnvironmentPhysicsBodyColour", {0.8f, 0.8f, 0.8f}, L"Colour for environment physics bodies"},
        {L"PhysicsJointColour", {0.2f, 1, 0.2f}, L"Colour for environment physics joints"},
        {L"GhostPhysicsJointColour", {0.8f, 1, 0.1f}, L"Colour for environment ghost physics joints"},
        {L"SelectedObjectColour", {0.8f, 0.8f, 0.2f}, L"Colour for Selected Objects"},
        {L"SelectedColour0", {1, 1, 0.4f}, L"Colour for Selected Objects"},
        {L"SelectedColour1", {1, 1, 1}, L"Colour of the last selected object"},
        {L"TemplateColour0", {0.5f, 0.5f, 0.5f}, L"Colour of templated objects"},
        {L"TemplateColour1", {1, 0.69f, 0.69f}, L"Colour of selected and templated objects"},
        {L"ReadOnlyColour", {0, 0, 0}, L"Colour of read-only objects"},
        {L"DisabledColour", {0.5f, 0.5f, 0.5f}, L"Colour of disabled objects"},
        {L"ColourX", {1, 0, 0}, L"Colour of the X Axis"},
        {L"ColourY", {0, 1, 0}, L"Colour of the Y Axis"},
        {L"ColourZ", {0, 0, 1}, L"Colour of the Z Axis"},
        {L"ColourW", {0, 1, 1}, L"Colour of the viewplane and global manipulators"},
        {L"VertexColour", {1, 0, 0}, L"Colour of vertex components"},
        {L"SelectedVertexColour", {0, 1, 0}, L"Colour of a selected vertex"},
        {L"EdgeColour", {0, 0, 0.5f}, L"Colour for edge components"},
        {L"SelectedEdgeColour", {0, 1, 0}, L"Colour of a selected edge"},
        {L"FaceColour", {0, 1, 1}, L"Colour for face components"},
        {L"SelectedFaceColour", {0, 1, 0}, L"Colour for selected faces"},
        {L"DescendantOfSelectedColour", {0.23f, 1, 0.52f}, L"Colour for nodes that are a descendant of a selected node"},
        {L"AffectedBySelectedColour", Colour::kMagenta, L"Colour for nodes that are affected by selected nodes"},
        {L"AffectedBySelectedObjectColour", {1, 0.8f, 1}, L"Colour for objects that are affected by selected nodes"},
        {L"KinematicLimitColour", {0.05f, 0.1f, 0.55f}, L"Colour that kinematic limits are drawn with"},
        {L"PhysicsLimitColour", {0.05f, 0.55f, 0.1f}, L"Colour that physics limits are drawn with"},
        {L"PhysicsSoftLimitColour", {0.47f, 0.73f, 0.21f}, L"Colour that soft physics limits are drawn with"},
        {L"OffsetFrameColour", {0.75f, 0.3f, 0.3f}, L"The default colour for offset frames"},
        {L"NonEditableOffsetFrameColour", {0.75f, 0.65f, 0.65f}, L"The default colour for non-editable offset frames"},
    };
    for (std::size_t i = 0; i < kNumColours; ++i)
        t.addColourAttribute(unsigned(6 + i), colours[i].name, ColourOptions().defaultValue(colours[i].colour).docString(colours[i].doc));
    return Status::kSuccess;
}

// ---- camera settings

Node* CameraSettingsNode::create() { return allocateNode<CameraSettingsNode>(); }
Status CameraSettingsNode::Register(Module& m) { return registerType<CameraSettingsNode>(m, L"Settings regarding the current viewport camera"); }
Status CameraSettingsNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }
Status CameraSettingsNode::registerAttributes(NodeTemplate& t)
{
    // The camera is identified by the connection into this attribute, not by its text:
    // setActiveCamera connects the camera's ActiveConnection here and getActiveCamera looks up the
    // node that owns the input.
    t.addStringAttribute(6, L"ActiveCamera", StringOptions().docString(L"The active camera for the viewport"));
    // Written by setActiveCamera along with the connection, as the integer value of its CameraMode
    // argument.
    t.addIntAttribute(7, L"CameraMode", IntOptions().defaultValue(7).docString(L"The type of the camera"));
    t.addEnumAttribute(8, L"CullingMode",
                       EnumOptions().choice(0, L"None").choice(1, L"Back").choice(2, L"Front").defaultValue(1)
                           .docString(L"Sets the face culling mode for the rendering"));
    return Status::kSuccess;
}

namespace {

// A camera takes its placement from its direct parent, so a camera under any other kind of node
// has no logical transform. Null is accepted, which lets callers pass on the result of
// getActiveCamera unchecked.
TransformNode* logicalTransformOf(const Node* camera)
{
    Node* parent = camera != nullptr ? camera->getParent() : nullptr;
    return parent != nullptr && parent->is(TransformNode::kClassTypeId) ? static_cast<TransformNode*>(parent) : nullptr;
}

// The scene-graph transform that takes the camera's logical transform as its transform node.
sgTransformNode* sceneTransformOf(const Node* camera)
{
    const TransformNode* transform = logicalTransformOf(camera);
    if (transform == nullptr)
        return nullptr;
    // The link runs from the data transform's LocalMatrix to the scene-graph transform, so the
    // search goes over outputs. LocalMatrix may feed other kinds of node as well, hence the type
    // test; the iterator runs backwards, and the first match it meets is returned. The cast only
    // removes the const that came from the iterator.
    ConstReverseOutputIterator it = transform->getAttribute(TransformBaseNode::kLocalMatrix).getOutputs();
    while (it.next())
        if (const Node* owner = it.getAttribute().getNode(); owner != nullptr && owner->is(sgTransformNode::kClassTypeId))
            return const_cast<sgTransformNode*>(static_cast<const sgTransformNode*>(owner));
    return nullptr;
}

} // namespace

// Null when nothing is connected or when the connected attribute belongs to a node that is not a
// camera.
const CameraNode* CameraSettingsNode::getActiveCamera() const
{
    const ConstAttribute input = getAttribute(6).getInput();
    const Node* owner = input.isValid() ? input.getNode() : nullptr;
    return owner != nullptr && owner->is(CameraNode::kClassTypeId) ? static_cast<const CameraNode*>(owner) : nullptr;
}

CameraNode* CameraSettingsNode::getActiveCamera()
{
    // Without as_const the call would pick this non-const overload again and recurse without end.
    return const_cast<CameraNode*>(std::as_const(*this).getActiveCamera());
}

// Makes the camera active only if a scene-graph transform is fed by its parent transform;
// otherwise it returns false and changes nothing. A null camera fails the same test, so the calls
// on camera further down are reached only with a real node. If the camera is already the active
// one, the result is true and the attributes are left alone.
bool CameraSettingsNode::setActiveCamera(CameraNode* camera, CameraMode mode)
{
    if (sceneTransformOf(camera) == nullptr)
        return false;
    // The block lives until the function returns, so the disconnect, the connect and the mode
    // write all fall inside one named change.
    ChangeBlock block(camera->getDatabase(), "src\\nodes\\CameraSettingsNode", 164, L"set active camera");
    if (getActiveCamera() == camera)
        return true;
    Attribute active = getAttribute(6);
    // The attribute takes a single input, so the previous camera has to be detached before the new
    // one is connected.
    if (active.hasInput())
        active.disconnect(false);
    active.connect(camera->getAttribute(CameraNode::kActiveConnection), false, false);
    getAttribute(7).setInt(mode);
    return true;
}

// The scene-graph instance, as opposed to the data transform that getCameraTransformDataNode
// returns. Both are looked up afresh on each call and are null without an active camera.
sgTransformNode* CameraSettingsNode::getCameraTransform() const { return sceneTransformOf(getActiveCamera()); }

TransformNode* CameraSettingsNode::getCameraTransformDataNode() const { return logicalTransformOf(getActiveCamera()); }

// ---- the scene and data node types

namespace {

// Until the merge code brings its own class, nodes of this type are plain nodes.
struct MergeInformationNode : Node
{
    static Node* create() { return allocateNode<MergeInformationNode>(); }
    static Status registerAttributes(NodeTemplate&) { return Status::kSuccess; }
};

// Pairs a type id with the function that registers it, so that a type can be registered from its
// number alone.
struct SceneType
{
    unsigned id;
    Status (*registerType)(Module&);
};

Status registerMergeInformation(Module& module)
{
    // Spelled out instead of using registerType, because the struct declares no type id of its own
    // and the template would pick up the one inherited from Node. The id has to match the 2025 in
    // the table below.
    return module.registerNode(L"MergeInformationNode", 2025, Node::kClassTypeId, MergeInformationNode::registerAttributes, nullptr,
                               MergeInformationNode::create, L"Settings for merging into the scene", false);
}

// Rows are found by id, so their order does not affect the lookup, but ids must be unique because
// the first match wins. A new scene type needs a row here before registerSceneNodeType can find
// it.
const SceneType kSceneTypes[] = {
    {TransformBaseNode::kClassTypeId, TransformBaseNode::Register},
    {ShapeNode::kClassTypeId, ShapeNode::Register},
    {GeometryNode::kClassTypeId, GeometryNode::Register},
    {TransformNode::kClassTypeId, TransformNode::Register},
    {MeshNode::kClassTypeId, MeshNode::Register},
    {JointNode::kClassTypeId, JointNode::Register},
    {CameraNode::kClassTypeId, CameraNode::Register},
    {sgNode::kClassTypeId, sgNode::Register},
    {sgShapeNode::kClassTypeId, sgShapeNode::Register},
    {sgTransformNode::kClassTypeId, sgTransformNode::Register},
    {MaterialNode::kClassTypeId, MaterialNode::Register},
    {ConstraintNode::kClassTypeId, ConstraintNode::Register},
    {PointConstraintNode::kClassTypeId, PointConstraintNode::Register},
    {OrientConstraintNode::kClassTypeId, OrientConstraintNode::Register},
    {QuatToEulerNode::kClassTypeId, QuatToEulerNode::Register},
    {2025, registerMergeInformation},
    {PosQuatTransformNode::kClassTypeId, PosQuatTransformNode::Register},
    {Texture2DNode::kClassTypeId, Texture2DNode::Register},
};

} // namespace

// Registers the one type asked for and passes its status back; the lookup does not pull in base
// types, so any ordering between types is up to the caller. An id without a row gives kFail. That
// includes the settings types defined above, which are registered through their own Register
// functions.
Status registerSceneNodeType(Module& module, unsigned typeId)
{
    for (const SceneType& type : kSceneTypes)
        if (type.id == typeId)
            return type.registerType(module);
    return Status::kFail;
}

} // namespace kvx
