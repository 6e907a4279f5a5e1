/*
 * Queues points as 32-byte records and draws them through one of three techniques. Point::draw
 * copies colour, position and size into the next record of the pass, so later changes to the
 * widget leave queued points alone. PointManager sets the record size and registers a technique
 * per GL level; gl1_Point reads the records one by one in immediate mode, while gl3_Point
 * describes them to GL as vertices for a geometry shader.
 */
#include "kvx2/src/widgets/Point.h"

#include "kvx2/src/Viewport.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Program.h"

namespace kvx::widgets {

// kPointAttributes reads the record by byte offset (position at 16, size at 28), so a field moved
// in PointData must be moved there too.
static_assert(sizeof(PointData) == 32 && alignof(PointData) == 16);

Status Point::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, false, &Point::creator, &Point::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* Point::creator()
{
    return new Point;
}

DeferredWidgetManager* Point::createManager()
{
    return new PointManager;
}

void Point::draw(const Vector3& position, unsigned passId) const
{
    auto* record = static_cast<PointData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    storeColour(record->colour, getColour());
    record->position[0] = position.x;
    record->position[1] = position.y;
    record->position[2] = position.z;
    record->size = m_size;
}

PointManager::PointManager() : DeferredWidgetManager(sizeof(PointData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_Point>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_Point>);
    registerWidgetTechnique(gl::Technique::kGL3, &makeTechnique<gl3_Point>);
}

namespace {

// The record as it is: colour, position, size.
const GeometryAttribute kPointAttributes[] = {{"gl_Color", 0, 2, 0}, {"gl_Vertex", 1, 2, 16}, {"size", 2, 0, 28}};

} // namespace

gl3_Point::gl3_Point()
    : GeometryShaderTechnique({L"point_gl3.vs", L"point_gl3.gs", 16, gl::kTriangleStrip, kPointAttributes, 3, sizeof(PointData),
                               1024, 0.0f})
{
}

bool gl3_Point::create(gl::Device* device, void* owner)
{
    if (!GeometryShaderTechnique::create(device, owner))
        return false;
    // A base success without a vertex buffer is turned into a refusal, after destroying what was
    // set up.
    if (buffer() != nullptr)
        return true;
    destroy(device);
    return false;
}

void gl3_Point::setUniforms(gl::Program& program, const Viewport* viewport)
{
    if (viewport == nullptr)
        return;
    const int at = program.getUniformLocation("kvx2_viewport_size");
    if (at >= 0)
        program.setUniform2f(at, float(viewport->width()), float(viewport->height()));
}

bool gl1_Point::renderRecords(const DeferredWidgetContainer& container)
{
    for (std::size_t i = 0; i < container.numWidgets(); ++i) {
        const auto* record = static_cast<const PointData*>(container.getWidgetData(i));
        // GL rejects glPointSize between glBegin and glEnd, so a size per record needs a glBegin
        // pair per record.
        glPointSize(record->size);
        glBegin(GL_POINTS);
        glColor4fv(record->colour);
        glVertex3fv(record->position);
        glEnd();
    }
    return true;
}

} // namespace kvx::widgets
