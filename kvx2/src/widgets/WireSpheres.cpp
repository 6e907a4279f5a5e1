/*
 * Draws wire spheres, sphere segments and wedges from records filled by each widget's draw().
 * Static helpers on the widget classes compute the points, so the immediate-mode and buffered
 * techniques of a shape use the same geometry. The sphere never changes shape: its points go once
 * into a static vertex buffer, and each record adds only a matrix and a colour. A segment depends
 * on its angles and radius, so its vertices and indices are rebuilt for each record.
 * gl2_WireSphere needs a successful create() before it can render.
 */
#include "kvx2/src/widgets/WireSpheres.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Program.h"
#include "kvx2/src/gl/VertexBuffer.h"

#include <algorithm>
#include <cmath>

namespace kvx::widgets {

static_assert(sizeof(WireSphereData) == 64 && sizeof(WireSphereSegmentData) == 96 && sizeof(WireWedgeData) == 80);

namespace {
// Each segment stores both of its ends, which gives 3 * 32 * 2 = 192. The fill loop in
// gl2_WireSphere::create() has to write exactly this many.
constexpr int kSphereVertices = 192; // 3 circles of 32 segments
}

// ---- sphere

Vector3 WireSphere::circlePoint(int circle, int i)
{
    // Circle 0 lies in the XY plane, 1 in YZ and 2 in ZX; other values would read past the table.
    static const Vector3 axes[3][2] = {
        {Vector3::kOneX, Vector3::kOneY}, {Vector3::kOneY, Vector3::kOneZ}, {Vector3::kOneZ, Vector3::kOneX}};
    // A step is 1/32 of a turn. For circle 0, i = 8 is a quarter turn and gives +Y, while i = 32
    // comes back to +X up to rounding.
    const float t = float(i) * (2.0f * 3.14159265f / 32.0f);
    return axes[circle][0] * std::cos(t) + axes[circle][1] * std::sin(t);
}

void WireSphere::draw(const Matrix& frame, unsigned passId) const
{
    auto* record = static_cast<WireSphereData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    copyTransform(frame, record->transform);
    storeColour(record->colour, getColour());
}

void gl1_WireSphere::compile(unsigned) const
{
    for (int c = 0; c < 3; ++c) {
        glBegin(GL_LINE_STRIP);
        // Includes i = 32, since a line strip does not close itself.
        for (int i = 0; i <= 32; ++i) {
            const Vector3 p = WireSphere::circlePoint(c, i);
            glVertex3f(p.x, p.y, p.z);
        }
        glEnd();
    }
}

bool gl2_WireSphere::create(gl::Device* device, void* owner)
{
    WidgetTechnique::create(device, owner);
    gl::VertexElementDesc position;
    position.name = "gl_Vertex";
    position.format = 2;
    // Each step runs only if the one before it worked, so a null m_buffer stands for a failure at
    // any of them.
    if (m_program.create(device)) {
        m_layout = device->createVertexLayout(&position, 1, nullptr);
        if (m_layout != nullptr)
            m_buffer = device->createVertexBuffer(gl::kArrayBuffer, kSphereVertices * 16, gl::kStatic, gl::kAccessDraw);
    }
    // The scratch memory is locked only when there is a buffer to fill. A failed lock takes the
    // same way out, where destroy() releases whatever had been created.
    auto* vertices = m_buffer != nullptr ? static_cast<float*>(gl::ScratchMemory::lock(kSphereVertices * 16)) : nullptr;
    if (vertices == nullptr) {
        destroy(device);
        return false;
    }
    float* out = vertices;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 32; ++k)
            for (int end = 0; end < 2; ++end) {
                // Segment k joins points k and k + 1, so k = 31 ends on point 32 and closes the
                // circle.
                storeVector(out, WireSphere::circlePoint(c, k + end));
                // Four floats per vertex match the 16-byte stride set in renderRecords().
                out += 4;
            }
    m_buffer->bind();
    m_buffer->modify(0, kSphereVertices * 16, vertices);
    m_buffer->unbind();
    // Unlocked only after modify() has read the vertices, which live in this scratch memory.
    gl::ScratchMemory::unlock();
    return true;
}

bool gl2_WireSphere::destroy(gl::Device* device)
{
    m_program.destroy(device);
    // Both checks are needed because create() calls this after a partial failure.
    if (m_layout != nullptr)
        device->destroyVertexLayout(m_layout);
    if (m_buffer != nullptr)
        device->destroyVertexBuffer(m_buffer);
    // Cleared so that a second call does not destroy the same objects again.
    m_layout = nullptr;
    m_buffer = nullptr;
    return true;
}

bool gl2_WireSphere::renderRecords(const DeferredWidgetContainer& container)
{
    // Leaves before any binding, so an empty container changes no device state.
    if (container.numWidgets() == 0)
        return true;
    m_program.bind();
    m_device->setProgram(m_program.program);
    m_device->setVertexLayout(m_layout);
    const unsigned stride = 16, offset = 0;
    gl::VertexBuffer* const buffers[1] = {m_buffer};
    m_device->setVertexBuffers(0, 1, buffers, &stride, &offset);
    // All the records share the one buffer, so only the matrix and the diffuse colour change
    // between draws.
    for (std::size_t i = 0; i < container.numWidgets(); ++i) {
        const auto* record = static_cast<const WireSphereData*>(container.getWidgetData(i));
        m_device->pushMatrix();
        m_device->multMatrix(unpackTransform(record->transform));
        m_program.program->setDiffuse(
            Colour(record->colour[0], record->colour[1], record->colour[2], record->colour[3]));
        m_device->draw(gl::kLines, 0, kSphereVertices);
        m_device->popMatrix();
    }
    m_device->resetBindings();
    m_program.unbind();
    return true;
}

// ---- sphere segment

int WireSphereSegment::arcSegments(float halfAngle)
{
    if (!(halfAngle > 0.0f))
        return 0; // negative or NaN: no arc
    // Gives 32 segments per radian of half angle, rounded down: 0.5 gives 16 and 0.02 gives 0. The
    // limit is applied before the conversion, so a huge or infinite angle cannot overflow the int.
    return int(std::min(halfAngle * 32.0f, float(kMaxArcSegments)));
}

void WireSphereSegment::buildVerticesAndIndices(
    float ax, float ay, float r, Vector3Array& vertices, std::vector<int>& indices)
{
    // The caller reuses both arrays, so old contents go first. Angles or a radius that are not
    // finite leave them empty, and renderRecords() takes empty indices as the sign to skip the
    // record.
    vertices.clear();
    indices.clear();
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(r))
        return;
    // (b, d) is the rim point in the XZ plane and (c, e) the one in the YZ plane, each at distance
    // r from the apex.
    const float b = r * std::sin(ax), c = r * std::sin(ay), d = r * std::cos(ax), e = r * std::cos(ay);
    auto segment = [&indices](int from, int to) {
        indices.push_back(from);
        indices.push_back(to);
    };
    for (int i = 0; i <= 32; ++i) {
        const float t = circleStep(i);
        // The depth blends between d and e with weight cos²(t). At t = 0 the point is (0, c, e)
        // and at a quarter turn (b, 0, d), so the rim passes through the ends of the spokes added
        // below. With equal angles d equals e and the rim is a flat circle.
        vertices.push_back({b * std::sin(t), c * std::cos(t), d + (e - d) * (0.5f * std::cos(2.0f * t) + 0.5f)});
        if (i > 0)
            segment(i - 1, i);
    }
    // Read before the push, so the apex has this index and the four spoke ends the next four.
    const int apex = int(vertices.size());
    vertices.push_back({0, 0, 0});
    vertices.push_back({b, 0, d});
    vertices.push_back({-b, 0, d});
    vertices.push_back({0, c, e});
    vertices.push_back({0, -c, e});
    for (int k = 1; k <= 4; ++k)
        segment(apex, apex + k);
    for (int plane = 0; plane < 2; ++plane) {
        const float a = plane == 0 ? ax : ay;
        const int k = arcSegments(a);
        const int first = int(vertices.size());
        for (int j = 0; j <= k; ++j) {
            // Runs from +a to -a in k equal steps. With a = 0.5 and k = 16 the step is 0.0625, so
            // j = 8 is the middle and j = 16 gives -0.5. With k = 0 a single vertex and no segment
            // is added, and the division by zero is avoided.
            const float theta = k > 0 ? a - float(j) * (2.0f * a / float(k)) : a;
            const float s = r * std::sin(theta), z = r * std::cos(theta);
            vertices.push_back(plane == 0 ? Vector3(s, 0, z) : Vector3(0, s, z));
            if (j > 0)
                segment(first + j - 1, first + j);
        }
    }
}

void WireSphereSegment::draw(
    const Matrix& frame, float halfAngleX, float halfAngleY, float radius, unsigned passId) const
{
    auto* record = static_cast<WireSphereSegmentData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    for (int i = 0; i < 16; ++i)
        record->matrix[i] = frame.m[i];
    storeColour(record->colour, getColour());
    record->halfAngleX = halfAngleX;
    record->halfAngleY = halfAngleY;
    // The radius is not scaled into the matrix; buildVerticesAndIndices() applies it to the
    // points.
    record->radius = radius;
}

bool gl1_WireSphereSegment::renderRecords(const DeferredWidgetContainer& container)
{
    glDisable(GL_LIGHTING);
    // With a buffer bound, GL would read the address given to glVertexPointer() as an offset into
    // that buffer. The null test covers contexts that lack the entry point.
    if (glBindBuffer != nullptr)
        glBindBuffer(GL_ARRAY_BUFFER, 0); // client arrays
    glEnableClientState(GL_VERTEX_ARRAY);
    for (std::size_t i = 0; i < container.numWidgets(); ++i) {
        const auto* record = static_cast<const WireSphereSegmentData*>(container.getWidgetData(i));
        WireSphereSegment::buildVerticesAndIndices(
            record->halfAngleX, record->halfAngleY, record->radius, m_vertices, m_indices);
        // Skips before pushMatrix(), so the matrix stack stays balanced.
        if (m_indices.empty())
            continue;
        // Four floats a vertex, the fourth unread, as the arrays are handed to GL.
        m_packed.resize(m_vertices.size() * 4);
        for (std::size_t v = 0; v < m_vertices.size(); ++v)
            storeVector(&m_packed[v * 4], m_vertices[v]);
        Matrix m;
        for (int k = 0; k < 16; ++k)
            m.m[k] = record->matrix[k];
        glColor4fv(record->colour);
        m_device->pushMatrix();
        m_device->multMatrix(m);
        // GL reads m_packed at the draw call, so the array must not be resized between these two
        // lines.
        glVertexPointer(3, GL_FLOAT, 16, m_packed.data());
        glDrawElements(GL_LINES, GLsizei(m_indices.size()), GL_UNSIGNED_INT, m_indices.data());
        m_device->popMatrix();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    return true;
}

// ---- wedge

Vector3 WireWedge::arcPoint(float startAngle, float endAngle, int j, float y)
{
    // j runs from 0 to 15, which makes 15 steps. From 0 to half a turn, j = 0 gives (1, y, 0) and
    // j = 15 gives (-1, y, 0).
    const float a = startAngle + float(j) * (endAngle - startAngle) / 15.0f;
    return {std::cos(a), y, std::sin(a)};
}

void WireWedge::draw(const Matrix& frame, float startAngle, float endAngle, unsigned passId) const
{
    auto* record = static_cast<WireWedgeData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    packTransform(frame, record->transform);
    storeColour(record->colour, getColour());
    record->startAngle = startAngle;
    record->endAngle = endAngle;
}

bool gl1_WireWedge::renderRecords(const DeferredWidgetContainer& container)
{
    glDisable(GL_LIGHTING);
    for (std::size_t i = 0; i < container.numWidgets(); ++i) {
        const auto* record = static_cast<const WireWedgeData*>(container.getWidgetData(i));
        const float s = record->startAngle, e = record->endAngle;
        glColor4fv(record->colour);
        m_device->pushMatrix();
        m_device->multMatrix(unpackTransform(record->transform));
        // Top and bottom are each a loop from the centre along the arc, with GL's closing edge as
        // the second radius.
        for (const float y : {0.5f, -0.5f}) {
            glBegin(GL_LINE_LOOP);
            glVertex3f(0, y, 0);
            for (int j = 0; j < 16; ++j) {
                const Vector3 p = WireWedge::arcPoint(s, e, j, y);
                glVertex3f(p.x, p.y, p.z);
            }
            glEnd();
        }
        glBegin(GL_LINES);
        glVertex3f(0, 0.5f, 0);
        glVertex3f(0, -0.5f, 0);
        // Upright edges stand only at the centre and at the two ends of the arc; the points
        // between get none.
        for (const int j : {0, 15}) {
            const Vector3 top = WireWedge::arcPoint(s, e, j, 0.5f), bottom = WireWedge::arcPoint(s, e, j, -0.5f);
            glVertex3f(top.x, top.y, top.z);
            glVertex3f(bottom.x, bottom.y, bottom.z);
        }
        glEnd();
        m_device->popMatrix();
    }
    return true;
}

// Writes 74 positions as segment pairs: 34 for each of the two outlines and 6 for the three
// upright edges. The points are already transformed by the record's matrix.
void gl2_WireWedge::writePositions(const void* data, Vector3* out) const
{
    const auto* record = static_cast<const WireWedgeData*>(data);
    const Matrix m = unpackTransform(record->transform);
    const float s = record->startAngle, e = record->endAngle;
    auto at = [&m](const Vector3& p) { return m.transformVector(p); };
    Vector3 top[16], bottom[16];
    for (int j = 0; j < 16; ++j) {
        top[j] = at(WireWedge::arcPoint(s, e, j, 0.5f));
        bottom[j] = at(WireWedge::arcPoint(s, e, j, -0.5f));
    }
    const Vector3 centreTop = at({0, 0.5f, 0}), centreBottom = at({0, -0.5f, 0});
    for (const auto* ring : {top, bottom}) {
        // The pointer comparison tells which ring this pass handles and so picks the matching
        // centre.
        const Vector3 centre = ring == top ? centreTop : centreBottom;
        *out++ = centre;
        *out++ = ring[0];
        for (int j = 0; j < 15; ++j) {
            *out++ = ring[j];
            *out++ = ring[j + 1];
        }
        *out++ = ring[15];
        *out++ = centre;
    }
    *out++ = centreTop;
    *out++ = centreBottom;
    *out++ = top[0];
    *out++ = bottom[0];
    *out++ = top[15];
    *out++ = bottom[15];
}

KVX_DEFINE_WIDGET(WireSphere, false)
KVX_DEFINE_WIDGET(WireSphereSegment, false)
KVX_DEFINE_WIDGET(WireWedge, false)

KVX_DEFINE_MANAGER(WireSphere, gl1_WireSphere, gl2_WireSphere)

KVX_DEFINE_MANAGER(WireSphereSegment, gl1_WireSphereSegment, gl2_WireSphereSegment)

KVX_DEFINE_MANAGER3(WireWedge, gl1_WireWedge, gl2_WireWedge, gl3_WireWedge)

namespace {

// The packed transform's rows, then the colour and the two angles.
const GeometryAttribute kWedgeAttributes[] = {{"x_direction", 0, 2, 0}, {"y_direction", 1, 2, 12}, {"z_direction", 2, 2, 24},
                                              {"gl_Vertex", 3, 2, 36},   {"gl_Color", 4, 3, 48},    {"min_angle", 5, 0, 64},
                                              {"max_angle", 6, 0, 68}};

} // namespace

// The 7 is the entry count of kWedgeAttributes. Its offsets step by 12 bytes through the packed
// transform, then reach the colour at 48 and the angles at 64 and 68, so they depend on the layout
// of WireWedgeData.
gl3_WireWedge::gl3_WireWedge()
    : GeometryShaderTechnique({L"wire_wedge_gl3.vs", L"wire_wedge_gl3.gs", 64, gl::kLineStrip, kWedgeAttributes, 7,
                               sizeof(WireWedgeData), 2560, 0.0f})
{
}

} // namespace kvx::widgets
