#pragma once

// The node types that hold the framework's settings in the local and roaming settings
// databases. Attribute ids start at 6, after those of every node.

#include "kvx2/src/Node.h"

namespace kvx {

class CameraNode;
class TransformNode;
class sgTransformNode;

class KVX2_API GlobalLocalSettingsNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2007;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"GlobalLocalSettingsNode"; }
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

protected:
    GlobalLocalSettingsNode() = default;
};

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

    enum : std::size_t {
        kDistanceUnits = 6, kCustomDistanceUnitToMeters, kAngleUnits, kMassUnits, kTimeUnits, kUpVector,
        kJointDisplayScale, kLocatorDisplayScale, kManipSize, kManipHandleSize, kShowAttributeEditorHelp, kGridEnabled,
        kGridSpacing, kGridFarFade, kGridNearFade, kParentToSelected, kJointLimitCoupledOffsets, kCameraNearClipPlane,
        kCameraFarClipPlane, kTwistLimitSize, kNavigatorFollowSelection
    };
    static constexpr int kCustomDistanceUnit = 8;

    int getDistanceUnits() const;
    bool setDistanceUnits(int unit);
    float getCustomDistanceUnitToMeters() const;
    bool setCustomDistanceUnitToMeters(float metres);
    Angle::Unit getAngleUnits() const;
    int getMassUnits() const;
    Time::Unit getTimeUnits() const;
    const Vector3& getUpVector() const;
    bool setUpVector(const Vector3& up);
    float getGridSpacing() const { return getDistanceAttribute(kGridSpacing); }
    bool setGridSpacing(float value) { return setDistanceAttribute(kGridSpacing, value); }
    float getCameraNearClipPlane() const { return getDistanceAttribute(kCameraNearClipPlane); }
    bool setCameraNearClipPlane(float value) { return setDistanceAttribute(kCameraNearClipPlane, value); }
    float getCameraFarClipPlane() const { return getDistanceAttribute(kCameraFarClipPlane); }
    bool setCameraFarClipPlane(float value) { return setDistanceAttribute(kCameraFarClipPlane, value); }

private:
    float getDistanceAttribute(std::size_t id) const;
    bool setDistanceAttribute(std::size_t id, float value);

protected:
    GlobalRoamingSettingsNode() = default;
};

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

    const StringArray& getSearchPaths() const;
    /// The first plug-in settings child whose Path equals the text exactly.
    Node* findPluginSettings(const String& path) const;

protected:
    PluginSettingsRootNode() = default;
};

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
    bool setPath(const String& path) { return getAttribute(6).setString(path); }
    bool getLoadOnStartup() const { return getAttribute(7).asBool(); }
    bool setLoadOnStartup(bool on) { return getAttribute(7).setBool(on); }

protected:
    PluginSettingsNode() = default;
};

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

    enum : std::size_t { kBackgroundColour = 6, kJointColour = 11, kNumColours = 38 };
    /// The colour attribute of that id (6 to 43).
    const Colour& getColour(std::size_t id) const { return getAttribute(id).asColour(); }
    bool setColour(std::size_t id, const Colour& colour) { return getAttribute(id).setColour(colour); }
    const Colour& getBackgroundColour() const { return getColour(kBackgroundColour); }
    bool setBackgroundColour(const Colour& colour) { return setColour(kBackgroundColour, colour); }
    const Colour& getJointColour() const { return getColour(kJointColour); }

protected:
    ColourSettingsNode() = default;
};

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

    enum FaceCulling { kNone = 0, kBack = 1, kFront = 2 };
    int getCameraMode() const { return getAttribute(7).asInt(); }
    FaceCulling getFaceCulling() const { return FaceCulling(getAttribute(8).asInt()); }
    bool setFaceCulling(FaceCulling culling) { return getAttribute(8).setInt(culling); }

    /// The camera whose ActiveConnection drives ActiveCamera; null without one.
    CameraNode* getActiveCamera();
    const CameraNode* getActiveCamera() const;
    /// Makes the camera the active one with that mode; false when it has no scene transform.
    bool setActiveCamera(CameraNode* camera, int mode);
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
