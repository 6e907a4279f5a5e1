// The viewport's pixel-to-world projection and its picks: ray and rectangle picks through
// the scene, the selection frustum, the axis gizmo's place and the GL selection-mode pick.

#include "kvx2/src/Viewport.h"

#include "kvx2/src/Scene.h"
#include "kvx2/src/SelectionRequest.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/DeviceCaps.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/ShapeNodes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace kvx {

namespace {

// A zero-sized view would divide by zero; it projects as one pixel.
float extent(unsigned size) { return size != 0 ? float(size) : 1.0f; }

// A pixel rectangle. After normalised() neither minimum exceeds its maximum, so widths and heights
// taken from it are never negative.
struct Rect
{
    int minX, minY, maxX, maxY;
};

// Lets a drag run in any direction: the corners (30, 40) and (10, 20) give minima 10, 20 and
// maxima 30, 40.
Rect normalised(int x0, int y0, int x1, int y1)
{
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

} // namespace

// Builds the pixel's offset from the view centre along the camera's axes, once at each of two
// depths, and adds it to the eye position. The picks and the axis gizmo rely on this projection.
void Viewport::getNearFarPoints(const Matrix& camera, Vector3& nearPoint, Vector3& farPoint, float x, float y, float nearT,
                                float farT) const
{
    const Lens l = lens();
    const float w = extent(width()), h = extent(height());
    // A linear blend of the plane distances: with planes at 5 and 100, a fraction of 0.5 gives
    // 52.5. Fractions are not clamped, so values outside 0 to 1 reach beyond the planes.
    const float dn = l.farPlane * nearT + l.nearPlane * (1.0f - nearT);
    const float df = l.farPlane * farT + l.nearPlane * (1.0f - farT);
    // Offsets from the centre as a fraction of the view: -0.5 at the left or top edge, 0.5 at the
    // right or bottom.
    const float u = (x - w * 0.5f) / w;
    const float v = (y - h * 0.5f) / h;
    float a, b, c, d;
    if (l.orthographic) {
        // Parallel projection: the orthographic size is world units per pixel, so the sideways
        // offset is the same at both depths.
        a = b = l.orthographicSize * w * u;
        c = d = l.orthographicSize * h * v;
    } else {
        // k is the view's height at distance 1. With a field of view of 90 degrees k is 2, so in a
        // 200 by 100 view the right edge (u = 0.5) at distance 5 lies 2 * 2 * 5 * 0.5 = 10 to the
        // right.
        const float k = 2.0f * std::tan(l.fov * 0.5f);
        a = (w / h) * k * dn * u;
        b = (w / h) * k * df * u;
        c = k * dn * v;
        d = k * df * v;
    }
    const Vector3 X = camera.row(0), Y = camera.row(1), Z = camera.row(2), E = camera.row(3);
    // Row 2 points backward, so subtracting it moves into the view; Y is subtracted because pixel
    // rows grow downwards while the camera's up axis points up.
    nearPoint = E - Z * dn - Y * c + X * a;
    farPoint = E - Z * df - Y * d + X * b;
}

unsigned Viewport::getSelectionModeBits() const
{
    unsigned mode = getRenderStyle() == kWireframe ? 2u : 1u;
    const FaceCulling culling = getFaceCulling();
    if (culling == kCullBack)
        mode += 16;
    else if (culling == kCullFront)
        mode += 32;
    return mode;
}

Status Viewport::select(SelectionList& out, int x, int y, const SelectionFilter* filter, bool skipSelected, float tolerance,
                        unsigned mode, RaySelectionResult* result, const Nodes* excluded) const
{
    Scene* scene = getScene();
    if (scene == nullptr)
        return Status::kFail;
    const Matrix camera = getCameraWorldMatrix();
    Vector3 nearPoint, farPoint, nextNear, nextFar;
    getNearFarPoints(camera, nearPoint, farPoint, float(x), float(y));
    // The neighbouring pixel to the right is projected only to measure how wide one pixel is in
    // world units.
    getNearFarPoints(camera, nextNear, nextFar, float(x + 1), float(y));
    Ray ray{nearPoint, farPoint - nearPoint};
    // If the near and far points coincide there is no direction to normalise, so the ray follows
    // the camera's forward axis.
    if (!ray.direction.normalise())
        ray.direction = -camera.row(2);
    // The width of one pixel where the ray meets the scene, as a fraction of the ray.
    const Lens l = lens();
    // In perspective the far plane cancels out: a pixel's width there is k * far / height, so
    // dividing by far leaves k / height, for example 2 / 100 = 0.02 per unit of distance.
    const float pixel = l.orthographic ? nextNear.distanceTo(nearPoint) * 0.005f
                                       : nextFar.distanceTo(farPoint) / (l.farPlane != 0.0f ? l.farPlane : 1.0f);
    if (mode == 0)
        mode = getSelectionModeBits();
    return scene->select(this, ray, filter != nullptr ? filter : &scene->getSelectionFilter(), out, true, mode, pixel * tolerance,
                         skipSelected, result, excluded);
}

Status Viewport::select(SelectionList& out, int x0, int y0, int x1, int y1, const SelectionFilter* filter, bool skipSelected,
                        float nearT, float farT) const
{
    Scene* scene = getScene();
    if (scene == nullptr)
        return Status::kFail;
    const Rect r = normalised(x0, y0, x1, y1);
    const Matrix camera = getCameraWorldMatrix();
    // Corner order is bottom left, bottom right, top left, top right, as larger y is lower on
    // screen. Near corners fill slots 0 to 3 and the matching far corners 4 to 7;
    // getSelectionRequest uses the same layout.
    const float xs[4] = {float(r.minX), float(r.maxX), float(r.minX), float(r.maxX)};
    const float ys[4] = {float(r.maxY), float(r.maxY), float(r.minY), float(r.minY)};
    Vector3 corners[8];
    for (int i = 0; i < 4; ++i)
        getNearFarPoints(camera, corners[i], corners[4 + i], xs[i], ys[i], nearT, farT);
    SelectionRequest request(const_cast<Viewport*>(this), filter != nullptr ? *filter : scene->getSelectionFilter(), r.minX, r.minY,
                             r.maxX, r.maxY);
    request.init(corners, false);
    const Status status = scene->select(request, skipSelected);
    // The list is replaced whatever the status, so earlier contents of out are lost even when the
    // scene reports a failure.
    out = request.getSelectionList();
    return status;
}

Status Viewport::getSelectionRequest(SelectionRequest& request, int x0, int y0, int x1, int y1) const
{
    const Rect r = normalised(x0, y0, x1, y1);
    const Matrix camera = getCameraWorldMatrix();
    const float xs[4] = {float(r.minX), float(r.maxX), float(r.minX), float(r.maxX)};
    const float ys[4] = {float(r.maxY), float(r.maxY), float(r.minY), float(r.minY)};
    Vector3 corners[8];
    const Lens l = lens();
    if (!l.orthographic) {
        for (int i = 0; i < 4; ++i)
            getNearFarPoints(camera, corners[i], corners[4 + i], xs[i], ys[i]);
    } else {
        const float s = l.orthographicSize;
        const int hw = int(width() / 2), hh = int(height() / 2) - 1;
        const Vector3 X = camera.row(0), Y = camera.row(1), Z = camera.row(2), E = camera.row(3);
        for (int i = 0; i < 4; ++i) {
            // The same sideways offset serves both planes, because the edges of an orthographic
            // view volume are parallel; only the distance along Z differs.
            const Vector3 across = X * (s * (xs[i] - float(hw))) - Y * (s * (ys[i] - float(hh)));
            corners[i] = E + across - Z * l.nearPlane;
            corners[4 + i] = E + across - Z * l.farPlane;
        }
    }
    request.init(corners, false);
    return Status::kSuccess;
}

Status Viewport::getSelectionFrustum(Frustum& out, int x0, int y0, int x1, int y1) const
{
    Scene* scene = getScene();
    // Without a scene a default filter stands in, so the frustum can still be computed from the
    // camera alone.
    const SelectionFilter filter = scene != nullptr ? scene->getSelectionFilter() : SelectionFilter();
    SelectionRequest request(const_cast<Viewport*>(this), filter, x0, y0, x1, y1);
    getSelectionRequest(request, x0, y0, x1, y1);
    out = request.getFrustum();
    return Status::kSuccess;
}

void Viewport::getViewportAxisLocation(float size, Matrix& out) const
{
    const Matrix camera = getCameraWorldMatrix();
    const Vector3 X = camera.row(0), Y = camera.row(1), Z = camera.row(2), E = camera.row(3);
    const Lens l = lens();
    // The axes are scaled from a fresh matrix, not from the camera's rows, so the gizmo keeps its
    // world orientation while the camera turns.
    out = Matrix();
    if (l.orthographic) {
        const float s = l.orthographicSize;
        for (int r = 0; r < 3; ++r)
            out.setRow(r, out.row(r) * (size * s));
        // The origin sits size + 5 pixels in from the left and bottom edges: at width 640 and size
        // 40 that is 320 - 45 = 275 pixels left of the centre, converted to world units by s.
        out.setTranslation(E - X * ((float(width()) * 0.5f - size - 5.0f) * s) - Y * ((float(height()) * 0.5f - size - 5.0f) * s) -
                           Z * 25.0f);
        return;
    }
    // The origin goes to the pixel (size, height - size). The second point, on the left edge of
    // the same row, lies size pixels away, so their distance gives the world length of that many
    // pixels at this depth.
    const float bottom = float(height()) - size;
    Vector3 p, q, p0, q0;
    getNearFarPoints(camera, p, q, size, bottom);
    getNearFarPoints(camera, p0, q0, 0.0f, bottom);
    // One hundredth of the way into the view volume.
    const Vector3 f = p + (q - p) * 0.01f;
    const Vector3 g = p0 + (q0 - p0) * 0.01f;
    const float length = g.distanceTo(f) * 0.75f;
    for (int r = 0; r < 3; ++r)
        out.setRow(r, out.row(r) * length);
    out.setTranslation(f);
}

namespace {

// One name of a hit record: the list entry it stands for, its nearest depth and what drew it
// (0 the entry's shapes, j + 1 render pass j).
struct PickHit
{
    Node* node;
    std::uint32_t depth;
    unsigned k;
};

// Ordered by what drew it, then farthest first. The node is part of the key so that
// different nodes at one depth (common at depth 0) are all kept.
struct PickOrder
{
    bool operator()(const PickHit& a, const PickHit& b) const
    {
        if (a.k != b.k)
            return a.k < b.k;
        if (a.depth != b.depth)
            return a.depth > b.depth;
        // Pointer order only separates different nodes that tie; it carries no meaning about the
        // scene.
        return a.node < b.node;
    }
};

// The transform a list entry draws through: itself, or the parent of a visible shape.
sgTransformNode* pickTransform(Node* entry)
{
    // A null result makes the caller skip the entry. Only a shape's own visibility is tested here;
    // that of the transform is left to the caller.
    if (entry == nullptr)
        return nullptr;
    if (entry->is(sgTransformNode::kClassTypeId))
        return static_cast<sgTransformNode*>(entry);
    if (entry->is(sgShapeNode::kClassTypeId)) {
        auto* shape = static_cast<sgShapeNode*>(entry);
        return shape->getVisible() ? shape->getParentSgTransform() : nullptr;
    }
    return nullptr;
}

} // namespace

// Draws each entry under names that encode its index and what drew it, then decodes the hit
// records into an ordered set and rebuilds the list from that. Entries without a hit drop out.
void Viewport::doRenderSelect(SelectionList& list, int x0, int y0, int x1, int y1)
{
    gl::Device* device = getDevice();
    const std::size_t n = list.size();
    if (device == nullptr || n == 0) {
        list.clear();
        return;
    }
    const Rect r = normalised(x0, y0, x1, y1);
    if (device->getCaps()->hasFrameBuffers() && glBindFramebuffer != nullptr)
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<GLuint> buffer(n * 100);
    // OpenGL needs the select buffer set before selection mode is entered. A record with one name
    // takes 4 values, so 100 per entry leaves room for 25 such records each.
    glSelectBuffer(GLsizei(buffer.size()), buffer.data());

    const CameraNode* camera = getCamera();
    const Matrix projection = camera != nullptr ? camera->getProjectionMatrix(this) : Matrix();
    device->beginFrame();
    glRenderMode(GL_SELECT);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glInitNames();
    GLint glViewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, glViewport);
    const double height = double(glViewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A rectangle of no size would pick the whole view.
    const double pickWidth = std::max(1, r.maxX - r.minX), pickHeight = std::max(1, r.maxY - r.minY);
    // Must come before the projection is multiplied in, since it narrows the clip volume to the
    // rectangle. The y centre is flipped to OpenGL's upward axis: rows 100 to 140 in a height of
    // 480 give 360.
    gluPickMatrix((r.minX + r.maxX) * 0.5, (2.0 * height - r.minY - r.maxY) * 0.5, pickWidth, pickHeight, glViewport);
    glMultMatrixf(projection.m);
    glMatrixMode(GL_MODELVIEW);
    device->pushMatrix();
    device->loadMatrix(getCameraWorldMatrix().quickInvert());
    const std::size_t passes = device->getNumRenderPasses();
    // Each entry owns one name for its shapes plus one per render pass. With 2 passes the stride
    // is 3, so entry 4 uses names 12, 13 and 14.
    const std::size_t stride = passes + 1;

    // glLoadName replaces the top of the name stack and is an error on an empty one, so a
    // placeholder is pushed first.
    glPushName(0);
    Nodes entries;
    for (std::size_t i = 0; i < n; ++i)
        entries.push_back(list.getNode(i));
    for (std::size_t i = 0; i < n; ++i) {
        sgTransformNode* transform = pickTransform(entries[i]);
        if (transform == nullptr || !transform->getVisible())
            continue;
        glLoadName(GLuint(stride * i));
        // All visible shapes under the transform are drawn, so an entry that is itself a shape can
        // also be hit through its siblings.
        for (Node* child = transform->getFirstChild(); child != nullptr; child = child->getNextSibling())
            if (child->is(sgShapeNode::kClassTypeId) && static_cast<sgShapeNode*>(child)->getVisible())
                static_cast<sgShapeNode*>(child)->render(this, kDefault);
        for (std::size_t j = 0; j < passes; ++j) {
            gl::RenderPass* pass = device->getRenderPassByIndex(j);
            if (pass == nullptr)
                continue;
            if (pass->isUnselectable()) {
                // Discards what is held for the unselectable pass, so it cannot be carried into a
                // later entry.
                pass->clear();
                continue;
            }
            glLoadName(GLuint(stride * i + j + 1));
            pass->render(this);
        }
    }
    glPopName();
    device->popMatrix();
    glFlush();
    device->endFrame();
    // Leaving selection mode is what returns the number of hit records, and it must happen before
    // the buffer is read.
    const GLint hits = glRenderMode(GL_RENDER);

    std::set<PickHit, PickOrder> kept;
    // A negative count means the buffer overflowed: nothing is taken from it. Every record
    // is checked against the end of the buffer before it is read.
    std::size_t at = 0;
    for (GLint h = 0; h < hits; ++h) {
        if (at + 3 > buffer.size())
            break;
        // A record is the name count, the nearest depth, the farthest depth and then the names,
        // hence the three leading values.
        const GLuint names = buffer[at];
        const GLuint minDepth = buffer[at + 1];
        if (at + 3 + names > buffer.size())
            break;
        for (GLuint m = 0; m < names; ++m) {
            const GLuint name = buffer[at + 3 + m];
            // Undoes the encoding: with a stride of 3, name 14 gives entry 4 and remainder 2,
            // which is render pass 1.
            const std::size_t entry = name / stride;
            if (entry >= entries.size())
                continue;
            kept.insert(PickHit{entries[entry], minDepth, unsigned(name % stride)});
        }
        at += 3 + names;
    }
    list.clear();
    // A node hit several times keeps the place of its first record in the set's order, so a hit on
    // its shapes outranks one from a render pass.
    for (const PickHit& hit : kept)
        if (!list.isSelected(hit.node))
            list.add(hit.node);
}

} // namespace kvx
