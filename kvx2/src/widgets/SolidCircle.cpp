/*
 * Draws filled two-sided circles from records that hold two axes, a centre and a colour.
 * SolidCircle::draw writes a record through storeAxisRows, and the manager derives depth keys from
 * the same rows. The technique compiles one 32-sided unit face in create and replays it per record
 * between beginRecords and endRecords. The fixed-function level shows a second, turned copy for
 * the other side, while the shader level draws a single face with culling off.
 */
#include "kvx2/src/widgets/SolidCircle.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/States.h"

#include <cmath>

namespace kvx::widgets {

static_assert(sizeof(SolidCircleData) == 64 && alignof(SolidCircleData) == 16);

// Row 1, the Y axis, is left out: a flat figure does not need it, and the drawing frame rebuilds a
// unit Y from Z and X. The length and sign of the caller's Y are therefore lost.
void storeAxisRows(SolidCircleData& record, const Matrix& matrix, const Colour& colour)
{
    storeRow(record.xAxis, matrix, 0);
    storeRow(record.zAxis, matrix, 2);
    storeRow(record.centre, matrix, 3);
    storeColour(record.colour, colour);
}

DepthKeys axisRowsDepthKeys(const SolidCircleData& record, const Ray& eye)
{
    return planarDepthKeys(Vector3(record.xAxis[0], record.xAxis[1], record.xAxis[2]),
                           Vector3(record.zAxis[0], record.zAxis[1], record.zAxis[2]),
                           Vector3(record.centre[0], record.centre[1], record.centre[2]), eye);
}

Status SolidCircle::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, true, &SolidCircle::creator, &SolidCircle::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidCircle::creator()
{
    return new SolidCircle;
}

DeferredWidgetManager* SolidCircle::createManager()
{
    return new SolidCircleManager;
}

void SolidCircle::draw(const Matrix& matrix, unsigned passId) const
{
    if (auto* record = static_cast<SolidCircleData*>(nextRecord(passId)))
        storeAxisRows(*record, matrix, getColour());
}

SolidCircleManager::SolidCircleManager() : SolidManager(sizeof(SolidCircleData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidCircle>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidCircle>);
}

DepthKeys SolidCircleManager::depthKeys(const void* record, const Ray& eye) const
{
    return axisRowsDepthKeys(*static_cast<const SolidCircleData*>(record), eye);
}

bool gl1_SolidCircle::create(gl::Device* device, void* owner)
{
    SolidTechnique::create(device, owner);
    m_list = glGenLists(1);
    if (m_list == 0)
        return false;
    glNewList(m_list, GL_COMPILE);
    // The fan has no centre vertex; it starts on the rim, which works because the polygon is
    // convex. Going from +X towards +Z is counter-clockwise seen from -Y, in agreement with the
    // normal. The last vertex repeats the first and adds only an empty triangle.
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, -1, 0);
    for (int i = 0; i <= 32; ++i) {
        const double a = (i % 32) * M_PI / 16;
        glVertex3f(float(std::cos(a)), 0.0f, float(std::sin(a)));
    }
    glEnd();
    glEndList();
    m_backCull = createCullState(device, 1);
    return true;
}

bool gl1_SolidCircle::destroy(gl::Device* device)
{
    SolidTechnique::destroy(device);
    deleteLists(m_list, 1);
    releaseState(device, m_backCull);
    releaseState(device, m_noCull);
    return true;
}

// A null result means the current culling is left as it is. Both beginRecords and endRecords ask
// here with the same flag, which keeps push and pop paired.
gl::RasterState* gl1_SolidCircle::cullState(bool transparent) const
{
    if (isShaderLevel())
        return m_noCull;
    // Of the two coincident faces only the one turned to the viewer survives.
    return transparent ? m_backCull : nullptr;
}

void gl1_SolidCircle::beginRecords(Viewport*, bool transparent)
{
    if (gl::RasterState* state = cullState(transparent))
        state->push();
}

void gl1_SolidCircle::endRecords(Viewport*, bool transparent)
{
    if (gl::RasterState* state = cullState(transparent))
        state->pop();
}

void gl1_SolidCircle::drawRecord(Viewport*, const void*, bool)
{
    glCallList(m_list);
    if (isShaderLevel())
        return;
    // A half turn about X sends the normal from -Y to +Y and keeps the winding, so the same list
    // serves as the opposite face.
    m_device->rotateXD(180.0f);
    glCallList(m_list);
}

bool gl2_SolidCircle::create(gl::Device* device, void* owner)
{
    if (!SolidShaderTechnique<gl1_SolidCircle>::create(device, owner))
        return false;
    // The base create has just made the back-culling state, but at the shader level cullState
    // returns m_noCull for opaque and transparent records alike.
    releaseState(device, m_backCull);
    m_noCull = createCullState(device, 0);
    return true;
}

} // namespace kvx::widgets
