/*
 * Records tubes with elliptical ends and draws their sides. SolidSlopedCylinder::draw writes one
 * tube record and also asks the SolidCircle widget for two caps in the same colour. The
 * fixed-function technique emits the side vertex by vertex in the record's frame and adds two
 * discs from a display list. The shader technique instead turns the records into world-space
 * strips in update, keeps opaque and transparent ones in separate buffers, and has render and
 * renderTransparent draw ranges of them. Its update must therefore come before drawing, and the
 * count stored by upload limits what may be drawn.
 */
#include "kvx2/src/widgets/SolidSlopedCylinder.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Program.h"
#include "kvx2/src/gl/States.h"
#include "kvx2/src/gl/VertexBuffer.h"

#include <cmath>

namespace kvx::widgets {

static_assert(sizeof(SolidSlopedCylinderData) == 80);
// Ten tightly packed floats; the vertex layout and the stride used in drawStrips depend on this
// size.
static_assert(sizeof(SlopedCylinderVertex) == 40);

namespace {
constexpr std::size_t kStripBytes = kSlopedCylinderStrip * sizeof(SlopedCylinderVertex);
// Slightly less than a quarter turn, as the caps have always been placed.
constexpr float kCapTurn = 1.570795f;

double segmentAngle(int j)
{
    // The remainder makes segment 32 use the very angle of segment 0, so the closing pair matches
    // the first exactly instead of differing by rounding. Segment 8 is a quarter turn.
    return (j % 32) * 2.0 * M_PI / 32;
}

Matrix capFrame(const Matrix& frame, float turn, float z, float radiusX, float radiusY)
{
    const float c = std::cos(turn), s = std::sin(turn);
    Matrix cap;
    // With a turn near +90 degrees the Y row becomes about (0, 0, 1), pointing out of the top, and
    // the Z row about (0, -radiusY, 0). A turn near -90 degrees points Y out of the bottom
    // instead. X and Z carry the radii and Y keeps unit length.
    cap.setRow(0, Vector3(radiusX, 0, 0));
    cap.setRow(1, Vector3(0, c, s));
    cap.setRow(2, Vector3(0, -s, c) * radiusY);
    cap.setRow(3, Vector3(0, 0, z));
    // Vectors are rows here, so the cap is shaped and moved to its end of the tube first and then
    // placed by the tube's frame.
    return cap * frame;
}
} // namespace

void buildSlopedCylinderStrip(const SolidSlopedCylinderData& record,
                              SlopedCylinderVertex (&strip)[kSlopedCylinderStrip])
{
    const Matrix frame = unpackTransform(record.transform);
    for (int j = 0; j <= 32; ++j) {
        const float c = float(std::cos(segmentAngle(j))), s = float(std::sin(segmentAngle(j)));
        const Vector3 top = frame.transformVector(Vector3(c * record.topRadiusX, s * record.topRadiusY, 0.5f));
        const Vector3 bottom = frame.transformVector(Vector3(c * record.bottomRadiusX, s * record.bottomRadiusY, -0.5f));
        // The direction comes from the angle alone, without the radii or the slope, and both ends
        // of the segment share it. Normalising removes any scale in the frame.
        Vector3 normal = frame.rotateVector(Vector3(c, s, 0));
        normal.normalise();
        for (int k = 0; k < 2; ++k) {
            const Vector3& p = k == 0 ? top : bottom;
            // Top goes to the even index and bottom to the odd one, so the pair for j = 32 fills
            // the last slots, 64 and 65.
            strip[2 * j + k] = {{p.x, p.y, p.z},
                                {normal.x, normal.y, normal.z},
                                {record.colour[0], record.colour[1], record.colour[2], record.colour[3]}};
        }
    }
}

Status SolidSlopedCylinder::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, true, &SolidSlopedCylinder::creator,
                                  &SolidSlopedCylinder::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidSlopedCylinder::creator()
{
    return new SolidSlopedCylinder;
}

DeferredWidgetManager* SolidSlopedCylinder::createManager()
{
    return new SolidSlopedCylinderManager;
}

void SolidSlopedCylinder::draw(const Matrix& frame, float bottomRadiusX, float topRadiusX, float bottomRadiusY,
                               float topRadiusY, unsigned passId) const
{
    // The circle widget is looked up on first use and then kept. While the manager, its factory or
    // the circle is unavailable the pointer stays null, and the next draw tries again.
    if (m_circle == nullptr && getManager() != nullptr && getManager()->getFactory() != nullptr)
        m_circle = static_cast<SolidCircle*>(getManager()->getFactory()->getWidget(SolidCircle::kTypeId));
    auto* record = static_cast<SolidSlopedCylinderData*>(nextRecord(passId));
    // Without a tube record the caps are still requested, and without the circle widget the tube
    // is recorded uncapped.
    if (record != nullptr) {
        packTransform(frame, record->transform);
        storeColour(record->colour, getColour());
        record->bottomRadiusX = bottomRadiusX;
        record->topRadiusX = topRadiusX;
        record->bottomRadiusY = bottomRadiusY;
        record->topRadiusY = topRadiusY;
    }
    if (m_circle == nullptr)
        return;
    // This changes the circle widget's own colour, which stays set after the call. Code that draws
    // circles through the same widget must set its colour again.
    m_circle->setColour(getColour());
    m_circle->draw(capFrame(frame, kCapTurn, 0.5f, topRadiusX, topRadiusY), passId);
    m_circle->draw(capFrame(frame, -kCapTurn, -0.5f, bottomRadiusX, bottomRadiusY), passId);
}

SolidSlopedCylinderManager::SolidSlopedCylinderManager() : SolidManager(sizeof(SolidSlopedCylinderData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidSlopedCylinder>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidSlopedCylinder>);
}

DepthKeys SolidSlopedCylinderManager::depthKeys(const void* record, const Ray& eye) const
{
    return cylinderDepthKeys(unpackTransform(static_cast<const SolidSlopedCylinderData*>(record)->transform), eye);
}

bool gl1_SolidSlopedCylinder::create(gl::Device* device, void* owner)
{
    SolidTechnique::create(device, owner);
    m_frontCull = createCullState(device, 2);
    // The tables hold 33 entries, so the disc's rim ends where it began.
    for (int i = 0; i <= 32; ++i) {
        m_cos[i] = float(std::cos(i * 2.0 * M_PI / 32));
        m_sin[i] = float(std::sin(i * 2.0 * M_PI / 32));
    }
    m_disc = glGenLists(1);
    if (m_disc == 0)
        return false;
    glNewList(m_disc, GL_COMPILE);
    // The fan has no centre vertex: its hub is the rim point at angle 0, which is enough because a
    // disc is convex. Its front face looks towards +Z.
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, 0, -1);
    for (int i = 0; i <= 32; ++i)
        glVertex3f(m_cos[i], m_sin[i], 0);
    glEnd();
    glEndList();
    return true;
}

bool gl1_SolidSlopedCylinder::destroy(gl::Device* device)
{
    SolidTechnique::destroy(device);
    deleteLists(m_disc, 1);
    releaseState(device, m_frontCull);
    return true;
}

void gl1_SolidSlopedCylinder::drawRecord(Viewport* viewport, const void* data, bool transparent)
{
    const auto* record = static_cast<const SolidSlopedCylinderData*>(data);
    const bool inside = viewFaceCulling(viewport) == 2;
    // Translucent tubes seen from inside turn their discs' front faces outward.
    const bool turnedDiscs = transparent && inside;
    // Unless turnedDiscs is set, the top disc gets the half turn and the bottom one does not, so
    // both front faces look into the tube. turnedDiscs swaps this, and both look outward.
    m_device->pushMatrix();
    m_device->translate(0, 0, 0.5f);
    if (!turnedDiscs)
        m_device->rotateXD(180.0f);
    m_device->scale(record->topRadiusX, record->topRadiusY, 1);
    glCallList(m_disc);
    m_device->popMatrix();
    m_device->pushMatrix();
    m_device->translate(0, 0, -0.5f);
    // Scaling before the half turn here and after it at the top makes no difference, as a half
    // turn about X only changes signs.
    m_device->scale(record->bottomRadiusX, record->bottomRadiusY, 1);
    if (turnedDiscs)
        m_device->rotateXD(180.0f);
    glCallList(m_disc);
    // Both discs restore the matrix, since the side below already contains the radii and heights
    // and must not be moved or scaled again.
    m_device->popMatrix();

    // The pop after the strip tests the same condition, so the state stack stays balanced when the
    // state could not be created.
    if (inside && m_frontCull != nullptr)
        m_frontCull->push();
    const float sign = inside ? -1.0f : 1.0f;
    glBegin(GL_TRIANGLE_STRIP);
    for (int j = 0; j <= 32; ++j) {
        // Entry 32 comes from a full turn and may differ from entry 0 by rounding, so the closing
        // pair reuses entry 0.
        const int k = j % 32;
        // One normal serves the top and bottom vertex that follow; it points to the axis when the
        // inside is shown.
        glNormal3f(sign * m_cos[k], sign * m_sin[k], 0);
        glVertex3f(m_cos[k] * record->topRadiusX, m_sin[k] * record->topRadiusY, 0.5f);
        glVertex3f(m_cos[k] * record->bottomRadiusX, m_sin[k] * record->bottomRadiusY, -0.5f);
    }
    glEnd();
    if (inside && m_frontCull != nullptr)
        m_frontCull->pop();
}

bool gl2_SolidSlopedCylinder::create(gl::Device* device, void* owner)
{
    // The program has to exist first because the vertex layout is created against it.
    bool made = createProgram(device);
    if (made) {
        m_opaque.buffer = device->createVertexBuffer(gl::kArrayBuffer, kStripBytes, gl::kStatic, gl::kAccessDraw);
        m_transparent.buffer = device->createVertexBuffer(gl::kArrayBuffer, kStripBytes, gl::kStatic, gl::kAccessDraw);
        gl::VertexElementDesc elements[3];
        elements[0].name = "gl_Vertex";
        elements[0].format = 2;
        elements[1].name = "gl_Normal";
        elements[1].format = 2;
        // Offsets count floats, not bytes: the normal follows three position floats, and the
        // colour starts at float 6.
        elements[1].offset = 3;
        elements[2].name = "gl_Color";
        elements[2].format = 3;
        elements[2].offset = 6;
        m_layout = device->createVertexLayout(elements, 3, m_program.program);
        made = m_opaque.buffer != nullptr && m_transparent.buffer != nullptr && m_layout != nullptr;
    }
    if (!made) {
        destroy(device);
        return false;
    }
    return gl1_SolidSlopedCylinder::create(device, owner);
}

bool gl2_SolidSlopedCylinder::destroy(gl::Device* device)
{
    // This also runs from a create that failed halfway, so each resource is tested before it is
    // released. Resetting the whole entry clears the record count along with the buffer pointer.
    for (Uploaded* uploaded : {&m_opaque, &m_transparent}) {
        if (uploaded->buffer != nullptr)
            device->destroyVertexBuffer(uploaded->buffer);
        *uploaded = Uploaded();
    }
    if (m_layout != nullptr)
        device->destroyVertexLayout(m_layout);
    m_layout = nullptr;
    return gl1_SolidSlopedCylinder::destroy(device);
}

bool gl2_SolidSlopedCylinder::upload(Uploaded& target, const char* first, std::size_t count)
{
    // A failed upload leaves the buffer stale or short: nothing of it may be drawn.
    target.records = 0;
    if (count == 0)
        return true;
    // One block of scratch memory holds all strips, 66 x 40 = 2640 bytes per record. It is
    // unlocked once the buffer has been filled, and not at all if the lock failed.
    auto* strips = static_cast<SlopedCylinderVertex(*)[kSlopedCylinderStrip]>(gl::ScratchMemory::lock(count * kStripBytes));
    if (strips == nullptr)
        return false;
    // Records are stepped by m_recordSize in bytes, and strip i belongs to record i. The draw
    // calls rely on this order.
    for (std::size_t i = 0; i < count; ++i)
        buildSlopedCylinderStrip(*reinterpret_cast<const SolidSlopedCylinderData*>(first + i * m_recordSize), strips[i]);
    target.buffer->bind();
    target.buffer->modify(0, count * kStripBytes, strips);
    target.buffer->unbind();
    gl::ScratchMemory::unlock();
    // Set last, so that the new strips become drawable only after they have been handed to the
    // buffer.
    target.records = count;
    return true;
}

bool gl2_SolidSlopedCylinder::update(gl::Device*, void* data, void*, void*)
{
    auto* container = static_cast<DeferredTransparentWidgetContainer*>(data);
    if (container == nullptr)
        return true;
    if (!upload(m_opaque, static_cast<const char*>(container->getWidgetData(0)), container->numWidgets()))
        return false;
    return upload(m_transparent, static_cast<const char*>(container->getTransparentWidgetData(0)),
                  container->numTransparentWidgets());
}

void gl2_SolidSlopedCylinder::drawStrips(Viewport* viewport, const Uploaded& source, std::size_t first,
                                         std::size_t count)
{
    // With 3 records uploaded, first 2 and count 1 is accepted, while first 3 is dropped. The
    // whole range is refused if its end is missing; no part of it is drawn.
    if (first + count > source.records)
        return;
    m_program.program->bind();
    m_program.program->setDefaultAmbient(viewRenderStyle(viewport));
    m_device->setProgram(m_program.program);
    m_device->setVertexLayout(m_layout);
    gl::VertexBuffer* const buffers[1] = {source.buffer};
    const unsigned stride = sizeof(SlopedCylinderVertex), offset = 0;
    m_device->setVertexBuffers(0, 1, buffers, &stride, &offset);
    // One call per record keeps neighbouring tubes from being joined by stray triangles. Record 2
    // starts at vertex 132.
    for (std::size_t i = first; i < first + count; ++i)
        m_device->draw(gl::kTriangleStrip, unsigned(i * kSlopedCylinderStrip), kSlopedCylinderStrip);
    m_device->resetBindings();
}

bool gl2_SolidSlopedCylinder::render(Viewport* viewport, void* data, bool)
{
    const auto* container = static_cast<const DeferredWidgetContainer*>(data);
    if (container != nullptr && container->numWidgets() != 0)
        drawStrips(viewport, m_opaque, 0, container->numWidgets());
    return true;
}

bool gl2_SolidSlopedCylinder::renderTransparent(Viewport* viewport, void*, std::uint32_t index)
{
    // The index is the record's position in the uploaded transparent data, so single tubes can be
    // drawn in whatever order the caller needs. An index beyond the uploaded count draws nothing
    // and still returns true.
    drawStrips(viewport, m_transparent, index, 1);
    return true;
}

} // namespace kvx::widgets
