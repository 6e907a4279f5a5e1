/*
 * Settings are kept as numbered attributes on nodes, and these classes put typed accessors over
 * the generic attribute calls of Node. Each class pairs a fixed type id and type name with static
 * functions that create, register and unregister the type and declare its attributes; the
 * accessors then reach those attributes by id, so the ids here and the ones registerAttributes
 * declares must agree. Most accessors pass the value straight through, while the roaming settings'
 * lengths go through a pair of private helpers that work in the user's chosen display unit. The
 * camera settings go further and answer from the scene, following a connection to the active
 * camera and its transforms.
 */
#pragma once

// The node types that hold the framework's settings in the local and roaming settings
// databases. Attribute ids start at 6, after those of every node.

#include "kvx2/src/Node.h"
#include "kvx2/src/Scene.h"

namespace kvx {

// Forward declarations are enough here because these types appear only as pointers in the camera
// accessors. Code that dereferences the results needs the full definitions.
class CameraNode;
class TransformNode;
class sgTransformNode;

// Carries only the type's identity and its registration functions. It has no attribute ids or
// typed accessors of its own, so a caller reads its values through the generic attribute access of
// Node.
class KVX2_API GlobalLocalSettingsNode : public Node
{
public:
    // The type id identifies the node type, so it must differ from that of every other type. The
    // settings types in this header take 2007, 2008, 2011, 2012, 2014 and 2015, which lie inside
    // the 2001 to 2028 range of the built-in types.
    static constexpr unsigned kClassTypeId = 2007;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"GlobalLocalSettingsNode"; }
    // Returns the base pointer, so a caller that wants the accessors of a derived settings type
    // has to cast. The constructors are protected, which keeps outside code from making a node
    // directly and leaves this function as the way in.
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

protected:
    GlobalLocalSettingsNode() = default;
};

// Holds the user's units, display sizes, grid and manipulator preferences. The unit choice matters
// to the other values: the distance accessors below give and take numbers in the unit selected
// here, so the same stored length reads differently after the unit changes.
class KVX2_API GlobalRoamingSettingsNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2008;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"GlobalRoamingSettingsNode"; }
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

    // Only the first id is written out and the rest count up from it, giving 6 for kDistanceUnits,
    // 12 for kJointDisplayScale and 26 for kNavigatorFollowSelection. Inserting or reordering a
    // name shifts every id after it, so the attribute declarations have to change in step. The two
    // grid fade ids have no named accessor and are used with getAttribute directly.
    enum : std::size_t {
        kDistanceUnits = 6, kCustomDistanceUnitToMeters, kAngleUnits, kMassUnits, kTimeUnits, kUpVector,
        kJointDisplayScale, kLocatorDisplayScale, kManipSize, kManipHandleSize, kShowAttributeEditorHelp, kGridEnabled,
        kGridSpacing, kGridFarFade, kGridNearFade, kParentToSelected, kJointLimitCoupledOffsets, kCameraNearClipPlane,
        kCameraFarClipPlane, kTwistLimitSize, kNavigatorFollowSelection
    };
    /// The DistanceUnits choice after the eight named units.
    static constexpr Distance::Unit kCustomDistanceUnit = Distance::Unit(8);

    // May return kCustomDistanceUnit, which is 8 and has no name in Distance::Unit. A switch or
    // table over the named units, 0 to 7, must treat that value separately and take its size from
    // getCustomDistanceUnitToMeters.
    Distance::Unit getDistanceUnits() const;
    // Choose the unit before writing distances, because the distance setters read their argument
    // in the unit that is current at the time of the call.
    bool setDistanceUnits(Distance::Unit unit);
    // The length of one custom unit in metres, so with 0.5 a distance of 4 custom units is 2
    // metres. It has a meaning for conversion only while the unit choice is kCustomDistanceUnit.
    float getCustomDistanceUnitToMeters() const;
    bool setCustomDistanceUnitToMeters(float metres);
    // Angle, mass and time units have getters but no matching setters in this class, unlike the
    // distance unit. Changing one means writing the attribute through its id, for example
    // kAngleUnits.
    Angle::Unit getAngleUnits() const;
    /// The choices of MassUnits.
    enum MassUnits { kKilogram = 0 };
    // The enum type MassUnits and the attribute id kMassUnits differ only by the prefix: the first
    // is the value returned here, the second (9) is where it is stored.
    MassUnits getMassUnits() const;
    Time::Unit getTimeUnits() const;
    // Comes back by reference, so copy the vector if the old value is needed after a later
    // setUpVector.
    const Vector3& getUpVector() const;
    bool setUpVector(const Vector3& up);
    // The manipulator sizes are plain numbers read and written without the distance helpers, so a
    // change of display unit leaves them as they are.
    float getManipSize() const { return getAttribute(kManipSize).asFloat(); }
    bool setManipSize(float size) { return getAttribute(kManipSize).setFloat(size); }
    float getManipHandleSize() const { return getAttribute(kManipHandleSize).asFloat(); }
    bool setManipHandleSize(float size) { return getAttribute(kManipHandleSize).setFloat(size); }
    bool getShowAttributeEditorHelp() const { return getAttribute(kShowAttributeEditorHelp).asBool(); }
    bool setShowAttributeEditorHelp(bool on) { return getAttribute(kShowAttributeEditorHelp).setBool(on); }
    bool getGridEnabled() const { return getAttribute(kGridEnabled).asBool(); }
    bool setGridEnabled(bool on) { return getAttribute(kGridEnabled).setBool(on); }
    bool getParentToSelected() const { return getAttribute(kParentToSelected).asBool(); }
    bool setParentToSelected(bool on) { return getAttribute(kParentToSelected).setBool(on); }
    bool getJointLimitCoupledOffsets() const { return getAttribute(kJointLimitCoupledOffsets).asBool(); }
    bool setJointLimitCoupledOffsets(bool on) { return getAttribute(kJointLimitCoupledOffsets).setBool(on); }
    /// Stored as it is, though the attribute is marked as a distance.
    float getTwistLimitSize() const { return getAttribute(kTwistLimitSize).asFloat(); }
    // Uses setFloat directly to mirror the getter. Sending only one of the two through the
    // distance helpers would make a value written here read back differently whenever a conversion
    // applies.
    bool setTwistLimitSize(float size) { return getAttribute(kTwistLimitSize).setFloat(size); }
    bool getNavigatorFollowSelection() const { return getAttribute(kNavigatorFollowSelection).asBool(); }
    bool setNavigatorFollowSelection(bool on) { return getAttribute(kNavigatorFollowSelection).setBool(on); }
    // Distances, in the chosen display unit.
    float getJointDisplayScale() const { return getDistanceAttribute(kJointDisplayScale); }
    // The value is taken in the current display unit, and the result is whatever
    // setDistanceAttribute reports. The getter and setter of each length share one id and one pair
    // of helpers, which keeps a written value and a read value in the same unit.
    bool setJointDisplayScale(float value) { return setDistanceAttribute(kJointDisplayScale, value); }
    float getLocatorDisplayScale() const { return getDistanceAttribute(kLocatorDisplayScale); }
    bool setLocatorDisplayScale(float value) { return setDistanceAttribute(kLocatorDisplayScale, value); }
    float getGridSpacing() const { return getDistanceAttribute(kGridSpacing); }
    bool setGridSpacing(float value) { return setDistanceAttribute(kGridSpacing, value); }
    // Near and far planes are separate attributes, and neither accessor compares one with the
    // other. A caller that changes both has to keep near below far itself.
    float getCameraNearClipPlane() const { return getDistanceAttribute(kCameraNearClipPlane); }
    bool setCameraNearClipPlane(float value) { return setDistanceAttribute(kCameraNearClipPlane, value); }
    float getCameraFarClipPlane() const { return getDistanceAttribute(kCameraFarClipPlane); }
    bool setCameraFarClipPlane(float value) { return setDistanceAttribute(kCameraFarClipPlane, value); }

private:
    // Shared by the length getters above, so the unit handling sits in one place. Pass only ids of
    // attributes that hold lengths; a plain number such as kManipSize would be treated as a
    // distance.
    float getDistanceAttribute(std::size_t id) const;
    // The counterpart of getDistanceAttribute, and it must apply the inverse conversion. If the
    // two disagree, reading a setting and writing it back would change it.
    bool setDistanceAttribute(std::size_t id, float value);

protected:
    GlobalRoamingSettingsNode() = default;
};

// Parent of the per-plug-in settings nodes: it holds the list of search paths itself, and one
// child node per plug-in holds that plug-in's path and startup choice.
class KVX2_API PluginSettingsRootNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2011;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"PluginSettingsRootNode"; }
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

    // Returns a reference to the array, so copy it before doing work that might change the setting
    // while the paths are being walked.
    const StringArray& getSearchPaths() const;
    /// The first plug-in settings child whose Path equals the text exactly.
    Node* findPluginSettings(const String& path) const;

protected:
    PluginSettingsRootNode() = default;
};

// One plug-in's entry, found under PluginSettingsRootNode by its path. Attribute 6 is the path and
// 7 the startup flag; they are written as bare numbers in the accessors, so a change in the
// declared order must be made in each of them.
class KVX2_API PluginSettingsNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2012;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"PluginSettingsNode"; }
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

    String getPath() const { return getAttribute(6).asString(); }
    // Changes the text that findPluginSettings matches on, so later lookups have to use the new
    // path. Nothing here checks for another entry with the same path; with duplicates, the lookup
    // gives the first.
    bool setPath(const String& path) { return getAttribute(6).setString(path); }
    bool getLoadOnStartup() const { return getAttribute(7).asBool(); }
    bool setLoadOnStartup(bool on) { return getAttribute(7).setBool(on); }

protected:
    PluginSettingsNode() = default;
};

// A palette in which every entry is an attribute of the same kind, so all the named accessors
// reduce to getColour and setColour with a fixed id. Code that handles the whole palette can loop
// over the ids instead of calling the accessors one by one.
class KVX2_API ColourSettingsNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2014;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"ColourSettingsNode"; }
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

    // Ids run without gaps from 6 to 43, and kNumColours is the count, not an id or an end marker.
    // Its value, 38, is also that of kAffectedBySelectedObjectColour, so a loop must run from
    // kBackgroundColour to below kBackgroundColour + kNumColours, which is 44. Adding a colour
    // means raising the count by hand.
    enum : std::size_t {
        kBackgroundColour = 6,
        kGridColour0, kGridColour1, kGridColour2, kDefaultColour, kJointColour, kLocatorColour, kPolygonColour,
        kRigPhysicsBodyColour, kGhostRigPhysicsBodyColour, kEnvironmentPhysicsBodyColour, kPhysicsJointColour,
        kGhostPhysicsJointColour, kSelectedObjectColour, kSelectedColour0, kSelectedColour1, kTemplateColour0,
        kTemplateColour1, kReadOnlyColour, kDisabledColour, kColourX, kColourY, kColourZ, kColourW, kVertexColour,
        kSelectedVertexColour, kEdgeColour, kSelectedEdgeColour, kFaceColour, kSelectedFaceColour,
        kDescendantOfSelectedColour, kAffectedBySelectedColour, kAffectedBySelectedObjectColour,
        kKinematicLimitColour, kPhysicsLimitColour, kPhysicsSoftLimitColour, kOffsetFrameColour,
        kNonEditableOffsetFrameColour,
        kNumColours = 38
    };
    /// The colour attribute of that id (6 to 43).
    const Colour& getColour(std::size_t id) const { return getAttribute(id).asColour(); }
    // The id goes to getAttribute without a range check here, so the caller must keep it within 6
    // to 43; lower ids belong to the attributes that every node has. For example,
    // setColour(kGridColour1, c) writes attribute 8.
    bool setColour(std::size_t id, const Colour& colour) { return getAttribute(id).setColour(colour); }
    const Colour& getBackgroundColour() const { return getColour(kBackgroundColour); }
    bool setBackgroundColour(const Colour& colour) { return setColour(kBackgroundColour, colour); }
    const Colour& getGridColour0() const { return getColour(kGridColour0); }
    bool setGridColour0(const Colour& colour) { return setColour(kGridColour0, colour); }
    const Colour& getGridColour1() const { return getColour(kGridColour1); }
    bool setGridColour1(const Colour& colour) { return setColour(kGridColour1, colour); }
    const Colour& getGridColour2() const { return getColour(kGridColour2); }
    bool setGridColour2(const Colour& colour) { return setColour(kGridColour2, colour); }
    const Colour& getDefaultColour() const { return getColour(kDefaultColour); }
    bool setDefaultColour(const Colour& colour) { return setColour(kDefaultColour, colour); }
    const Colour& getJointColour() const { return getColour(kJointColour); }
    bool setJointColour(const Colour& colour) { return setColour(kJointColour, colour); }
    const Colour& getLocatorColour() const { return getColour(kLocatorColour); }
    bool setLocatorColour(const Colour& colour) { return setColour(kLocatorColour, colour); }
    const Colour& getPolygonColour() const { return getColour(kPolygonColour); }
    bool setPolygonColour(const Colour& colour) { return setColour(kPolygonColour, colour); }
    const Colour& getRigPhysicsBodyColour() const { return getColour(kRigPhysicsBodyColour); }
    bool setRigPhysicsBodyColour(const Colour& colour) { return setColour(kRigPhysicsBodyColour, colour); }
    const Colour& getGhostRigPhysicsBodyColour() const { return getColour(kGhostRigPhysicsBodyColour); }
    bool setGhostRigPhysicsBodyColour(const Colour& colour) { return setColour(kGhostRigPhysicsBodyColour, colour); }
    const Colour& getEnvironmentPhysicsBodyColour() const { return getColour(kEnvironmentPhysicsBodyColour); }
    bool setEnvironmentPhysicsBodyColour(const Colour& colour) { return setColour(kEnvironmentPhysicsBodyColour, colour); }
    const Colour& getPhysicsJointColour() const { return getColour(kPhysicsJointColour); }
    bool setPhysicsJointColour(const Colour& colour) { return setColour(kPhysicsJointColour, colour); }
    const Colour& getGhostPhysicsJointColour() const { return getColour(kGhostPhysicsJointColour); }
    bool setGhostPhysicsJointColour(const Colour& colour) { return setColour(kGhostPhysicsJointColour, colour); }
    const Colour& getSelectedObjectColour() const { return getColour(kSelectedObjectColour); }
    bool setSelectedObjectColour(const Colour& colour) { return setColour(kSelectedObjectColour, colour); }
    const Colour& getSelectedColour0() const { return getColour(kSelectedColour0); }
    bool setSelectedColour0(const Colour& colour) { return setColour(kSelectedColour0, colour); }
    const Colour& getSelectedColour1() const { return getColour(kSelectedColour1); }
    bool setSelectedColour1(const Colour& colour) { return setColour(kSelectedColour1, colour); }
    const Colour& getTemplateColour0() const { return getColour(kTemplateColour0); }
    bool setTemplateColour0(const Colour& colour) { return setColour(kTemplateColour0, colour); }
    const Colour& getTemplateColour1() const { return getColour(kTemplateColour1); }
    bool setTemplateColour1(const Colour& colour) { return setColour(kTemplateColour1, colour); }
    const Colour& getReadOnlyColour() const { return getColour(kReadOnlyColour); }
    bool setReadOnlyColour(const Colour& colour) { return setColour(kReadOnlyColour, colour); }
    const Colour& getDisabledColour() const { return getColour(kDisabledColour); }
    bool setDisabledColour(const Colour& colour) { return setColour(kDisabledColour, colour); }
    const Colour& getColourX() const { return getColour(kColourX); }
    bool setColourX(const Colour& colour) { return setColour(kColourX, colour); }
    const Colour& getColourY() const { return getColour(kColourY); }
    bool setColourY(const Colour& colour) { return setColour(kColourY, colour); }
    const Colour& getColourZ() const { return getColour(kColourZ); }
    bool setColourZ(const Colour& colour) { return setColour(kColourZ, colour); }
    const Colour& getColourW() const { return getColour(kColourW); }
    bool setColourW(const Colour& colour) { return setColour(kColourW, colour); }
    const Colour& getVertexColour() const { return getColour(kVertexColour); }
    bool setVertexColour(const Colour& colour) { return setColour(kVertexColour, colour); }
    const Colour& getSelectedVertexColour() const { return getColour(kSelectedVertexColour); }
    bool setSelectedVertexColour(const Colour& colour) { return setColour(kSelectedVertexColour, colour); }
    const Colour& getEdgeColour() const { return getColour(kEdgeColour); }
    bool setEdgeColour(const Colour& colour) { return setColour(kEdgeColour, colour); }
    const Colour& getSelectedEdgeColour() const { return getColour(kSelectedEdgeColour); }
    bool setSelectedEdgeColour(const Colour& colour) { return setColour(kSelectedEdgeColour, colour); }
    const Colour& getFaceColour() const { return getColour(kFaceColour); }
    bool setFaceColour(const Colour& colour) { return setColour(kFaceColour, colour); }
    const Colour& getSelectedFaceColour() const { return getColour(kSelectedFaceColour); }
    bool setSelectedFaceColour(const Colour& colour) { return setColour(kSelectedFaceColour, colour); }
    const Colour& getDescendantOfSelectedColour() const { return getColour(kDescendantOfSelectedColour); }
    bool setDescendantOfSelectedColour(const Colour& colour) { return setColour(kDescendantOfSelectedColour, colour); }
    const Colour& getAffectedBySelectedColour() const { return getColour(kAffectedBySelectedColour); }
    bool setAffectedBySelectedColour(const Colour& colour) { return setColour(kAffectedBySelectedColour, colour); }
    const Colour& getAffectedBySelectedObjectColour() const { return getColour(kAffectedBySelectedObjectColour); }
    bool setAffectedBySelectedObjectColour(const Colour& colour) { return setColour(kAffectedBySelectedObjectColour, colour); }
    const Colour& getKinematicLimitColour() const { return getColour(kKinematicLimitColour); }
    bool setKinematicLimitColour(const Colour& colour) { return setColour(kKinematicLimitColour, colour); }
    const Colour& getPhysicsLimitColour() const { return getColour(kPhysicsLimitColour); }
    bool setPhysicsLimitColour(const Colour& colour) { return setColour(kPhysicsLimitColour, colour); }
    const Colour& getPhysicsSoftLimitColour() const { return getColour(kPhysicsSoftLimitColour); }
    bool setPhysicsSoftLimitColour(const Colour& colour) { return setColour(kPhysicsSoftLimitColour, colour); }
    const Colour& getOffsetFrameColour() const { return getColour(kOffsetFrameColour); }
    bool setOffsetFrameColour(const Colour& colour) { return setColour(kOffsetFrameColour, colour); }
    const Colour& getNonEditableOffsetFrameColour() const { return getColour(kNonEditableOffsetFrameColour); }
    bool setNonEditableOffsetFrameColour(const Colour& colour) { return setColour(kNonEditableOffsetFrameColour, colour); }

protected:
    ColourSettingsNode() = default;
};

// Ties the viewport's camera mode and face culling to the camera in use. The active camera is not
// stored as a pointer but found through a connection, so the lookups below depend on the current
// state of the scene and their results should be fetched again after it changes.
class KVX2_API CameraSettingsNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2015;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"CameraSettingsNode"; }
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

    // These numbers are the stored values of attribute 8, so renumbering them would change what
    // existing settings mean.
    enum FaceCulling { kNone = 0, kBack = 1, kFront = 2 };
    /// Modes other than the four named ones (a free camera is 4) pass through as they are.
    CameraMode getCameraMode() const { return CameraMode(getAttribute(7).asInt()); }
    // The stored integer is cast without a check, so a value outside 0 to 2 comes back as a
    // FaceCulling that matches none of the names. A switch over the result should have a default.
    FaceCulling getFaceCulling() const { return FaceCulling(getAttribute(8).asInt()); }
    bool setFaceCulling(FaceCulling culling) { return getAttribute(8).setInt(culling); }

    /// The camera whose ActiveConnection drives ActiveCamera; null without one.
    CameraNode* getActiveCamera();
    // The const overload gives a read-only camera, while the other one allows it to be edited.
    // Both can return null, so test the result before using it.
    const CameraNode* getActiveCamera() const;
    /// Makes the camera the active one with that mode; false when it has no scene transform.
    bool setActiveCamera(CameraNode* camera, CameraMode mode);
    /// The scene-graph transform that places the active camera.
    sgTransformNode* getCameraTransform() const;
    /// The active camera's logical parent transform.
    TransformNode* getCameraTransformDataNode() const;

protected:
    CameraSettingsNode() = default;
};

/// Registers one built-in node type of the scene and data code (2001 to 2028 but the
/// settings, selection, unknown and legacy types) through its own registration function.
KVX2_API Status registerSceneNodeType(Module& module, unsigned typeId);

} // namespace kvx
