/*
 * Records half-sphere draws and renders them from display lists compiled once. create builds an
 * eighth of the sphere from a grid of points, then a list that repeats this patch around Z, and
 * drawRecord just calls the finished list. The size, place and tilt of a half-sphere therefore
 * come from its record's transform, which depthKeys unpacks to get the depth range.
 */
#include "kvx2/src/widgets/SolidHemiSphere.h"

#include "kvx2/src/gl/GLInternal.h"

#include <cmath>

namespace kvx::widgets {

Vector3 octantPoint(int row, int column)
{
    // One step is 11.25 degrees, so indices 0 to 8 span a quarter turn. Point (0, 0) is (1, 0, 0)
    // and (0, 8) is (0, 0, 1), while row 8 collapses to the pole (0, 1, 0) for all columns.
    const double a = row * M_PI / 16, b = column * M_PI / 16;
    return Vector3(float(std::cos(b) * std::cos(a)), float(std::sin(a)), float(std::sin(b) * std::cos(a)));
}

void compileOctantPatch(unsigned list, float normalSign)
{
    glNewList(list, GL_COMPILE);
    for (int s = 0; s < 8; ++s) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int k = 0; k <= 8; ++k)
            for (int row : {s, s + 1}) {
                // Taking row s before s + 1 in each pair winds the triangles counter-clockwise as
                // seen from outside the sphere.
                const Vector3 p = octantPoint(row, k);
                glNormal3f(normalSign * p.x, normalSign * p.y, normalSign * p.z);
                glVertex3f(p.x, p.y, p.z);
            }
        glEnd();
    }
    glEndList();
}

void compileQuartered(unsigned list, unsigned patch)
{
    glNewList(list, GL_COMPILE);
    glCallList(patch);
    for (float degrees : {180.0f, 90.0f, 270.0f}) {
        // The saved matrix is restored after each copy so that the angles do not add up.
        glPushMatrix();
        glRotatef(degrees, 0, 0, 1);
        glCallList(patch);
        glPopMatrix();
    }
    glEndList();
}

Status SolidHemiSphere::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, true, &SolidHemiSphere::creator, &SolidHemiSphere::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidHemiSphere::creator()
{
    return new SolidHemiSphere;
}

DeferredWidgetManager* SolidHemiSphere::createManager()
{
    return new SolidHemiSphereManager;
}

void SolidHemiSphere::draw(const Matrix& matrix, unsigned passId) const
{
    drawPackedSolid(*this, matrix, passId);
}

SolidHemiSphereManager::SolidHemiSphereManager() : SolidManager(sizeof(SolidHemiSphereData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidHemiSphere>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidHemiSphere>);
}

DepthKeys SolidHemiSphereManager::depthKeys(const void* record, const Ray& eye) const
{
    return hemisphereDepthKeys(unpackTransform(static_cast<const SolidHemiSphereData*>(record)->transform), eye);
}

bool gl_SolidHemiSphereCommon::create(gl::Device* device, void* owner)
{
    SolidTechnique::create(device, owner);
    m_lists = glGenLists(4);
    if (m_lists == 0)
        return false;
    compileOctantPatch(m_lists, -1.0f);
    compileOctantPatch(m_lists + 1, -1.0f);
    compileQuartered(m_lists + 2, m_lists);
    compileQuartered(m_lists + 3, m_lists + 1);
    return true;
}

bool gl_SolidHemiSphereCommon::destroy(gl::Device* device)
{
    SolidTechnique::destroy(device);
    // The count must match the block of four names reserved in create.
    deleteLists(m_lists, 4);
    return true;
}

void gl_SolidHemiSphereCommon::drawRecord(Viewport*, const void*, bool)
{
    glCallList(m_lists + 2);
}

} // namespace kvx::widgets
