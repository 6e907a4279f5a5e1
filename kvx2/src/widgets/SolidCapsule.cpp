/*
 * Queues lit capsules as packed records and draws them later from six unit display lists.
 * SolidCapsule::draw fills a record for a pass. When the pass is rendered, the technique's
 * beginRecords sets culling, drawRecord places one tube and two caps per record through
 * drawCapsuleParts, and endRecords restores the culling. The lists are built once in create and
 * shared by every capsule, so radius and length act only through matrix scaling.
 */
#include "kvx2/src/widgets/SolidCapsule.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/States.h"
#include "kvx2/src/widgets/SolidHemiSphere.h"

#include <cmath>

namespace kvx::widgets {

// The manager is given this size as its record size. Colour, radius, length and padding take 32
// bytes, which leaves 48 for the transform.
static_assert(sizeof(SolidCapsuleData) == 80 && alignof(SolidCapsuleData) == 16);

namespace {

// Offsets from m_lists, with each outward list directly before its inward twin. The count of six
// is repeated in glGenLists and deleteLists, so a new entry must change both.
enum CapsuleList : unsigned { kOutwardPatch, kInwardPatch, kOutwardCap, kInwardCap, kOutwardTube, kInwardTube };

// Only the normal follows normalSign; the winding stays counter-clockwise seen from outside. Step
// 32 wraps to angle 0, so the strip closes on exactly its first two vertices, without a rounding
// gap at the seam.
void compileTube(unsigned list, float normalSign)
{
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i <= 32; ++i) {
        const double a = (i % 32) * M_PI / 16;
        const float c = float(std::cos(a)), s = float(std::sin(a));
        glNormal3f(normalSign * c, normalSign * s, 0);
        glVertex3f(c, s, 0.5f);
        glVertex3f(c, s, -0.5f);
    }
    glEnd();
    glEndList();
}

} // namespace

void drawCapsuleParts(gl::Device* device, float radius, float length, unsigned tube, unsigned cap)
{
    device->pushMatrix();
    device->scale(radius, radius, length);
    glCallList(tube);
    device->popMatrix();
    device->pushMatrix();
    device->translate(0, 0, length / 2);
    device->scale(radius, radius, radius);
    glCallList(cap);
    device->popMatrix();
    device->pushMatrix();
    device->translate(0, 0, -length / 2);
    device->scale(radius, radius, radius);
    // A half turn brings the cap to -Z without changing its winding, which a negative Z scale
    // would reverse. It follows the translation, so the cap turns about its own centre. With
    // radius 2 and length 6 the centres lie at -3 and +3 and the tips at -5 and +5.
    device->rotateR(Vector3(0, 1, 0), float(M_PI));
    glCallList(cap);
    device->popMatrix();
}

Status SolidCapsule::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, true, &SolidCapsule::creator, &SolidCapsule::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidCapsule::creator()
{
    return new SolidCapsule;
}

DeferredWidgetManager* SolidCapsule::createManager()
{
    return new SolidCapsuleManager;
}

void SolidCapsule::draw(const Matrix& matrix, float radius, float length, unsigned passId) const
{
    auto* record = static_cast<SolidCapsuleData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    packTransform(matrix, record->transform);
    storeColour(record->colour, getColour());
    record->radius = radius;
    record->length = length;
}

SolidCapsuleManager::SolidCapsuleManager() : SolidManager(sizeof(SolidCapsuleData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidCapsule>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidCapsule>);
}

DepthKeys SolidCapsuleManager::depthKeys(const void* record, const Ray& eye) const
{
    // Radius and length are not passed on, so they have no influence on the keys.
    return capsuleDepthKeys(unpackTransform(static_cast<const SolidCapsuleData*>(record)->transform), eye);
}

bool gl_SolidCapsuleCommon::create(gl::Device* device, void* owner)
{
    SolidTechnique::create(device, owner);
    m_lists = glGenLists(6);
    if (m_lists == 0)
        return false;
    compileOctantPatch(m_lists + kOutwardPatch, 1.0f);
    compileOctantPatch(m_lists + kInwardPatch, -1.0f);
    compileQuartered(m_lists + kOutwardCap, m_lists + kOutwardPatch);
    compileQuartered(m_lists + kInwardCap, m_lists + kInwardPatch);
    compileTube(m_lists + kOutwardTube, 1.0f);
    compileTube(m_lists + kInwardTube, -1.0f);
    return true;
}

bool gl_SolidCapsuleCommon::destroy(gl::Device* device)
{
    SolidTechnique::destroy(device);
    deleteLists(m_lists, 6);
    return true;
}

void gl_SolidCapsuleCommon::drawRecord(Viewport* viewport, const void* data, bool transparent)
{
    const auto* record = static_cast<const SolidCapsuleData*>(data);
    if (isShaderLevel()) {
        drawCapsuleParts(m_device, record->radius, record->length, m_lists + kOutwardTube, m_lists + kInwardCap);
        return;
    }
    // Tube and cap must switch together, and by the same test that beginRecords uses to push the
    // cull state; otherwise normals and visible faces would disagree.
    const bool inside = drawsInside(viewport);
    drawCapsuleParts(m_device, record->radius, record->length, m_lists + (inside ? kInwardTube : kOutwardTube),
                     m_lists + (inside ? kInwardCap : kOutwardCap));
    if (transparent)
        m_device->enablePolygonOffset(false);
}

bool gl1_SolidCapsule::create(gl::Device* device, void* owner)
{
    if (!gl_SolidCapsuleCommon::create(device, owner))
        return false;
    m_frontCull = createCullState(device, 2);
    return true;
}

bool gl1_SolidCapsule::destroy(gl::Device* device)
{
    gl_SolidCapsuleCommon::destroy(device);
    releaseState(device, m_frontCull);
    return true;
}

// endRecords repeats this condition exactly, so each push meets its pop as long as the viewport's
// culling mode stays unchanged between the two calls.
void gl1_SolidCapsule::beginRecords(Viewport* viewport, bool)
{
    if (drawsInside(viewport) && m_frontCull != nullptr)
        m_frontCull->push();
}

void gl1_SolidCapsule::endRecords(Viewport* viewport, bool)
{
    if (drawsInside(viewport) && m_frontCull != nullptr)
        m_frontCull->pop();
}

} // namespace kvx::widgets
