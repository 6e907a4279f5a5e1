/*
 * Draws the open side of cylinders, with a radius of 1 and a height of 1 before the record's
 * matrix is applied. The fixed-function technique replays one of two display lists; the shader
 * technique fills two static vertex buffers in create, binds one in beginRecords and issues a
 * plain draw per record. Both take their points from cylinderVertex and choose the surface by the
 * viewport's culling mode. The two surfaces differ in winding but share outward normals.
 */
#include "kvx2/src/widgets/SolidCylinder.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/VertexBuffer.h"

#include <cmath>
#include <cstring>

namespace kvx::widgets {

// The tight size matters because the array is copied to the buffer as raw bytes, and the vertex
// layout expects the position right after the three normal floats.
static_assert(sizeof(SolidCylinderVertex) == 24);

namespace {
// 192 vertices of 24 bytes make 4608 bytes for each buffer.
constexpr std::size_t kCylinderBytes = 192 * sizeof(SolidCylinderVertex);

// The index is taken modulo 32, so 32 gives exactly the vertex of 0 and the surface closes without
// a gap. Index 8 is a quarter turn: normal (0, 1, 0), position (0, 1, z).
SolidCylinderVertex cylinderVertex(int angleIndex, float z)
{
    const double a = (angleIndex % 32) * M_PI / 16;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    return {{c, s, 0}, {c, s, z}};
}
} // namespace

// Each of the 32 sides is a quad of two triangles, which gives 32 * 6 = 192 vertices. The outer
// order is counter-clockwise seen from outside; the inner order reverses both triangles and leaves
// the normals alone.
void buildCylinderTriangles(bool inner, SolidCylinderVertex (&vertices)[192])
{
    for (int j = 0; j < 32; ++j) {
        // The last side, j = 31, joins back to column 0.
        const int k = (j + 1) % 32;
        SolidCylinderVertex* v = vertices + 6 * j;
        if (!inner) {
            v[0] = cylinderVertex(k, 0.5f), v[1] = cylinderVertex(j, 0.5f), v[2] = cylinderVertex(j, -0.5f);
            v[3] = cylinderVertex(k, 0.5f), v[4] = cylinderVertex(j, -0.5f), v[5] = cylinderVertex(k, -0.5f);
        } else {
            v[0] = cylinderVertex(j, 0.5f), v[1] = cylinderVertex(k, 0.5f), v[2] = cylinderVertex(j, -0.5f);
            v[3] = cylinderVertex(j, -0.5f), v[4] = cylinderVertex(k, 0.5f), v[5] = cylinderVertex(k, -0.5f);
        }
    }
}

Status SolidCylinder::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, true, &SolidCylinder::creator, &SolidCylinder::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidCylinder::creator()
{
    return new SolidCylinder;
}

DeferredWidgetManager* SolidCylinder::createManager()
{
    return new SolidCylinderManager;
}

void SolidCylinder::draw(const Matrix& matrix, unsigned passId) const
{
    drawPackedSolid(*this, matrix, passId);
}

SolidCylinderManager::SolidCylinderManager() : SolidManager(sizeof(SolidCylinderData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidCylinder>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidCylinder>);
}

DepthKeys SolidCylinderManager::depthKeys(const void* record, const Ray& eye) const
{
    return cylinderDepthKeys(unpackTransform(static_cast<const SolidCylinderData*>(record)->transform), eye);
}

bool gl1_SolidCylinder::create(gl::Device* device, void* owner)
{
    SolidTechnique::create(device, owner);
    m_lists = glGenLists(2);
    if (m_lists == 0)
        return false;
    // List base is counter-clockwise from outside, base + 1 from inside; both keep outward
    // normals, so either way the near outer half is drawn lit from outside.
    for (int inside = 0; inside < 2; ++inside) {
        glNewList(m_lists + unsigned(inside), GL_COMPILE);
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i <= 32; ++i) {
            const SolidCylinderVertex top = cylinderVertex(i, 0.5f), bottom = cylinderVertex(i, -0.5f);
            glNormal3fv(top.normal);
            glVertex3fv(inside == 0 ? top.position : bottom.position);
            glVertex3fv(inside == 0 ? bottom.position : top.position);
        }
        glEnd();
        glEndList();
    }
    return true;
}

bool gl1_SolidCylinder::destroy(gl::Device* device)
{
    SolidTechnique::destroy(device);
    deleteLists(m_lists, 2);
    return true;
}

void gl1_SolidCylinder::drawRecord(Viewport* viewport, const void*, bool)
{
    // When the mode is 2 the list of opposite winding is used, so the half nearer to an outside
    // viewer survives the culling.
    glCallList(viewFaceCulling(viewport) == 2 ? m_lists + 1 : m_lists);
}

bool gl2_SolidCylinder::create(gl::Device* device, void* owner)
{
    // This goes straight to SolidTechnique::create, past the gl1 version, so no display lists are
    // compiled and m_lists keeps its initial 0.
    SolidTechnique::create(device, owner);
    const bool programMade = createProgram(device);
    m_outer = device->createVertexBuffer(gl::kArrayBuffer, kCylinderBytes, gl::kStatic, gl::kAccessDraw);
    m_inner = device->createVertexBuffer(gl::kArrayBuffer, kCylinderBytes, gl::kStatic, gl::kAccessDraw);
    SolidCylinderVertex vertices[192];
    for (gl::VertexBuffer* buffer : {m_outer, m_inner}) {
        if (buffer == nullptr)
            continue;
        buildCylinderTriangles(buffer == m_inner, vertices);
        buffer->bind();
        if (void* mapped = buffer->map(gl::kWriteOnly)) {
            std::memcpy(mapped, vertices, kCylinderBytes);
            buffer->unmap();
        }
        buffer->unbind();
    }
    if (programMade && m_outer != nullptr && m_inner != nullptr) {
        gl::VertexElementDesc elements[2];
        elements[0].name = "gl_Normal";
        elements[0].format = 2; // three floats
        elements[1].name = "gl_Vertex";
        elements[1].format = 2;
        // The offset counts floats, not bytes: the position starts after the three floats of the
        // normal.
        elements[1].offset = 3;
        m_layout = device->createVertexLayout(elements, 2, nullptr);
    }
    // One test covers every failure above, because the layout is requested only when the program
    // and both buffers exist. destroy then releases whichever parts were made.
    if (m_layout == nullptr) {
        destroy(device);
        return false;
    }
    return true;
}

bool gl2_SolidCylinder::destroy(gl::Device* device)
{
    gl1_SolidCylinder::destroy(device);
    // Null entries are skipped and released ones are reset to null, so this works after a partly
    // failed create and does not release a buffer twice.
    for (gl::VertexBuffer** buffer : {&m_outer, &m_inner}) {
        if (*buffer != nullptr)
            device->destroyVertexBuffer(*buffer);
        *buffer = nullptr;
    }
    if (m_layout != nullptr)
        device->destroyVertexLayout(m_layout);
    m_layout = nullptr;
    return true;
}

// Program, layout and buffer are bound once for the whole run of records, so drawRecord relies on
// this call having come first. endRecords resets the bindings.
void gl2_SolidCylinder::beginRecords(Viewport* viewport, bool)
{
    m_device->setProgram(m_program.program);
    m_device->setVertexLayout(m_layout);
    gl::VertexBuffer* const buffers[1] = {viewFaceCulling(viewport) == 2 ? m_inner : m_outer};
    const unsigned stride = sizeof(SolidCylinderVertex), offset = 0;
    m_device->setVertexBuffers(0, 1, buffers, &stride, &offset);
}

void gl2_SolidCylinder::endRecords(Viewport*, bool)
{
    m_device->resetBindings();
}

void gl2_SolidCylinder::drawRecord(Viewport*, const void*, bool)
{
    // The count must match the array filled by buildCylinderTriangles.
    m_device->draw(gl::kTriangles, 0, 192);
}

} // namespace kvx::widgets
