/*
 * Draws a ground grid as two fixed sets of lines, placed by a per-record matrix and tinted by two
 * per-record colours. Grid::draw only fills a GridData record; at batch time the technique walks
 * the container and draws the same geometry once per record. gridLineVertices feeds both
 * techniques: gl1_Grid compiles it into two display lists, gl2_Grid uploads it into one vertex
 * buffer. Both build on the states that gl_GridBase creates, so create must succeed before render,
 * and both release their partial work when a step of create fails.
 */
#include "kvx2/src/widgets/Grid.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Program.h"
#include "kvx2/src/gl/States.h"
#include "kvx2/src/gl/VertexBuffer.h"
#include "kvx2/src/widgets/SolidTechnique.h"

namespace kvx::widgets {

// 48 bytes of transform and two colours of 16 bytes make 80. GridManager hands this size to its
// base as the record size.
static_assert(sizeof(GridData) == 80);

// Walks 101 positions. The 11 multiples of ten give 22 major lines (44 vertices, 132 floats), the
// other 90 give 180 minor lines (360 vertices, 1080 floats), so no line is in both sets.
std::vector<float> gridLineVertices(bool major)
{
    std::vector<float> vertices;
    for (int k = 0; k <= 100; ++k) {
        if ((k % 10 == 0) != major)
            continue;
        // k = 0 maps to -50 and k = 50 to 0, so the two lines through the origin are major.
        const float x = float(k - 50);
        // One position yields two lines: one along Z at this X, one along X at this Z.
        const float line[12] = {x, 0, -50, x, 0, 50, -50, 0, x, 50, 0, x};
        vertices.insert(vertices.end(), line, line + 12);
    }
    return vertices;
}

Status Grid::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, false, &Grid::creator, &Grid::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* Grid::creator()
{
    return new Grid;
}

DeferredWidgetManager* Grid::createManager()
{
    return new GridManager;
}

// The record takes copies, so later setter calls affect only later draws. The base class colour is
// not stored; only the minor and major colours count.
void Grid::draw(const Matrix& matrix, unsigned passId) const
{
    auto* record = static_cast<GridData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    // A mirroring matrix has its X axis negated here. The picture stays the same, because every
    // line at x has a partner of the same kind at -x.
    packTransform(matrix, record->transform);
    storeColour(record->minorColour, m_minor);
    storeColour(record->majorColour, m_major);
}

GridManager::GridManager() : DeferredWidgetManager(sizeof(GridData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_Grid>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_Grid>);
}

// ---- States

bool gl_GridBase::create(gl::Device* device, void*)
{
    m_device = device;
    gl::RasterStateDesc raster;
    raster.fillMode = 0;
    raster.cullMode = 0;
    raster.frontFace = 1;
    raster.antialiasedLines = true;
    m_smoothLines = device->createRasterState(raster);
    // The descriptor is reused, so the two raster states differ only in line smoothing.
    raster.antialiasedLines = false;
    m_plainLines = device->createRasterState(raster);
    gl::BlendStateDesc blend;
    blend.blendEnable[0] = true;
    blend.srcBlend = 2;       // source colour
    blend.destBlend = 8;      // destination alpha
    // With a maximum equation OpenGL ignores the colour factors: each colour channel keeps the
    // larger of line and background.
    blend.blendOp = 5;        // maximum
    blend.srcBlendAlpha = 4;  // source alpha
    blend.destBlendAlpha = 6; // destination colour
    blend.blendOpAlpha = 1;   // add
    m_blend = device->createBlendState(blend);
    gl::DepthStencilStateDesc depth;
    depth.depthEnable = true;
    depth.depthFunc = 1; // less
    m_depth = device->createDepthStencilState(depth);
    // On failure the states already made stay allocated here; gl1_Grid and gl2_Grid release them
    // through destroy.
    return m_smoothLines != nullptr && m_plainLines != nullptr && m_blend != nullptr && m_depth != nullptr;
}

bool gl_GridBase::destroy(gl::Device* device)
{
    releaseState(device, m_smoothLines);
    releaseState(device, m_plainLines);
    if (m_blend != nullptr)
        device->destroyBlendState(m_blend);
    if (m_depth != nullptr)
        device->destroyDepthStencilState(m_depth);
    // Cleared pointers let destroy run again without giving these two states back twice.
    m_blend = nullptr;
    m_depth = nullptr;
    return true;
}

// ---- Fixed function

namespace {
void emitLines(const std::vector<float>& vertices)
{
    glBegin(GL_LINES);
    for (std::size_t i = 0; i < vertices.size(); i += 3)
        glVertex3f(vertices[i], vertices[i + 1], vertices[i + 2]);
    glEnd();
}
} // namespace

bool gl1_Grid::create(gl::Device* device, void* owner)
{
    if (!gl_GridBase::create(device, owner)) {
        gl_GridBase::destroy(device);
        return false;
    }
    // A repeated create drops the earlier list before its name is overwritten.
    deleteLists(m_minorList, 1);
    m_minorList = glGenLists(1);
    glNewList(m_minorList, GL_COMPILE);
    // While the list is being compiled, the GL calls of push and pop are recorded with the lines
    // and replayed by glCallList. No colour is recorded, so one list serves records of different
    // colours.
    m_depth->push();
    m_smoothLines->push();
    emitLines(gridLineVertices(false));
    m_smoothLines->pop();
    m_depth->pop();
    glEndList();
    deleteLists(m_majorList, 1);
    m_majorList = glGenLists(1);
    glNewList(m_majorList, GL_COMPILE);
    m_blend->push();
    m_depth->push();
    emitLines(gridLineVertices(true));
    m_depth->pop();
    m_blend->pop();
    glEndList();
    return true;
}

bool gl1_Grid::destroy(gl::Device* device)
{
    deleteLists(m_minorList, 1);
    deleteLists(m_majorList, 1);
    return gl_GridBase::destroy(device);
}

bool gl1_Grid::render(Viewport*, void* data, bool)
{
    const auto* container = static_cast<const DeferredWidgetContainer*>(data);
    for (std::size_t i = 0; i < container->numWidgets(); ++i) {
        const auto* record = static_cast<const GridData*>(container->getWidgetData(i));
        // Saving the matrix per record keeps one grid's transform from accumulating onto the next.
        m_device->pushMatrix();
        m_device->multMatrix(unpackTransform(record->transform));
        glColor4fv(record->minorColour);
        glCallList(m_minorList);
        glColor4fv(record->majorColour);
        glCallList(m_majorList);
        m_device->popMatrix();
    }
    return true;
}

// ---- GLSL

bool gl2_Grid::create(gl::Device* device, void* owner)
{
    bool made = gl_GridBase::create(device, owner) && m_program.create(device, L"grid_gl2.vs", L"grid_gl2.fs");
    if (made) {
        gl::VertexElementDesc position;
        position.name = "gl_Vertex";
        position.format = 2; // three floats
        m_layout = device->createVertexLayout(&position, 1, nullptr);
        const std::vector<float> minor = gridLineVertices(false), major = gridLineVertices(true);
        // Three floats make a vertex: 360 minor and 44 major vertices, 1212 floats or 4848 bytes
        // together.
        m_minorCount = unsigned(minor.size() / 3);
        m_majorCount = unsigned(major.size() / 3);
        const std::size_t bytes = (minor.size() + major.size()) * sizeof(float);
        m_vertices = device->createVertexBuffer(gl::kArrayBuffer, bytes, gl::kStatic, gl::kAccessDraw);
        made = m_layout != nullptr && m_vertices != nullptr;
        if (made) {
            // Minor vertices go first, so the major lines start at vertex m_minorCount, which
            // render passes as the start of its second draw.
            std::vector<float> all(minor);
            all.insert(all.end(), major.begin(), major.end());
            m_vertices->bind();
            m_vertices->modify(0, bytes, all.data());
            m_vertices->unbind();
        }
    }
    if (!made) {
        // Any step may have failed, so destroy tests the layout and the buffer for null.
        destroy(device);
        return false;
    }
    return true;
}

bool gl2_Grid::destroy(gl::Device* device)
{
    m_program.destroy(device);
    if (m_layout != nullptr)
        device->destroyVertexLayout(m_layout);
    if (m_vertices != nullptr)
        device->destroyVertexBuffer(m_vertices);
    m_layout = nullptr;
    m_vertices = nullptr;
    return gl_GridBase::destroy(device);
}

bool gl2_Grid::render(Viewport* viewport, void* data, bool)
{
    const auto* container = static_cast<const DeferredWidgetContainer*>(data);
    gl::Program* program = m_program.program;
    program->bind();
    m_depth->push();
    m_device->setProgram(program);
    m_device->setVertexLayout(m_layout);
    gl::VertexBuffer* const buffers[1] = {m_vertices};
    const unsigned stride = 12, offset = 0;
    m_device->setVertexBuffers(0, 1, buffers, &stride, &offset);
    // Render style 4 (depth peeling) cannot blend.
    const bool plain = viewRenderStyle(viewport) == 4;
    if (plain) {
        m_plainLines->push();
    } else {
        m_blend->push();
        m_smoothLines->push();
    }
    const int colour = program->getUniformLocation("colour");
    for (std::size_t i = 0; i < container->numWidgets(); ++i) {
        const auto* record = static_cast<const GridData*>(container->getWidgetData(i));
        m_device->pushMatrix();
        m_device->multMatrix(unpackTransform(record->transform));
        glLineWidth(1.0f);
        const float* minor = record->minorColour;
        // Both kinds of line share one program, so the colour has to be set again before each
        // draw.
        program->setUniform4f(colour, minor[0], minor[1], minor[2], minor[3]);
        m_device->draw(gl::kLines, 0, m_minorCount);
        glLineWidth(2.0f);
        const float* major = record->majorColour;
        program->setUniform4f(colour, major[0], major[1], major[2], major[3]);
        m_device->draw(gl::kLines, m_minorCount, m_majorCount);
        m_device->popMatrix();
    }
    // States come off in the reverse of the order they were pushed, and the same flag picks the
    // branch at both ends.
    if (plain) {
        m_plainLines->pop();
    } else {
        m_smoothLines->pop();
        m_blend->pop();
    }
    m_depth->pop();
    m_device->resetBindings();
    return true;
}

} // namespace kvx::widgets
