/*
 * Turns two swing angles and a frame into a cone glyph, solid or wire. The draw methods store just
 * the frame, colour and angles in a record; the geometry is computed on the CPU while rendering,
 * afresh for each record, into vectors the technique keeps and reuses. wireGenGraphic makes the
 * rim, and solidGenGraphic builds its triangles and normals on that same rim, so both glyphs agree
 * in shape. Because those vectors are client memory, buffer 0 has to be bound before their
 * pointers are handed to GL.
 */
#include "kvx2/src/widgets/SixDofJoint.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/States.h"

#include <algorithm>
#include <cmath>

namespace kvx::widgets {

static_assert(sizeof(SixDofJointData) == 96);
static_assert(sizeof(GlyphPoint) == 16);

namespace {

constexpr int kRimPoints = 60;

Vector3 vec(const GlyphPoint& p)
{
    return Vector3(p.x, p.y, p.z);
}

GlyphPoint point(const Vector3& v)
{
    return {v.x, v.y, v.z, 0.0f};
}

// The angles are stored as given; wireGenGraphic clamps them when the record is drawn.
void storeSixDof(SixDofJointData& record, const Matrix& frame, const Colour& colour, float first, float second)
{
    for (int i = 0; i < 16; ++i)
        record.frame[i] = frame.m[i];
    storeColour(record.colour, colour);
    record.firstAngle = first;
    record.secondAngle = second;
}

Matrix fullFrame(const SixDofJointData& record)
{
    Matrix frame;
    for (int i = 0; i < 16; ++i)
        frame.m[i] = record.frame[i];
    return frame;
}

} // namespace

void wireGenGraphic(GlyphPoints& points, float firstAngle, float secondAngle)
{
    // The lower limit keeps a and b above zero: with both at zero the division for g would be 0 /
    // 0.
    const float first = std::clamp(firstAngle, 1e-6f, 3.1415918f);
    const float second = std::clamp(secondAngle, 1e-6f, 3.1415918f);
    // These are the half-axes, along Y and Z, of an ellipse of half-angle sines. In the loop g is
    // that ellipse's squared radius in direction phi, the squared sine of half the swing, so (1 -
    // 2g) / 2 is half the swing's cosine and r * q half its sine, which puts the point on the
    // sphere of radius 0.5. For a first angle of pi/3, i = 0 gives a = 0.5, g = 0.25 and the point
    // (0.25, 0.433, 0).
    const float a = std::sin(first / 2), b = std::sin(second / 2);
    points.resize(kRimPoints);
    for (int i = 0; i < kRimPoints; ++i) {
        const float t = float(i * 2.0 * M_PI / kRimPoints);
        const float phi = std::atan2(std::sin(t) * b, std::cos(t) * a);
        const float cp = std::cos(phi), sp = std::sin(phi);
        const float g = a * a * b * b / (cp * cp * b * b + sp * sp * a * a);
        const float r = std::sqrt(g), q = std::sqrt(1 - g);
        points[i] = {(1 - 2 * g) * 0.5f, r * cp * q, r * sp * q, 0.0f};
    }
}

void solidGenGraphic(GlyphPoints& positions, GlyphPoints& normals, GlyphPoints& rim, float firstAngle,
                     float secondAngle)
{
    positions.clear();
    normals.clear();
    positions.reserve(3 * kRimPoints);
    normals.reserve(3 * kRimPoints);
    wireGenGraphic(rim, firstAngle, secondAngle);
    // Wraps the index round the closed rim for -1 to 61, the range used below: -1 reads point 59
    // and 61 reads point 1.
    auto at = [&rim](int i) { return vec(rim[std::size_t((i + kRimPoints) % kRimPoints)]); };
    auto unit = [](Vector3 v) {
        v.normalise();
        return v;
    };
    for (int i = 0; i < kRimPoints; ++i) {
        positions.push_back(point(Vector3()));
        positions.push_back(point(at(i + 1)));
        positions.push_back(point(at(i)));
        // The apex takes the flat normal of its triangle. A rim point takes the cross product of
        // its two neighbours, so the triangles on either side of it share one normal there and the
        // surface shades smoothly.
        normals.push_back(point(unit(at(i + 1).cross(at(i)))));
        normals.push_back(point(unit(at(i + 2).cross(at(i)))));
        normals.push_back(point(unit(at(i + 1).cross(at(i - 1)))));
    }
}

// ---- Solid glyph

Status SolidSixDofJoint::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, true, &SolidSixDofJoint::creator, &SolidSixDofJoint::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidSixDofJoint::creator()
{
    return new SolidSixDofJoint;
}

DeferredWidgetManager* SolidSixDofJoint::createManager()
{
    return new SolidSixDofJointManager;
}

void SolidSixDofJoint::draw(const Matrix& frame, float firstAngle, float secondAngle, unsigned passId) const
{
    const DeferredWidgetManager* manager = getManager();
    if (manager == nullptr || manager->getTechnique() == nullptr)
        return;
    // The qualified call to getNextWidget below bypasses any override in the container's actual
    // class.
    DeferredWidgetContainer* container = manager->getContainer(passId);
    // The record's alpha is always 1, so it goes with the opaque records whatever the
    // widget's colour: in the translucent buffer nothing would sort and draw it.
    auto* record = container != nullptr ? static_cast<SixDofJointData*>(container->DeferredWidgetContainer::getNextWidget())
                                        : nullptr;
    if (record == nullptr)
        return;
    // A copy, so the widget keeps its own alpha.
    Colour colour = getColour();
    colour.a = 1.0f;
    storeSixDof(*record, frame, colour, firstAngle, secondAngle);
}

SolidSixDofJointManager::SolidSixDofJointManager() : DeferredWidgetManager(sizeof(SixDofJointData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidSixDofJoint>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidSixDofJoint>);
}

bool gl1_SolidSixDofJoint::create(gl::Device* device, void* owner)
{
    SolidTechnique::create(device, owner);
    m_backCull = createCullState(device, 1);
    return true;
}

bool gl1_SolidSixDofJoint::destroy(gl::Device* device)
{
    SolidTechnique::destroy(device);
    releaseState(device, m_backCull);
    return true;
}

Matrix gl1_SolidSixDofJoint::recordFrame(const void* record) const
{
    return fullFrame(*static_cast<const SixDofJointData*>(record));
}

Colour gl1_SolidSixDofJoint::recordColour(const void* record) const
{
    return loadColour(static_cast<const SixDofJointData*>(record)->colour);
}

void gl1_SolidSixDofJoint::beginRecords(Viewport*, bool transparent)
{
    // endRecords must take the same branch, as each branch undoes its own state: a pushed raster
    // state or a pushed enable attribute. Culling is on just where drawRecord draws the outside
    // and the inside in separate opaque passes.
    if (cullsBack(transparent)) {
        if (m_backCull != nullptr)
            m_backCull->push();
    } else {
        glPushAttrib(GL_ENABLE_BIT);
        glDisable(GL_CULL_FACE);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    // The meshes are client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void gl1_SolidSixDofJoint::endRecords(Viewport*, bool transparent)
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    if (cullsBack(transparent)) {
        if (m_backCull != nullptr)
            m_backCull->pop();
    } else {
        glPopAttrib();
    }
}

void gl1_SolidSixDofJoint::drawRecord(Viewport*, const void* data, bool transparent)
{
    const auto* record = static_cast<const SixDofJointData*>(data);
    solidGenGraphic(m_positions, m_normals, m_rim, record->firstAngle, record->secondAngle);
    glVertexPointer(3, GL_FLOAT, sizeof(GlyphPoint), m_positions.data());
    glNormalPointer(GL_FLOAT, sizeof(GlyphPoint), m_normals.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(m_positions.size()));
    // With culling off at shader level, the one draw already covers both faces of the cone.
    if (isShaderLevel() && !transparent)
        return;
    // Mirrored in the XZ plane the same surface winds the other way with inward normals,
    // so the inside is drawn and lit too.
    m_inward = m_normals;
    for (GlyphPoint& n : m_inward)
        n = {-n.x, -n.y, -n.z, 0.0f};
    m_device->pushMatrix();
    m_device->scale(1, -1, 1);
    glNormalPointer(GL_FLOAT, sizeof(GlyphPoint), m_inward.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(m_positions.size()));
    m_device->popMatrix();
}

// ---- Wire glyph

Status WireSixDofJoint::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, false, &WireSixDofJoint::creator, &WireSixDofJoint::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* WireSixDofJoint::creator()
{
    return new WireSixDofJoint;
}

DeferredWidgetManager* WireSixDofJoint::createManager()
{
    return new WireSixDofJointManager;
}

// Unlike the solid glyph's draw, this keeps the widget's own alpha.
void WireSixDofJoint::draw(const Matrix& frame, float firstAngle, float secondAngle, unsigned passId) const
{
    if (auto* record = static_cast<SixDofJointData*>(nextRecord(passId)))
        storeSixDof(*record, frame, getColour(), firstAngle, secondAngle);
}

WireSixDofJointManager::WireSixDofJointManager() : DeferredWidgetManager(sizeof(SixDofJointData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_WireSixDofJoint>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_WireSixDofJoint>);
}

bool gl1_WireSixDofJoint::renderRecords(const DeferredWidgetContainer& container)
{
    m_material.bind();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (std::size_t i = 0; i < container.numWidgets(); ++i) {
        const auto* record = static_cast<const SixDofJointData*>(container.getWidgetData(i));
        // The material is bound once for the container, and of its settings only the diffuse
        // colour changes per record.
        m_material.setDiffuse(loadColour(record->colour));
        wireGenGraphic(m_rim, record->firstAngle, record->secondAngle);
        m_device->pushMatrix();
        m_device->multMatrix(fullFrame(*record));
        glVertexPointer(3, GL_FLOAT, sizeof(GlyphPoint), m_rim.data());
        // The loop mode joins point 59 back to point 0, so the rim holds no repeated closing
        // point.
        glDrawArrays(GL_LINE_LOOP, 0, GLsizei(m_rim.size()));
        m_device->popMatrix();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    m_material.unbind();
    return true;
}

} // namespace kvx::widgets
