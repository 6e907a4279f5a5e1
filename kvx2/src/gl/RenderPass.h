#pragma once

// One numbered stage of drawing a viewport: widget records and deferred objects left in it
// during the frame are drawn in an order of its own, with its stippling, depth test and
// face culling.

#include "kvx2/src/Containers.h"
#include "kvx2/src/gl/Types.h"
#include "kvx2/src/widgets/WidgetFactory.h"
#include "platform/kvx2foundation/Maths.h"

#include <cstdint>

namespace kvx::gl {

/// An object queued in a pass and drawn by its technique when the pass renders.
class KVX2_API DeferredRenderObject
{
public:
    DeferredRenderObject() = default;
    DeferredRenderObject(const DeferredRenderObject&) = default;
    DeferredRenderObject& operator=(const DeferredRenderObject&) = default;
    virtual ~DeferredRenderObject() = default;
    virtual void render(Viewport* viewport) = 0;
    /// The sort depth along the view direction; larger is farther.
    virtual float computeDepth(const Vector3& eye, const Vector3& viewDirection) = 0;

    int m_renderStyle = 0;
    Technique* m_technique = nullptr;
};

class KVX2_API RenderPass
{
public:
    enum Flags : unsigned {
        kClearDepth = 0x001, kOverlay = 0x002, kUnselectable = 0x004, kStippledLines = 0x040,
        kStippledPolygons = 0x080, kInvertedDepth = 0x100, kWirePass = 0x200
    };

    RenderPass(const RenderPass& other);
    RenderPass& operator=(const RenderPass& other);

    unsigned getPassId() const { return m_id; }
    unsigned getFlags() const { return m_flags; }
    bool shouldClearDepthBuffer() const { return (m_flags & kClearDepth) != 0; }
    bool isOverlayPass() const { return (m_flags & kOverlay) != 0; }
    bool isUnselectable() const { return (m_flags & kUnselectable) != 0; }
    bool isWirePass() const { return (m_flags & kWirePass) != 0; }
    Device* getDevice() const { return m_device; }

    widgets::DeferredWidgetContainer* getWidgetContainer(unsigned typeId) const;
    widgets::WidgetContainer* getWidgetContainer() const { return m_widgets; }
    /// The widget factory hands the pass its container (the pass owns it).
    void setWidgetContainer(widgets::WidgetContainer* container) { m_widgets = container; }
    /// The pass owns the object from now on.
    void addDeferredObject(DeferredRenderObject* object);
    std::size_t numDeferredObjects() const { return m_deferred.size(); }

    /// The drawing operations read the viewport's face culling, render style and camera; a
    /// null viewport draws with back-face culling, style 0 and an identity camera.
    void update(Viewport* viewport);
    void render(Viewport* viewport);
    void renderSolid(Viewport* viewport);
    void renderOverlay(Viewport* viewport);
    void renderInitial(Viewport* viewport);
    void renderPeel(Viewport* viewport);
    void clear();
    void deleteInternal();

    widgets::DepthSortedEntries& getFirstEntries() { return m_first; }
    widgets::DepthSortedEntries& getSecondEntries() { return m_second; }
    const widgets::DepthSortedEntries& getPeelOrder() const { return m_peelOrder; }
    RasterState* getFaceCullingState(int mode) const;

private:
    friend class DeviceImpl;
    RenderPass(unsigned id, unsigned flags, Device* device, RasterState* raster, DepthStencilState* depthStencil,
               BlendState* blend);
    ~RenderPass();
    void initFaceCulling(Device* device);
    /// What the pass reads of its viewport once per draw: face culling (0 none, 1 back,
    /// 2 front), render style and the camera's world matrix.
    struct View
    {
        Viewport* viewport = nullptr;
        int faceCulling = 1;
        int renderStyle = 0;
        Matrix cameraWorld;
    };
    static View viewOf(Viewport* viewport);
    void pushFaceCulling(const View& view);
    void popFaceCulling(const View& view);
    void setUpStipple() const;
    void collectDeferred(const View& view, widgets::DepthSortedEntries& order) const;
    void update(const View& view);
    void renderTransparent(const View& view, const widgets::DepthSortedEntries& entries);
    void deleteDeferred();

    unsigned m_id;
    unsigned m_flags;
    widgets::WidgetContainer* m_widgets = nullptr;
    kvx::pod_vector<DeferredRenderObject*> m_deferred;
    widgets::DepthSortedEntries m_first;
    widgets::DepthSortedEntries m_second;
    RasterState* m_raster;
    DepthStencilState* m_depthStencil;
    BlendState* m_blend;
    Device* m_device;
    RasterState* m_cullNone = nullptr;
    RasterState* m_cullBack = nullptr;
    RasterState* m_cullFront = nullptr;
    widgets::DepthSortedEntries m_peelOrder;
};

/// Sorts entries by decreasing depth (farthest first).
KVX2_API void sortByDecreasingDepth(widgets::DepthSortedEntries& entries);

} // namespace kvx::gl
