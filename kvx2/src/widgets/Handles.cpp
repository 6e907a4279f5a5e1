/*
 * Draws the handles for moving, scaling and rotating, and the fading circle that the rotation
 * rings are made of. A handle's draw works out a size and a mode for each part, then sets colours
 * on shared prototypes (lines, cones, boxes, rectangles, circles) and draws them into one or more
 * passes. The axis handles start with layout and end with drawCentre; the ring handles use modes,
 * viewFactor and drawOutline directly. GradientCircle has a record and techniques of its own, and
 * its alpha is computed per vertex from the eye position at render time. As the prototypes are
 * reused, a colour must be set just before the draw that needs it.
 */
#include "kvx2/src/widgets/Handles.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/States.h"
#include "kvx2/src/widgets/Line.h"
#include "kvx2/src/widgets/SolidTechnique.h"
#include "kvx2/src/widgets/WireFlat.h"
#include "kvx2/src/widgets/WireOnSolid.h"

#include <algorithm>
#include <cmath>

namespace kvx::widgets {

// Two axes, a centre and a colour, four floats each.
static_assert(sizeof(GradientCircleData) == 64);

namespace {

// TranslateManip puts all its parts in this pass, whatever pass it is given; ScaleManip uses it
// for the boxes and for one copy of the centre square.
constexpr unsigned kManipPass = 0x7000;
// Takes a second copy of ScaleManip's shafts and of GimbalManip's rings.
constexpr unsigned kShadowPass = 0x5000;
const Colour kOutlineGrey{0.5f, 0.5f, 0.5f, 1.0f};

// The argument order matters: a NaN fails the comparison inside std::max and comes out as 0, which
// vertexAlpha benefits from.
float clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

// Part modes per state: translate and scale, rotate, gimbal. Axis modes: 0 shaft and end in
// the axis colour, 1 both selected, 2 shaft only, 3 shaft only selected, 4 hidden; the
// fourth entry is the centre (0 own colour, 1 selected).
constexpr int kStateModes[3][13][4] = {
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {2, 2, 2, 1}, {0, 0, 0, 1}, {1, 4, 4, 0}, {4, 1, 4, 0}, {4, 4, 1, 0}, {3, 2, 2, 1},
        {2, 3, 2, 1}, {2, 2, 3, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {2, 2, 2, 1}, {0, 0, 0, 1}, {1, 2, 2, 0}, {2, 1, 2, 0}, {2, 2, 1, 0}, {3, 2, 2, 1},
        {2, 3, 2, 1}, {2, 2, 3, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 2, 0}, {2, 1, 2, 0}, {2, 2, 1, 0}, {0, 0, 0, 0},
        {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}},
};

// Places the centre square with half the work in the row order: mode 0 takes the camera's X and Y
// axes so the square faces the viewer, while modes 1 to 3 cycle the handle's axes so that the
// third row is Z, X or Y in turn. Cycling keeps the handedness of the axes. In any other mode
// drawn is false and the returned matrix must not be used.
Matrix centreSquare(
    unsigned mode, const Vector3 (&axes)[3], const Matrix& camera, float fh, const Vector3& origin, bool& drawn)
{
    drawn = true;
    switch (mode) {
    case 0: return matrixFromRows(camera.row(0).getNormalised() * fh, camera.row(1).getNormalised() * fh, Vector3::kOneZ, origin);
    case 1: return matrixFromRows(axes[0] * fh, axes[1] * fh, axes[2] * fh, origin);
    case 2: return matrixFromRows(axes[1] * fh, axes[2] * fh, axes[0] * fh, origin);
    case 3: return matrixFromRows(axes[2] * fh, axes[0] * fh, axes[1] * fh, origin);
    default: drawn = false; return Matrix();
    }
}

} // namespace

// ---- gradient circle

void GradientCircle::draw(const Matrix& frame, unsigned passId) const
{
    auto* record = static_cast<GradientCircleData*>(nextRecord(passId));
    if (record == nullptr)
        return;
    // Only rows 0 and 2 and the translation are kept. Row 1 is dropped and drawCircle rebuilds it
    // as the normal, so callers must put the two axes that span the ring in rows 0 and 2; their
    // lengths give the radius.
    for (int i = 0; i < 4; ++i) {
        record->axisA[i] = frame.m[i];
        record->axisB[i] = frame.m[8 + i];
        record->centre[i] = frame.m[12 + i];
    }
    storeColour(record->colour, getColour());
}

// Fades the far side of a ring seen at a slant and leaves a ring seen face on fully opaque. The
// alpha blends a per-vertex fade with the facing term. For example, |n . v| = 0.8 gives facing
// 0.2; a vertex whose cosine to the view direction is -0.25 gives d = 0.5, so the alpha is 0.8 *
// 0.5 + 0.2 = 0.6.
float GradientCircle::vertexAlpha(const GradientCircleData& record, const Vector3& camera, int j)
{
    const Vector3 a = loadVector(record.axisA), b = loadVector(record.axisB), centre = loadVector(record.centre);
    const Vector3 n = b.cross(a).getNormalised();
    const Vector3 v = (camera - centre).getNormalised();
    // Zero up to |n . v| = 0.75, then rising linearly to 1 when the eye is on the ring's axis.
    const float facing = clamp01(4.0f * std::fabs(n.dot(v)) - 3.0f);
    // The direction to the eye, flattened into the ring's plane. On the axis it has no length, but
    // facing is then 1 and the clamped fade no longer counts.
    const Vector3 w = (v - n * v.dot(n)).getNormalised();
    const float t = float(j) * (2.0f * 3.14159265f / 128.0f);
    // Stays 1 on the half nearer the eye (cosine 0 and above) and reaches 0 at cosine -0.5, so on
    // a true circle the fade runs from 90 to 120 degrees away from the eye.
    const float d = clamp01(2.0f * ((a.getNormalised() * std::cos(t) + b.getNormalised() * std::sin(t)).dot(w) + 0.5f));
    return (1.0f - facing) * d + facing;
}

// A null blend state does not fail the create; renderRecords and destroy both test for it.
bool gl1_GradientCircle::create(gl::Device* device, void* owner)
{
    WidgetTechnique::create(device, owner);
    m_blend = device->createBlendState(gl::alphaBlendDesc());
    return true;
}

bool gl1_GradientCircle::destroy(gl::Device* device)
{
    // Given back here so that the device's state cache does not keep it after the type.
    if (m_blend != nullptr)
        device->destroyBlendState(m_blend);
    m_blend = nullptr;
    return true;
}

bool gl2_GradientCircle::create(gl::Device* device, void* owner)
{
    if (!ConstantColourTechnique<gl1_GradientCircle>::create(device, owner))
        return false;
    m_peelBlend = device->createBlendState(gl::alphaBlendDesc(true));
    return true;
}

bool gl2_GradientCircle::destroy(gl::Device* device)
{
    if (m_peelBlend != nullptr)
        device->destroyBlendState(m_peelBlend);
    m_peelBlend = nullptr;
    return ConstantColourTechnique<gl1_GradientCircle>::destroy(device);
}

// The device's program variant is read at each call, so a change of variant between passes takes
// effect without rebuilding any state.
gl::BlendState* gl2_GradientCircle::blendState() const
{
    return m_device != nullptr && m_device->getProgramVariant() == 1 ? m_peelBlend : gl1_GradientCircle::blendState();
}

void gl1_GradientCircle::drawCircle(const GradientCircleData& record)
{
    const Vector3 a = loadVector(record.axisA), b = loadVector(record.axisB), centre = loadVector(record.centre);
    Vector3 camera;
    if (m_viewport != nullptr) {
        camera = viewCamera(m_viewport).getTranslation();
    } else { // drawn without a viewport: the eye of the loaded view matrix
        // Has to be read before the circle's own matrix is multiplied on, or the inverse would no
        // longer give the eye.
        camera = m_device->getMatrix().quickInvert().getTranslation();
    }
    m_device->pushMatrix();
    // The unit circle (cos t, 0, sin t) becomes centre + a cos t + b sin t, the same point for
    // which vertexAlpha computes the fade.
    m_device->multMatrix(matrixFromRows(a, b.cross(a).getNormalised(), b, centre));
    glBegin(GL_LINE_STRIP);
    for (int j = 0; j < GradientCircle::kVertices; ++j) {
        const float t = float(j) * (2.0f * 3.14159265f / 128.0f);
        // The computed alpha replaces the record's own, which is not used here.
        glColor4f(record.colour[0], record.colour[1], record.colour[2], GradientCircle::vertexAlpha(record, camera, j));
        glVertex3f(std::cos(t), 0, std::sin(t));
    }
    glEnd();
    m_device->popMatrix();
}

bool gl1_GradientCircle::renderRecords(const DeferredWidgetContainer& container)
{
    // With lighting on, fixed-function OpenGL would normally take material colours instead of
    // glColor, and the per-vertex alpha would be lost.
    glDisable(GL_LIGHTING);
    gl::BlendState* blend = blendState();
    if (blend != nullptr)
        m_device->pushBlendState(blend);
    // Set once for all records and put back to 1 after the loop.
    glLineWidth(1.5f);
    for (std::size_t i = 0; i < container.numWidgets(); ++i)
        drawCircle(*static_cast<const GradientCircleData*>(container.getWidgetData(i)));
    if (blend != nullptr)
        m_device->popBlendState(blend);
    glLineWidth(1.0f);
    return true;
}

// Draws one record of the transparent buffer. It sets neither blending, lighting nor line width,
// unlike renderRecords, so those are whatever is current. The viewport is stored first because
// drawCircle takes the eye from it.
bool gl1_GradientCircle::renderTransparent(Viewport* viewport, void* data, std::uint32_t index)
{
    m_viewport = viewport;
    // The void pointer must hold the address of a DeferredWidgetContainer; the dynamic cast then
    // rejects a container without a transparent buffer.
    auto* container = dynamic_cast<DeferredTransparentWidgetContainer*>(static_cast<DeferredWidgetContainer*>(data));
    if (container == nullptr || index >= container->numTransparentWidgets())
        return false;
    drawCircle(*static_cast<const GradientCircleData*>(container->getTransparentWidgetData(index)));
    return true;
}

KVX_DEFINE_WIDGET(GradientCircle, false)

KVX_DEFINE_MANAGER(GradientCircle, gl1_GradientCircle, gl2_GradientCircle)

// ---- handles

float HandleWidget::viewFactor(const Vector3& origin, const Viewport& viewport) const
{
    // World size of the handle. In view-sized mode it grows in proportion to the depth, which
    // keeps the size on screen steady: at depth 500 with m_size 100 the result is 0.5 * 100 = 50.
    // In other modes it is m_size itself.
    float f = 1.0f;
    if (m_sizingMode == kViewSized) {
        if (viewIsOrthographic(&viewport)) {
            f = viewOrthographicSize(&viewport);
        } else {
            const Matrix cameraWorld = viewCamera(&viewport);
            const Vector3 camera = cameraWorld.getTranslation();
            const Vector3 forward = (-cameraWorld.row(2)).getNormalised();
            // Projects the origin onto the camera's forward axis, so moving the handle sideways at
            // the same depth does not resize it. The distance is unsigned, so a point behind the
            // camera gives a positive size too.
            const Vector3 onRay = camera + forward * (origin - camera).dot(forward);
            f = onRay.distanceTo(camera) / 1000.0f;
        }
    }
    return f * m_size;
}

// Draws the grey silhouette circle facing the camera. It leaves the shared circle grey, so callers
// set their own colour afterwards.
void HandleWidget::drawOutline(GradientCircle& circle, const Viewport& viewport, std::initializer_list<Vector3> normals,
    float factor, const Vector3& origin, unsigned passId) const
{
    const Matrix cameraWorld = viewCamera(&viewport);
    const Vector3 zc = cameraWorld.row(2).getNormalised();
    // At 0.97 a ring is within about 14 degrees of face on and would nearly coincide with the
    // outline.
    for (const Vector3& n : normals)
        if (std::fabs(zc.dot(n)) >= 0.97f)
            return; // a ring is seen face on
    const Vector3 xc = cameraWorld.row(0).getNormalised(), yc = cameraWorld.row(1).getNormalised();
    circle.setColour(kOutlineGrey);
    circle.draw(matrixFromRows(xc * factor, zc * factor, yc * factor, origin), passId);
}

// Looks up the four part modes for the current state. State 0 hides the handle: the result is
// false and out is left unfilled, so callers must stop there. State 4, for example, gives an axis
// handle {1, 4, 4, 0}: X selected, Y and Z hidden.
bool HandleWidget::modes(Kind kind, int (&out)[4]) const
{
    if (m_state == 0)
        return false;
    const unsigned row = m_state < 13 ? m_state : 1; // 13 and above draw every part plainly
    for (int i = 0; i < 4; ++i)
        out[i] = kStateModes[kind][row][i];
    return true;
}

// Gathers what both axis handles need. On false only the call to modes has run, so origin, factor
// and axes must not be read.
bool AxisHandle::layout(const Matrix& frame, const Viewport& viewport, bool asStored, Layout& out) const
{
    if (!modes(kAxisHandle, out.mode))
        return false;
    out.origin = frame.getTranslation();
    out.factor = viewFactor(out.origin, viewport);
    const Matrix cameraWorld = viewCamera(&viewport);
    // The orthographic case uses one direction for every origin. Its sign does not matter, as the
    // test below takes the absolute value.
    const Vector3 toward =
        viewIsOrthographic(&viewport) ? cameraWorld.row(2) : (out.origin - cameraWorld.getTranslation()).getNormalised();
    for (int i = 0; i < 3; ++i) {
        out.axes[i] = frame.row(i).getNormalised();
        // 0.99 is about 8 degrees for unit axes. With asStored the row's length counts as well: a
        // row of length 2 reaches the limit at a cosine of 0.495. Mode 4 overrides whatever the
        // state asked for.
        if (std::fabs((asStored ? frame.row(i) : out.axes[i]).dot(toward)) >= 0.99f)
            out.mode[i] = 4; // an axis pointing at the viewer disappears
    }
    return true;
}

Line* AxisHandle::line() const
{
    return cachedPrototype(*this, m_line);
}

void AxisHandle::drawCentre(
    const Layout& layout, const Viewport& viewport, std::initializer_list<unsigned> passes) const
{
    bool drawn = false;
    const Matrix square =
        centreSquare(m_centerMode, layout.axes, viewCamera(&viewport), layout.factor * m_handleSize, layout.origin, drawn);
    WireRectangle* rectangle = cachedPrototype(*this, m_rectangle);
    if (!drawn || rectangle == nullptr)
        return;
    // The fourth mode belongs to the centre; one colour serves all the passes below.
    rectangle->setColour(layout.mode[3] == 1 ? m_selectedColour : getColour());
    for (unsigned pass : passes)
        rectangle->draw(square, pass);
}

void TranslateManip::draw(const Matrix& frame, const Viewport& viewport, unsigned) const
{
    Layout at;
    if (!layout(frame, viewport, false, at))
        return;
    const float f = at.factor, h = m_handleSize;
    const Vector3(&axes)[3] = at.axes;
    Line* shaft = line();
    WireOnSolidCappedCone* cone = cachedPrototype(*this, m_cone);
    // The cone's local Y along the axis, its base at the shaft's end.
    const Matrix heads[3] = {matrixFromRows(axes[2], axes[0], axes[1], at.origin + axes[0] * f),
        matrixFromRows(axes[0], axes[1], axes[2], at.origin + axes[1] * f),
        matrixFromRows(axes[0], axes[2], axes[1], at.origin + axes[2] * f)};
    for (int i = 0; i < 3; ++i) {
        if (at.mode[i] == 4)
            continue;
        const Colour& colour = partColour(i, at.mode[i]);
        // Modes 2 and 3 mean shaft only, so the cone is left to modes 0 and 1.
        if (at.mode[i] != 2 && at.mode[i] != 3 && cone != nullptr) {
            cone->setColour(colour);
            // Both sizes follow the factor, so the cone keeps its proportions: f = 50 and h = 0.1
            // give 2.5 and 5.
            cone->draw(heads[i], 0.5f * h * f, h * f, kManipPass);
        }
        if (shaft != nullptr) {
            shaft->setColour(colour);
            shaft->draw(at.origin + axes[i] * f, at.origin, kManipPass);
        }
    }
    drawCentre(at, viewport, {kManipPass});
}

void ScaleManip::draw(const Matrix& frame, const Viewport& viewport, const Vector3& scale, unsigned passId) const
{
    Layout at;
    // Passing true makes the facing test use the frame's rows with their scale; the drawn axes are
    // normalised either way.
    if (!layout(frame, viewport, true, at))
        return;
    const float fh = at.factor * m_handleSize;
    const Vector3(&axes)[3] = at.axes;
    Line* shaft = line();
    WireOnSolidBox* box = cachedPrototype(*this, m_box);
    if (box != nullptr)
        box->setWireColour(m_outlineColour);
    const float scales[3] = {scale.x, scale.y, scale.z};
    for (int i = 0; i < 3; ++i) {
        if (at.mode[i] == 4)
            continue;
        const Colour& colour = partColour(i, at.mode[i]);
        // The shaft stretches with the scale while the box keeps its size: factor 50 and scale 2
        // put the box 100 units out, and a negative scale puts it on the opposite side.
        const Vector3 end = at.origin + axes[i] * (at.factor * scales[i]);
        if (at.mode[i] != 2 && at.mode[i] != 3 && box != nullptr) {
            box->setColour(colour);
            box->draw(matrixFromRows(axes[0] * fh, axes[1] * fh, axes[2] * fh, end), kManipPass);
        }
        if (shaft != nullptr) {
            shaft->setColour(colour);
            shaft->draw(at.origin, end, passId);
            shaft->draw(at.origin, end, kShadowPass);
        }
    }
    drawCentre(at, viewport, {passId, kManipPass});
}

void RotateManip::draw(const Matrix& frame, const Viewport& viewport, unsigned passId) const
{
    int mode[4];
    if (!modes(kRingHandle, mode))
        return;
    GradientCircle* circle = cachedPrototype(*this, m_circle);
    if (circle == nullptr)
        return;
    const Vector3 origin = frame.getTranslation();
    const float f = viewFactor(origin, viewport);
    const Vector3 x = frame.row(0).getNormalised(), y = frame.row(1).getNormalised(), z = frame.row(2).getNormalised();
    // The rows are normalised first, so a scale in the frame does not change the ring radius.
    const Vector3 a = x * f, b = y * f, c = z * f;
    drawOutline(*circle, viewport, {x, y, z}, f, origin, passId);
    // The view ring, a little wider than the outline.
    const Matrix cameraWorld = viewCamera(&viewport);
    const Vector3 xc = cameraWorld.row(0).getNormalised(), yc = cameraWorld.row(1).getNormalised();
    const Vector3 zc = cameraWorld.row(2).getNormalised();
    circle->setColour(mode[3] == 1 ? m_selectedColour : getColour());
    circle->draw(matrixFromRows(xc * (1.2f * f), zc * (1.2f * f), yc * (1.2f * f), origin), passId);

    // Row 1 is the axis each ring turns about; the rows beside it span its plane. The first ring,
    // about X, therefore has Y and Z in rows 0 and 2.
    const Matrix rings[3] = {
        matrixFromRows(b, a, c, origin), matrixFromRows(a, b, c, origin), matrixFromRows(a, c, b, origin)};
    for (int i = 0; i < 3; ++i) {
        if (mode[i] == 4)
            continue;
        circle->setColour(partColour(i, mode[i]));
        circle->draw(rings[i], passId);
    }
}

// Each ring carries its own axis's rotation and those applied after it; its own only turns the
// ring within its plane. In kXYZ, X is applied first, so its ring follows Y and Z while the Z ring
// follows neither. With Y alone at a quarter turn, the X ring's normal falls on the Z line and the
// two rings coincide, which is gimbal lock. An unknown order turns each ring by its own angle
// alone.
void GimbalManip::ringRotations(const Vector3& angles, RotationOrder order, Quat (&rings)[3])
{
    const Quat qx = Quat::fromAxisAngle(Vector3::kOneX, angles.x);
    const Quat qy = Quat::fromAxisAngle(Vector3::kOneY, angles.y);
    const Quat qz = Quat::fromAxisAngle(Vector3::kOneZ, angles.z);
    // Hamilton products: the right-hand factor is applied first.
    switch (order) {
    case kXYZ: rings[0] = qz * qy * qx, rings[1] = qz * qy, rings[2] = qz; break;
    case kXZY: rings[0] = qy * qz * qx, rings[1] = qy, rings[2] = qy * qz; break;
    case kYXZ: rings[0] = qz * qx, rings[1] = qz * qx * qy, rings[2] = qz; break;
    case kYZX: rings[0] = qx, rings[1] = qx * qz * qy, rings[2] = qx * qz; break;
    case kZXY: rings[0] = qy * qx, rings[1] = qy, rings[2] = qy * qx * qz; break;
    case kZYX: rings[0] = qx, rings[1] = qx * qy, rings[2] = qx * qy * qz; break;
    default: rings[0] = qx, rings[1] = qy, rings[2] = qz; break;
    }
}

void GimbalManip::draw(
    const Matrix& frame, const Vector3& angles, RotationOrder order, const Viewport& viewport, unsigned passId) const
{
    int mode[4];
    if (!modes(kGimbalHandle, mode))
        return;
    GradientCircle* circle = cachedPrototype(*this, m_circle);
    if (circle == nullptr)
        return;
    const Vector3 origin = frame.getTranslation();
    const float f = viewFactor(origin, viewport);
    Quat rotations[3];
    ringRotations(angles, order, rotations);
    Matrix axes = frame;
    for (int r = 0; r < 3; ++r)
        axes.setRow(r, frame.row(r).getNormalised());
    // Entry i holds the two axes that span the plane across axis i.
    static const Vector3 inPlane[3][2] = {
        {Vector3::kOneY, Vector3::kOneZ}, {Vector3::kOneX, Vector3::kOneZ}, {Vector3::kOneX, Vector3::kOneY}};
    Vector3 first[3], second[3], normal[3];
    for (int i = 0; i < 3; ++i) {
        // The ring's rotation is applied in the handle's local space first, and the unit-length
        // frame then takes it to world space; the other way round would turn the rings about world
        // axes.
        first[i] = axes.rotateVector(rotations[i].rotateVector(inPlane[i][0])) * f;
        second[i] = axes.rotateVector(rotations[i].rotateVector(inPlane[i][1])) * f;
        normal[i] = (first[i].cross(second[i])).getNormalised();
    }
    drawOutline(*circle, viewport, {normal[0], normal[1], normal[2]}, f, origin, passId);
    for (int i = 0; i < 3; ++i) {
        if (mode[i] == 4)
            continue;
        circle->setColour(partColour(i, mode[i]));
        // The in-plane vectors, already of length f, go in rows 0 and 2, where GradientCircle
        // reads them.
        const Matrix ring = matrixFromRows(first[i], normal[i], second[i], origin);
        circle->draw(ring, passId);
        circle->draw(ring, kShadowPass);
    }
}

KVX_DEFINE_WIDGET(TranslateManip, false)
KVX_DEFINE_WIDGET(ScaleManip, false)
KVX_DEFINE_WIDGET(RotateManip, false)
KVX_DEFINE_WIDGET(GimbalManip, false)

} // namespace kvx::widgets
