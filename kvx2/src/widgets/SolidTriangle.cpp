/*
 * Stores triangles as deferred records and reads them back for drawing and sorting. draw() fills a
 * record of the given pass, and triangleCorners() unpacks it both for the manager's depth keys and
 * for the technique. Two corners sit in an interleaved array and the third in separate fields, so
 * the writing and reading code must change together.
 */
#include "kvx2/src/widgets/SolidTriangle.h"

#include <cstddef>

namespace kvx::widgets {

// Two corners of six floats take 48 bytes, position2 and normal2 bring it to 80, and the colour
// ends at 96.
static_assert(sizeof(SolidTriangleData) == 96 && offsetof(SolidTriangleData, position2) == 48 &&
              offsetof(SolidTriangleData, colour) == 80);

FlatCorners triangleCorners(const SolidTriangleData& record)
{
    FlatCorners corners;
    corners.count = 3;
    for (int i = 0; i < 2; ++i) {
        const float* c = record.corners[i];
        corners.position[i] = Vector3(c[0], c[1], c[2]);
        corners.normal[i] = Vector3(c[3], c[4], c[5]);
    }
    corners.position[2] = Vector3(record.position2[0], record.position2[1], record.position2[2]);
    corners.normal[2] = Vector3(record.normal2[0], record.normal2[1], record.normal2[2]);
    return corners;
}

Status SolidTriangle::registerWidget(WidgetFactory& factory)
{
    // The true marks the type as transparent, so a render pass gives it the container class whose
    // records can be depth sorted.
    const DeferredWidgetDesc desc{kTypeId, true, &SolidTriangle::creator, &SolidTriangle::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidTriangle::creator()
{
    return new SolidTriangle;
}

DeferredWidgetManager* SolidTriangle::createManager()
{
    return new SolidTriangleManager;
}

void SolidTriangle::draw(const Vector3& p0, const Vector3& n0, const Vector3& p1, const Vector3& n1,
                         const Vector3& p2, const Vector3& n2, unsigned passId) const
{
    auto* record = static_cast<SolidTriangleData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    // Pairs position with normal so the loop writes floats 0 to 2 and 3 to 5 of a corner in the
    // order triangleCorners() reads.
    const Vector3* first[2][2] = {{&p0, &n0}, {&p1, &n1}};
    for (int i = 0; i < 2; ++i) {
        float* c = record->corners[i];
        c[0] = first[i][0]->x, c[1] = first[i][0]->y, c[2] = first[i][0]->z;
        c[3] = first[i][1]->x, c[4] = first[i][1]->y, c[5] = first[i][1]->z;
    }
    storeVector(record->position2, p2);
    storeVector(record->normal2, n2);
    storeColour(record->colour, getColour());
}

void SolidTriangle::draw(const Vector3& p0, const Vector3& p1, const Vector3& p2, unsigned passId) const
{
    const Vector3 n = flatNormal(p0, p1, p2);
    draw(p0, n, p1, n, p2, n, passId);
}

SolidTriangleManager::SolidTriangleManager() : SolidManager(sizeof(SolidTriangleData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidTriangle>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidTriangle>);
}

DepthKeys SolidTriangleManager::depthKeys(const void* record, const Ray& eye) const
{
    // Sorting uses the same unpacked corners as drawing, so both see the same triangle.
    return flatDepthKeys(triangleCorners(*static_cast<const SolidTriangleData*>(record)), eye);
}

} // namespace kvx::widgets
