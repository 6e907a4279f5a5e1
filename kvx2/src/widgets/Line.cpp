/*
 * Queues lines as pairs of coloured vertices and draws a whole container in one call. Line::draw()
 * writes one record per line for the named pass; renderRecords() later points the client arrays
 * straight at those records, so they are not rebuilt first and must lie back to back in memory.
 */
#include "kvx2/src/widgets/Line.h"

#include "kvx2/src/gl/GLInternal.h"

#include <cstddef>

namespace kvx::widgets {

// Two vertices of 32 bytes, with no padding after them, let the record array be read as one vertex
// array.
static_assert(sizeof(LineData) == 64 && alignof(LineData) == 16);

Status Line::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, false, &Line::creator, &Line::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* Line::creator()
{
    return new Line;
}

DeferredWidgetManager* Line::createManager()
{
    return new LineManager;
}

void Line::draw(const Vector3& start, const Vector3& end, unsigned passId) const
{
    auto* record = static_cast<LineData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    storeVector(record->start.position, start);
    // Both ends get the same colour, so interpolation along the line changes nothing.
    storeColour(record->start.colour, getColour());
    storeVector(record->end.position, end);
    storeColour(record->end.colour, getColour());
}

LineManager::LineManager() : DeferredWidgetManager(sizeof(LineData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_Line>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_Line>);
}

bool gl1_Line::renderRecords(const DeferredWidgetContainer& container)
{
    const std::size_t count = container.numWidgets();
    if (count == 0)
        return true;
    // Record 0 may be asked for only once an empty container has been ruled out.
    const auto* base = static_cast<const char*>(container.getWidgetData(0));
    // The records are client memory: no buffer object may be bound as the array source.
    if (glBindBuffer != nullptr)
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Three colour components: the lines are drawn opaque whatever their alpha.
    glColorPointer(3, GL_FLOAT, sizeof(LineVertex), base + offsetof(LineVertex, colour));
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(LineVertex), base + offsetof(LineVertex, position));
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_LINES, 0, GLsizei(2 * count));
    // Left enabled, the arrays would still point at these records in later draws.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    return true;
}

} // namespace kvx::widgets
