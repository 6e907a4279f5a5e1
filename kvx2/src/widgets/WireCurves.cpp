/*
 * Draws Bezier curves from one record each, and arrows as a composite of a cone and a cylinder.
 * WireBezier::draw only packs the control points and colour; the GL1 and GL2 techniques later turn
 * them into lines through curvePoint and its weight table, while the GL3 one feeds the raw points
 * to a geometry shader. WireArrow keeps no record of its own and passes two matrices to its parts.
 */
#include "kvx2/src/widgets/WireCurves.h"

#include "kvx2/src/gl/GLInternal.h"

#include <cmath>

namespace kvx::widgets {

// Twelve point floats and four colour floats, with no padding: the colour offset of 48 in
// kBezierAttributes relies on it.
static_assert(sizeof(WireBezierData) == 64);

const float* WireBezier::weights()
{
    static const auto table = [] {
        struct Table {
            float w[kSteps * 4];
        } t{};
        // 128 points have 127 gaps, so k = 0 gives the weights 1, 0, 0, 0 and k = 127 gives about
        // 0, 0, 0, 1.
        const float step = 1.0f / 127.0f;
        for (int k = 0; k < kSteps; ++k) {
            const float s = float(k) * step, b = 1.0f - s;
            t.w[k * 4] = b * b * b;
            t.w[k * 4 + 1] = b * b * 3.0f * s;
            t.w[k * 4 + 2] = b * 3.0f * (s * s);
            t.w[k * 4 + 3] = s * s * s;
        }
        return t;
    }();
    return table.w;
}

Vector3 WireBezier::curvePoint(const WireBezierData& record, int k)
{
    const float* w = weights() + k * 4;
    Vector3 p;
    for (int i = 0; i < 4; ++i)
        p = p + loadVector(record.points[i]) * w[i];
    return p;
}

void WireBezier::draw(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, unsigned passId) const
{
    auto* record = static_cast<WireBezierData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    storePackedPoints(record->points, {p0, p1, p2, p3});
    storeColour(record->colour, getColour());
}

KVX_DEFINE_WIDGET(WireBezier, false)
KVX_DEFINE_WIDGET(WireArrow, false)

KVX_DEFINE_MANAGER3(WireBezier, gl1_WireBezier, gl2_WireBezier, gl3_WireBezier)

namespace {

const GeometryAttribute kBezierAttributes[] = {{"gl_Vertex", 0, 2, 0},
                                               {"position1", 1, 2, 12},
                                               {"position2", 2, 2, 24},
                                               {"position3", 3, 2, 36},
                                               {"gl_Color", 4, 3, 48}};

} // namespace

gl3_WireBezier::gl3_WireBezier()
    : GeometryShaderTechnique({L"wire_bezier_gl3.vs", L"wire_bezier_gl3.gs", 24, gl::kLineStrip, kBezierAttributes, 5,
                               sizeof(WireBezierData), 2048, 0.0f})
{
}

bool gl1_WireBezier::renderRecords(const DeferredWidgetContainer& container)
{
    glDisable(GL_LIGHTING);
    for (std::size_t i = 0; i < container.numWidgets(); ++i) {
        const auto& record = *static_cast<const WireBezierData*>(container.getWidgetData(i));
        glColor4fv(record.colour);
        glBegin(GL_LINE_STRIP);
        for (int k = 0; k < WireBezier::kSteps; ++k) {
            const Vector3 p = WireBezier::curvePoint(record, k);
            glVertex3f(p.x, p.y, p.z);
        }
        glEnd();
    }
    return true;
}

void gl2_WireBezier::writePositions(const void* data, Vector3* out) const
{
    const auto& record = *static_cast<const WireBezierData*>(data);
    // p0 to B1, B1 to B2 ... B126 to B127, then B127 to p3: 128 segments.
    *out++ = loadVector(record.points[0]);
    // Each inner point ends one segment and starts the next, so it is written twice: 1 + 127 * 2 +
    // 1 = 256 vertices, the count given to WireBufferTechnique.
    for (int k = 1; k < WireBezier::kSteps; ++k) {
        const Vector3 p = WireBezier::curvePoint(record, k);
        *out++ = p;
        *out++ = p;
    }
    *out++ = loadVector(record.points[3]);
}

void perpendicularFrame(const Vector3& d, Vector3& s, Vector3& t)
{
    // Either unit axis nearly parallel to d would leave u x d without a direction.
    const Vector3 u = std::fabs(d.dot(Vector3::kOneX)) > 0.707f ? Vector3::kOneZ : Vector3::kOneX;
    s = u.cross(d).getNormalised();
    t = s.cross(d).getNormalised();
}

void WireArrow::draw(const Vector3& tail, const Vector3& head, float shaftRadius, float headRadius, float headLength,
    unsigned passId) const
{
    WireCone* cone = cachedPrototype(*this, m_cone);
    WireCylinder* cylinder = cachedPrototype(*this, m_cylinder);
    if (cone == nullptr || cylinder == nullptr)
        return;
    Vector3 d = tail - head;
    const float length = d.magnitude();
    if (!d.normalise())
        d = Vector3::kOneZ; // tail on head: any direction draws the same collapsed arrow
    Vector3 s, t;
    perpendicularFrame(d, s, t);

    cone->setColour(getColour());
    // The origin is the centre of the cone's base and the Y row points at the head. The order t,
    // -d, s keeps the frame right-handed.
    cone->draw(matrixFromRows(t, -d, s, head + d * headLength), headRadius, headLength, passId);

    // With length 10 and headLength 2 the shaft is 8 long and centred 4 from the tail, so it ends
    // at the cone's base.
    const float shaft = length - headLength;
    cylinder->setColour(getColour());
    cylinder->draw(matrixFromRows(t * shaftRadius, s * shaftRadius, d * shaft, tail - d * (shaft / 2)), passId);
}

} // namespace kvx::widgets
