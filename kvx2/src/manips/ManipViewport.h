#pragma once

// What the manipulators need of the viewport that drives them: the camera, the pointer ray
// under a pixel, picking for snapping, the settings that size and colour the handles, and a
// canvas that draws the handle widgets. The viewport of the interaction layer implements it
// (through an adapter); tests construct one with a fixed camera.

#include "kvx2/src/KVX2Export.h"
#include "kvx2/src/SelectionFilter.h"
#include "kvx2/src/Status.h"
#include "platform/kvx2foundation/Maths.h"

#include <vector>

namespace kvx {

class Node;
class Scene;
class SelectionList;
class ShapeNode;
class sgShapeNode;

namespace manips {

/// The pointer event handed to a manipulator: its pixel and its button mask.
struct ManipEvent
{
    int x = 0;
    int y = 0;
    unsigned buttons = 0;

    int getX() const { return x; }
    int getY() const { return y; }
    /// Whether that bit of the button mask is set (bit 5 is the modifier).
    bool isHeld(unsigned bit) const { return bit < 32 && (buttons & (1u << bit)) != 0; }
};

/// One search result of the snapping paths: the shape hit, where, and its world normal.
struct Vector3ReferenceSnappedEntry
{
    sgShapeNode* shapeInstance = nullptr;
    Vector3 hitPoint;
    Vector3 surfaceNormal;
};

/// The global settings that size and colour every handle, read anew at every render and hit test.
struct ManipSettings
{
    float manipSize = 100.0f;
    float manipHandleSize = 0.25f;
    Vector3 upVector{0, 1, 0};
    Colour colourX = Colour::kRed;
    Colour colourY = Colour::kGreen;
    Colour colourZ = Colour::kBlue;
    Colour colourW{0, 1, 1, 1};
    Colour disabledColour{0.5f, 0.5f, 0.5f, 1};
    Colour selectedColour0{1, 1, 0.4f, 1};
    Colour selectedColour1{1, 1, 1, 1};

    /// The settings of the running host's roaming and colour settings nodes; the defaults
    /// where a node is missing.
    static KVX2_API ManipSettings fromHost();
};

/// How a triad handle widget is to look: the handle widget's state, colours and sizes.
struct TriadHandleLook
{
    int state = 1;
    Colour colourX, colourY, colourZ, colour, outlineColour, selectedColour;
    float handleSize = 0.25f;
    float size = 1.0f;
    int centreMode = 0;
    int sizingMode = 0;
};

/// The widgets a manipulator draws with, one call per widget draw. The interaction layer's
/// implementation forwards them to the device's widget factory (Line 66, Locator 67,
/// WireCircle 5, SolidSphere 37, SolidDisc 32, SolidCircle 29, ScaleManip 70, RotateManip 71,
/// TranslateManip 72, GimbalManip 74).
class KVX2_API ManipCanvas
{
public:
    virtual ~ManipCanvas();
    virtual void line(const Vector3& from, const Vector3& to, const Colour& colour, unsigned pass) = 0;
    virtual void locator(const Matrix& frame, const Colour& colour, unsigned pass) = 0;
    virtual void wireCircle(const Matrix& frame, const Colour& colour, unsigned pass) = 0;
    virtual void solidSphere(const Matrix& frame, const Colour& colour, unsigned pass) = 0;
    virtual void solidCircle(const Matrix& frame, const Colour& colour, unsigned pass) = 0;
    virtual void solidDisc(const Matrix& frame, float startAngle, float endAngle, const Colour& colour, unsigned pass) = 0;
    virtual void translateManip(const TriadHandleLook& look, const Matrix& location, unsigned pass) = 0;
    virtual void scaleManip(const TriadHandleLook& look, const Matrix& location, const Vector3& scale, unsigned pass) = 0;
    virtual void rotateManip(const TriadHandleLook& look, const Matrix& frame, const Vector3& grab, const Vector3& grabCopy,
                             unsigned pass) = 0;
    virtual void gimbalManip(const TriadHandleLook& look, const Matrix& frame, const Vector3& angles, int rotationOrder,
                             unsigned pass) = 0;
};

/// The render pass of the manipulators and the passes their helper lines use.
constexpr unsigned kManipPass = 0x7000;
constexpr unsigned kLinePass = 0x1000;
constexpr unsigned kSolidPass = 0x3000;
constexpr unsigned kOverlayPass = 0x5000;

class KVX2_API ManipViewport
{
public:
    virtual ~ManipViewport();

    virtual unsigned width() const = 0;
    virtual unsigned height() const = 0;
    /// False when the viewport has no camera settings, active camera or camera transform.
    virtual bool hasCamera() const = 0;
    /// The active camera's world matrix: rows right, up, the axis pointing away from the view,
    /// and the camera position.
    virtual Matrix getCameraWorldMatrix() const = 0;
    virtual bool isOrthographic() const = 0;
    virtual float getOrthographicSize() const = 0;
    virtual float getFarPlane() const = 0;
    /// The points on the near and far planes under the pixel.
    virtual void getNearFarPoints(const Matrix& cameraWorld, Vector3& nearPoint, Vector3& farPoint, int x, int y) const = 0;
    virtual SelectionFilter getRenderFilter() const;
    virtual Scene* getScene() const;
    /// Picks through the pixel: the nodes found go into the list, the nearest hit into result
    /// (when given); hits on the excluded shapes are skipped.
    virtual Status select(SelectionList& list, int x, int y, const SelectionFilter& filter, float tolerance, unsigned flags,
                          Vector3ReferenceSnappedEntry* result, const std::vector<ShapeNode*>* excluded) const;
    /// Casts a world ray into the scene; distance is the nearest hit along it.
    virtual Status castRay(const Ray& ray, const SelectionFilter& filter, float tolerance, Vector3ReferenceSnappedEntry& result,
                           float& distance, const std::vector<ShapeNode*>* excluded) const;
    virtual ManipSettings getSettings() const;
    /// Null when nothing is to be drawn.
    virtual ManipCanvas* getCanvas() const;
};

} // namespace manips
} // namespace kvx
