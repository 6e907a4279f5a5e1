/*
 * Draws textured hemispheres from display lists that hold the same dome with inward and with
 * outward normals. A quarter is compiled for each direction and compileQuartered builds the dome
 * from it. For each record, drawRecord binds the texture and chooses the dome from the viewport's
 * culling mode and the handedness of the record's transform. Recording goes through
 * drawTexturedSolid, and translucent records are sorted by hemisphereDepthKeys.
 */
#include "kvx2/src/widgets/SolidTexturedHemiSphere.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/widgets/SolidHemiSphere.h"

#include <cmath>

namespace kvx::widgets {

namespace {

// Offsets from the base name in m_lists; the count of 4 in create and destroy has to match.
enum DomeList : unsigned { kInwardQuarter, kOutwardQuarter, kInwardDome, kOutwardDome };

Vector3 domePoint(int latitude, int longitude)
{
    // Steps of 11.25 degrees, with the rim at latitude 0 and the pole at 8. Longitude starts on +X
    // and reaches +Y at 8, so domePoint(0, 8) is (0, 1, 0).
    const double theta = latitude * M_PI / 16, phi = longitude * M_PI / 16;
    return Vector3(float(std::cos(phi) * std::cos(theta)), float(std::sin(phi) * std::cos(theta)),
                   float(std::sin(theta)));
}

void compileTexturedQuarter(unsigned list, float normalSign)
{
    glNewList(list, GL_COMPILE);
    for (int b = 0; b < 8; ++b) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int k = 0; k <= 8; ++k)
            for (int row : {b + 1, b}) {
                const Vector3 p = domePoint(row, k);
                glNormal3f(normalSign * p.x, normalSign * p.y, normalSign * p.z);
                glTexCoord2f(1.0f - float(k) / 8, float(row) / 8);
                glVertex3f(p.x, p.y, p.z);
            }
        glEnd();
    }
    glEndList();
}

} // namespace

bool texturedDomeInward(int faceCulling, bool mirrored)
{
    // A mirroring transform reverses the winding and so swaps the side that culling removes. Mode
    // 2 unmirrored and mode 1 mirrored both show the inside and return true; mode 2 mirrored shows
    // the outside and returns false.
    return (faceCulling == 2) != mirrored;
}

Status SolidTexturedHemiSphere::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, true, &SolidTexturedHemiSphere::creator,
                                  &SolidTexturedHemiSphere::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidTexturedHemiSphere::creator()
{
    return new SolidTexturedHemiSphere;
}

DeferredWidgetManager* SolidTexturedHemiSphere::createManager()
{
    return new SolidTexturedHemiSphereManager;
}

void SolidTexturedHemiSphere::draw(const Matrix& transform, unsigned passId) const
{
    drawTexturedSolid(*this, transform, passId);
}

SolidTexturedHemiSphereManager::SolidTexturedHemiSphereManager() : SolidManager(sizeof(SolidTexturedHemiSphereData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidTexturedHemiSphere>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidTexturedHemiSphere>);
}

DepthKeys SolidTexturedHemiSphereManager::depthKeys(const void* record, const Ray& eye) const
{
    return hemisphereDepthKeys(unpackTransform(static_cast<const SolidTexturedData*>(record)->transform), eye);
}

bool gl_SolidTexturedHemiSphereCommon::create(gl::Device* device, void* owner)
{
    TexturedSolidTechnique::create(device, owner);
    m_lists = glGenLists(4);
    // Nothing is compiled on failure, and destroy then finds a zero base and deletes no lists.
    if (m_lists == 0)
        return false;
    compileTexturedQuarter(m_lists + kInwardQuarter, -1.0f);
    compileTexturedQuarter(m_lists + kOutwardQuarter, 1.0f);
    compileQuartered(m_lists + kInwardDome, m_lists + kInwardQuarter);
    compileQuartered(m_lists + kOutwardDome, m_lists + kOutwardQuarter);
    return true;
}

bool gl_SolidTexturedHemiSphereCommon::destroy(gl::Device* device)
{
    TexturedSolidTechnique::destroy(device);
    deleteLists(m_lists, 4);
    return true;
}

void gl_SolidTexturedHemiSphereCommon::endRecords(Viewport*, bool)
{
    // Runs once after the batch, so textures bound for its records do not carry over to later
    // drawing.
    m_device->resetBindings();
}

void gl_SolidTexturedHemiSphereCommon::drawRecord(Viewport* viewport, const void* data, bool)
{
    const auto* record = static_cast<const SolidTexturedData*>(data);
    bindTexture(record->texture, -1);
    // Tested for each record, since one batch can mix mirrored and unmirrored transforms.
    const bool mirrored = unpackTransform(record->transform).mirrors();
    glCallList(m_lists + (texturedDomeInward(viewFaceCulling(viewport), mirrored) ? kInwardDome : kOutwardDome));
}

} // namespace kvx::widgets
