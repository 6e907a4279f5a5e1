/*
 * Turns stored widget records into draws and depth-list entries for the solid types.
 * SolidManager::update lists each translucent record under a front and a back key, and the entry
 * carries the index and container that renderTransparent needs to draw that one record; render
 * takes the non-transparent records as one batch. Both paths end in drawRecords, which uses the
 * solid program when one is loaded and the fixed-function material otherwise. create must run
 * before drawing, as it stores the device and the record size the loop steps by.
 */
#include "kvx2/src/widgets/SolidTechnique.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Program.h"
#include "kvx2/src/Viewport.h"
#include "kvx2/src/nodes/ShapeNodes.h"
#include "kvx2/src/gl/States.h"

#include <cmath>

namespace kvx::widgets {

// ---- View settings

int viewFaceCulling(const Viewport* viewport)
{
    return viewport != nullptr ? int(viewport->getFaceCulling()) : 1;
}

int viewRenderStyle(const Viewport* viewport)
{
    return viewport != nullptr ? int(viewport->getRenderStyle()) : 0;
}

Matrix viewCamera(const Viewport* viewport)
{
    return viewport != nullptr ? viewport->getCameraWorldMatrix() : Matrix();
}

bool viewIsOrthographic(const Viewport* viewport)
{
    const CameraNode* camera = viewport != nullptr ? viewport->getCamera() : nullptr;
    // A missing viewport or camera counts as a perspective view.
    return camera != nullptr && camera->getIsOrthographic();
}

float viewOrthographicSize(const Viewport* viewport)
{
    const CameraNode* camera = viewport != nullptr ? viewport->getCamera() : nullptr;
    return camera != nullptr ? camera->getOrthographicSize() : 1.0f;
}

// ---- Shared pieces

void setLitMaterial(gl::FFProgram& material)
{
    material.enableLighting(true);
    material.setAmbient(Colour(0.1f, 0.1f, 0.1f, 0.0f));
    material.setSpecular(Colour(0.0f, 0.0f, 0.0f, 0.0f));
}

gl::RasterState* createCullState(gl::Device* device, int cullMode)
{
    gl::RasterStateDesc desc;
    desc.cullMode = cullMode;
    return device->createRasterState(desc);
}

void releaseState(gl::Device* device, gl::RasterState*& state)
{
    if (state != nullptr)
        device->destroyRasterState(state);
    // The caller's pointer is cleared through the reference, so a second release does nothing.
    state = nullptr;
}

Matrix axisRowsFrame(const float* rows)
{
    const Vector3 x(rows[0], rows[1], rows[2]);
    const Vector3 z(rows[4], rows[5], rows[6]);
    // Only Y is made unit length; X and Z keep the scale they were stored with. X = (2, 0, 0) and
    // Z = (0, 0, 3) give Z x X = (0, 6, 0), hence Y = (0, 1, 0). The fourth float of each stored
    // row is not read.
    Vector3 y = z.cross(x);
    y.normalise();
    Matrix frame;
    frame.setRow(0, x);
    frame.setRow(1, y);
    frame.setRow(2, z);
    frame.setRow(3, Vector3(rows[8], rows[9], rows[10]));
    return frame;
}

Colour loadColour(const float* rgba)
{
    return Colour(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void deleteLists(unsigned& base, int count)
{
    // glGenLists returns 0 on failure and never as a valid name, so 0 marks "no lists" and makes
    // repeated calls harmless.
    if (base != 0)
        glDeleteLists(base, count);
    base = 0;
}

// ---- Depth keys

namespace {

// Signed position of the point along the ray, measured from its origin: negative for a point
// behind the eye, and a true distance only if the direction has unit length.
float depthOf(const Ray& eye, const Vector3& point)
{
    return eye.direction.dot(point - eye.origin);
}

} // namespace

DepthKeys boxDepthKeys(const Matrix& frame, const Ray& eye)
{
    Vector3 towardEye;
    // Each axis is flipped to point against the view direction, so their sum leads from the centre
    // to the nearest corner and its opposite to the farthest. With unit axes at the origin and an
    // eye at (0, 0, 10) looking along -Z, the offset is (-1, -1, 1) and the keys are 9 and 11.
    for (int axis = 0; axis < 3; ++axis) {
        const Vector3 a = frame.row(axis);
        towardEye = towardEye + (eye.direction.dot(a) < 0.0f ? a : -a);
    }
    const Vector3 t = frame.row(3);
    return {depthOf(eye, t + towardEye), depthOf(eye, t - towardEye)};
}

DepthKeys planarDepthKeys(const Vector3& x, const Vector3& z, const Vector3& centre, const Ray& eye)
{
    const Vector3 span = x.cross(z);
    const float c = depthOf(eye, centre);
    // The extent grows with tilt: the first factor is 0 when the plane faces the ray and 1 when it
    // is edge-on. The root of the spanned area stands for the radius, so perpendicular axes of
    // length 2 and 8 give sqrt(16) = 4.
    const float b = (1.0f - std::fabs(span.getNormalised().dot(eye.direction))) * std::sqrt(span.magnitude());
    return {c + b, b - c};
}

DepthKeys coneDepthKeys(const Matrix& frame, const Ray& eye)
{
    const float c = depthOf(eye, frame.row(3));
    const float g = 1.0f - std::fabs((frame.row(2).cross(frame.row(0))).getNormalised().dot(eye.direction));
    return {c + g + std::fabs(frame.row(1).dot(eye.direction)), g - c};
}

DepthKeys cylinderDepthKeys(const Matrix& frame, const Ray& eye)
{
    const Vector3 section = frame.row(0).cross(frame.row(1));
    const float c = depthOf(eye, frame.row(3));
    // The tilt term of planarDepthKeys applied to the X-Y section; the next line adds the share of
    // the Z row that lies along the ray.
    const float b = (1.0f - std::fabs(section.getNormalised().dot(eye.direction))) * std::sqrt(section.magnitude());
    const float l = std::fabs(frame.row(2).dot(eye.direction));
    return {c + b + l, b - c - l};
}

DepthKeys capsuleDepthKeys(const Matrix& frame, const Ray& eye)
{
    const Vector3 top = frame.transformVector(Vector3(0, 0, 0.5f));
    const Vector3 bottom = frame.transformVector(Vector3(0, 0, -0.5f));
    const float h = std::min(eye.distance(bottom), eye.distance(top));
    const float m = frame.row(0).magnitude();
    return {h - m, h + m};
}

DepthKeys hemisphereDepthKeys(const Matrix& frame, const Ray& eye)
{
    const Vector3 y = frame.row(1);
    float m = y.magnitude();
    const float along = y.dot(eye.direction);
    // A Y axis pointing away from the eye shortens the extent by its component along the ray. For
    // |Y| = 2 the extent is 0 when Y runs straight along a unit direction, and stays 2 when Y is
    // perpendicular or points back at the eye.
    if (along > 0.0f)
        m -= along;
    const float c = depthOf(eye, frame.row(3));
    return {c + m, m - c};
}

// ---- SolidManager

bool SolidManager::update(gl::Device* device, const Ray& eye, DepthSortedEntries& front, DepthSortedEntries& back,
                          DeferredWidgetContainer* container)
{
    // Without a technique nothing would draw the entries; a type registered without the
    // transparent flag has no translucent records.
    auto* both = dynamic_cast<DeferredTransparentWidgetContainer*>(container);
    if (getTechnique() != nullptr && both != nullptr) {
        for (std::size_t i = 0; i < both->numTransparentWidgets(); ++i) {
            const DepthKeys keys = depthKeys(both->getTransparentWidgetData(i), eye);
            front.push_back(DepthSortedEntry{keys.front, std::uint32_t(i), getTechnique(), both});
            back.push_back(DepthSortedEntry{keys.back, std::uint32_t(i), getTechnique(), both});
        }
    }
    // The base update runs in either case, so its result is returned even when no translucent
    // entry was added.
    return DeferredWidgetManager::update(device, eye, front, back, container);
}

// ---- SolidTechnique

bool SolidTechnique::create(gl::Device* device, void* owner)
{
    m_device = device;
    // The owner arrives as void*, so it has to be the manager itself. Without one the record size
    // keeps its old value, initially 0, and a batch would then read its first record over and
    // over.
    if (owner != nullptr)
        m_recordSize = static_cast<DeferredWidgetManager*>(owner)->recordSize();
    setLitMaterial(m_material);
    return true;
}

bool SolidTechnique::destroy(gl::Device* device)
{
    m_program.destroy(device);
    return true;
}

bool SolidTechnique::createProgram(gl::Device* device)
{
    return m_program.create(device);
}

Matrix SolidTechnique::recordFrame(const void* record) const
{
    // Relies on the packed transform being the first member of the record; a type with another
    // layout has to override this.
    return unpackTransform(*static_cast<const PackedTransform*>(record));
}

Colour SolidTechnique::recordColour(const void* record) const
{
    // The colour is expected right behind the packed transform, 12 floats or 48 bytes into the
    // record.
    return loadColour(static_cast<const float*>(record) + 12);
}

// The order is bind, beginRecords, the records, endRecords, unbind, so the hooks of derived types
// run while the program or material is bound.
void SolidTechnique::drawRecords(Viewport* viewport, const char* first, std::size_t count, bool transparent)
{
    gl::Program* program = m_program.program;
    if (program != nullptr) {
        program->bind();
        program->setDefaultAmbient(viewRenderStyle(viewport));
    } else {
        material().bind();
    }
    beginRecords(viewport, transparent);
    for (std::size_t i = 0; i < count; ++i) {
        // Records lie back to back at the manager's stride: with 80-byte records, record 2 starts
        // at byte 160.
        const char* record = first + i * m_recordSize;
        if (program != nullptr)
            program->setDiffuse(recordColour(record));
        else
            material().setDiffuse(recordColour(record));
        // The push and pop keep one record's frame from accumulating into the next one's.
        m_device->pushMatrix();
        m_device->multMatrix(recordFrame(record));
        drawRecord(viewport, record, transparent);
        m_device->popMatrix();
    }
    endRecords(viewport, transparent);
    if (program != nullptr)
        program->unbind();
    else
        material().unbind();
}

bool SolidTechnique::render(Viewport* viewport, void* data, bool)
{
    const auto* container = static_cast<const DeferredWidgetContainer*>(data);
    // An empty batch is a success, and leaving here also avoids asking for record 0 when there is
    // none.
    if (container == nullptr || container->numWidgets() == 0)
        return true;
    drawRecords(viewport, static_cast<const char*>(container->getWidgetData(0)), container->numWidgets(), false);
    return true;
}

bool SolidTechnique::renderTransparent(Viewport* viewport, void* data, std::uint32_t index)
{
    const auto* container = static_cast<const DeferredTransparentWidgetContainer*>(data);
    if (container == nullptr || index >= container->numTransparentWidgets())
        return true;
    // One record per call, because depth sorting can interleave entries of different widgets; the
    // price is a full bind and unbind for each.
    drawRecords(viewport, static_cast<const char*>(container->getTransparentWidgetData(index)), 1, true);
    return true;
}

} // namespace kvx::widgets
