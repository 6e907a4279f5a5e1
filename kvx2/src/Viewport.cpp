/*
 * Connects a scene to a tool and to the GL buffers it is drawn in. ToolContext owns at most one
 * tool, replaces it by name and forwards input to it, passing itself along as the viewport when it
 * is one. Viewport looks up the scene's camera settings node on each use, so camera, lens and
 * culling queries follow the scene and fall back to defaults when the node is absent. Filter
 * changes are only marked, and refreshRaisedNodes later hands them to the scene. The buffer
 * functions call GL directly and need a current context.
 */
#include "kvx2/src/Viewport.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/Scene.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/DeviceCaps.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Image.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "kvx2/src/nodes/ShapeNodes.h"
#include "kvx2/src/widgets/WidgetFactory.h"

#include <cwchar>

namespace kvx {

ToolObserver::~ToolObserver() = default;

// ---- ToolContext

ToolContext::ToolContext(ToolContextFlags flags) : m_flags(flags) {}

// Runs after the body of ~Viewport, so a tool that is still current is ended when the Viewport
// part of the object is already gone.
ToolContext::~ToolContext() { endCurrentTool(); }

// The context owns the tool. onEndTool comes before the delete so that the tool can stop observing
// the scene while it is still whole, and the null afterwards makes a second call harmless.
void ToolContext::endCurrentTool()
{
    if (m_tool == nullptr)
        return;
    m_tool->onEndTool();
    delete m_tool;
    m_tool = nullptr;
}

// static_cast checks nothing at run time, so isViewport() may be true only for an object really
// built as a Viewport. For a plain context the tool receives a null viewport.
Viewport* ToolContext::asViewport() { return isViewport() ? static_cast<Viewport*>(this) : nullptr; }
const Viewport* ToolContext::asViewport() const { return isViewport() ? static_cast<const Viewport*>(this) : nullptr; }

Status ToolContext::onBeginTool() { return m_tool != nullptr ? m_tool->onBeginTool(m_scene) : Status(Status::kFail); }
Status ToolContext::onEndTool() { return m_tool != nullptr ? m_tool->onEndTool() : Status(Status::kFail); }
// The input forwards call the tool's handler itself, not the executeOn wrapper that opens or
// closes the gesture's change block.
Status ToolContext::onPress(const ToolEvent& e) { return m_tool != nullptr ? m_tool->onPress(asViewport(), e) : Status(Status::kFail); }
Status ToolContext::onRelease(const ToolEvent& e) { return m_tool != nullptr ? m_tool->onRelease(asViewport(), e) : Status(Status::kFail); }
Status ToolContext::onDrag(const ToolEvent& e) { return m_tool != nullptr ? m_tool->onDrag(asViewport(), e) : Status(Status::kFail); }
Status ToolContext::onWheel(const ToolEvent& e) { return m_tool != nullptr ? m_tool->onWheel(asViewport(), e) : Status(Status::kFail); }
Status ToolContext::onTimer() { return m_tool != nullptr ? m_tool->onTimer(asViewport()) : Status(Status::kFail); }
Status ToolContext::onPassive(const ToolEvent& e) { return m_tool != nullptr ? m_tool->onPassive(asViewport(), e) : Status(Status::kFail); }

void ToolContext::setSize(unsigned width, unsigned height)
{
    m_width = width;
    m_height = height;
}

Status ToolContext::setCurrentToolByName(const wchar_t* name)
{
    // Null means no tool: the current one is ended and observers are not told.
    if (name == nullptr) {
        endCurrentTool();
        return Status::kSuccess;
    }
    // Asking for the running tool by name succeeds without restarting it, so its state survives.
    if (m_tool != nullptr && m_tool->getName() == name)
        return Status::kSuccess;
    // The new tool is made before the old one is ended, so an unknown name leaves the current tool
    // running.
    Tool* tool = Application::createTool(name);
    if (tool == nullptr)
        return Status::kFail_invalidTool;
    endCurrentTool();
    m_tool = tool;
    // Iterates over a copy, so an observer may register or unregister from inside toolChanged
    // without upsetting the loop. Observers are called before onBeginTool, when the new tool has
    // not yet been given the scene by this context.
    for (ToolObserver* observer : pod_vector<ToolObserver*>(m_observers))
        observer->toolChanged(tool);
    return onBeginTool();
}

void ToolContext::registerObserver(ToolObserver* observer) { m_observers.push_back(observer); }

// Removes one entry per call. An observer registered twice is called twice and has to be
// unregistered twice.
void ToolContext::unregisterObserver(ToolObserver* observer)
{
    for (std::size_t i = 0; i < m_observers.size(); ++i)
        if (m_observers[i] == observer) {
            m_observers.erase(m_observers.begin() + std::ptrdiff_t(i));
            return;
        }
}

// ---- Viewport

Viewport::Viewport(Scene* scene, ToolContextFlags flags) : ToolContext(flags)
{
    m_renderFilter.addNodeType(ShapeNode::kClassTypeId);
    // Has to precede resetCamera, which finds the camera and its settings through getScene().
    setScene(scene);
    if (scene == nullptr)
        return;
    // The callbacks carry a raw pointer to this viewport, so the destructor must remove them with
    // the same function and pointer. They put the camera back to perspective whenever the scene is
    // renewed or another file is opened.
    scene->addOnFileNewCallback(resetCameraCallback, this);
    scene->addOnFileOpenCallback(resetCameraCallback, this);
    resetCamera();
}

Viewport::~Viewport()
{
    if (Scene* scene = getScene()) {
        scene->removeOnFileNewCallback(resetCameraCallback, this);
        scene->removeOnFileOpenCallback(resetCameraCallback, this);
    }
}

void Viewport::resetCameraCallback(void* viewport) { static_cast<Viewport*>(viewport)->resetCamera(); }

void Viewport::resetCamera()
{
    Scene* scene = getScene();
    CameraSettingsNode* settings = getCameraSettings();
    auto* camera = scene != nullptr ? static_cast<CameraNode*>(scene->getCamera(kCameraPerspective)) : nullptr;
    if (settings == nullptr || camera == nullptr)
        return;
    // Holds undo off until the function returns, so the automatic switch to the perspective camera
    // leaves no undo step.
    UndoDisabler noUndo(scene);
    settings->setActiveCamera(camera, kCameraPerspective);
}

void Viewport::setRenderFilter(const SelectionFilter& filter)
{
    m_renderFilter = filter;
    m_raiseRefresh = true;
}

void Viewport::setRenderType(unsigned typeId, TypeRenderMode mode)
{
    if (mode == kEnableType)
        m_renderFilter.addNodeType(typeId);
    else if (mode == kDisableType)
        m_renderFilter.removeNodeType(typeId);
    else
        m_renderFilter.resetNodeType(typeId);
    m_raiseRefresh = true;
}

// Several filter changes between two calls cost a single setRaiseFilter, because they all set the
// same flag. Without a change the call returns at once.
void Viewport::refreshRaisedNodes()
{
    if (!m_raiseRefresh)
        return;
    m_raiseRefresh = false;
    if (Scene* scene = getScene())
        scene->setRaiseFilter(m_renderFilter);
}

void Viewport::setRenderStyle(RenderStyle style)
{
    m_renderStyle = style;
    if (style != kPeeled)
        return;
    // Peeling needs both frame buffers and vertex shaders. If either is lacking, or there is no
    // device to ask, the style becomes kTransparent, so the stored style can differ from the one
    // requested.
    const gl::Device* device = getDevice();
    const gl::DeviceCaps* caps = device != nullptr ? device->getCaps() : nullptr;
    if (caps == nullptr || !caps->hasFrameBuffers() || !caps->hasVertexShaders())
        m_renderStyle = kTransparent;
}

Viewport::FaceCulling Viewport::getFaceCulling() const
{
    const CameraSettingsNode* settings = getCameraSettings();
    return settings != nullptr ? FaceCulling(settings->getFaceCulling()) : kCullBack;
}

void Viewport::setFaceCulling(FaceCulling culling)
{
    if (CameraSettingsNode* settings = getCameraSettings()) {
        // Attribute writes are refused outside a change block, so the block has to be open before
        // the setter runs; it closes at the end of this scope.
        ChangeBlock block(settings->getDatabase(), __FILE__, __LINE__, L"Set face culling");
        settings->setFaceCulling(CameraSettingsNode::FaceCulling(culling));
    }
}

namespace {

// A missing settings node and a missing attribute both give a default Colour. The lookup is
// repeated on each call, so an edited setting shows the next time a colour is asked for.
Colour colourSetting(const wchar_t* name)
{
    const Node* settings = Application::getColourSettingsNode();
    if (settings == nullptr)
        return Colour();
    const ConstAttribute attribute = settings->findAttribute(name);
    return attribute.isValid() ? attribute.asColour() : Colour();
}

} // namespace

Colour Viewport::getStatusColour(ObjectStatus status) const { return getStatusColour(status, colourSetting(L"DefaultColour")); }

// The base colour is kept for default, hidden and other objects; a status outside the list gets a
// default Colour instead of the base.
Colour Viewport::getStatusColour(ObjectStatus status, const Colour& base) const
{
    switch (status) {
    case kDefault:
    case kHidden:
    case kOther: return base;
    case kLastSelected: return colourSetting(L"SelectedColour1");
    case kDescendantOfSelected: return colourSetting(L"DescendantOfSelectedColour");
    case kAffectedBySelected: return colourSetting(L"AffectedBySelectedColour");
    case kSelected: return colourSetting(L"SelectedColour0");
    case kTemplate: return colourSetting(L"TemplateColour0");
    case kSelectedTemplate: return colourSetting(L"TemplateColour1");
    default: return Colour();
    }
}

// Coarser than getStatusColour: selected and last selected share one colour, and templates and
// descendants of a selected object keep their base.
Colour Viewport::getObjectStatusColour(ObjectStatus status, const Colour& base) const
{
    switch (status) {
    case kLastSelected:
    case kSelected: return colourSetting(L"SelectedObjectColour");
    case kAffectedBySelected: return colourSetting(L"AffectedBySelectedObjectColour");
    default: return base;
    }
}

// The type is tested before the cast, so a node of another type at this path counts as no
// settings. Callers have to expect null, which is also the answer without a scene.
CameraSettingsNode* Viewport::getCameraSettings() const
{
    Scene* scene = getScene();
    Node* node = scene != nullptr ? scene->getNodeFromPath(L"|LogicalRoot|CameraSettings") : nullptr;
    return node != nullptr && node->is(CameraSettingsNode::kClassTypeId) ? static_cast<CameraSettingsNode*>(node) : nullptr;
}

CameraNode* Viewport::getCamera() const
{
    CameraSettingsNode* settings = getCameraSettings();
    return settings != nullptr ? settings->getActiveCamera() : nullptr;
}

Matrix Viewport::getCameraWorldMatrix() const
{
    const CameraSettingsNode* settings = getCameraSettings();
    const sgTransformNode* transform = settings != nullptr ? settings->getCameraTransform() : nullptr;
    return transform != nullptr ? transform->getWorldMatrix() : Matrix();
}

Status Viewport::setCamera(CameraNode* camera)
{
    CameraSettingsNode* settings = getCameraSettings();
    if (camera == nullptr || settings == nullptr)
        return Status::kFail;
    // 4 is the mode for a camera that is not one of the scene's fixed ones. It is passed here even
    // if the camera happens to be a fixed one; the overload taking a path makes that distinction.
    return settings->setActiveCamera(camera, CameraMode(4)) ? Status::kSuccess : Status::kFail;
}

Status Viewport::setCamera(int mode)
{
    Scene* scene = getScene();
    CameraSettingsNode* settings = getCameraSettings();
    Node* camera = scene != nullptr ? scene->getCamera(mode) : nullptr;
    if (settings == nullptr || camera == nullptr)
        return Status::kFail;
    return settings->setActiveCamera(static_cast<CameraNode*>(camera), CameraMode(mode)) ? Status::kSuccess : Status::kFail;
}

Status Viewport::setCamera(const wchar_t* path)
{
    Scene* scene = getScene();
    CameraSettingsNode* settings = getCameraSettings();
    if (scene == nullptr || settings == nullptr || path == nullptr)
        return Status::kFail;
    Node* node = scene->getNodeFromPath(path);
    if (node == nullptr || !node->is(CameraNode::kClassTypeId))
        return Status::kFail;
    // Starts as a free camera and changes only if the node is one of the scene's own. A path to
    // the perspective camera ends as kCameraPerspective, while a camera the user added stays at 4.
    int mode = 4;
    for (int fixed = kCameraPerspective; fixed <= kCameraTop; ++fixed)
        if (scene->getCamera(fixed) == node)
            mode = fixed;
    return settings->setActiveCamera(static_cast<CameraNode*>(node), CameraMode(mode)) ? Status::kSuccess : Status::kFail;
}

gl::Device* Viewport::getDevice() const { return g_application != nullptr ? g_application->getDevice() : nullptr; }

// Returns a reference and tests nothing, so it may be called only while an application with a
// device and a widget factory exists.
widgets::WidgetFactory& Viewport::getWidgetFactory() const { return *getDevice()->getWidgetFactory(); }

void Viewport::setWidgetVisibility(unsigned index, bool visible)
{
    if (widgets::Widget* widget = getWidget(index))
        widget->setVisible(visible);
}

// Duplicates are not filtered: a widget attached twice is listed twice, and removeWidget takes out
// only the first entry.
bool Viewport::attachWidget(widgets::Widget* widget)
{
    if (widget == nullptr)
        return false;
    m_widgets.push_back(widget);
    return true;
}

bool Viewport::removeWidget(widgets::Widget* widget)
{
    for (std::size_t i = 0; i < m_widgets.size(); ++i)
        if (m_widgets[i] == widget) {
            m_widgets.erase(m_widgets.begin() + std::ptrdiff_t(i));
            return true;
        }
    return false;
}

namespace {

bool selectReadBuffer(Viewport::RenderBuffer buffer)
{
    // Other buffers are turned down before any GL state is touched.
    if (buffer != Viewport::kFrontBuffer && buffer != Viewport::kBackBuffer)
        return false;
    // A bound frame buffer has no front or back buffer: naming one is a GL error there, and
    // what the viewport drew is in its colour attachment.
    GLint readFrameBuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFrameBuffer);
    if (readFrameBuffer != 0)
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    else
        glReadBuffer(buffer == Viewport::kFrontBuffer ? GL_FRONT : GL_BACK);
    return true;
}

// A rectangle must start inside the viewport; one reaching past it is cut at its edge.
bool clipToViewport(const Viewport& viewport, int x, int y, int& w, int& h)
{
    // The sizes are converted to int so that the comparisons with x and y stay signed; against an
    // unsigned width a negative x would turn into a huge number.
    const int width = int(viewport.width()), height = int(viewport.height());
    if (x < 0 || y < 0 || x >= width || y >= height || w <= 0 || h <= 0)
        return false;
    // In a viewport 100 wide, x = 90 and w = 20 leave w = 10. The start was tested above, so at
    // least one pixel remains.
    if (x + w > width)
        w = width - x;
    if (y + h > height)
        h = height - y;
    return true;
}

} // namespace

Status Viewport::readColourBuffer(RenderBuffer buffer, Image& out) const
{
    // A viewport of zero width or height gives kFail, since its origin then already lies outside.
    return readColourBuffer(buffer, out, 0, 0, int(width()), int(height()));
}

Status Viewport::readColourBuffer(RenderBuffer buffer, Image& out, int x, int y, int w, int h) const
{
    // Clipping shrinks w and h in place, so the image below is sized to the part that is really
    // read and may be smaller than requested.
    if (!clipToViewport(*this, x, y, w, h) || !selectReadBuffer(buffer))
        return Status::kFail;
    if (!out.init(Image::kRGBA, Image::kUnsignedByte, unsigned(w), unsigned(h), 1))
        return Status::kFail;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom, so the first row of the image is the lowest one of the
    // rectangle.
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.asUint8());
    return Status::kSuccess;
}

Status Viewport::readDepthMap(RenderBuffer buffer, Image& out) const
{
    return readDepthMap(buffer, out, 0, 0, int(width()), int(height()));
}

Status Viewport::readDepthMap(RenderBuffer buffer, Image& out, int x, int y, int w, int h) const
{
    if (!clipToViewport(*this, x, y, w, h) || !selectReadBuffer(buffer))
        return Status::kFail;
    // The image reserves four floats per pixel but only one is filled. For 10 by 10 pixels that is
    // room for 400 floats, with the depths in the first 100, so the depth of pixel i is float i
    // and not the first channel of pixel i.
    if (!out.init(Image::kRGBA, Image::kFloat, unsigned(w), unsigned(h), 1))
        return Status::kFail;
    // One depth per pixel, packed from the start of the image's pixels.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, out.asUint8());
    return Status::kSuccess;
}

Status Viewport::writeColourBuffer(const Image& image, int x, int y) const
{
    GLenum type = 0;
    switch (image.getPixelDataType()) {
    case Image::kUnsignedByte: type = GL_UNSIGNED_BYTE; break;
    case Image::kUnsignedShort: type = GL_UNSIGNED_SHORT; break;
    case Image::kUnsignedInt: type = GL_UNSIGNED_INT; break;
    case Image::kFloat: type = GL_FLOAT; break;
    case Image::kDouble: type = GL_DOUBLE; break;
    default: return Status::kFail;
    }
    const Image::PixelFormat format = image.getPixelFormat();
    if ((format != Image::kRGB && format != Image::kRGBA) || image.asUint8() == nullptr)
        return Status::kFail;
    // Rows are taken as tightly packed. An RGB byte image 3 pixels wide has rows of 9 bytes, which
    // GL's default alignment of 4 would read as 12, skewing the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The raster position goes through the current matrices, so the caller has to set up a
    // projection in which x and y mean pixels. If the position falls outside the view volume, GL
    // drops the whole image, and kSuccess is still returned.
    glRasterPos2i(x, y);
    glDrawPixels(GLsizei(image.getWidth()), GLsizei(image.getHeight()), format == Image::kRGB ? GL_RGB : GL_RGBA, type,
                 image.asUint8());
    return Status::kSuccess;
}

// Returns a copy of the active camera's values, so later camera edits do not reach it. Without a
// camera the Lens keeps its initial values.
Viewport::Lens Viewport::lens() const
{
    Lens l;
    if (const CameraNode* camera = getCamera()) {
        l.nearPlane = camera->getNearPlane();
        l.farPlane = camera->getFarPlane();
        l.fov = camera->getFOV();
        l.orthographic = camera->getIsOrthographic();
        l.orthographicSize = camera->getOrthographicSize();
    }
    return l;
}

} // namespace kvx
