/*
 * Draws a three-axis cross under a transform and picks against the same shape. Locator::draw()
 * stores the transform and colour in a record, and renderRecords() draws each record as a unit
 * cross through the matrix stack. The static intersects() calls take no transform, so they expect
 * the frustum or ray in the locator's own space, where size 1 matches the drawn cross.
 */
#include "kvx2/src/widgets/Locator.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/widgets/LinePicking.h"

namespace kvx::widgets {

static_assert(sizeof(LocatorData) == 64 && alignof(LocatorData) == 16);

namespace {

// Each segment runs through the origin, with size as its half-length: size 2 gives (-2, 0, 0) to
// (2, 0, 0) for X.
void axisLines(float size, Line (&lines)[3])
{
    const Vector3 axes[3] = {Vector3::kOneX, Vector3::kOneY, Vector3::kOneZ};
    for (int i = 0; i < 3; ++i)
        lines[i] = Line(axes[i] * -size, axes[i] * size);
}

} // namespace

Status Locator::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, false, &Locator::creator, &Locator::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* Locator::creator()
{
    return new Locator;
}

DeferredWidgetManager* Locator::createManager()
{
    return new LocatorManager;
}

void Locator::draw(const Matrix& matrix, unsigned passId) const
{
    auto* record = static_cast<LocatorData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    copyTransform(matrix, record->transform);
    storeColour(record->colour, getColour());
}

bool Locator::intersects(const Frustum& frustum, float size)
{
    Line lines[3];
    axisLines(size, lines);
    return anyLineInFrustum(frustum, 3, [&lines](std::size_t i) { return lines[i]; });
}

bool Locator::intersects(const Ray& ray, float size, float tolerance, float& distance, Vector3& point)
{
    Line lines[3];
    axisLines(size, lines);
    return nearestLineOnRay(ray, 3, [&lines](std::size_t i) { return lines[i]; }, tolerance, distance, point);
}

LocatorManager::LocatorManager() : DeferredWidgetManager(sizeof(LocatorData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_Locator>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_Locator>);
}

bool gl1_Locator::renderRecords(const DeferredWidgetContainer& container)
{
    // The vertices pair up as line ends, one pair per axis, reaching 1 each way before the
    // transform.
    static const float kCross[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (std::size_t i = 0; i < container.numWidgets(); ++i) {
        const auto* record = static_cast<const LocatorData*>(container.getWidgetData(i));
        // Pushed and popped for each record so that one locator's transform does not carry into
        // the next.
        m_device->pushMatrix();
        m_device->multMatrix(unpackTransform(record->transform));
        glColor4fv(record->colour);
        glBegin(GL_LINES);
        for (const auto& vertex : kCross)
            glVertex3fv(vertex);
        glEnd();
        m_device->popMatrix();
    }
    return true;
}

} // namespace kvx::widgets
