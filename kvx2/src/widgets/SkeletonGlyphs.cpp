/*
 * Builds the outline meshes for five skeleton glyphs in code and uses them both for drawing and
 * for picking. A MeshBuilder collects points and index pairs, and each accessor keeps the result
 * in a function-local static. GlyphTechnique::create uploads these meshes to static buffers, so
 * their order in meshes() has to match the slot numbers that meshOf returns. The draw methods
 * queue a matrix and a colour, plus a side for foot and hand; renderRecords later picks the slot
 * and draws indexed lines. The intersects methods walk the same segments on the CPU.
 */
#include "kvx2/src/widgets/SkeletonGlyphs.h"

#include "kvx2/src/widgets/LinePicking.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/VertexBuffer.h"

#include <cmath>

namespace kvx::widgets {

// renderRecords views limb records as WireGlyphData too, so matrix and colour have to sit at the
// same offsets in both types.
static_assert(sizeof(WireLimbData) == 96 && sizeof(WireGlyphData) == 80);

namespace {

constexpr float kPi = 3.14159265f;

/// Builds a mesh contour by contour.
struct MeshBuilder {
    GlyphMesh mesh;

    // Points are not merged, so equal coordinates added twice give two indices. Indices are 16
    // bits wide, which limits a mesh to 65536 points.
    std::uint16_t add(const Vector3& p)
    {
        mesh.points.insert(mesh.points.end(), {p.x, p.y, p.z});
        return std::uint16_t(mesh.numPoints() - 1);
    }
    void segment(std::uint16_t a, std::uint16_t b) { mesh.indices.insert(mesh.indices.end(), {a, b}); }
    /// The points as one closed outline, in the given order.
    void loop(const std::vector<Vector3>& points)
    {
        // Taken before the points are added. With 10 points present, a loop of three gives the
        // segments 10-11, 11-12 and 12-10; an empty list adds nothing.
        const std::uint16_t first = std::uint16_t(mesh.numPoints());
        for (const Vector3& p : points)
            add(p);
        for (std::size_t i = 0; i < points.size(); ++i)
            segment(std::uint16_t(first + i), std::uint16_t(first + (i + 1) % points.size()));
    }
    /// A strip from an existing point through new points, optionally ending on another
    /// existing point.
    void path(std::uint16_t from, const std::vector<Vector3>& points, int to = -1)
    {
        // In a mesh of 20 points, a path from 5 through two new points to 9 gives 5-20, 20-21 and
        // 21-9. With the default end of -1 the strip stays open.
        std::uint16_t last = from;
        for (const Vector3& p : points) {
            const std::uint16_t next = add(p);
            segment(last, next);
            last = next;
        }
        if (to >= 0)
            segment(last, std::uint16_t(to));
    }
    GlyphMesh finish()
    {
        // The box starts as the first point alone, so it encloses the points and nothing more; an
        // empty mesh keeps the bounds it had.
        for (std::size_t i = 0; i < mesh.numPoints(); ++i)
            if (i == 0)
                mesh.bounds = {mesh.point(0), mesh.point(0)};
            else
                mesh.bounds.expand(mesh.point(i));
        return mesh;
    }
};

/// A point in the glyph plane x = 0 from (y, z).
Vector3 yz(float y, float z)
{
    return {0, y, z};
}

/// `count` points of the cubic from a to d with controls b and c, after a, the last one d
/// (a by value: it may be an element of out).
void cubic(std::vector<Vector3>& out, const Vector3 a, const Vector3& b, const Vector3& c, const Vector3& d, int count)
{
    // Starting at 1 leaves out a, which the caller's outline already ends on. At i = count, t is
    // exactly 1 and the point is d, so the next piece can start from out.back().
    for (int i = 1; i <= count; ++i) {
        const float t = float(i) / float(count), s = 1.0f - t;
        out.push_back(a * (s * s * s) + b * (3 * s * s * t) + c * (3 * s * t * t) + d * (t * t * t));
    }
}

std::vector<Vector3> letterL()
{
    // The upright runs the full height, 0.098 wide in z, and the foot is 0.088 high in y. The last
    // corner joins the first when MeshBuilder::loop closes the outline.
    return {yz(0.361618f, 0.080104f), yz(0.361618f, 0.178104f), yz(-0.320382f, 0.178104f), yz(-0.320382f, -0.227896f),
        yz(-0.232382f, -0.227896f), yz(-0.232382f, 0.080104f)};
}

std::vector<Vector3> moved(std::vector<Vector3> points, const Vector3& by, float scale = 1.0f)
{
    // Scaling comes first and is about the origin, so the offset is not scaled; x is moved but not
    // scaled. In the right foot the letter's top at y = 0.361634 goes to 0.361634 * 0.921431 +
    // 0.501621 = 0.8348.
    for (Vector3& p : points)
        p = Vector3(p.x, p.y * scale, p.z * scale) + by;
    return points;
}

std::vector<Vector3> mirroredZ(std::vector<Vector3> points, float about)
{
    // The argument is twice the mirror plane's z: with 0.019044, z = 0.167501 becomes -0.148457
    // and the plane lies at 0.009522.
    for (Vector3& p : points)
        p.z = about - p.z;
    return points;
}

std::vector<Vector3> inOrder(const std::vector<Vector3>& points, std::initializer_list<int> order)
{
    std::vector<Vector3> out;
    for (int i : order)
        out.push_back(points[std::size_t(i)]);
    return out;
}

// The R's outer contour (67 points) and its counter (27), both closed.
std::vector<Vector3> letterROuter()
{
    // Each curve starts from p.back(), so the pieces depend on their order. The counts are 5 + 12
    // + 2 + 24 + 24 = 67.
    std::vector<Vector3> p = {yz(0.361634f, 0.232878f), yz(-0.320367f, 0.232878f), yz(-0.320367f, 0.134878f),
        yz(-0.024367f, 0.134878f), yz(-0.024367f, 0.093878f)};
    // The leg's inner edge down to the foot of the leg.
    cubic(p, p.back(), yz(-0.06f, 0.04f), yz(-0.12f, -0.03f), yz(-0.180367f, -0.087122f), 12);
    p.push_back(yz(-0.320367f, -0.177122f));
    p.push_back(yz(-0.320367f, -0.294122f));
    // The leg's outer edge up to where it meets the bowl.
    cubic(p, p.back(), yz(-0.2f, -0.24f), yz(-0.07f, -0.12f), yz(0.003633f, -0.049122f), 24);
    // The bowl's outer curve to the top.
    cubic(p, p.back(), yz(0.02f, -0.27f), yz(0.35f, -0.27f), yz(0.361634f, 0.060878f), 24);
    return p;
}

std::vector<Vector3> letterRInner()
{
    std::vector<Vector3> p = {yz(0.277634f, 0.134878f), yz(0.277634f, 0.071878f)};
    cubic(p, p.back(), yz(0.277634f, -0.14f), yz(0.063633f, -0.14f), yz(0.063633f, 0.071878f), 24);
    p.push_back(yz(0.063633f, 0.134878f));
    return p;
}

void addLetterR(MeshBuilder& builder, const Vector3& by, float scale = 1.0f)
{
    builder.loop(moved(letterROuter(), by, scale));
    builder.loop(moved(letterRInner(), by, scale));
}

const std::vector<Vector3>& footOutline()
{
    static const std::vector<Vector3> points = {{-0.000991f, -0.695893f, 0.167501f},
        {-0.000958f, -0.695654f, -0.182411f}, {0.000447f, 1.17206f, 0.330549f}, {0.000183f, 0.845853f, 0.354211f},
        {0.000291f, 0.893556f, -0.411988f}, {0.000513f, 1.22988f, -0.002758f}};
    return points;
}

const std::vector<Vector3>& handOutline()
{
    static const std::vector<Vector3> points = {yz(-0.500109f, 0.359708f), yz(-0.508795f, -0.435307f),
        yz(1.33404f, 0.262499f), yz(0.101782f, 0.403603f), yz(1.32829f, -0.162416f), yz(0.390659f, 0.686819f),
        yz(0.193124f, 0.882392f)};
    return points;
}

// The outline is drawn as it stands for the right foot and mirrored for the left, while the letter
// is placed unmirrored so that it stays readable. The right mesh has 6 + 67 + 27 = 100 points and
// the left 6 + 6 = 12.
GlyphMesh buildFoot(LeftOrRight side)
{
    MeshBuilder b;
    const std::vector<Vector3> outline = inOrder(footOutline(), {0, 1, 4, 5, 2, 3});
    if (side == kRight) {
        b.loop(outline);
        addLetterR(b, {0, 0.501621f, -0.002406f}, 0.921431f);
    } else {
        b.loop(moved(letterL(), {0, 0.521616f, 0.032028f}));
        b.loop(mirroredZ(outline, 0.019044f));
    }
    return b.finish();
}

GlyphMesh buildHand(LeftOrRight side)
{
    MeshBuilder b;
    const std::vector<Vector3> outline = inOrder(handOutline(), {0, 1, 4, 2, 3, 5, 6});
    if (side == kRight) {
        b.loop(outline);
        addLetterR(b, {});
    } else {
        b.loop(letterL());
        b.loop(mirroredZ(outline, 0.052522f));
    }
    return b.finish();
}

// The head's lines share points by index: brow, sides, back, crown and chin are each added once
// and the paths end on them. Nose and eyes are separate loops. The mesh comes to 102 points.
GlyphMesh buildHead()
{
    MeshBuilder b;
    // The horizontal ring through the brow, the sides and the back of the skull.
    const Vector3 brow(1.1225f, 0.069839f, 0.003405f), back(-1.36163f, 0.062875f, -0.002858f);
    const Vector3 left(-0.121814f, 0.064192f, 0.895421f), right(-0.117311f, 0.068521f, -0.894874f);
    std::vector<Vector3> ring;
    for (int i = 0; i < 32; ++i) {
        const float a = float(i) * kPi / 16.0f;
        ring.push_back({-0.11965f + 1.24207f * std::cos(a), 0.065f, 0.895f * std::sin(a)});
    }
    // At steps of 11.25 degrees, entries 0, 8, 16 and 24 lie at 0, 90, 180 and 270 degrees. The
    // exact points replace them there so that the later paths can end on ring points.
    ring[0] = brow;
    ring[8] = left;
    ring[16] = back;
    ring[24] = right;
    const std::uint16_t ringStart = std::uint16_t(b.mesh.numPoints());
    b.loop(ring);
    const std::uint16_t browIndex = ringStart, leftIndex = std::uint16_t(ringStart + 8);
    const std::uint16_t backIndex = std::uint16_t(ringStart + 16), rightIndex = std::uint16_t(ringStart + 24);

    // The profile in the X-Y plane: crown forward to the brow, and back down to the skull's
    // back, which joins the ring's back point.
    const std::uint16_t crown = b.add({-0.122208f, 1.00775f, 0.002545f});
    // An ellipse about (-0.12, 0.065): 0 degrees comes close to the brow and 90 close to the
    // crown, at y = 1.008. The angles used leave out both ends, since those points exist already.
    auto profile = [](float degrees) {
        const float a = degrees * kPi / 180.0f;
        return Vector3(-0.12f + 1.242f * std::cos(a), 0.065f + 0.943f * std::sin(a), 0.003f);
    };
    std::vector<Vector3> forward, backward;
    for (float d : {75.0f, 60.0f, 45.0f, 30.0f, 15.0f})
        forward.push_back(profile(d));
    b.path(crown, forward, browIndex);
    for (float d : {110.0f, 130.0f, 150.0f})
        backward.push_back(profile(d));
    backward.push_back({-1.33828f, 0.2466f, -0.002355f});
    b.path(crown, backward, backIndex);

    // The crossing arc from side to side over the crown.
    auto arc = [](float degrees) {
        // Runs from the left side at 0 degrees over the crown at 90 to the right side at 180; the
        // two paths leave these three out and join the existing points instead.
        const float a = degrees * kPi / 180.0f;
        return Vector3(-0.121f, 0.065f + 0.943f * std::sin(a), 0.895f * std::cos(a));
    };
    b.path(leftIndex, {arc(22.5f), arc(45.0f), arc(67.5f)}, crown);
    b.path(crown, {arc(112.5f), arc(135.0f), arc(157.5f)}, rightIndex);

    // The jaw lines from each side down to the chin, and the front line up to the brow.
    const Vector3 chinPoint(1.1145f, -1.34493f, 0);
    const std::uint16_t chin = b.add(chinPoint);
    for (const std::uint16_t sideIndex : {leftIndex, rightIndex}) {
        const Vector3 from = b.mesh.point(sideIndex);
        std::vector<Vector3> jaw;
        // The count stops at 15 because s = 1 would repeat the chin, which path joins as the end.
        // Halfway, at s = 0.5, the line has covered a quarter of the way in x but 0.707 of it in
        // y, with z at 0.707 of its start, which gives the bowed jaw.
        for (int i = 1; i <= 15; ++i) {
            const float s = float(i) / 16.0f;
            jaw.push_back({from.x + (chinPoint.x - from.x) * s * s,
                from.y + (chinPoint.y - from.y) * std::sin(s * kPi / 2), from.z * std::cos(s * kPi / 2)});
        }
        b.path(sideIndex, jaw, chin);
    }
    b.path(chin, {{1.11919f, -0.351641f, 0.003405f}, {1.11919f, -0.047602f, 0.003405f}}, browIndex);

    // The nose, a flat arrow pointing along +X, and the eyes.
    const float ny = -0.420032f;
    b.loop({{1.25f, ny, 0.08f}, {1.6f, ny, 0.08f}, {1.6f, ny, 0.2f}, {1.91143f, ny, 0.003552f}, {1.6f, ny, -0.2f},
        {1.6f, ny, -0.08f}, {1.25f, ny, -0.08f}});
    for (const float z : {0.36f, -0.36f}) {
        std::vector<Vector3> eye;
        for (int i = 0; i < 7; ++i) {
            const float a = float(i) * 2.0f * kPi / 7.0f;
            eye.push_back({0.985819f, -0.111902f + 0.08f * std::cos(a), z + 0.12f * std::sin(a)});
        }
        b.loop(eye);
    }
    return b.finish();
}

GlyphMesh buildPelvis()
{
    // Indices 0 to 15 and 23 to 38 are two closed rings on opposite sides in z, and 16 to 22 an
    // arrow outline in the plane y = 0.501397.
    static const float points[39][3] = {{0.610028f, 0.145994f, -0.906974f}, {0.812231f, -0.131354f, -0.785915f},
        {0.883235f, -0.458509f, -0.643115f}, {0.812231f, -0.785664f, -0.500315f}, {0.610028f, -1.06301f, -0.379256f},
        {0.30741f, -1.24833f, -0.298366f}, {-0.049552f, -1.31341f, -0.269962f}, {-0.406514f, -1.24833f, -0.298366f},
        {-0.709132f, -1.06301f, -0.379256f}, {-0.911335f, -0.785664f, -0.500315f}, {-0.982339f, -0.458509f, -0.643115f},
        {-0.911335f, -0.131354f, -0.785915f}, {-0.709132f, 0.145995f, -0.906974f}, {-0.406514f, 0.331313f, -0.987864f},
        {-0.049552f, 0.396388f, -1.01627f}, {0.307411f, 0.331313f, -0.987864f}, {-0.83723f, 0.501397f, 0.673905f},
        {-0.83723f, 0.501397f, -0.695861f}, {0.541021f, 0.501397f, -0.695861f}, {0.541021f, 0.501397f, 0.673905f},
        {0.541021f, 0.501397f, -1.0776f}, {0.541021f, 0.501397f, 1.05564f}, {1.3207f, 0.501397f, -0.010992f},
        {0.307411f, 0.331313f, 0.96588f}, {-0.049552f, 0.396388f, 0.994284f}, {-0.406514f, 0.331313f, 0.96588f},
        {-0.709132f, 0.145995f, 0.88499f}, {-0.911335f, -0.131354f, 0.763931f}, {-0.982339f, -0.458509f, 0.621131f},
        {-0.911335f, -0.785664f, 0.478332f}, {-0.709132f, -1.06301f, 0.357272f}, {-0.406514f, -1.24833f, 0.276383f},
        {-0.049552f, -1.31341f, 0.247978f}, {0.30741f, -1.24833f, 0.276383f}, {0.610028f, -1.06301f, 0.357272f},
        {0.812231f, -0.785664f, 0.478332f}, {0.883235f, -0.458509f, 0.621131f}, {0.812231f, -0.131354f, 0.763931f},
        {0.610028f, 0.145995f, 0.88499f}};
    MeshBuilder b;
    for (const auto& p : points)
        b.add({p[0], p[1], p[2]});
    // Unlike MeshBuilder::loop, this joins points already added, by their table index, so
    // reordering the table breaks the lists below.
    auto closed = [&b](std::initializer_list<int> order) {
        const std::vector<int> ids(order);
        for (std::size_t i = 0; i < ids.size(); ++i)
            b.segment(std::uint16_t(ids[i]), std::uint16_t(ids[(i + 1) % ids.size()]));
    };
    closed({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    closed({23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38});
    closed({16, 17, 18, 20, 22, 21, 19});
    return b.finish();
}

GlyphMesh buildSpineOrient()
{
    MeshBuilder b;
    b.loop(moved(letterL(), {0.001389f, 0.087916f, -0.783564f}));
    addLetterR(b, {0.001447f, 0.0879f, 0.766176f});
    // The ball: three octagons through the axis points; the last shares only its Z points,
    // which gives the ball its 20 points.
    const float r = 0.282621f, d = 0.199843f;
    std::vector<Vector3> xy = {
        {r, 0, 0}, {d, d, 0}, {0, r, 0}, {-d, d, 0}, {-r, 0, 0}, {-d, -d, 0}, {0, -r, 0}, {d, -d, 0}};
    const std::uint16_t x0 = std::uint16_t(b.mesh.numPoints());
    b.loop(xy);
    // Entries 2 and 6 of the octagon are the +Y and -Y points; the second octagon reuses them and
    // adds six of its own.
    const std::uint16_t up = std::uint16_t(x0 + 2), down = std::uint16_t(x0 + 6);
    const std::uint16_t a = b.add({0, d, d}), front = b.add({0, 0, r}), c = b.add({0, -d, d});
    const std::uint16_t e = b.add({0, -d, -d}), rear = b.add({0, 0, -r}), g = b.add({0, d, -d});
    for (const auto& [from, to] : std::initializer_list<std::pair<std::uint16_t, std::uint16_t>>{
             {up, a}, {a, front}, {front, c}, {c, down}, {down, e}, {e, rear}, {rear, g}, {g, up}})
        b.segment(from, to);
    // The third octagon reuses front and rear and adds six points, among them the two X points a
    // second time: 8 + 6 + 6 = 20.
    b.path(front, {{d, 0, d}, {r, 0, 0}, {d, 0, -d}}, rear);
    b.path(rear, {{-d, 0, -d}, {-r, 0, 0}, {-d, 0, d}}, front);
    return b.finish();
}

} // namespace

std::vector<Vector3> letterR()
{
    // The two contours are returned as one list of 94 points without a mark between them: 0 to 66
    // are the outer contour, 67 to 93 the counter. Closing the list as a single loop would join
    // them.
    std::vector<Vector3> points = letterROuter();
    const std::vector<Vector3> inner = letterRInner();
    points.insert(points.end(), inner.begin(), inner.end());
    return points;
}

const GlyphMesh& footMesh(LeftOrRight side)
{
    // Both sides are built on the first call, and the language makes that initialisation happen
    // once even with several threads. A value that is neither side gives the right mesh.
    static const GlyphMesh left = buildFoot(kLeft), right = buildFoot(kRight);
    return side != kLeft ? right : left;
}

const GlyphMesh& handMesh(LeftOrRight side)
{
    static const GlyphMesh left = buildHand(kLeft), right = buildHand(kRight);
    return side == kRight ? right : left;
}

const GlyphMesh& headMesh()
{
    static const GlyphMesh mesh = buildHead();
    return mesh;
}

const GlyphMesh& pelvisMesh()
{
    static const GlyphMesh mesh = buildPelvis();
    return mesh;
}

const GlyphMesh& spineOrientMesh()
{
    static const GlyphMesh mesh = buildSpineOrient();
    return mesh;
}

// No matrix is applied, so the frustum has to be in the glyph's own space; scale is applied to the
// segments instead.
bool GlyphMesh::intersects(const Frustum& frustum, float scale) const
{
    return anyLineInFrustum(frustum, numSegments(), [&](std::size_t i) { return segment(i, scale); });
}

bool GlyphMesh::intersects(const Ray& ray, float scale, float tolerance, float& distance, Vector3& point) const
{
    return nearestLineOnRay(
        ray, numSegments(), [&](std::size_t i) { return segment(i, scale); }, tolerance, distance, point);
}

// ---- draws and registration

namespace {

void fillGlyph(float* matrix, float* colour, const Matrix& m, const Colour& c)
{
    for (int i = 0; i < 16; ++i)
        matrix[i] = m.m[i];
    storeColour(colour, c);
}

} // namespace

void WireFoot::draw(const Matrix& matrix, LeftOrRight side, unsigned passId) const
{
    if (auto* record = static_cast<WireFootData*>(nextRecord(passId))) {
        fillGlyph(record->matrix, record->colour, matrix, getColour());
        record->side = side;
    }
}

void WireHand::draw(const Matrix& matrix, LeftOrRight side, unsigned passId) const
{
    if (auto* record = static_cast<WireHandData*>(nextRecord(passId))) {
        fillGlyph(record->matrix, record->colour, matrix, getColour());
        record->side = side;
    }
}

void WireHead::draw(const Matrix& matrix, unsigned passId) const
{
    if (auto* record = static_cast<WireHeadData*>(nextRecord(passId)))
        fillGlyph(record->matrix, record->colour, matrix, getColour());
}

void WirePelvis::draw(const Matrix& matrix, unsigned passId) const
{
    if (auto* record = static_cast<WirePelvisData*>(nextRecord(passId)))
        fillGlyph(record->matrix, record->colour, matrix, getColour());
}

void WireSpineOrient::draw(const Matrix& matrix, unsigned passId) const
{
    if (auto* record = static_cast<WireSpineOrientData*>(nextRecord(passId)))
        fillGlyph(record->matrix, record->colour, matrix, getColour());
}

KVX_DEFINE_WIDGET(WireFoot, false)
KVX_DEFINE_WIDGET(WireHand, false)
KVX_DEFINE_WIDGET(WireHead, false)
KVX_DEFINE_WIDGET(WirePelvis, false)
KVX_DEFINE_WIDGET(WireSpineOrient, false)

// The meshes and their bounds are built on first use, at the latest when the technique
// uploads them at registration.
KVX_DEFINE_MANAGER(WireFoot, gl1_WireFoot, gl2_WireFoot)

KVX_DEFINE_MANAGER(WireHand, gl1_WireHand, gl2_WireHand)

KVX_DEFINE_MANAGER(WireHead, gl1_WireHead, gl2_WireHead)

KVX_DEFINE_MANAGER(WirePelvis, gl1_WirePelvis, gl2_WirePelvis)

KVX_DEFINE_MANAGER(WireSpineOrient, gl1_WireSpineOrient, gl2_WireSpineOrient)

// ---- technique

bool GlyphTechnique::create(gl::Device* device, void* owner)
{
    WidgetTechnique::create(device, owner);
    const std::vector<const GlyphMesh*> all = meshes();
    bool complete = true;
    // At most two meshes are uploaded. The foot and hand versions of meshOf return 0 for left and
    // 1 for right, so meshes() has to list the left mesh first.
    for (std::size_t i = 0; i < all.size() && i < 2; ++i) {
        const GlyphMesh& mesh = *all[i];
        Buffers& b = m_buffers[i];
        // The points are plain floats, three to a point: the right foot's 100 points take 1200
        // bytes, and its 100 segments take 200 indices, or 400 bytes.
        const std::size_t vertexBytes = mesh.points.size() * sizeof(float);
        const std::size_t indexBytes = mesh.indices.size() * sizeof(std::uint16_t);
        b.vertices = device->createVertexBuffer(gl::kArrayBuffer, vertexBytes, gl::kStatic, gl::kAccessDraw);
        b.indices = device->createVertexBuffer(gl::kElementArrayBuffer, indexBytes, gl::kStatic, gl::kAccessDraw);
        b.count = unsigned(mesh.indices.size());
        if (b.vertices != nullptr) {
            b.vertices->bind();
            b.vertices->modify(0, vertexBytes, mesh.points.data());
            b.vertices->unbind();
        }
        if (b.indices != nullptr) {
            b.indices->bind();
            b.indices->modify(0, indexBytes, mesh.indices.data());
            b.indices->unbind();
        }
        // A failure is noted rather than returned at once; destroy below then gives back whatever
        // was created.
        complete = complete && b.vertices != nullptr && b.indices != nullptr;
    }
    gl::VertexElementDesc position;
    position.name = "gl_Vertex";
    position.format = 2;
    m_layout = device->createVertexLayout(&position, 1, nullptr);
    if (!complete || m_layout == nullptr) {
        destroy(device);
        return false;
    }
    return true;
}

// Every glyph gives its buffers back at once rather than leaving them to the device.
bool GlyphTechnique::destroy(gl::Device* device)
{
    for (Buffers& b : m_buffers) {
        if (b.vertices != nullptr)
            device->destroyVertexBuffer(b.vertices);
        if (b.indices != nullptr)
            device->destroyVertexBuffer(b.indices);
        // Clearing the slot means a second destroy finds nothing to release, which matters because
        // create itself calls destroy on failure.
        b = Buffers();
    }
    if (m_layout != nullptr)
        device->destroyVertexLayout(m_layout);
    m_layout = nullptr;
    return true;
}

bool GlyphTechnique::renderRecords(const DeferredWidgetContainer& container)
{
    // With fixed-function lighting on, glColor would not set the line colour directly.
    glDisable(GL_LIGHTING);
    m_device->setVertexLayout(m_layout);
    const unsigned stride = 12, offset = 0;
    // Remembers the mesh whose buffers are set, so that a run of records with the same mesh sets
    // them once: left, left, right binds twice.
    int bound = -1;
    for (std::size_t i = 0; i < container.numWidgets(); ++i) {
        const auto* record = static_cast<const WireGlyphData*>(container.getWidgetData(i));
        const int mesh = meshOf(record);
        // Tested before m_buffers is indexed; a foot record with an unknown side is skipped here.
        if (mesh < 0)
            continue;
        if (mesh != bound) {
            gl::VertexBuffer* const buffers[1] = {m_buffers[mesh].vertices};
            m_device->setVertexBuffers(0, 1, buffers, &stride, &offset);
            m_device->setIndexBuffers(m_buffers[mesh].indices, gl::kUnsignedShort, 0);
            bound = mesh;
        }
        Matrix m;
        for (int k = 0; k < 16; ++k)
            m.m[k] = record->matrix[k];
        m_device->pushMatrix();
        m_device->multMatrix(m);
        glColor4fv(record->colour);
        m_device->drawIndexed(gl::kLines, 0, m_buffers[mesh].count);
        m_device->popMatrix();
    }
    // Ends the indexed drawing for every glyph, hands included.
    m_device->resetBindings();
    // This is still -1 when no record was drawn, and then there is no index buffer to unbind.
    if (bound >= 0)
        m_buffers[bound].indices->unbind();
    return true;
}

int gl1_WireFoot::meshOf(const void* record) const
{
    const std::int32_t side = static_cast<const WireFootData*>(record)->side;
    return side == kLeft ? 0 : side == kRight ? 1 : -1;
}

int gl1_WireHand::meshOf(const void* record) const
{
    // There is no skipped case for hands: a side other than kRight draws the left mesh, matching
    // handMesh.
    return static_cast<const WireHandData*>(record)->side == kRight ? 1 : 0;
}

} // namespace kvx::widgets
