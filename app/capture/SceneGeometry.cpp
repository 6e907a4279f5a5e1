/*
 * Builds scene graph objects from plain numbers: triangle meshes for boxes, bones, icosahedra,
 * spheres, cylinders and capsules, and the materials, state sets, nodes, transforms and lights
 * around them. Each mesh function fills position and normal arrays, some with texture coordinates,
 * and ends in makeTriangles, which copies them into a vertex attribute set and wraps it in a
 * primitive. A state set and a drawable meet in createGeoNode, whose node can then be placed by
 * createTransformWithChild. New objects are written under a write lock, and nothing is shared
 * between calls.
 */
#include "app/capture/SceneGeometry.h"

#include <cmath>
#include <cstdint>
#include <vector>

using nvmath::Vec3f;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr double kDoubleEpsilon = 2.220446049250313e-16;

// Vectors are normalised only when long enough to have a direction.
Vec3f normaliseIfLong(const Vec3f& v)
{
    const float l = nvmath::length(v);
    // A triangle with no area has a zero cross product; it is returned as it is, which avoids
    // dividing by zero.
    return double(l) > kDoubleEpsilon ? v / l : v;
}

Vec3f faceNormal(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2)
{
    // The normal follows the winding: it points to the side from which p0, p1, p2 run
    // counterclockwise.
    return normaliseIfLong(nvmath::cross(p1 - p0, p2 - p0));
}

// Flat shading: each triangle gets its own three vertices with the face normal.
void appendFlatTriangle(std::vector<Vec3f>& positions, std::vector<Vec3f>& normals, const Vec3f& p0,
                        const Vec3f& p1, const Vec3f& p2)
{
    const Vec3f n = faceNormal(p0, p1, p2);
    positions.insert(positions.end(), {p0, p1, p2});
    normals.insert(normals.end(), {n, n, n});
}

// Gives 0, 1, 2 and so on up to count - 1, for flat meshes that share no vertices but are still
// drawn with an index set.
std::vector<std::uint32_t> sequence(unsigned count)
{
    std::vector<std::uint32_t> indices(count);
    for (unsigned i = 0; i < count; ++i)
        indices[i] = i;
    return indices;
}

// Handed to the vertex set as two consecutive floats per vertex, so another member would break the
// layout.
struct Texcoord
{
    float u, v;
};

// Primitive of triangles over a new vertex attribute set, indexed when indices are given.
nvsg::PrimitiveSharedPtr makeTriangles(const std::vector<Vec3f>& positions, const std::vector<Vec3f>& normals,
                                       const std::vector<std::uint32_t>* indices,
                                       const std::vector<Texcoord>* texcoords = nullptr,
                                       const std::vector<Vec3f>* tangents = nullptr,
                                       const std::vector<Vec3f>* binormals = nullptr)
{
    // The braces end the write lock on the set before the primitive receives it. The optional
    // arrays, when given, need one entry per position.
    nvsg::VertexAttributeSetSharedPtr set = nvsg::VertexAttributeSet::create();
    {
        nvutil::WriteLock<nvsg::VertexAttributeSet> lock(*set);
        set->setVertices(positions.data(), unsigned(positions.size()));
        set->setNormals(normals.data(), unsigned(normals.size()));
        if (texcoords)
            set->setVertexData(nvsg::NVSG_TEXCOORD0, 2, nvsg::NVSG_FLOAT, texcoords->data(), 0,
                               unsigned(texcoords->size()));
        if (tangents)
            set->setVertexData(nvsg::NVSG_TANGENT, 3, nvsg::NVSG_FLOAT, tangents->data(), 0, unsigned(tangents->size()));
        if (binormals)
            set->setVertexData(nvsg::NVSG_BINORMAL, 3, nvsg::NVSG_FLOAT, binormals->data(), 0,
                               unsigned(binormals->size()));
    }
    nvsg::PrimitiveSharedPtr primitive = nvsg::Primitive::create();
    nvutil::WriteLock<nvsg::Primitive> lock(*primitive);
    primitive->setPrimitiveType(nvsg::PRIMITIVE_TRIANGLES);
    primitive->setVertexAttributeSet(set);
    // With no indices the primitive has no index set, and its vertices form triangles in the order
    // they were stored.
    if (indices) {
        nvsg::IndexSetSharedPtr indexSet = nvsg::IndexSet::create();
        nvutil::WriteLock<nvsg::IndexSet> indexLock(*indexSet);
        indexSet->setData(indices->data(), unsigned(indices->size()), 0xFFFFFFFFu);
        primitive->setIndexSet(indexSet);
    }
    return primitive;
}

} // namespace

nvsg::PrimitiveSharedPtr createBoxGeometry(float x, float y, float z)
{
    const float hx = x / 2, hy = y / 2, hz = z / 2;
    Vec3f corners[8];
    // The bits of k choose the signs, bit 0 for x, bit 1 for y and bit 2 for z: corner 5 (binary
    // 101) is (+hx, -hy, +hz). The triangle table relies on this numbering.
    for (int k = 0; k < 8; ++k)
        corners[k] = {(k & 1) ? hx : -hx, (k & 2) ? hy : -hy, (k & 4) ? hz : -hz};
    // Two consecutive rows make one face, in the order -z, -x, -y, +z, +x, +y. They are wound so
    // that faceNormal points out of the box; reordering the corners of a row would turn its normal
    // inward.
    static const int triangles[12][3] = {{1, 0, 2}, {2, 3, 1}, {0, 4, 6}, {6, 2, 0}, {0, 1, 5}, {5, 4, 0},
                                         {4, 5, 7}, {7, 6, 4}, {5, 1, 3}, {3, 7, 5}, {3, 2, 6}, {6, 7, 3}};
    std::vector<Vec3f> positions, normals;
    std::vector<Texcoord> texcoords;
    positions.reserve(36);
    normals.reserve(36);
    texcoords.reserve(36);
    for (int t = 0; t < 12; ++t) {
        appendFlatTriangle(positions, normals, corners[triangles[t][0]], corners[triangles[t][1]],
                           corners[triangles[t][2]]);
        // The two triangles of a face meet along its diagonal, so they share the texture corners
        // (0, 0) and (1, 1), and the whole image covers the face once.
        if (t % 2 == 0)
            texcoords.insert(texcoords.end(), {{0, 0}, {1, 0}, {1, 1}});
        else
            texcoords.insert(texcoords.end(), {{1, 1}, {0, 1}, {0, 0}});
    }
    const std::vector<std::uint32_t> indices = sequence(36);
    return makeTriangles(positions, normals, &indices, &texcoords);
}

nvsg::PrimitiveSharedPtr createBoneGeometry(float w, float L, float c, int axis0, int axis1, int axis2)
{
    // Local axis k becomes output axis order[k]: with axes (1, 2, 0) the bone's length, local axis
    // 2, runs along x. An even order like this one keeps the triangles facing outward; an odd one
    // such as (1, 0, 2) mirrors the points and turns winding and normals inward. Orders that are
    // not permutations give a null primitive, which the caller must check.
    const int order[3] = {axis0, axis1, axis2};
    // Anything but a permutation of 0, 1, 2 would leave output components unset.
    if (axis0 < 0 || axis1 < 0 || axis2 < 0 || axis0 > 2 || axis1 > 2 || axis2 > 2 || axis0 == axis1 ||
        axis1 == axis2 || axis0 == axis2)
        return {};
    // The bone widens from a point to a square at a quarter of its length, keeps that width for c
    // * L, then narrows to the far tip. With L = 4 and c = 0.5 the squares lie at 1 and 3. At c =
    // 0.75 the far square reaches the tip's height and the end is flat.
    const float h1 = 0.25f * L;
    const float h2 = (c + 0.25f) * L;
    // Point 0 is the near tip, 1 to 4 the near square, 5 to 8 the far square and 9 the far tip;
    // both squares run around in the same order, so corner i of one lies opposite corner i + 4 of
    // the other.
    const float local[10][3] = {{0, 0, 0},     {-w, -w, h1}, {-w, w, h1}, {w, w, h1}, {w, -w, h1},
                                {-w, -w, h2}, {-w, w, h2},  {w, w, h2},  {w, -w, h2}, {0, 0, L}};
    Vec3f points[10];
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 3; ++k)
            points[i][order[k]] = local[i][k];
    // Four triangles for the near point, eight for the sides, four for the far point.
    static const int triangles[16][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {1, 5, 2}, {2, 5, 6},
                                         {2, 6, 3}, {3, 6, 7}, {3, 7, 4}, {4, 7, 8}, {4, 8, 5}, {1, 4, 5},
                                         {5, 9, 6}, {6, 9, 7}, {7, 9, 8}, {8, 9, 5}};
    std::vector<Vec3f> positions, normals;
    positions.reserve(48);
    normals.reserve(48);
    for (const auto& t : triangles)
        appendFlatTriangle(positions, normals, points[t[0]], points[t[1]], points[t[2]]);
    // The 48 vertices are already in triangle order, so no index set is needed.
    return makeTriangles(positions, normals, nullptr);
}

nvsg::PrimitiveSharedPtr createIcosahedronGeometry(float r)
{
    // The two factors satisfy 0.5257² + 0.8507² = 1, so each corner, made of one X, one Z and a
    // zero, lies at distance r from the centre.
    const float X = 0.5257311f * r, Z = 0.8506508f * r;
    const Vec3f corners[12] = {{-X, 0, Z}, {X, 0, Z},  {-X, 0, -Z}, {X, 0, -Z}, {0, Z, X},  {0, Z, -X},
                               {0, -Z, X}, {0, -Z, -X}, {Z, X, 0},  {-Z, X, 0}, {Z, -X, 0}, {-Z, -X, 0}};
    static const int faces[20][3] = {{0, 1, 4},  {0, 4, 9},  {0, 9, 11}, {0, 6, 1},  {0, 11, 6}, {1, 6, 10}, {1, 10, 8},
                                     {1, 8, 4},  {2, 3, 7},  {2, 5, 3},  {2, 9, 5},  {2, 11, 9}, {2, 7, 11}, {3, 5, 8},
                                     {3, 8, 10}, {3, 10, 7}, {4, 5, 9},  {4, 8, 5},  {6, 7, 10}, {6, 11, 7}};
    // Twenty faces with three vertices each give 60. The 12 corners are not shared, since a shared
    // vertex could hold only one face normal.
    std::vector<Vec3f> positions, normals;
    positions.reserve(60);
    normals.reserve(60);
    for (const auto& f : faces)
        appendFlatTriangle(positions, normals, corners[f[0]], corners[f[1]], corners[f[2]]);
    const std::vector<std::uint32_t> indices = sequence(60);
    return makeTriangles(positions, normals, &indices);
}

// Builds n rows from the bottom pole to the top pole, both included, with s segments around. For s
// = 4 and n = 3 that is 3 * 5 = 15 vertices and 6 * 4 * 2 = 48 indices.
nvsg::PrimitiveSharedPtr createSphereGeometry(unsigned s, unsigned n, float r)
{
    // The angle steps divide by s and n - 1.
    if (s == 0 || n < 2)
        return {};
    // One column more than segments: the last one repeats the first position with u = 1 instead of
    // 0, so the texture does not run backwards across the seam.
    const unsigned columns = s + 1;
    std::vector<Vec3f> positions, normals, tangents, binormals;
    std::vector<Texcoord> texcoords;
    const std::size_t count = std::size_t(n) * columns;
    positions.reserve(count);
    normals.reserve(count);
    tangents.reserve(count);
    binormals.reserve(count);
    texcoords.reserve(count);
    for (unsigned i = 0; i < n; ++i) {
        const float theta = float(i) * kPi / float(n - 1);
        for (unsigned j = 0; j <= s; ++j) {
            const float phi = float(j) * kTwoPi / float(s);
            // Of unit length by construction, so scaling it by r gives the position. At theta = 0
            // the y component is -1, which is why row 0 is the bottom.
            const Vec3f normal(std::cos(phi) * std::sin(theta), -std::cos(theta), -std::sin(phi) * std::sin(theta));
            normals.push_back(normal);
            positions.push_back(normal * r);
            texcoords.push_back({float(j) / float(s), float(i) / float(n - 1)});
            // Tangent and binormal are the directions of growing phi and growing theta. They are
            // written out directly, not derived from neighbouring vertices, so they stay defined
            // at the poles, where all columns meet in one point.
            tangents.push_back({-std::sin(phi), 0.0f, -std::cos(phi)});
            binormals.push_back(
                {std::cos(phi) * std::cos(theta), std::sin(theta), -std::sin(phi) * std::cos(theta)});
        }
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(std::size_t(6) * s * (n - 1));
    for (unsigned i = 0; i + 1 < n; ++i) {
        for (unsigned j = 0; j < s; ++j) {
            // e is a vertex in row i and f the one above it in row i + 1; together with e + 1 and
            // f + 1 they form a quad split into two outward triangles. In the first and last row
            // of quads one of the two has no area, as one edge lies in a pole.
            const std::uint32_t e = i * columns + j;
            const std::uint32_t f = (i + 1) * columns + j;
            indices.insert(indices.end(), {e, e + 1, f + 1, f + 1, f, e});
        }
    }
    return makeTriangles(positions, normals, &indices, &texcoords, &tangents, &binormals);
}

// The axis is y, centred on the origin. Angles run from a0 in 14 steps towards a1, and the last
// column is joined back to the first, so a round cylinder needs a full turn between them. The
// texture coordinates divide by a1 - a0 and by L, so neither may be zero.
nvsg::PrimitiveSharedPtr createCylinderGeometry(float r, float L, float a0, float a1)
{
    constexpr int kSegments = 14;
    const float g = (a1 - a0) / float(kSegments);
    const float half = L / 2;
    std::vector<Vec3f> positions, normals;
    std::vector<Texcoord> texcoords;
    // The index code below depends on this order: vertex 0 is the bottom centre, 1 to 14 the
    // bottom ring, 15 to 70 four side rows of 14, 71 the top centre and 72 to 85 the top ring, 86
    // in all.
    positions.reserve(86);
    normals.reserve(86);
    texcoords.reserve(86);
    auto push = [&](const Vec3f& p, const Vec3f& n, Texcoord t) {
        positions.push_back(p);
        normals.push_back(n);
        texcoords.push_back(t);
    };
    // Cap rings repeat positions of the side rows because their normals point along y, not
    // outward, which gives a sharp edge.
    auto ring = [&](float y, const Vec3f& n) {
        for (int k = 0; k < kSegments; ++k) {
            const float a = a0 + float(k) * g;
            push({r * std::cos(a), y, r * std::sin(a)}, n, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
        }
    };
    push({0, -half, 0}, {0, -1, 0}, {0.5f, 0.5f});
    ring(-half, {0, -1, 0});
    for (int q = 0; q < 4; ++q) {
        // The rows lie at -L/2, -L/6, L/6 and L/2, so the v coordinate h / L runs from -0.5 to
        // 0.5.
        const float h = float(q) * L / 3 - half;
        for (int k = 0; k < kSegments; ++k) {
            const float a = a0 + float(k) * g;
            push({r * std::cos(a), h, r * std::sin(a)}, {std::cos(a), 0, std::sin(a)},
                 {(float(k) * g + a0) / (a1 - a0), h / L});
        }
    }
    push({0, half, 0}, {0, 1, 0}, {0.5f, 0.5f});
    ring(half, {0, 1, 0});

    std::vector<std::uint32_t> indices;
    indices.reserve(336);
    // A fan of 13 triangles around the centre; the fourteenth, added after the loop, closes the
    // ring from vertex 14 back to 1.
    for (std::uint32_t k = 0; k < 13; ++k)
        indices.insert(indices.end(), {0, k + 1, k + 2});
    indices.insert(indices.end(), {0, 14, 1});
    for (std::uint32_t b = 0; b < 3; ++b) {
        const std::uint32_t m = 15 + 14 * b;
        for (std::uint32_t k = 0; k < 14; ++k) {
            // The last column wraps to the start of its row: for b = 0 and k = 13 the quad uses
            // 28, 42, 15 and 29.
            const std::uint32_t next = k < 13 ? m + k + 1 : m;
            indices.insert(indices.end(), {m + k, m + k + 14, next, m + k + 14, next + 14, next});
        }
    }
    // The ring vertices are taken in the opposite order to the bottom cap, so that this cap faces
    // up.
    for (std::uint32_t k = 0; k < 13; ++k)
        indices.insert(indices.end(), {71, 73 + k, 72 + k});
    indices.insert(indices.end(), {71, 72, 85});
    return makeTriangles(positions, normals, &indices, &texcoords);
}

// L is the distance between the hemisphere centres, so the total height is L + 2r. The mesh has 21
// rows of 19 vertices, 399 in all: ten for the upper half, one at the middle and ten for the lower
// half.
nvsg::PrimitiveSharedPtr createCapsuleGeometry(float r, float L)
{
    constexpr float kLatitudeStep = 0.17453294f;
    constexpr float kLongitudeStep = 0.34906587f;
    // The longitude step is 20 degrees, so column 18 comes back to 360 and repeats column 0.
    constexpr int kColumns = 19;
    const float c = L / 2;
    std::vector<Vec3f> positions, normals;
    positions.reserve(399);
    normals.reserve(399);
    // Adds one ring of a hemisphere at angle theta from the +y axis, shifted by centre. The
    // direction d is also the normal, so the shading is smooth.
    auto hemisphereRow = [&](float theta, float centre) {
        for (int j = 0; j < kColumns; ++j) {
            const float phi = float(j) * kLongitudeStep;
            const Vec3f d(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            positions.push_back({r * d.x, centre + r * d.y, r * d.z});
            normals.push_back(normaliseIfLong(d));
        }
    };
    for (int i = 0; i < 10; ++i)
        hemisphereRow(float(i) * kLatitudeStep, c);
    for (int j = 0; j < kColumns; ++j) {
        const float phi = float(j) * kLongitudeStep;
        positions.push_back({r * std::cos(phi), 0.0f, r * std::sin(phi)});
        normals.push_back({std::cos(phi), 0.0f, std::sin(phi)});
    }
    // Starts at 90 degrees again, so the equator occurs at both +c and -c; the straight wall spans
    // the rows between them.
    for (int i = 0; i < 10; ++i)
        hemisphereRow(kPi / 2 + float(i) * kLatitudeStep, -c);

    std::vector<std::uint32_t> indices;
    indices.reserve(2280);
    // Each of the 380 vertices above the last row adds two triangles, with no special case at row
    // ends. In column 0, v + 18 is the last vertex of the same row and coincides with v; in column
    // 18, v + 1 coincides with v + 19. Those triangles have no area. The largest index is 379 + 19
    // = 398, the last vertex.
    for (std::uint32_t v = 0; v < 380; ++v)
        indices.insert(indices.end(), {v + 19, v + 18, v, v + 19, v, v + 1});
    return makeTriangles(positions, normals, &indices);
}

nvsg::MaterialSharedPtr createMaterial(const Vec3f& ambient, const Vec3f& diffuse, const Vec3f& specular,
                                       float specularExponent, const Vec3f& emissive, float opacity,
                                       float reflectivity, float indexOfRefraction)
{
    nvsg::MaterialSharedPtr material = nvsg::Material::create();
    // Held until the function returns. Every property is set for both sides, so back faces look
    // the same as front faces.
    nvutil::WriteLock<nvsg::Material> lock(*material);
    material->setAmbientColor(ambient, nvsg::NVSG_FRONT_AND_BACK);
    material->setDiffuseColor(diffuse, nvsg::NVSG_FRONT_AND_BACK);
    material->setSpecularColor(specular, nvsg::NVSG_FRONT_AND_BACK);
    material->setSpecularExponent(specularExponent, nvsg::NVSG_FRONT_AND_BACK);
    material->setEmissiveColor(emissive, nvsg::NVSG_FRONT_AND_BACK);
    material->setOpacity(opacity, nvsg::NVSG_FRONT_AND_BACK);
    material->setReflectivity(reflectivity, nvsg::NVSG_FRONT_AND_BACK);
    material->setIndexOfRefraction(indexOfRefraction, nvsg::NVSG_FRONT_AND_BACK);
    return material;
}

namespace {

nvsg::StateSetSharedPtr stateSetWith(const nvsg::MaterialSharedPtr& material)
{
    nvsg::StateSetSharedPtr stateSet = nvsg::StateSet::create();
    nvutil::WriteLock<nvsg::StateSet> lock(*stateSet);
    stateSet->addAttribute(material);
    return stateSet;
}

} // namespace

nvsg::StateSetSharedPtr createMaterialStateSet(const Vec3f& ambient, const Vec3f& diffuse, const Vec3f& specular,
                                               float specularExponent, const Vec3f& emissive, float opacity,
                                               float reflectivity, float indexOfRefraction)
{
    return stateSetWith(createMaterial(ambient, diffuse, specular, specularExponent, emissive, opacity, reflectivity,
                                       indexOfRefraction));
}

nvsg::StateSetSharedPtr createSimpleMaterialStateSet(const Vec3f& ambient, const Vec3f& diffuse, const Vec3f& specular)
{
    // Fixes the exponent at 20, with no emission, full opacity, no reflection and a refraction
    // index of 1.
    return createMaterialStateSet(ambient, diffuse, specular, 20.0f, {0, 0, 0}, 1.0f, 0.0f, 1.0f);
}

nvsg::StateSetSharedPtr createDiffuseStateSet(const Vec3f& diffuse)
{
    // Only the diffuse colour is set; the other properties stay as Material::create left them. The
    // inner block releases the write lock before the material is added to a state set.
    nvsg::MaterialSharedPtr material = nvsg::Material::create();
    {
        nvutil::WriteLock<nvsg::Material> lock(*material);
        material->setDiffuseColor(diffuse, nvsg::NVSG_FRONT_AND_BACK);
    }
    return stateSetWith(material);
}

nvsg::GeoNodeSharedPtr createGeoNode(const nvsg::DrawableSharedPtr& drawable, const nvsg::StateSetSharedPtr& stateSet)
{
    nvsg::GeoNodeSharedPtr node = nvsg::GeoNode::create();
    nvutil::WriteLock<nvsg::GeoNode> lock(*node);
    // Note the order: the state set comes first here, but second in this function's parameters.
    node->addDrawable(stateSet, drawable);
    return node;
}

nvsg::TransformSharedPtr createTransformWithChild(const nvsg::NodeSharedPtr& child, const Vec3f& translation,
                                                  const nvmath::Quatf& orientation, const Vec3f& scaling)
{
    nvmath::Trafo trafo;
    trafo.setTranslation(translation);
    trafo.setOrientation(orientation);
    trafo.setScaling(scaling);
    nvsg::TransformSharedPtr transform = nvsg::Transform::create();
    nvutil::WriteLock<nvsg::Transform> lock(*transform);
    transform->setTrafo(trafo);
    transform->addChild(child);
    return transform;
}

nvsg::TransformSharedPtr createTransform(const Vec3f& translation, const nvmath::Quatf& orientation)
{
    // No scaling is set, so the Trafo keeps its default, and the transform is returned without a
    // child.
    nvmath::Trafo trafo;
    trafo.setTranslation(translation);
    trafo.setOrientation(orientation);
    nvsg::TransformSharedPtr transform = nvsg::Transform::create();
    nvutil::WriteLock<nvsg::Transform> lock(*transform);
    transform->setTrafo(trafo);
    return transform;
}

nvsg::DirectedLightSharedPtr createDirectedLight(const Vec3f& direction, const Vec3f& diffuse)
{
    nvsg::DirectedLightSharedPtr light = nvsg::DirectedLight::create();
    nvutil::WriteLock<nvsg::DirectedLight> lock(*light);
    // Ambient and specular light are fixed to white; the caller chooses only the diffuse colour.
    light->setAmbientColor({1, 1, 1});
    light->setDiffuseColor(diffuse);
    light->setSpecularColor({1, 1, 1});
    // The direction may have any length except zero, which cannot be normalised.
    light->setDirection(nvmath::normalize(direction));
    return light;
}
