/*
 * Records rectangles as two axes and a centre, and draws them by placing one precompiled unit
 * square with a frame rebuilt from those rows. draw fills the record, recordFrame turns it back
 * into a matrix, and drawRecord calls the list. The fixed-function technique compiles the square
 * with two opposite faces and the shader technique with one, so their create methods differ while
 * destroy is shared.
 */
#include "kvx2/src/widgets/SolidRectangle.h"

#include "kvx2/src/gl/GLInternal.h"

namespace kvx::widgets {

static_assert(sizeof(SolidRectangleData) == 64);

namespace {
Vector3 rowOf(const float* row)
{
    return Vector3(row[0], row[1], row[2]);
}
} // namespace

Status SolidRectangle::registerWidget(WidgetFactory& factory)
{
    const DeferredWidgetDesc desc{kTypeId, true, &SolidRectangle::creator, &SolidRectangle::createManager};
    return factory.registerWidget(&desc);
}

DeferredWidget* SolidRectangle::creator()
{
    return new SolidRectangle;
}

DeferredWidgetManager* SolidRectangle::createManager()
{
    return new SolidRectangleManager;
}

void SolidRectangle::draw(const Matrix& frame, unsigned passId) const
{
    auto* record = static_cast<SolidRectangleData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    // Row 2 of the frame is not kept; recordFrame derives it from the two axes. The axis lengths
    // are the full width and height of the rectangle.
    storeRow(record->xAxis, frame, 0);
    storeRow(record->yAxis, frame, 1);
    storeRow(record->centre, frame, 3);
    storeColour(record->colour, getColour());
}

SolidRectangleManager::SolidRectangleManager() : SolidManager(sizeof(SolidRectangleData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_SolidRectangle>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl2_SolidRectangle>);
}

DepthKeys SolidRectangleManager::depthKeys(const void* data, const Ray& eye) const
{
    const auto* record = static_cast<const SolidRectangleData*>(data);
    // Halved axes lead from the centre to the edges: with centre 0, xAxis (2,0,0) and yAxis
    // (0,4,0), the corners run from (-1,-2,0) to (1,2,0). Normals stay unset because flatDepthKeys
    // reads positions alone.
    const Vector3 c = rowOf(record->centre), x = rowOf(record->xAxis) * 0.5f, y = rowOf(record->yAxis) * 0.5f;
    FlatCorners corners;
    corners.count = 4;
    corners.position[0] = c - x - y;
    corners.position[1] = c + x - y;
    corners.position[2] = c + x + y;
    corners.position[3] = c - x + y;
    return flatDepthKeys(corners, eye);
}

bool gl1_SolidRectangle::create(gl::Device* device, void* owner)
{
    SolidTechnique::create(device, owner);
    compileSquare(true);
    return m_list != 0;
}

bool gl1_SolidRectangle::destroy(gl::Device* device)
{
    SolidTechnique::destroy(device);
    deleteLists(m_list, 1);
    return true;
}

void gl1_SolidRectangle::compileSquare(bool bothFaces)
{
    m_list = glGenLists(1);
    if (m_list == 0)
        return;
    glNewList(m_list, GL_COMPILE);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(-0.5f, -0.5f, 0);
    glVertex3f(0.5f, -0.5f, 0);
    glVertex3f(0.5f, 0.5f, 0);
    glVertex3f(-0.5f, 0.5f, 0);
    if (bothFaces) {
        // The same corners in reverse order wind counter-clockwise as seen from -Z, matching the
        // opposite normal.
        glNormal3f(0, 0, -1);
        glVertex3f(-0.5f, 0.5f, 0);
        glVertex3f(0.5f, 0.5f, 0);
        glVertex3f(0.5f, -0.5f, 0);
        glVertex3f(-0.5f, -0.5f, 0);
    }
    glEnd();
    glEndList();
}

Matrix gl1_SolidRectangle::recordFrame(const void* data) const
{
    const auto* record = static_cast<const SolidRectangleData*>(data);
    const Vector3 x = rowOf(record->xAxis), y = rowOf(record->yAxis);
    Vector3 z = x.cross(y);
    // Axes of length 2 and 4 at right angles give a cross product of length 8, hence the scaling
    // to 1. The square lies at z = 0, so this row affects its normal and not its corners. The
    // rebuilt frame is right-handed even if the one given to draw was mirrored.
    z.normalise();
    Matrix frame;
    frame.setRow(0, x);
    frame.setRow(1, y);
    frame.setRow(2, z);
    frame.setRow(3, rowOf(record->centre));
    return frame;
}

void gl1_SolidRectangle::drawRecord(Viewport*, const void*, bool)
{
    glCallList(m_list);
}

bool gl2_SolidRectangle::create(gl::Device* device, void* owner)
{
    // Calls SolidTechnique::create directly, since the gl1 version would compile the two-faced
    // square into m_list first.
    SolidTechnique::create(device, owner);
    compileSquare(false);
    // If the list could not be made, the program is not attempted; either failure releases what
    // was already created.
    if (m_list == 0 || !createProgram(device)) {
        destroy(device);
        return false;
    }
    return true;
}

} // namespace kvx::widgets
