/*
 * Draws batches of one-colour line shapes by three routes: display lists called once per record,
 * line vertices computed on the processor, and raw records sent as points to a geometry shader. In
 * the two buffered routes update fills the vertex buffer and notes which container it came from,
 * and render draws only when handed that same container, so update has to run first for a pass.
 * The display-list route has no upload step and reads the records while drawing.
 */
#include "kvx2/src/widgets/WireTechniques.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Program.h"
#include "kvx2/src/gl/VertexBuffer.h"
#include "kvx2/src/widgets/ConstantColour.h"

#include <vector>

namespace kvx::widgets {

Matrix matrixFromRows(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& t)
{
    Matrix m;
    const Vector3 rows[4] = {x, y, z, t};
    for (int r = 0; r < 4; ++r) {
        m.m[r * 4] = rows[r].x;
        m.m[r * 4 + 1] = rows[r].y;
        m.m[r * 4 + 2] = rows[r].z;
        m.m[r * 4 + 3] = 0.0f;
    }
    return m;
}

// ---- display lists

WireListTechnique::~WireListTechnique()
{
    // The lists belong to a GL context, which has to be current here unless destroy has already
    // run and left 0.
    if (m_list != 0)
        glDeleteLists(m_list, GLsizei(m_count));
}

bool WireListTechnique::create(gl::Device* device, void* owner)
{
    WidgetTechnique::create(device, owner);
    // glGenLists reserves consecutive names and returns the first, or 0 on failure. With a first
    // name of 5 and a count of 3, the loop below fills lists 5, 6 and 7.
    m_list = glGenLists(GLsizei(m_count));
    if (m_list == 0)
        return false;
    for (unsigned i = 0; i < m_count; ++i) {
        glNewList(m_list + i, GL_COMPILE);
        compile(i);
        glEndList();
    }
    return true;
}

bool WireListTechnique::destroy(gl::Device*)
{
    if (m_list != 0)
        glDeleteLists(m_list, GLsizei(m_count));
    // Zero keeps the destructor from deleting the same names a second time, when GL may have
    // handed them out again.
    m_list = 0;
    return true;
}

Matrix WireListTechnique::placement(const void* record) const
{
    return unpackTransform(*static_cast<const PackedTransform*>(record));
}

const float* WireListTechnique::colourOf(const void* record) const
{
    // Twelve floats are 48 bytes, the size of the packed transform in front. A type whose record
    // is laid out differently has to override this, and placement too if its transform is not at
    // the start.
    return static_cast<const float*>(record) + 12;
}

bool WireListTechnique::renderRecords(const DeferredWidgetContainer& container)
{
    // With lighting on, the fixed pipeline would compute the line colour from lights and material
    // instead of using glColor4fv directly.
    glDisable(GL_LIGHTING);
    for (std::size_t i = 0; i < container.numWidgets(); ++i) {
        const void* record = container.getWidgetData(i);
        // Each record's matrix is multiplied onto the one current at entry. Without the push and
        // pop, the second record would be placed relative to the first.
        m_device->pushMatrix();
        m_device->multMatrix(placement(record));
        glColor4fv(colourOf(record));
        // Only the first list is called; a type that compiles several has to override
        // renderRecords to reach the others.
        glCallList(m_list);
        m_device->popMatrix();
    }
    return true;
}

// ---- vertex buffer

const float* WireBufferTechnique::colourOf(const void* record) const
{
    return static_cast<const float*>(record) + 12;
}

bool WireBufferTechnique::create(gl::Device* device, void*)
{
    m_device = device;
    gl::VertexElementDesc elements[2];
    elements[0].name = "gl_Vertex";
    elements[0].format = 2; // three floats
    elements[1].name = "gl_Color";
    elements[1].code = 1;
    elements[1].format = 3; // four floats
    // The offset is counted in four-byte units: the colour follows four position floats, so byte
    // 16 becomes 4.
    elements[1].offset = offsetof(WireVertex, colour) / 4;
    if (m_program.create(device)) {
        m_layout = device->createVertexLayout(elements, 2, nullptr);
        if (m_layout != nullptr)
            m_buffer = device->createVertexBuffer(gl::kArrayBuffer, m_initialBytes, gl::kDynamic, gl::kAccessDraw);
    }
    // Without the buffer every render would draw from nothing: fall back instead.
    if (m_buffer == nullptr) {
        // The program, the layout or the buffer may be what failed, so destroy has to cope with
        // members that are still null.
        destroy(device);
        return false;
    }
    return true;
}

bool WireBufferTechnique::destroy(gl::Device* device)
{
    m_program.destroy(device);
    if (m_layout != nullptr)
        device->destroyVertexLayout(m_layout);
    if (m_buffer != nullptr)
        device->destroyVertexBuffer(m_buffer);
    m_layout = nullptr;
    m_buffer = nullptr;
    m_uploadedFor = nullptr;
    m_uploaded = 0;
    return true;
}

bool WireBufferTechnique::update(gl::Device*, void* data, void*, void*)
{
    // The previous upload is forgotten first, so that each early return below leaves render with
    // nothing to draw.
    m_uploadedFor = nullptr;
    m_uploaded = 0;
    const auto* container = static_cast<const DeferredWidgetContainer*>(data);
    const std::size_t n = container != nullptr ? container->numWidgets() : 0;
    if (n == 0)
        return true;
    // Three records of 74 vertices at 32 bytes each need 7104 bytes, and record 2 starts at vertex
    // 148.
    const std::size_t bytes = n * m_perRecord * sizeof(WireVertex);
    auto* vertices = static_cast<WireVertex*>(gl::ScratchMemory::lock(bytes));
    if (vertices == nullptr)
        return false;
    std::vector<Vector3> positions(m_perRecord);
    for (std::size_t i = 0; i < n; ++i) {
        const void* record = container->getWidgetData(i);
        // The override has to write all m_perRecord positions: the array is reused, so a skipped
        // entry would keep the previous record's point.
        writePositions(record, positions.data());
        const float* colour = colourOf(record);
        WireVertex* out = vertices + i * m_perRecord;
        for (unsigned v = 0; v < m_perRecord; ++v) {
            storeVector(out[v].position, positions[v]);
            for (int c = 0; c < 4; ++c)
                out[v].colour[c] = colour[c];
        }
    }
    m_buffer->bind();
    m_buffer->modify(0, bytes, vertices);
    m_buffer->unbind();
    // The vertices live in the scratch block, so the lock is held until modify has returned.
    gl::ScratchMemory::unlock();
    m_uploadedFor = container;
    m_uploaded = n;
    return true;
}

bool WireBufferTechnique::render(Viewport*, void* data, bool)
{
    const auto* container = static_cast<const DeferredWidgetContainer*>(data);
    if (container == nullptr || container->numWidgets() == 0)
        return true;
    // The count is compared as well as the address, because a container that gained or lost
    // records since the upload is still the same object.
    if (m_uploadedFor != container || m_uploaded != container->numWidgets())
        return true; // the upload failed: nothing valid to draw
    m_program.bind();
    m_device->setProgram(m_program.program);
    m_device->setVertexLayout(m_layout);
    const unsigned stride = sizeof(WireVertex), offset = 0;
    gl::VertexBuffer* const buffers[1] = {m_buffer};
    m_device->setVertexBuffers(0, 1, buffers, &stride, &offset);
    m_device->draw(gl::kLines, 0, unsigned(m_uploaded * m_perRecord));
    m_device->resetBindings();
    return true;
}

// ---- geometry-shader kind

bool GeometryShaderTechnique::create(gl::Device* device, void*)
{
    m_device = device;
    m_vertex = makeVertexShader(device, widgetShaderPath(m_shape.vertexFile).c_str());
    m_fragment = makeFragmentShader(device, widgetShaderPath(kWireGeometryFragmentFile).c_str());
    // A device without geometry shaders refuses here, quietly: the type falls back.
    m_geometry = makeGeometryShader(device, widgetShaderPath(m_shape.geometryFile).c_str(), m_shape.maxVertices, m_shape.output);
    if (m_vertex != nullptr && m_fragment != nullptr && m_geometry != nullptr)
        m_program = makeVertexProgram(device, m_vertex, m_fragment, m_geometry);
    if (m_program != nullptr) {
        std::vector<gl::VertexElementDesc> elements(m_shape.attributeCount);
        for (unsigned i = 0; i < m_shape.attributeCount; ++i) {
            const GeometryAttribute& a = m_shape.attributes[i];
            elements[i].name = a.name;
            elements[i].code = a.index;
            elements[i].format = a.format;
            // Record tables give byte offsets and the layout takes four-byte units, so a colour at
            // byte 48 becomes 12.
            elements[i].offset = a.byteOffset / 4;
        }
        m_layout = device->createVertexLayout(elements.data(), m_shape.attributeCount, nullptr);
    }
    if (m_layout == nullptr) {
        destroy(device);
        return false;
    }
    m_buffer = device->createVertexBuffer(gl::kArrayBuffer, m_shape.bufferBytes, gl::kDynamic, gl::kAccessDraw);
    return true;
}

// Also cleans up after a create that stopped partway, hence a null test for each object. Clearing
// the pointers makes a second call harmless to objects already released.
bool GeometryShaderTechnique::destroy(gl::Device* device)
{
    if (m_program != nullptr)
        device->destroyProgram(m_program);
    for (gl::Shader* shader : {m_vertex, m_fragment, m_geometry})
        if (shader != nullptr)
            device->destroyShader(shader);
    if (m_layout != nullptr)
        device->destroyVertexLayout(m_layout);
    if (m_buffer != nullptr)
        device->destroyVertexBuffer(m_buffer);
    m_program = nullptr;
    m_vertex = m_fragment = m_geometry = nullptr;
    m_layout = nullptr;
    m_buffer = nullptr;
    m_uploadedFor = nullptr;
    return true;
}

bool GeometryShaderTechnique::update(gl::Device*, void* data, void*, void*)
{
    m_uploadedFor = nullptr;
    const auto* container = static_cast<const DeferredWidgetContainer*>(data);
    const std::size_t n = container != nullptr ? container->numWidgets() : 0;
    if (n == 0 || m_buffer == nullptr)
        return true;
    m_buffer->bind();
    // One copy starting at record 0 takes the whole pass, which relies on the records lying back
    // to back, recordBytes apart. Three records of 80 bytes make 240 bytes.
    m_buffer->modify(0, n * m_shape.recordBytes, container->getWidgetData(0));
    m_buffer->unbind();
    m_uploadedFor = container;
    return true;
}

bool GeometryShaderTechnique::render(Viewport* viewport, void* data, bool)
{
    const auto* container = static_cast<const DeferredWidgetContainer*>(data);
    if (container == nullptr || container->numWidgets() == 0 || m_uploadedFor != container)
        return true;
    m_program->bind();
    // The uniforms are set after the bind, so an override may count on its program being the bound
    // one.
    setUniforms(*m_program, viewport);
    m_device->setProgram(m_program);
    m_device->setVertexLayout(m_layout);
    const unsigned stride = m_shape.recordBytes, offset = 0;
    gl::VertexBuffer* const buffers[1] = {m_buffer};
    m_device->setVertexBuffers(0, 1, buffers, &stride, &offset);
    if (m_shape.lineWidth > 0.0f)
        glLineWidth(m_shape.lineWidth);
    m_device->draw(gl::kPoints, 0, unsigned(container->numWidgets()));
    // Line width is GL state that outlives the draw. It goes back to 1, the GL default, and not to
    // whatever width was set before.
    if (m_shape.lineWidth > 0.0f)
        glLineWidth(1.0f);
    m_device->resetBindings();
    return true;
}

} // namespace kvx::widgets
