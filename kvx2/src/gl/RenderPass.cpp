/*
 * Draws a pass from two sources: depth-sorted widget entries in m_first and m_second, and the
 * queue of deferred objects. update() has the widget container work on both entry lists and then
 * sorts them. render() updates, draws and then deletes the queue. For peeling, renderInitial()
 * stores the order of the queue in m_peelOrder and renderPeel() replays it, so the queue must
 * survive between them; neither calls update(), so m_first has to be current beforehand.
 */
#include "kvx2/src/gl/RenderPass.h"

#include "kvx2/src/Viewport.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/DeviceCaps.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/States.h"
#include "kvx2/src/gl/Technique.h"

#include <algorithm>

namespace kvx::gl {

namespace {

// A one-pixel checkerboard: rows alternate between 0xAA and 0x55 bytes.
struct Checkerboard
{
    // glPolygonStipple reads a 32 by 32 bitmap, one bit per pixel: 32 rows of 4 bytes make 128.
    GLubyte rows[128];
    Checkerboard()
    {
        // Row 5, for example, is odd and fills bytes 20 to 23 with 0x55, which shifts the set bits
        // by one pixel against row 4.
        for (int row = 0; row < 32; ++row)
            for (int byte = 0; byte < 4; ++byte)
                rows[row * 4 + byte] = (row % 2 == 0) ? 0xAA : 0x55;
    }
};
// Built during static initialisation, which works without a GL context because the constructor
// only fills memory.
const Checkerboard g_checkerboard;

// Runs at the end of each drawing operation whatever the flags are, so stippling and line
// smoothing do not leak into the next pass.
void endStipple()
{
    glDisable(GL_POLYGON_STIPPLE);
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_LINE_SMOOTH);
}

} // namespace

void sortByDecreasingDepth(widgets::DepthSortedEntries& entries)
{
    // Depths 2, 9, 5 become 9, 5, 2. std::sort is not stable, so entries of equal depth may swap
    // places, and a NaN depth would break the ordering it relies on.
    std::sort(entries.begin(), entries.end(),
              [](const widgets::DepthSortedEntry& a, const widgets::DepthSortedEntry& b) { return a.depth > b.depth; });
}

// The three state objects may be null, and the destructor hands the others back to the device. The
// device itself must not be null, because the culling states are created from it at once.
RenderPass::RenderPass(unsigned id, unsigned flags, Device* device, RasterState* raster,
                       DepthStencilState* depthStencil, BlendState* blend)
    : m_id(id), m_flags(flags), m_raster(raster), m_depthStencil(depthStencil), m_blend(blend), m_device(device)
{
    initFaceCulling(device);
}

RenderPass::RenderPass(const RenderPass& other)
    : m_id(other.m_id), m_flags(other.m_flags), m_widgets(other.m_widgets), m_deferred(other.m_deferred),
      m_first(other.m_first), m_second(other.m_second), m_raster(other.m_raster),
      m_depthStencil(other.m_depthStencil), m_blend(other.m_blend), m_device(other.m_device),
      m_cullNone(other.m_cullNone), m_cullBack(other.m_cullBack), m_cullFront(other.m_cullFront),
      m_peelOrder(other.m_peelOrder)
{
}

RenderPass& RenderPass::operator=(const RenderPass& other)
{
    if (this == &other)
        return *this;
    m_id = other.m_id;
    m_flags = other.m_flags;
    m_widgets = other.m_widgets;
    m_deferred = other.m_deferred;
    m_first = other.m_first;
    m_second = other.m_second;
    m_raster = other.m_raster;
    m_depthStencil = other.m_depthStencil;
    m_blend = other.m_blend;
    m_device = other.m_device;
    m_cullNone = other.m_cullNone;
    m_cullBack = other.m_cullBack;
    m_cullFront = other.m_cullFront;
    m_peelOrder = other.m_peelOrder;
    return *this;
}

RenderPass::~RenderPass()
{
    // Must come before the container is deleted, since clear() still calls into it.
    clear();
    delete m_widgets;
    m_widgets = nullptr;
    if (m_raster != nullptr)
        m_device->destroyRasterState(m_raster);
    if (m_depthStencil != nullptr)
        m_device->destroyDepthStencilState(m_depthStencil);
    if (m_blend != nullptr)
        m_device->destroyBlendState(m_blend);
    for (RasterState* state : {m_cullNone, m_cullBack, m_cullFront})
        if (state != nullptr)
            m_device->destroyRasterState(state);
}

void RenderPass::initFaceCulling(Device* device)
{
    // One description serves all three states, so they differ in cullMode alone and share the
    // defaults for the rest.
    RasterStateDesc desc;
    desc.cullMode = 0;
    m_cullNone = device->createRasterState(desc);
    desc.cullMode = 1;
    m_cullBack = device->createRasterState(desc);
    desc.cullMode = 2;
    m_cullFront = device->createRasterState(desc);
}

RasterState* RenderPass::getFaceCullingState(int mode) const
{
    switch (mode) {
    case 0: return m_cullNone;
    case 1: return m_cullBack;
    case 2: return m_cullFront;
    // An unknown mode has no state, so push and pop both skip it and the device's stack stays
    // balanced.
    default: return nullptr;
    }
}

// Takes the viewport's values once per draw, so the push and the pop see the same culling mode
// even if the viewport changes in between.
RenderPass::View RenderPass::viewOf(Viewport* viewport)
{
    View view;
    view.viewport = viewport;
    if (viewport != nullptr) {
        view.faceCulling = viewport->getFaceCulling();
        view.renderStyle = viewport->getRenderStyle();
        view.cameraWorld = viewport->getCameraWorldMatrix();
    }
    return view;
}

void RenderPass::pushFaceCulling(const View& view)
{
    if (RasterState* state = getFaceCullingState(view.faceCulling))
        m_device->pushRasterState(state);
}

void RenderPass::popFaceCulling(const View& view)
{
    if (RasterState* state = getFaceCullingState(view.faceCulling))
        m_device->popRasterState(state);
}

widgets::DeferredWidgetContainer* RenderPass::getWidgetContainer(unsigned typeId) const
{
    return m_widgets != nullptr ? m_widgets->containerFromWidgetId(typeId) : nullptr;
}

void RenderPass::addDeferredObject(DeferredRenderObject* object)
{
    // Null is dropped here, which lets the drawing loops call through the pointers unchecked. The
    // object must come from new and be queued only once, because deleteDeferred() deletes each
    // entry.
    if (object != nullptr)
        m_deferred.push_back(object);
}

void RenderPass::setUpStipple() const
{
    if ((m_flags & kStippledLines) != 0) {
        // The factor 2 stretches each pattern bit over two pixels. Bits are used from the lowest
        // up, and that one is 0 in 0xAAAA, so a line starts with two pixels off, then two on.
        glLineStipple(2, 0xAAAA);
        glEnable(GL_LINE_STIPPLE);
    } else {
        glDisable(GL_LINE_STIPPLE);
    }
    if ((m_flags & kStippledPolygons) != 0) {
        glEnable(GL_POLYGON_STIPPLE);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // The stipple bitmap is read with the unpack settings. Its rows are 4 bytes long, so an
        // alignment of 8 would make GL skip bytes between rows and run past the array.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPolygonStipple(g_checkerboard.rows);
    } else {
        glDisable(GL_POLYGON_STIPPLE);
    }
}

void RenderPass::collectDeferred(const View& view, widgets::DepthSortedEntries& order) const
{
    // Elements 12 to 14 hold the camera position and 8 to 10 its z axis, negated because the
    // camera looks along -z. An identity matrix gives the eye (0, 0, 0) and the direction (0, 0,
    // -1).
    const Matrix& camera = view.cameraWorld;
    const Vector3 eye(camera.m[12], camera.m[13], camera.m[14]);
    const Vector3 direction(-camera.m[8], -camera.m[9], -camera.m[10]);
    for (std::size_t i = 0; i < m_deferred.size(); ++i) {
        widgets::DepthSortedEntry entry;
        entry.depth = m_deferred[i]->computeDepth(eye, direction);
        // The index is the position in m_deferred, so the order holds only while that queue is
        // unchanged.
        entry.index = std::uint32_t(i);
        order.push_back(entry);
    }
    sortByDecreasingDepth(order);
}

void RenderPass::renderTransparent(const View& view, const widgets::DepthSortedEntries& entries)
{
    for (const widgets::DepthSortedEntry& entry : entries)
        if (entry.technique != nullptr)
            entry.technique->renderTransparent(view.viewport, entry.data, entry.index);
}

void RenderPass::update(Viewport* viewport) { update(viewOf(viewport)); }

void RenderPass::update(const View& view)
{
    if (m_widgets != nullptr) {
        Ray eye;
        eye.origin = Vector3(view.cameraWorld.m[12], view.cameraWorld.m[13], view.cameraWorld.m[14]);
        Vector3 forward(-view.cameraWorld.m[8], -view.cameraWorld.m[9], -view.cameraWorld.m[10]);
        // If the axis cannot be normalised, the ray falls back to the view direction of an
        // identity camera.
        if (!forward.normalise())
            forward = Vector3(0, 0, -1);
        eye.direction = forward;
        m_widgets->updateWidgets(view.viewport, eye, m_first, m_second);
    }
    sortByDecreasingDepth(m_first);
    sortByDecreasingDepth(m_second);
}

void RenderPass::render(Viewport* viewport)
{
    const View view = viewOf(viewport);
    // Has to precede the drawing, which reads m_first and m_second further down.
    update(view);
    if (shouldClearDepthBuffer())
        glClear(GL_DEPTH_BUFFER_BIT);
    setUpStipple();
    // With inverted depth, larger values win, so the comparison turns round.
    glDepthFunc((m_flags & kInvertedDepth) != 0 ? GL_GEQUAL : GL_LESS);
    if (isWirePass()) {
        glEnable(GL_LINE_SMOOTH);
        glLineWidth(3.0f);
        m_device->setProgramVariant(0);
    }
    // This culling mode applies to renderWidgets() below; the later branches set their own before
    // drawing.
    if (view.faceCulling == 0) {
        glDisable(GL_CULL_FACE);
    } else if (view.faceCulling == 1) {
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
    } else if (view.faceCulling == 2) {
        glCullFace(GL_FRONT);
        glEnable(GL_CULL_FACE);
    }
    if (m_widgets != nullptr)
        m_widgets->renderWidgets(view.viewport, true);
    widgets::DepthSortedEntries order;
    collectDeferred(view, order);
    // The lighting switches matter only to the fixed-function pipeline, so the lambda does nothing
    // when GL 2.0 is available.
    const bool fixedFunction = !m_device->getCaps()->hasGL20();
    auto lighting = [fixedFunction](bool on) {
        if (!fixedFunction)
            return;
        for (GLenum cap : {GL_LIGHTING, GL_COLOR_MATERIAL, GL_LIGHT0})
            on ? glEnable(cap) : glDisable(cap);
    };
    auto blendIfStyle0 = [&view] {
        if (view.renderStyle == 0) {
            // A source alpha of 0.25 gives a quarter of the new colour plus three quarters of what
            // is already there. The result depends on drawing order, hence the sorting by farthest
            // first.
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
    };
    lighting(true);
    if (view.faceCulling == 2) {
        glCullFace(GL_FRONT);
        glEnable(GL_CULL_FACE);
        blendIfStyle0();
        // Goes through the sorted indices, so the farthest object is drawn first, followed by the
        // second list of widget entries.
        for (const widgets::DepthSortedEntry& entry : order)
            m_deferred[entry.index]->render(view.viewport);
        renderTransparent(view, m_second);
    }
    // The wide, smoothed lines end here, so the branch below draws with a width of 1.
    if (isWirePass()) {
        glDisable(GL_LINE_SMOOTH);
        glLineWidth(1.0f);
    }
    if (view.faceCulling == 0 || view.faceCulling == 1) {
        lighting(true);
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
        blendIfStyle0();
        renderTransparent(view, m_first);
        for (DeferredRenderObject* object : m_deferred)
            object->render(view.viewport);
    }
    lighting(false);
    // The queue lasts for one render(): objects must be added again before the next call.
    deleteDeferred();
    endStipple();
    glDisable(GL_BLEND);
    // Leaves culling enabled, whereas renderSolid() and renderOverlay() leave it disabled.
    glEnable(GL_CULL_FACE);
    KVX_GL_CHECK();
}

// Neither draws nor deletes the deferred objects, so they are still queued for a following
// renderInitial().
void RenderPass::renderSolid(Viewport* viewport)
{
    const View view = viewOf(viewport);
    update(view);
    setUpStipple();
    pushFaceCulling(view);
    if (m_widgets != nullptr)
        m_widgets->renderWidgets(view.viewport, false);
    popFaceCulling(view);
    endStipple();
    glDisable(GL_CULL_FACE);
    KVX_GL_CHECK();
}

void RenderPass::renderOverlay(Viewport* viewport)
{
    const View view = viewOf(viewport);
    // Clearing the depth first keeps geometry drawn earlier from hiding the overlay.
    if (shouldClearDepthBuffer())
        glClear(GL_DEPTH_BUFFER_BIT);
    if (m_widgets != nullptr)
        m_widgets->renderWidgets(view.viewport, false);
    endStipple();
    glDisable(GL_CULL_FACE);
    KVX_GL_CHECK();
}

void RenderPass::renderInitial(Viewport* viewport)
{
    const View view = viewOf(viewport);
    setUpStipple();
    glDepthFunc((m_flags & kInvertedDepth) != 0 ? GL_GREATER : GL_LESS);
    pushFaceCulling(view);
    // collectDeferred() appends, so without this the objects of an earlier call would be listed
    // again.
    m_peelOrder.clear();
    collectDeferred(view, m_peelOrder);
    renderTransparent(view, m_first);
    for (const widgets::DepthSortedEntry& entry : m_peelOrder)
        m_deferred[entry.index]->render(view.viewport);
    endStipple();
    popFaceCulling(view);
    KVX_GL_CHECK();
}

// Deletes nothing, so it can be repeated for each peeled layer with the same order.
void RenderPass::renderPeel(Viewport* viewport)
{
    const View view = viewOf(viewport);
    setUpStipple();
    pushFaceCulling(view);
    // The stored order can outlive the queue, since render() empties only the queue. The check
    // then skips the stale indices.
    for (const widgets::DepthSortedEntry& entry : m_peelOrder)
        if (entry.index < m_deferred.size())
            m_deferred[entry.index]->render(view.viewport);
    renderTransparent(view, m_first);
    popFaceCulling(view);
    endStipple();
    KVX_GL_CHECK();
}

void RenderPass::deleteDeferred()
{
    for (DeferredRenderObject* object : m_deferred)
        delete object;
    // Drops the pointers, which no longer refer to live objects.
    m_deferred.clear();
}

void RenderPass::clear()
{
    if (m_widgets != nullptr)
        m_widgets->clear();
    deleteDeferred();
    // These are indices into the queue just emptied, so they go with it.
    m_peelOrder.clear();
    m_first.clear();
    m_second.clear();
}

// Unlike clear(), keeps the entries of m_first and m_second.
void RenderPass::deleteInternal()
{
    if (m_widgets != nullptr)
        m_widgets->clear();
    deleteDeferred();
    m_peelOrder.clear();
}

} // namespace kvx::gl
