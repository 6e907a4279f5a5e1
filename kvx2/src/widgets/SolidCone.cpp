/*
 * Draws the open side of cones from records holding a transform, a colour, a height and a radius.
 * SolidCone::draw fills the record, recordFrame later turns the sizes into axis lengths, and
 * drawRecord replays unit-cone lists in that frame. The fixed-function level uses two lists of
 * opposite winding under back culling, so the outer and inner surfaces each show where they face
 * the viewer. The shader level draws the first list alone with culling off.
 */
#include "kvx2/src/widgets/SolidCone.h"

#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/States.h"

#include <cmath>

namespace kvx::widgets {

static_assert(sizeof(SolidConeData) == 80 && alignof(SolidConeData) == 16);

Status SolidCone::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, true, &SolidCone::creator, &SolidCone::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidCone::creator()
{
    return new SolidCone;
}

DeferredWidgetManager* SolidCone::createManager()
{
    return new SolidConeManager;
}

void SolidCone::draw(const Matrix& matrix, float radius, float height, unsigned passId) const
{
    auto* record = static_cast<SolidConeData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    // The sizes are stored beside the unscaled rows and multiplied in by recordFrame, so the depth
    // keys, which read only the transform, do not depend on radius or height.
    copyTransform(matrix, record->transform);
    storeColour(record->colour, getColour());
    record->height = height;
    record->radius = radius;
    record->zero[0] = record->zero[1] = 0.0f;
}

SolidConeManager::SolidConeManager() : SolidManager(sizeof(SolidConeData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidCone>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidCone>);
}

DepthKeys SolidConeManager::depthKeys(const void* record, const Ray& eye) const
{
    return coneDepthKeys(unpackTransform(static_cast<const SolidConeData*>(record)->transform), eye);
}

bool gl1_SolidCone::create(gl::Device* device, void* owner)
{
    SolidTechnique::create(device, owner);
    m_lists = glGenLists(2);
    if (m_lists == 0)
        return false;
    // On the unit cone the side rises by 1 while its radius shrinks by 1, so the outward normal
    // leans equally outwards and up: (c, 1, n) divided by the square root of 2, about 0.707 for
    // each part.
    const float s = float(1.0 / std::sqrt(2.0));
    // The apex is a tiny ring, so each apex vertex keeps its own normal.
    constexpr float kApex = 0.00001f;
    // Both lists hold the same points and normals. Starting each pair at the base makes the strip
    // counter-clockwise from outside; starting at the apex reverses it, so back culling keeps the
    // opposite half.
    for (int inside = 0; inside < 2; ++inside) {
        glNewList(m_lists + unsigned(inside), GL_COMPILE);
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i <= 32; ++i) {
            const double a = (i % 32) * M_PI / 16;
            const float c = float(std::cos(a)), n = float(std::sin(a));
            // The outer surface takes the surface's outward normal, the inner one the
            // normal it is given in the tables.
            if (inside == 0) {
                glNormal3f(s * c, s, s * n);
                glVertex3f(c, 0, n);
                glVertex3f(kApex * c, 1, kApex * n);
            } else {
                glNormal3f(s * c, s, s * n);
                glVertex3f(kApex * c, 1, kApex * n);
                glVertex3f(c, 0, n);
            }
        }
        glEnd();
        glEndList();
    }
    m_cull = createCullState(device, 1);
    return true;
}

bool gl1_SolidCone::destroy(gl::Device* device)
{
    SolidTechnique::destroy(device);
    deleteLists(m_lists, 2);
    releaseState(device, m_cull);
    return true;
}

// Radius scales the X and Z rows, height the Y row. With radius 2 and height 5, the base point (1,
// 0, 0) lands at 2X from the origin and the apex at about 5Y.
Matrix gl1_SolidCone::recordFrame(const void* data) const
{
    const auto* record = static_cast<const SolidConeData*>(data);
    Matrix frame = unpackTransform(record->transform);
    frame.setRow(0, frame.row(0) * record->radius);
    frame.setRow(1, frame.row(1) * record->height);
    frame.setRow(2, frame.row(2) * record->radius);
    return frame;
}

void gl1_SolidCone::beginRecords(Viewport*, bool)
{
    if (m_cull != nullptr)
        m_cull->push();
}

void gl1_SolidCone::endRecords(Viewport*, bool)
{
    if (m_cull != nullptr)
        m_cull->pop();
}

void gl1_SolidCone::drawRecord(Viewport*, const void*, bool)
{
    glCallList(m_lists);
    if (!isShaderLevel())
        glCallList(m_lists + 1);
}

bool gl2_SolidCone::create(gl::Device* device, void* owner)
{
    if (!SolidShaderTechnique<gl1_SolidCone>::create(device, owner))
        return false;
    releaseState(device, m_cull);
    // The new state goes into the same field, so the inherited beginRecords, endRecords and
    // destroy handle it without an override.
    m_cull = createCullState(device, 0);
    return true;
}

} // namespace kvx::widgets
