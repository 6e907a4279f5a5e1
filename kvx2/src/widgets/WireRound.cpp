/*
 * Draws the line outlines of round shapes in two stages joined by fixed-layout records. A widget's
 * draw() takes a record for the pass and copies the placement, the current colour and any sizes
 * into it. A technique later walks the container and turns the records into lines. Shapes that
 * differ only by a matrix replay a compiled unit shape, while the disc computes its rim from the
 * angles in each record. The capsule and the sloped cylinder replay their lists several times per
 * record, because their parts need different scales.
 */
#include "kvx2/src/widgets/WireRound.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"

#include <cmath>

namespace kvx::widgets {

// The attribute tables below address the records by fixed byte offsets, so a changed size should
// stop the build here and not shift what the shaders read. A cylinder record, for example, is 48
// bytes of packed transform plus 16 of colour, 64 in all.
static_assert(sizeof(WireCircleData) == 64 && sizeof(WireDiscData) == 80 && sizeof(WireConeData) == 80);
static_assert(sizeof(WireCylinderData) == 64 && sizeof(WireCapsuleData) == 96);
static_assert(sizeof(WireHemiSphereData) == 64 && sizeof(WireSlopedCylinderData) == 80);

namespace {

// Draws one open strip through count points of the circle's parameter. Callers ask for 33 points
// to get a closed ring and 17 to get half of one. The parameter is a plain function pointer, so
// the lambdas passed in cannot capture anything.
void strip(int count, Vector3 (*point)(float))
{
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < count; ++i) {
        const Vector3 p = point(circleStep(i));
        glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
}

// Emits a pair of vertices only, so it has to be called between glBegin(GL_LINES) and glEnd().
void line(const Vector3& a, const Vector3& b)
{
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(b.x, b.y, b.z);
}

// The unit cylinder of radius 1 and length 1 along Z, shared with the capsule's tube.
void compileCylinder()
{
    // The four side lines sit at +X, -X, +Y and -Y. Their block has to be closed before the rings,
    // because strip() opens its own glBegin() and these cannot nest.
    glBegin(GL_LINES);
    line({1, 0, 0.5f}, {1, 0, -0.5f});
    line({-1, 0, 0.5f}, {-1, 0, -0.5f});
    line({0, 1, 0.5f}, {0, 1, -0.5f});
    line({0, -1, 0.5f}, {0, -1, -0.5f});
    glEnd();
    strip(33, [](float t) { return Vector3(std::cos(t), std::sin(t), 0.5f); });
    strip(33, [](float t) { return Vector3(std::cos(t), std::sin(t), -0.5f); });
}

} // namespace

// Sixteen points have fifteen gaps, hence the division by 15, with j running from 0 to 15. From 0
// to 1.5 the step is 0.1, so j = 5 gives 0.5 and j = 15 gives 1.5. An end angle below the start
// angle runs the arc backwards, and equal angles put all the points in one place.
float discAngle(float startAngle, float endAngle, int j)
{
    return startAngle + float(j) * (endAngle - startAngle) / 15.0f;
}

// ---- draws

void WireCircle::draw(const Matrix& matrix, unsigned passId) const
{
    // When no record is available the draw is dropped without a message; the other draws here do
    // the same.
    auto* record = static_cast<WireCircleData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    // Row 1 is left out because the circle has no extent along Y. placement() rebuilds a Y row
    // from the other two.
    storeRow(record->x, matrix, 0);
    storeRow(record->z, matrix, 2);
    storeRow(record->centre, matrix, 3);
    storeColour(record->colour, getColour());
}

void WireDisc::draw(const Matrix& matrix, float startAngle, float endAngle, unsigned passId) const
{
    auto* record = static_cast<WireDiscData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    storeRow(record->x, matrix, 0);
    storeRow(record->z, matrix, 2);
    storeRow(record->centre, matrix, 3);
    storeColour(record->colour, getColour());
    record->startAngle = startAngle;
    record->endAngle = endAngle;
    // The padding is written as well, so the record does not carry leftover values.
    record->unused[0] = record->unused[1] = 0.0f;
}

void WireCone::draw(const Matrix& matrix, float baseRadius, float height, unsigned passId) const
{
    auto* record = static_cast<WireConeData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    // Radius and height stay outside the transform; gl1_WireCone::placement() multiplies them into
    // its rows when the record is drawn.
    packTransform(matrix, record->transform);
    storeColour(record->colour, getColour());
    record->height = height;
    record->radius = baseRadius;
    record->unused[0] = record->unused[1] = 0.0f;
}

void WireCylinder::draw(const Matrix& matrix, unsigned passId) const
{
    auto* record = static_cast<WireCylinderData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    packTransform(matrix, record->transform);
    storeColour(record->colour, getColour());
}

void WireCapsule::draw(const Matrix& matrix, float radius, float length, unsigned passId) const
{
    auto* record = static_cast<WireCapsuleData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    // Unlike its neighbours, the capsule keeps the full 16 floats, and renderRecords() multiplies
    // by them unchanged.
    for (int i = 0; i < 16; ++i)
        record->matrix[i] = matrix.m[i];
    storeColour(record->colour, getColour());
    record->length = length;
    record->radius = radius;
    record->unused[0] = record->unused[1] = 0.0f;
}

void WireHemiSphere::draw(const Matrix& matrix, unsigned passId) const
{
    auto* record = static_cast<WireHemiSphereData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    packTransform(matrix, record->transform);
    storeColour(record->colour, getColour());
}

void WireSlopedCylinder::draw(const Matrix& matrix, float r1, float r2, float r3, float r4, unsigned passId) const
{
    auto* record = static_cast<WireSlopedCylinderData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    packTransform(matrix, record->transform);
    storeColour(record->colour, getColour());
    // The radii are stored one by one because the two ends may differ, which no single scale of a
    // shared unit shape could express.
    record->r1 = r1;
    record->r2 = r2;
    record->r3 = r3;
    record->r4 = r4;
}

KVX_DEFINE_WIDGET(WireCircle, false)
KVX_DEFINE_WIDGET(WireDisc, false)
KVX_DEFINE_WIDGET(WireCone, false)
KVX_DEFINE_WIDGET(WireCylinder, false)
KVX_DEFINE_WIDGET(WireCapsule, false)
KVX_DEFINE_WIDGET(WireHemiSphere, false)
KVX_DEFINE_WIDGET(WireSlopedCylinder, false)

// The circle has no gl2 technique: its geometry-shader technique stands at both GLSL levels,
// and where geometry shaders are missing the circle falls back to its display list.
WireCircleManager::WireCircleManager() : DeferredWidgetManager(sizeof(WireCircleData))
{
    registerWidgetTechnique(gl::Technique::kGL1, &makeTechnique<gl1_WireCircle>);
    registerWidgetTechnique(gl::Technique::kGL2, &makeTechnique<gl3_WireCircle>);
    registerWidgetTechnique(gl::Technique::kGL3, &makeTechnique<gl3_WireCircle>);
}

KVX_DEFINE_MANAGER3(WireDisc, gl1_WireDisc, gl2_WireDisc, gl3_WireDisc)

namespace {

// Two axes and the centre, then the colour (and the disc's angles).
const GeometryAttribute kCircleAttributes[] = {
    {"x_direction", 0, 2, 0}, {"z_direction", 1, 2, 16}, {"gl_Vertex", 3, 2, 32}, {"gl_Color", 4, 3, 48}};
// The last number of each entry is a byte offset into WireDiscData. Four vectors of 16 bytes come
// first, which puts the angles at 64 and 68. Moving a field in the struct means changing its
// offset here.
const GeometryAttribute kDiscAttributes[] = {{"x_direction", 0, 2, 0}, {"z_direction", 1, 2, 16}, {"gl_Vertex", 3, 2, 32},
                                             {"gl_Color", 4, 3, 48},   {"min_angle", 5, 0, 64},   {"max_angle", 6, 0, 68}};

} // namespace

// The 4 after the table is its entry count and has to follow any change to kCircleAttributes.
gl3_WireCircle::gl3_WireCircle()
    : GeometryShaderTechnique({L"wire_circle_gl3.vs", L"wire_circle_gl3.gs", 33, gl::kLineStrip, kCircleAttributes, 4,
                               sizeof(WireCircleData), 2048, 2.0f})
{
}

// The 6 is the entry count of kDiscAttributes: the circle's four attributes and the two angles.
gl3_WireDisc::gl3_WireDisc()
    : GeometryShaderTechnique({L"wire_disc_gl3.vs", L"wire_disc_gl3.gs", 32, gl::kLineStrip, kDiscAttributes, 6,
                               sizeof(WireDiscData), 2560, 0.0f})
{
}

KVX_DEFINE_MANAGER(WireCone, gl1_WireCone, gl2_WireCone)

KVX_DEFINE_MANAGER(WireCylinder, gl1_WireCylinder, gl2_WireCylinder)

KVX_DEFINE_MANAGER(WireCapsule, gl1_WireCapsule, gl2_WireCapsule)

KVX_DEFINE_MANAGER(WireHemiSphere, gl1_WireHemiSphere, gl2_WireHemiSphere)

KVX_DEFINE_MANAGER(WireSlopedCylinder, gl1_WireSlopedCylinder, gl2_WireSlopedCylinder)

// ---- circle

void gl1_WireCircle::compile(unsigned) const
{
    // Lies in the XZ plane and starts at +Z, since sin(0) = 0 and cos(0) = 1. The last of the 33
    // points closes the ring.
    strip(33, [](float t) { return Vector3(std::sin(t), 0, std::cos(t)); });
}

Matrix gl1_WireCircle::placement(const void* data) const
{
    const auto* record = static_cast<const WireCircleData*>(data);
    const Vector3 x = loadVector(record->x), z = loadVector(record->z);
    // The order of the cross product matters: Z (0, 0, 1) cross X (1, 0, 0) gives +Y, where the
    // reverse would give -Y. X and Z keep their lengths, which act as the two radii of the ring.
    return matrixFromRows(x, z.cross(x).getNormalised(), z, loadVector(record->centre));
}

// ---- disc

bool gl1_WireDisc::renderRecords(const DeferredWidgetContainer& container)
{
    // The angles vary from record to record, so the outline is computed afresh here and no display
    // list is used. With lighting off, glColor4fv() alone sets the line colour.
    glDisable(GL_LIGHTING);
    for (std::size_t i = 0; i < container.numWidgets(); ++i) {
        const auto* record = static_cast<const WireDiscData*>(container.getWidgetData(i));
        const Vector3 x = loadVector(record->x), z = loadVector(record->z);
        m_device->pushMatrix();
        m_device->multMatrix(matrixFromRows(x, z.cross(x), z, loadVector(record->centre)));
        glColor4fv(record->colour);
        // The loop starts at the centre, so GL's closing edge supplies the second radius. Its 17
        // vertices make 17 edges: 15 along the rim and two radii.
        glBegin(GL_LINE_LOOP);
        glVertex3f(0, 0, 0);
        for (int j = 0; j < 16; ++j) {
            const float a = discAngle(record->startAngle, record->endAngle, j);
            glVertex3f(std::cos(a), 0, std::sin(a));
        }
        glEnd();
        m_device->popMatrix();
    }
    return true;
}

// Writes the outline as separate segments already placed by the record's rows. The count is 2 + 15
// * 2 + 2 = 34 and must match the 34 given to WireBufferTechnique in the constructor.
void gl2_WireDisc::writePositions(const void* data, Vector3* out) const
{
    const auto* record = static_cast<const WireDiscData*>(data);
    const Vector3 x = loadVector(record->x), z = loadVector(record->z), t = loadVector(record->centre);
    Vector3 rim[16];
    for (int j = 0; j < 16; ++j) {
        const float a = discAngle(record->startAngle, record->endAngle, j);
        rim[j] = t + x * std::cos(a) + z * std::sin(a);
    }
    *out++ = t;
    *out++ = rim[0];
    // Inner rim points are written twice, because separate segments share no vertices.
    for (int j = 0; j < 15; ++j) {
        *out++ = rim[j];
        *out++ = rim[j + 1];
    }
    *out++ = rim[15];
    *out++ = t;
}

// ---- cone

void gl1_WireCone::compile(unsigned) const
{
    // The base ring lies at y = 0 and the apex at y = 1, so a later scale of the Y row sets the
    // height without moving the base.
    strip(33, [](float t) { return Vector3(-std::cos(t), 0, -std::sin(t)); });
    glBegin(GL_LINES);
    const Vector3 apex(0, 1, 0);
    line(apex, {1, 0, 0});
    line(apex, {-1, 0, 0});
    line(apex, {0, 0, 1});
    line(apex, {0, 0, -1});
    glEnd();
}

Matrix gl1_WireCone::placement(const void* data) const
{
    const auto* record = static_cast<const WireConeData*>(data);
    Matrix m = unpackTransform(record->transform);
    // Scales the X and Z rows by the radius and the Y row by the height, leaving the translation
    // in row 3 alone. With an identity transform, radius 2 and height 3, the rim point (1, 0, 0)
    // goes to (2, 0, 0) and the apex (0, 1, 0) to (0, 3, 0).
    for (int c = 0; c < 3; ++c) {
        m.m[c] *= record->radius;
        m.m[4 + c] *= record->height;
        m.m[8 + c] *= record->radius;
    }
    return m;
}

// ---- cylinder

void gl1_WireCylinder::compile(unsigned) const
{
    compileCylinder();
}

// ---- capsule

void gl1_WireCapsule::compile(unsigned list) const
{
    // List 0 is the tube and the other one the cap, the order renderRecords() relies on when it
    // calls m_list and m_list + 1.
    if (list == 0) {
        compileCylinder();
        return;
    }
    // Two half arcs crossing at (0, 0, 1) form a dome over +Z. They carry no base ring, as the
    // tube's end ring already lies there.
    strip(17, [](float t) { return Vector3(std::cos(t), 0, std::sin(t)); });
    strip(17, [](float t) { return Vector3(0, std::cos(t), std::sin(t)); });
}

// Replaces the one-matrix drawing of the base because the tube stretches with the length while the
// caps must stay round.
bool gl1_WireCapsule::renderRecords(const DeferredWidgetContainer& container)
{
    glDisable(GL_LIGHTING);
    for (std::size_t i = 0; i < container.numWidgets(); ++i) {
        const auto* record = static_cast<const WireCapsuleData*>(container.getWidgetData(i));
        const float r = record->radius, h = record->length;
        Matrix m;
        for (int k = 0; k < 16; ++k)
            m.m[k] = record->matrix[k];
        glColor4fv(record->colour);
        m_device->pushMatrix();
        m_device->multMatrix(m);
        m_device->pushMatrix();
        // The tube is one unit long, so scaling Z by h puts its ends at -h/2 and h/2. With radius
        // 0.5 and length 4 the rings are at z = -2 and 2, and the cap tips at -2.5 and 2.5.
        m_device->scale(r, r, h);
        glCallList(m_list);
        m_device->popMatrix();
        m_device->pushMatrix();
        // The move comes before the scale so that h / 2 is not multiplied by the radius.
        m_device->translate(0, 0, h / 2);
        m_device->scale(r, r, r);
        glCallList(m_list + 1);
        m_device->popMatrix();
        m_device->pushMatrix();
        m_device->translate(0, 0, -h / 2);
        m_device->scale(r, r, r);
        m_device->rotate(Quat(1, 0, 0, 0)); // half turn about X: the cap faces -Z
        glCallList(m_list + 1);
        m_device->popMatrix();
        m_device->popMatrix();
    }
    return true;
}

// ---- hemisphere

void gl1_WireHemiSphere::compile(unsigned) const
{
    // The first two arcs cross at (0, 1, 0) to form the dome. The last two are the halves of the
    // base ring, one with z from 0 up and one with z from 0 down.
    strip(17, [](float t) { return Vector3(0, std::sin(t), std::cos(t)); });
    strip(17, [](float t) { return Vector3(std::cos(t), std::sin(t), 0); });
    strip(17, [](float t) { return Vector3(std::cos(t), 0, std::sin(t)); });
    strip(17, [](float t) { return Vector3(-std::cos(t), 0, -std::sin(t)); });
}

// ---- sloped cylinder

void gl1_WireSlopedCylinder::compile(unsigned) const
{
    strip(33, [](float t) { return Vector3(std::cos(t), std::sin(t), 0); });
}

bool gl1_WireSlopedCylinder::renderRecords(const DeferredWidgetContainer& container)
{
    glDisable(GL_LIGHTING);
    for (std::size_t i = 0; i < container.numWidgets(); ++i) {
        const auto* record = static_cast<const WireSlopedCylinderData*>(container.getWidgetData(i));
        const float r1 = record->r1, r2 = record->r2, r3 = record->r3, r4 = record->r4;
        glColor4fv(record->colour);
        m_device->pushMatrix();
        m_device->multMatrix(unpackTransform(record->transform));
        m_device->pushMatrix();
        // Three copies of the unit ring are stretched into ellipses. Z is scaled by 1, so the
        // offset of half a unit is kept.
        glTranslatef(0, 0, 0.5f);
        glScalef(r2, r4, 1);
        glCallList(m_list);
        m_device->popMatrix();
        m_device->pushMatrix();
        // The sides are straight, so the ring at z = 0 has the mean of the end radii: 1 and 3 give
        // 2.
        glScalef((r1 + r2) * 0.5f, (r3 + r4) * 0.5f, 1);
        glCallList(m_list);
        m_device->popMatrix();
        m_device->pushMatrix();
        glTranslatef(0, 0, -0.5f);
        glScalef(r1, r3, 1);
        glCallList(m_list);
        m_device->popMatrix();
        glBegin(GL_LINES);
        // Drawn after the ring scales are popped, so the radii appear here directly as coordinates
        // and the lines meet the end rings.
        line({r1, 0, -0.5f}, {r2, 0, 0.5f});
        line({-r1, 0, -0.5f}, {-r2, 0, 0.5f});
        line({0, r3, -0.5f}, {0, r4, 0.5f});
        line({0, -r3, -0.5f}, {0, -r4, 0.5f});
        glEnd();
        m_device->popMatrix();
    }
    return true;
}

} // namespace kvx::widgets
