/*
 * Draws wire boxes, quads, rectangles and triangles. Each draw fills one record, or does nothing
 * when nextRecord returns null, and the techniques read the records back at render time. For GL1,
 * the box and rectangle compile a unit outline, while the quad and triangle loop through their
 * stored world points. The GL2 techniques expand a record into world-space line pairs. The GL3
 * ones describe the record to a geometry shader by byte offsets, so a record struct and its
 * attribute table must change together.
 */
#include "kvx2/src/widgets/WireFlat.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/States.h"

namespace kvx::widgets {

// All four records are 48 bytes of geometry followed by a 16-byte colour, which is why the colour
// sits at offset 48 in each attribute table below.
static_assert(sizeof(WireBoxData) == 64 && sizeof(WireQuadData) == 64);
static_assert(sizeof(WireRectangleData) == 64 && sizeof(WireTriangleData) == 64);

namespace {

/// One line loop per record through its stored world points.
template <typename Data>
void drawLoops(const DeferredWidgetContainer& container)
{
    glDisable(GL_LIGHTING);
    for (std::size_t i = 0; i < container.numWidgets(); ++i) {
        const auto* record = static_cast<const Data*>(container.getWidgetData(i));
        glColor4fv(record->colour);
        glBegin(GL_LINE_LOOP);
        // The loop takes its count from Data, four points for a quad and three for a triangle.
        // glVertex3fv reads three floats, so the fourth float of a triangle's point is ignored,
        // and GL_LINE_LOOP adds the closing edge.
        for (const auto& point : record->points)
            glVertex3fv(point);
        glEnd();
    }
}

} // namespace

// Edge i joins point i to the next one, and the modulo leads the last edge back to the start: four
// points give 0-1, 1-2, 2-3, 3-0. It writes 2 * count vectors, so out needs room for 8 with a quad
// and 6 with a triangle, and it must not overlap points.
void writeLoop(const Vector3* points, int count, Vector3* out)
{
    for (int i = 0; i < count; ++i) {
        *out++ = points[i];
        *out++ = points[(i + 1) % count];
    }
}

void WireBox::draw(const Matrix& matrix, unsigned passId) const
{
    auto* record = static_cast<WireBoxData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    packTransform(matrix, record->transform);
    storeColour(record->colour, getColour());
}

void WireQuad::draw(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, unsigned passId) const
{
    auto* record = static_cast<WireQuadData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    storePackedPoints(record->points, {p0, p1, p2, p3});
    storeColour(record->colour, getColour());
}

void WireRectangle::draw(const Matrix& matrix, unsigned passId) const
{
    auto* record = static_cast<WireRectangleData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    // Elements 8 to 11, the Z row, are not kept. Copying four floats per row puts the three
    // vectors at offsets 0, 16 and 32, as kRectangleAttributes expects.
    for (int i = 0; i < 4; ++i) {
        record->x[i] = matrix.m[i];
        record->y[i] = matrix.m[4 + i];
        record->centre[i] = matrix.m[12 + i];
    }
    storeColour(record->colour, getColour());
}

void WireTriangle::draw(const Vector3& p0, const Vector3& p1, const Vector3& p2, unsigned passId) const
{
    auto* record = static_cast<WireTriangleData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    storeVector(record->points[0], p0);
    storeVector(record->points[1], p1);
    storeVector(record->points[2], p2);
    storeColour(record->colour, getColour());
}

KVX_DEFINE_WIDGET(WireBox, false)
KVX_DEFINE_WIDGET(WireQuad, false)
KVX_DEFINE_WIDGET(WireRectangle, false)
KVX_DEFINE_WIDGET(WireTriangle, false)

KVX_DEFINE_MANAGER(WireBox, gl1_WireBox, gl2_WireBox)

KVX_DEFINE_MANAGER3(WireQuad, gl1_WireQuad, gl2_WireQuad, gl3_WireQuad)

KVX_DEFINE_MANAGER3(WireRectangle, gl1_WireRectangle, gl2_WireRectangle, gl3_WireRectangle)

KVX_DEFINE_MANAGER3(WireTriangle, gl1_WireTriangle, gl2_WireTriangle, gl3_WireTriangle)

namespace {

// The quad's points are packed at three floats, the triangle's at four.
const GeometryAttribute kQuadAttributes[] = {
    {"gl_Vertex", 0, 2, 0}, {"vertex1", 2, 2, 12}, {"vertex2", 4, 2, 24}, {"vertex3", 6, 2, 36}, {"gl_Color", 8, 3, 48}};
const GeometryAttribute kRectangleAttributes[] = {
    {"x_direction", 0, 2, 0}, {"y_direction", 1, 2, 16}, {"gl_Vertex", 3, 2, 32}, {"gl_Color", 4, 3, 48}};
const GeometryAttribute kTriangleAttributes[] = {
    {"gl_Vertex", 0, 2, 0}, {"vertex1", 1, 2, 16}, {"vertex2", 2, 2, 32}, {"gl_Color", 3, 3, 48}};

} // namespace

gl3_WireQuad::gl3_WireQuad()
    : GeometryShaderTechnique({L"wire_quad_gl3.vs", L"wire_quad_gl3.gs", 5, gl::kLineStrip, kQuadAttributes, 5,
                               sizeof(WireQuadData), 2048, 0.0f})
{
}

gl3_WireRectangle::gl3_WireRectangle()
    : GeometryShaderTechnique({L"wire_rectangle_gl3.vs", L"wire_rectangle_gl3.gs", 24, gl::kLineStrip, kRectangleAttributes,
                               4, sizeof(WireRectangleData), 2048, 0.0f})
{
}

gl3_WireTriangle::gl3_WireTriangle()
    : GeometryShaderTechnique({L"wire_triangle_gl3.vs", L"wire_triangle_gl3.gs", 4, gl::kLineStrip, kTriangleAttributes, 4,
                               sizeof(WireTriangleData), 2048, 0.0f})
{
}

// ---- box

void gl1_WireBox::compile(unsigned) const
{
    const float h = 0.5f;
    glBegin(GL_LINE_LOOP);
    glVertex3f(-h, h, -h);
    glVertex3f(-h, h, h);
    glVertex3f(h, h, h);
    glVertex3f(h, h, -h);
    glEnd();
    glBegin(GL_LINE_LOOP);
    glVertex3f(h, -h, -h);
    glVertex3f(h, -h, h);
    glVertex3f(-h, -h, h);
    glVertex3f(-h, -h, -h);
    glEnd();
    // The two loops gave the eight edges at y = h and y = -h. These four join them, one for each
    // pair of signs of x and z, which completes the cube's twelve.
    glBegin(GL_LINES);
    for (const float x : {-h, h})
        for (const float z : {-h, h}) {
            glVertex3f(x, h, z);
            glVertex3f(x, -h, z);
        }
    glEnd();
}

void gl2_WireBox::writePositions(const void* data, Vector3* out) const
{
    const auto& m = static_cast<const WireBoxData*>(data)->transform.m;
    // The packed transform holds the rows X, Y, Z and T at three floats each. The axes are halved
    // because the box is centred on T: an X row of length 2 reaches 1 to either side.
    const Vector3 x = loadVector(m) * 0.5f, y = loadVector(m + 3) * 0.5f, z = loadVector(m + 6) * 0.5f;
    const Vector3 t = loadVector(m + 9);
    for (const Vector3& face : {t + z, t - z}) {
        const Vector3 corners[4] = {face - x - y, face - x + y, face + x + y, face + x - y};
        writeLoop(corners, 4, out);
        // writeLoop advances only its own copy of out, so the eight vectors of a face are skipped
        // here.
        out += 8;
    }
    // The edges along Z, at -X first and then at +X.
    const Vector3 ends[4] = {t - x - y, t - x + y, t + x + y, t + x - y};
    // The two faces took 16 vectors and these four edges add 8, which makes the 24 given to
    // WireBufferTechnique.
    for (const Vector3& end : ends) {
        *out++ = end + z;
        *out++ = end - z;
    }
}

// ---- loops through world points

bool WireLoopTechnique::create(gl::Device* device, void* owner)
{
    WidgetTechnique::create(device, owner);
    gl::DepthStencilStateDesc desc;
    desc.setToDefaults();
    m_depth = device->createDepthStencilState(desc);
    return m_depth != nullptr;
}

bool WireLoopTechnique::destroy(gl::Device* device)
{
    // The pointer is null after a failed create or an earlier destroy, so calling this again
    // releases nothing twice.
    if (m_depth != nullptr)
        device->destroyDepthStencilState(m_depth);
    m_depth = nullptr;
    return true;
}

bool gl1_WireQuad::renderRecords(const DeferredWidgetContainer& container)
{
    drawLoops<WireQuadData>(container);
    return true;
}

void gl2_WireQuad::writePositions(const void* data, Vector3* out) const
{
    const auto* record = static_cast<const WireQuadData*>(data);
    Vector3 points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = loadVector(record->points[i]);
    writeLoop(points, 4, out);
}

bool gl1_WireTriangle::renderRecords(const DeferredWidgetContainer& container)
{
    drawLoops<WireTriangleData>(container);
    return true;
}

void gl2_WireTriangle::writePositions(const void* data, Vector3* out) const
{
    const auto* record = static_cast<const WireTriangleData*>(data);
    const Vector3 points[3] = {
        loadVector(record->points[0]), loadVector(record->points[1]), loadVector(record->points[2])};
    writeLoop(points, 3, out);
}

// ---- rectangle

void gl1_WireRectangle::compile(unsigned) const
{
    glBegin(GL_LINE_LOOP);
    glVertex3f(-0.5f, -0.5f, 0);
    glVertex3f(-0.5f, 0.5f, 0);
    glVertex3f(0.5f, 0.5f, 0);
    glVertex3f(0.5f, -0.5f, 0);
    glEnd();
}

Matrix gl1_WireRectangle::placement(const void* data) const
{
    const auto* record = static_cast<const WireRectangleData*>(data);
    const Vector3 x = loadVector(record->x), y = loadVector(record->y);
    // The record has no Z row, so a unit normal is derived from X and Y. The outline lies at z = 0
    // and is not moved by it, but the matrix stays invertible as long as X and Y are not parallel.
    return matrixFromRows(x, y, x.cross(y).getNormalised(), loadVector(record->centre));
}

void gl2_WireRectangle::writePositions(const void* data, Vector3* out) const
{
    const auto* record = static_cast<const WireRectangleData*>(data);
    const Vector3 x = loadVector(record->x) * 0.5f, y = loadVector(record->y) * 0.5f, t = loadVector(record->centre);
    // The corners run in the same order as the compiled loop. With X = (4, 0, 0), Y = (0, 2, 0)
    // and T at the origin they are (-2, -1), (-2, 1), (2, 1) and (2, -1).
    const Vector3 corners[4] = {t - x - y, t - x + y, t + x + y, t + x - y};
    writeLoop(corners, 4, out);
}

} // namespace kvx::widgets
