/*
 * Records filled quads in world coordinates and emits them one primitive at a time, with code that
 * other flat polygon types can reuse. A record is decoded into FlatCorners, which serves both the
 * depth keys and drawRecord. At the fixed-function level beginRecords first stores a facing point,
 * and drawRecord then flips normals and corner order as needed so that the emitted face is turned
 * to that point. At the shader level the corners go out as given.
 */
#include "kvx2/src/widgets/SolidQuad.h"

#include "kvx2/src/gl/GLInternal.h"

#include <algorithm>
#include <cstddef>

namespace kvx::widgets {

// Four corners of six floats take 96 bytes, and the colour adds 16 without padding.
static_assert(sizeof(SolidQuadData) == 112 && offsetof(SolidQuadData, colour) == 96);

namespace {
void storeCorner(float* out, const Vector3& position, const Vector3& normal)
{
    out[0] = position.x, out[1] = position.y, out[2] = position.z;
    out[3] = normal.x, out[4] = normal.y, out[5] = normal.z;
}
} // namespace

Vector3 flatNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    // Both edges start at p1, so the normal points away from the side where the corners run
    // counter-clockwise. Corners (0,0,0), (1,0,0), (1,1,0) give (-1,0,0) x (0,1,0) = (0,0,-1).
    Vector3 n = (p0 - p1).cross(p2 - p1);
    n.normalise();
    return n;
}

DepthKeys flatDepthKeys(const FlatCorners& corners, const Ray& eye)
{
    // Both keys start at corner 0, so corner distances 5, 3, 8, 6 end as front 3 and back 8.
    DepthKeys keys{eye.distance(corners.position[0]), eye.distance(corners.position[0])};
    for (int i = 1; i < corners.count; ++i) {
        const float d = eye.distance(corners.position[i]);
        keys.front = std::min(keys.front, d);
        keys.back = std::max(keys.back, d);
    }
    return keys;
}

Vector3 facingPoint(const Matrix& camera)
{
    return camera.row(3) + camera.row(0) * 3.0f - camera.row(2) * 4.0f;
}

bool facesPoint(const Vector3& corner, const Vector3& normal, const Vector3& point)
{
    // The comparison is strict: a point lying in the face's plane counts as not faced, and
    // drawRecord then negates the normals.
    return (point - corner).dot(normal) > 0.0f;
}

FlatCorners quadCorners(const SolidQuadData& record)
{
    FlatCorners corners;
    corners.count = 4;
    for (int i = 0; i < 4; ++i) {
        const float* c = record.corners[i];
        corners.position[i] = Vector3(c[0], c[1], c[2]);
        corners.normal[i] = Vector3(c[3], c[4], c[5]);
    }
    return corners;
}

Status SolidQuad::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, true, &SolidQuad::creator, &SolidQuad::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidQuad::creator()
{
    return new SolidQuad;
}

DeferredWidgetManager* SolidQuad::createManager()
{
    return new SolidQuadManager;
}

void SolidQuad::draw(const Vector3& p0, const Vector3& n0, const Vector3& p1, const Vector3& n1, const Vector3& p2,
                     const Vector3& n2, const Vector3& p3, const Vector3& n3, unsigned passId) const
{
    auto* record = static_cast<SolidQuadData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    storeCorner(record->corners[0], p0, n0);
    storeCorner(record->corners[1], p1, n1);
    storeCorner(record->corners[2], p2, n2);
    storeCorner(record->corners[3], p3, n3);
    storeColour(record->colour, getColour());
}

void SolidQuad::draw(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                     unsigned passId) const
{
    // The fourth corner has no say in the normal, even if it lies outside the plane of the other
    // three.
    const Vector3 n = flatNormal(p0, p1, p2);
    draw(p0, n, p1, n, p2, n, p3, n, passId);
}

SolidQuadManager::SolidQuadManager() : SolidManager(sizeof(SolidQuadData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidQuad>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidQuad>);
}

DepthKeys SolidQuadManager::depthKeys(const void* record, const Ray& eye) const
{
    return flatDepthKeys(quadCorners(*static_cast<const SolidQuadData*>(record)), eye);
}

void FlatSolidTechnique::beginRecords(Viewport* viewport, bool)
{
    // Computed once per batch; drawRecord reads it for each record, so this has to run first.
    m_facing = facingPoint(viewCamera(viewport));
}

void FlatSolidTechnique::drawRecord(Viewport*, const void* record, bool)
{
    const FlatCorners c = corners(record);
    const int n = c.count;
    bool reversed = false, negated = false;
    if (!isShaderLevel()) {
        // The face test's normal: the first for a quad, the last for a triangle.
        const int tested = n == 4 ? 0 : n - 1;
        negated = !facesPoint(c.position[0], c.normal[tested], m_facing);
        // The emitted face winds counter-clockwise about its emitted normal, so it is the
        // front face that culling keeps, whichever sense the given normals have.
        const Vector3 winding = (c.position[1] - c.position[0]).cross(c.position[2] - c.position[0]);
        // Take a quad counter-clockwise about +Z with normals -Z. If the facing point is above,
        // the normals are negated to +Z and the order stays. If it is below, the normals stay, the
        // dot product is negative and the order is reversed.
        reversed = winding.dot(negated ? -c.normal[tested] : c.normal[tested]) < 0.0f;
    }
    glBegin(n == 4 ? GL_QUADS : GL_TRIANGLES);
    for (int k = 0; k < n; ++k) {
        // A reversed quad is emitted as corners 3, 2, 1, 0. Position and normal share the index,
        // so a corner keeps its own normal.
        const int i = reversed ? n - 1 - k : k;
        const Vector3 normal = negated ? -c.normal[i] : c.normal[i];
        glNormal3f(normal.x, normal.y, normal.z);
        glVertex3f(c.position[i].x, c.position[i].y, c.position[i].z);
    }
    glEnd();
}

} // namespace kvx::widgets
