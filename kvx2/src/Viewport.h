#pragma once

// Where input meets the current tool (ToolContext), and the tool context of a 3D view of a
// scene (Viewport): its camera through the scene's camera settings, the render filter,
// style, lighting and face culling, the status colours, retained widgets, buffer read-back
// and the pixel-to-world projection and picking.

#include "kvx2/src/Containers.h"
#include "kvx2/src/SelectionFilter.h"
#include "kvx2/src/Status.h"
#include "kvx2/src/Tool.h"
#include "platform/kvx2foundation/Maths.h"

namespace kvx {

class CameraNode;
class CameraSettingsNode;
class Image;
class RaySelectionResult;
class Scene;
class SelectionList;
class SelectionRequest;
class Viewport;

namespace gl {
class Device;
}
namespace widgets {
class Widget;
class WidgetFactory;
} // namespace widgets

/// Told when a tool context's current tool changes.
class KVX2_API ToolObserver
{
public:
    virtual ~ToolObserver();
    virtual void toolChanged(Tool* tool) = 0;
};

using ToolContextFlags = unsigned;

class KVX2_API ToolContext
{
public:
    ToolContext(const ToolContext&) = delete;
    ToolContext& operator=(const ToolContext&) = delete;

    virtual bool isViewport() const { return false; }
    virtual Status onBeginTool();
    virtual Status onEndTool();
    /// The forwarding operations call the tool's handlers directly; a host that wants the
    /// gesture's change block calls the tool's execute wrappers itself. kFail without a tool.
    virtual Status onPress(const ToolEvent& event);
    virtual Status onRelease(const ToolEvent& event);
    virtual Status onDrag(const ToolEvent& event);
    virtual Status onWheel(const ToolEvent& event);
    virtual Status onTimer();
    virtual Status onPassive(const ToolEvent& event);
    virtual void setSize(unsigned width, unsigned height);

    Viewport* asViewport();
    const Viewport* asViewport() const;
    unsigned width() const { return m_width; }
    unsigned height() const { return m_height; }
    float aspect() const { return float(m_width) / float(m_height); }
    Scene* getScene() const { return m_scene; }
    Tool* getCurrentTool() const { return m_tool; }
    ToolContextFlags getContextType() const { return m_flags; }

    /// Null ends the current tool; the current tool's own name changes nothing; an unknown
    /// name gives kFail_invalidTool and keeps the current tool.
    Status setCurrentToolByName(const wchar_t* name);
    void registerObserver(ToolObserver* observer);
    void unregisterObserver(ToolObserver* observer);

protected:
    explicit ToolContext(ToolContextFlags flags);
    /// Ends and deletes the current tool.
    virtual ~ToolContext();
    void setScene(Scene* scene) { m_scene = scene; }

private:
    void endCurrentTool();

    unsigned m_width = 640;
    unsigned m_height = 480;
    Scene* m_scene = nullptr;
    Tool* m_tool = nullptr;
    ToolContextFlags m_flags;
    pod_vector<ToolObserver*> m_observers;
};

class KVX2_API Viewport : public ToolContext
{
public:
    /// 0 half transparent, 1 shaded, 2 wireframe, 3 bounding box, 4 half transparent (needs
    /// frame buffers and vertex shaders), 5 shaded with boxes.
    enum RenderStyle : int { kTransparent = 0, kShaded = 1, kWireframe = 2, kBoundingBox = 3, kPeeled = 4, kShadedBoxes = 5 };
    enum ObjectStatus : int {
        kDefault = 0, kLastSelected = 1, kDescendantOfSelected = 2, kAffectedBySelected = 3, kSelected = 4, kHidden = 5,
        kTemplate = 6, kSelectedTemplate = 7, kOther = 8
    };
    enum LightingStatus : int {};
    enum FaceCulling : int { kCullNone = 0, kCullBack = 1, kCullFront = 2 };
    enum RenderBuffer : int { kFrontBuffer = 0, kBackBuffer = 1 };
    enum TypeRenderMode : int { kEnableType = 0, kDisableType = 1 };

    /// Makes the scene's perspective camera the active one, without undo, now and whenever
    /// the scene is renewed or opened.
    Viewport(Scene* scene, ToolContextFlags flags);
    ~Viewport() override;

    bool isViewport() const override { return true; }

    const SelectionFilter& getRenderFilter() const { return m_renderFilter; }
    void setRenderFilter(const SelectionFilter& filter);
    void setRenderType(unsigned typeId, TypeRenderMode mode);
    /// Hands the render filter to the scene as its raise filter when it changed.
    void refreshRaisedNodes();

    RenderStyle getRenderStyle() const { return m_renderStyle; }
    /// Style 4 needs frame buffers and vertex shaders; without them the style becomes 0.
    void setRenderStyle(RenderStyle style);
    LightingStatus getLightingStatus() const { return m_lighting; }
    void setLightingStatus(LightingStatus status) { m_lighting = status; }
    /// The camera settings' CullingMode.
    FaceCulling getFaceCulling() const;
    void setFaceCulling(FaceCulling culling);

    Colour getStatusColour(ObjectStatus status) const;
    /// `base` stands for the default colour (statuses 0, 5 and 8).
    Colour getStatusColour(ObjectStatus status, const Colour& base) const;
    Colour getObjectStatusColour(ObjectStatus status, const Colour& base) const;

    CameraSettingsNode* getCameraSettings() const;
    CameraNode* getCamera() const;
    /// The world matrix of the camera's transform: rows right, up, backward, eye.
    Matrix getCameraWorldMatrix() const;
    Status setCamera(CameraNode* camera);
    Status setCamera(int mode);
    Status setCamera(const wchar_t* path);

    /// The host's device; null in a host without graphics.
    gl::Device* getDevice() const;
    /// The device's widget factory; only in a host with a device.
    widgets::WidgetFactory& getWidgetFactory() const;

    unsigned getNumWidgets() const { return unsigned(m_widgets.size()); }
    widgets::Widget* getWidget(unsigned index) const { return index < m_widgets.size() ? m_widgets[index] : nullptr; }
    void setWidgetVisibility(unsigned index, bool visible);
    bool attachWidget(widgets::Widget* widget);
    bool removeWidget(widgets::Widget* widget);

    /// Read-back of the front (0) or back (1) buffer into an RGBA image; kFail for any other
    /// buffer or a rectangle outside the viewport.
    Status readColourBuffer(RenderBuffer buffer, Image& out) const;
    Status readColourBuffer(RenderBuffer buffer, Image& out, int x, int y, int w, int h) const;
    /// One float depth per pixel, packed from the start of an RGBA float image.
    Status readDepthMap(RenderBuffer buffer, Image& out) const;
    Status readDepthMap(RenderBuffer buffer, Image& out, int x, int y, int w, int h) const;
    /// Draws an RGB or RGBA image with its lower left corner at the raster position (x, y).
    Status writeColourBuffer(const Image& image, int x, int y) const;

    // ---- projection and picking (pixels: x right, y down from the top left)

    /// The points under a pixel at the fractions nearT and farT of the way from the near to
    /// the far plane, for the camera placed by `camera`.
    void getNearFarPoints(const Matrix& camera, Vector3& nearPoint, Vector3& farPoint, float x, float y, float nearT, float farT) const;
    void getNearFarPoints(const Matrix& camera, Vector3& nearPoint, Vector3& farPoint, float x, float y) const
    {
        getNearFarPoints(camera, nearPoint, farPoint, x, y, 0.0f, 1.0f);
    }
    /// The selection-mode bits of this viewport: 1, or 2 in wireframe, plus 16 when culling
    /// back faces or 32 when culling front faces.
    unsigned getSelectionModeBits() const;
    /// Ray pick under a pixel; a null filter stands for the scene's selection filter and a
    /// mode of 0 for this viewport's mode bits.
    Status select(SelectionList& out, int x, int y, const SelectionFilter* filter, bool skipSelected, float tolerance, unsigned mode,
                  RaySelectionResult* result, const Nodes* excluded) const;
    /// Rectangle pick.
    Status select(SelectionList& out, int x0, int y0, int x1, int y1, const SelectionFilter* filter, bool skipSelected, float nearT,
                  float farT) const;
    Status getSelectionRequest(SelectionRequest& request, int x0, int y0, int x1, int y1) const;
    Status getSelectionFrustum(Frustum& out, int x0, int y0, int x1, int y1) const;
    /// Where the axis gizmo of `size` pixels sits in the lower left corner, as a world matrix.
    void getViewportAxisLocation(float size, Matrix& out) const;
    /// Renders the listed objects in GL selection mode and reorders the list by what was hit.
    void doRenderSelect(SelectionList& list, int x0, int y0, int x1, int y1);

private:
    static void resetCameraCallback(void* viewport);
    void resetCamera();
    /// The camera values the projection needs, with safe stand-ins without a camera.
    struct Lens
    {
        float nearPlane = 5.0f, farPlane = 100.0f, fov = 0.7853982f, orthographicSize = 0.01f;
        bool orthographic = false;
    };
    Lens lens() const;

    bool m_raiseRefresh = true;
    RenderStyle m_renderStyle = kShaded;
    LightingStatus m_lighting = LightingStatus(2);
    pod_vector<widgets::Widget*> m_widgets;
    SelectionFilter m_renderFilter;
};

} // namespace kvx
