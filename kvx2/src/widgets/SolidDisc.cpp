/*
 * Draws circle sectors from records made of a circle record plus a start and an end angle.
 * SolidDisc::draw stores them, and depth keys come from the circle part alone, so a narrow sector
 * sorts like the full circle on the same axes. Because the sweep differs per record, drawRecord
 * computes the rim and sends it directly instead of replaying a list.
 */
#include "kvx2/src/widgets/SolidDisc.h"

#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/States.h"

#include <cmath>

namespace kvx::widgets {

static_assert(sizeof(SolidDiscData) == 80 && alignof(SolidDiscData) == 16);

Status SolidDisc::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, true, &SolidDisc::creator, &SolidDisc::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidDisc::creator()
{
    return new SolidDisc;
}

DeferredWidgetManager* SolidDisc::createManager()
{
    return new SolidDiscManager;
}

void SolidDisc::draw(const Matrix& matrix, float startAngle, float endAngle, unsigned passId) const
{
    auto* record = static_cast<SolidDiscData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    storeAxisRows(record->head, matrix, getColour());
    record->startAngle = startAngle;
    record->endAngle = endAngle;
    record->zero[0] = record->zero[1] = 0.0f;
}

SolidDiscManager::SolidDiscManager() : SolidManager(sizeof(SolidDiscData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidDisc>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidDisc>);
}

DepthKeys SolidDiscManager::depthKeys(const void* record, const Ray& eye) const
{
    return axisRowsDepthKeys(static_cast<const SolidDiscData*>(record)->head, eye);
}

bool gl1_SolidDisc::destroy(gl::Device* device)
{
    releaseState(device, m_noCull);
    return AxisRowsSolidTechnique::destroy(device);
}

void gl1_SolidDisc::beginRecords(Viewport*, bool)
{
    // gl2_SolidDisc::create supplies this state; while it is null, begin and end leave the culling
    // untouched.
    if (m_noCull != nullptr)
        m_noCull->push();
}

void gl1_SolidDisc::endRecords(Viewport*, bool)
{
    if (m_noCull != nullptr)
        m_noCull->pop();
}

bool gl2_SolidDisc::create(gl::Device* device, void* owner)
{
    if (!SolidShaderTechnique<gl1_SolidDisc>::create(device, owner))
        return false;
    m_noCull = createCullState(device, 0);
    return true;
}

void gl1_SolidDisc::drawRecord(Viewport*, const void* data, bool)
{
    const auto* record = static_cast<const SolidDiscData*>(data);
    // Sixteen rim points bound fifteen equal segments. From 0 to pi/2 the step is about 0.105
    // radians, or 6 degrees, and point 15 reaches the end angle. Equal angles collapse the sector
    // to nothing, and an end below the start reverses the winding.
    const float step = (record->endAngle - record->startAngle) / 15.0f;
    float rim[16][2];
    for (int j = 0; j < 16; ++j) {
        const float a = record->startAngle + float(j) * step;
        rim[j][0] = std::cos(a);
        rim[j][1] = std::sin(a);
    }
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, -1, 0);
    glVertex3f(0, 0, 0);
    for (int j = 0; j < 16; ++j)
        glVertex3f(rim[j][0], 0, rim[j][1]);
    glEnd();
    if (isShaderLevel())
        return;
    // The second face reuses the rim points in reverse order with the opposite normal, so it
    // coincides with the first and faces +Y.
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, 1, 0);
    glVertex3f(0, 0, 0);
    for (int j = 15; j >= 0; --j)
        glVertex3f(rim[j][0], 0, rim[j][1]);
    glEnd();
}

} // namespace kvx::widgets
