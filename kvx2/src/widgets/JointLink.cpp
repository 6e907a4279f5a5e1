/*
 * Turns joint and child pairs into line pyramids. JointLink::draw() only fills a record; the
 * geometry is made when renderRecords() runs over the container, calling buildJointLink() for each
 * record in scratch memory and copying the result into two stream buffers. The technique needs
 * create() to have made the layout and buffers first, and destroy() releases them. Link i owns the
 * five vertices and sixteen indices at position i, which both loops of renderRecords() rely on.
 */
#include "kvx2/src/widgets/JointLink.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/VertexBuffer.h"

#include <cmath>

namespace kvx::widgets {

static_assert(sizeof(JointLinkData) == 80 && alignof(JointLinkData) == 16);
static_assert(sizeof(JointLinkVertex) == 32);

namespace {
constexpr std::size_t kVertexBytes = 5 * sizeof(JointLinkVertex);
constexpr std::size_t kIndexBytes = 16 * sizeof(std::uint32_t);
constexpr float kCoincident = 1e-7f;
} // namespace

// Builds a frame whose w points at the child, then sets the base one size along it. With an
// identity joint, a child at (0, 10, 0) and size 1, u is (0, 0, 1) and v is (1, 0, 0), so the
// corners are (0, 1, 1), (-1, 1, 0), (0, 1, -1) and (1, 1, 0).
void buildJointLink(const JointLinkData& link, JointLinkVertex (&vertices)[5], std::uint32_t (&indices)[16],
                    std::uint32_t firstVertex)
{
    const Matrix m = unpackTransform(link.transform);
    const Vector3 x(m.m[0], m.m[1], m.m[2]);
    const Vector3 y(m.m[4], m.m[5], m.m[6]);
    const Vector3 z(m.m[8], m.m[9], m.m[10]);
    const Vector3 t(m.m[12], m.m[13], m.m[14]);
    const Vector3 child(link.child[0], link.child[1], link.child[2]);
    const float s = link.size;

    const Vector3 d = child - t;
    Vector3 u = x, v = y, w = z;
    // Coincident points give no direction to normalise, so the joint's own rows stay as the frame
    // and the base sits along its z row.
    if (d.magnitude() >= kCoincident) {
        // Choosing the frame in the joint's space makes the base turn with the joint about the
        // link.
        Vector3 l = m.inverseRotateVector(d);
        l.normalise();
        // A reference nearly parallel to the link would give a cross product near zero, so Y gives
        // way to X within about 18 degrees of the link.
        const Vector3 reference = std::fabs(l.dot(Vector3::kOneY)) < 0.95f ? Vector3::kOneY : Vector3::kOneX;
        u = reference.cross(l);
        u.normalise();
        v = l.cross(u);
        u = m.rotateVector(u);
        v = m.rotateVector(v);
        w = d;
        w.normalise();
    }
    const Vector3 c = t + w * s;
    const Vector3 corners[5] = {c + u * s, c - v * s, c - u * s, c + v * s, child};
    for (int i = 0; i < 5; ++i) {
        vertices[i] = {{corners[i].x, corners[i].y, corners[i].z, 1.0f},
                       {link.colour[0], link.colour[1], link.colour[2], 1.0f}};
    }
    // Four edges close the base and four join its corners to vertex 4, the child.
    static const std::uint32_t kEdges[16] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 1, 4, 2, 4, 3, 4};
    for (int i = 0; i < 16; ++i)
        indices[i] = firstVertex + kEdges[i];
}

Status JointLink::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, false, &JointLink::creator, &JointLink::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* JointLink::creator()
{
    return new JointLink;
}

DeferredWidgetManager* JointLink::createManager()
{
    return new JointLinkManager;
}

void JointLink::draw(const Matrix& joint, const Matrix& child, unsigned passId) const
{
    auto* record = static_cast<JointLinkData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    copyTransform(joint, record->transform);
    // Only the translation row is kept, so the child's rotation and scale do not affect the glyph.
    for (int i = 0; i < 4; ++i)
        record->child[i] = child.m[12 + i];
    const Colour& colour = getColour();
    record->colour[0] = colour.r;
    record->colour[1] = colour.g;
    record->colour[2] = colour.b;
    record->size = m_size;
}

JointLinkManager::JointLinkManager() : DeferredWidgetManager(sizeof(JointLinkData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_JointLink>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_JointLink>);
}

bool gl1_JointLink::create(gl::Device* device, void* owner)
{
    WidgetTechnique::create(device, owner);
    gl::VertexElementDesc position;
    position.name = "gl_Vertex";
    position.format = 2; // three floats
    m_layout = device->createVertexLayout(&position, 1, nullptr);
    m_vertices = device->createVertexBuffer(gl::kArrayBuffer, 1024, gl::kStream, gl::kAccessDraw);
    m_indices = device->createVertexBuffer(gl::kElementArrayBuffer, 128, gl::kStream, gl::kAccessDraw);
    // A partial failure is undone here, which works because destroy() skips null members.
    if (m_layout == nullptr || m_vertices == nullptr || m_indices == nullptr) {
        destroy(device);
        return false;
    }
    return true;
}

bool gl1_JointLink::destroy(gl::Device* device)
{
    if (m_layout != nullptr)
        device->destroyVertexLayout(m_layout);
    if (m_vertices != nullptr)
        device->destroyVertexBuffer(m_vertices);
    if (m_indices != nullptr)
        device->destroyVertexBuffer(m_indices);
    m_layout = nullptr;
    m_vertices = m_indices = nullptr;
    return true;
}

bool gl1_JointLink::renderRecords(const DeferredWidgetContainer& container)
{
    const std::size_t n = container.numWidgets();
    if (n == 0)
        return true;
    // One block holds all vertices, then all indices: three links take 672 bytes, with the indices
    // starting at byte 480.
    auto* scratch = static_cast<char*>(gl::ScratchMemory::lock(n * (kVertexBytes + kIndexBytes)));
    if (scratch == nullptr)
        return false;
    auto* vertices = reinterpret_cast<JointLinkVertex(*)[5]>(scratch);
    auto* indices = reinterpret_cast<std::uint32_t(*)[16]>(scratch + n * kVertexBytes);
    for (std::size_t i = 0; i < n; ++i)
        buildJointLink(*static_cast<const JointLinkData*>(container.getWidgetData(i)), vertices[i], indices[i],
                       std::uint32_t(5 * i));
    m_vertices->bind();
    m_vertices->modify(0, n * kVertexBytes, vertices);
    m_vertices->unbind();
    m_indices->bind();
    m_indices->modify(0, n * kIndexBytes, indices);
    m_indices->unbind();

    m_device->setVertexLayout(m_layout);
    const unsigned stride = sizeof(JointLinkVertex), offset = 0;
    gl::VertexBuffer* const buffers[1] = {m_vertices};
    m_device->setVertexBuffers(0, 1, buffers, &stride, &offset);
    m_device->setIndexBuffers(m_indices, gl::kUnsignedInt, 0);
    // The layout reads positions alone and the colour comes from glColor4f, so each link needs its
    // own draw of 16 indices; link 2 starts at index 32.
    for (std::size_t i = 0; i < n; ++i) {
        const auto* link = static_cast<const JointLinkData*>(container.getWidgetData(i));
        glColor4f(link->colour[0], link->colour[1], link->colour[2], 1.0f);
        m_device->drawIndexed(gl::kLines, unsigned(16 * i), 16);
    }
    m_device->resetBindings();
    m_indices->unbind();
    gl::ScratchMemory::unlock();
    return true;
}

} // namespace kvx::widgets
