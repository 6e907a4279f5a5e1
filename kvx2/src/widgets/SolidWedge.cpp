/*
 * Records cylinder slices and draws them as closed prisms in immediate mode. draw() packs the
 * frame, colour and two angles into a record, and drawRecord() later builds the caps, cut faces
 * and curved side from the angles alone. beginRecords() and endRecords() bracket the opaque
 * records with their own culling state, so the vertex order of the faces matters.
 */
#include "kvx2/src/widgets/SolidWedge.h"

#include "kvx2/src/gl/GLInternal.h"

#include <cmath>

namespace kvx::widgets {

static_assert(sizeof(SolidWedgeData) == 80);

Status SolidWedge::registerWidget(WidgetFactory& factory)
{
    // The false gives the type a plain record container instead of the transparent one.
    const DeferredWidgetDesc desc{kTypeId, false, &SolidWedge::creator, &SolidWedge::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidWedge::creator()
{
    return new SolidWedge;
}

DeferredWidgetManager* SolidWedge::createManager()
{
    return new SolidWedgeManager;
}

void SolidWedge::draw(const Matrix& frame, float startAngle, float endAngle, unsigned passId) const
{
    auto* record = static_cast<SolidWedgeData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    packTransform(frame, record->transform);
    storeColour(record->colour, getColour());
    // Angles are in radians and stored unchanged. The winding in drawRecord() faces outwards when
    // endAngle is greater than startAngle.
    record->startAngle = startAngle;
    record->endAngle = endAngle;
}

SolidWedgeManager::SolidWedgeManager() : DeferredWidgetManager(sizeof(SolidWedgeData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidWedge>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidWedge>);
}

bool gl1_SolidWedge::create(gl::Device* device, void* owner)
{
    SolidTechnique::create(device, owner);
    // The wedge keeps the default material with lighting on.
    m_material = gl::FFProgram();
    m_material.enableLighting(true);
    return true;
}

void gl1_SolidWedge::beginRecords(Viewport*, bool transparent)
{
    if (transparent)
        return;
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
}

void gl1_SolidWedge::endRecords(Viewport* viewport, bool transparent)
{
    if (transparent)
        return;
    // Puts back the viewport's choice: 0 disables culling, 2 culls front faces, and other values
    // cull back faces.
    switch (viewFaceCulling(viewport)) {
    case 0:
        glDisable(GL_CULL_FACE);
        break;
    case 2:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    default:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    }
}

void gl1_SolidWedge::drawRecord(Viewport*, const void* data, bool)
{
    const auto* record = static_cast<const SolidWedgeData*>(data);
    float c[16], s[16];
    for (int j = 0; j < 16; ++j) {
        // Sixteen samples make fifteen steps, so both end angles are hit exactly: from 0 to 90
        // degrees the step is 6, and j = 15 gives 90.
        const float a = record->startAngle + float(j) * (record->endAngle - record->startAngle) / 15.0f;
        c[j] = std::cos(a);
        s[j] = std::sin(a);
    }
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, -1, 0);
    glVertex3f(0, -0.5f, 0);
    for (int j = 0; j < 16; ++j)
        glVertex3f(c[j], -0.5f, s[j]);
    glEnd();
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, 1, 0);
    glVertex3f(0, 0.5f, 0);
    // Runs backwards so the top cap is counter-clockwise seen from above, as the bottom one is
    // from below.
    for (int j = 15; j >= 0; --j)
        glVertex3f(c[j], 0.5f, s[j]);
    glEnd();
    glBegin(GL_QUADS);
    // The cut at the start angle faces away from the slice: at angle 0 its normal is (0, 0, -1).
    glNormal3f(s[0], 0, -c[0]);
    glVertex3f(c[0], 0.5f, s[0]);
    glVertex3f(c[0], -0.5f, s[0]);
    glVertex3f(0, -0.5f, 0);
    glVertex3f(0, 0.5f, 0);
    // The cut at the end angle has the opposite sense: at 90 degrees its normal is (-1, 0, 0).
    glNormal3f(-s[15], 0, c[15]);
    glVertex3f(0, 0.5f, 0);
    glVertex3f(0, -0.5f, 0);
    glVertex3f(c[15], -0.5f, s[15]);
    glVertex3f(c[15], 0.5f, s[15]);
    glEnd();
    glBegin(GL_QUAD_STRIP);
    // Descending order keeps the curved side facing outwards, and the radial normals shade it
    // smoothly.
    for (int j = 15; j >= 0; --j) {
        glNormal3f(c[j], 0, s[j]);
        glVertex3f(c[j], 0.5f, s[j]);
        glVertex3f(c[j], -0.5f, s[j]);
    }
    glEnd();
}

} // namespace kvx::widgets
