/*
 * Merges triangle corners that share position, normal and colour indices into single vertices.
 * compute is the way in: it calls buildUnpackingMap when the index streams differ from the copies
 * kept at the last build, then unpack copies the current stream values through the map, so moving
 * positions alone costs no rebuild. A mesh without both index streams bypasses the map and has its
 * streams copied directly.
 */
#include "kvx2/src/nodes/MeshUnpacking.h"

#include <map>
#include <tuple>

namespace kvx {

namespace {

bool fail(String* error, const wchar_t* text)
{
    // The text is optional for the caller. The result is always false, so that a failed check can
    // report and return in one statement.
    if (error != nullptr)
        *error = text;
    return false;
}

bool inRange(int index, std::size_t size)
{
    return index >= 0 && std::size_t(index) < size;
}

bool allInRange(const IntArray& indices, std::size_t size)
{
    // An empty list passes even when size is 0, whereas with size 0 any index at all fails.
    // Callers pass 0 for a missing stream to get this.
    for (int i : indices)
        if (!inRange(i, size))
            return false;
    return true;
}

} // namespace

void MeshUnpacking::clear()
{
    *this = MeshUnpacking();
}

bool MeshUnpacking::buildUnpackingMap(const VertexBuffer& buffer, String* error)
{
    const IntArray* p = buffer.get<IntArray>(kPositionIndices);
    const IntArray* n = buffer.get<IntArray>(kNormalIndices);
    const Vector3Array* positions = buffer.get<Vector3Array>(kPositions);
    const Vector3Array* normalStream = buffer.get<Vector3Array>(kNormals);
    if (p == nullptr || n == nullptr || positions == nullptr || normalStream == nullptr)
        return fail(error, L"the mesh lacks positions, normals or their index streams");
    const IntArray* c = buffer.get<IntArray>(kColourIndices);
    const ColourArray* colourStream = buffer.get<ColourArray>(kBiTangents);
    if (p->size() % 3 != 0)
        return fail(error, L"the corner count is not a multiple of three");
    if (n->size() != p->size() || (c != nullptr && c->size() != p->size()))
        return fail(error, L"the index streams differ in length");
    if (!allInRange(*p, positions->size()) || !allInRange(*n, normalStream->size()))
        return fail(error, L"an index lies outside its stream");
    // Colour indices read the colour source; without one they can address nothing.
    if (c != nullptr && !allInRange(*c, colourStream != nullptr ? colourStream->size() : 0))
        return fail(error, L"a colour index lies outside the colour stream");

    // All checks come before the first write to a member, and a new check belongs above this line
    // too, or a refused buffer would damage the previous map. The three copies are what compute
    // compares against next time.
    positionIndices = *p;
    normalIndices = *n;
    colourIndices = c != nullptr ? *c : IntArray();
    indices.clear();
    positionSources.clear();
    normalSources.clear();
    colourSources.clear();
    std::map<std::tuple<int, int, int>, int> seen;
    for (std::size_t k = 0; k < p->size(); ++k) {
        // The -1 stands for a missing colour index and cannot clash with a real one, since
        // negative indices were refused above.
        const auto key = std::make_tuple((*p)[k], (*n)[k], c != nullptr ? (*c)[k] : -1);
        // The size before insertion is the next free vertex number, while a known key keeps its
        // old one. Corners (0,0) (1,0) (2,0) (2,0) (1,0) (3,0) give indices 0 1 2 2 1 3 and four
        // vertices instead of six.
        const auto [it, added] = seen.emplace(key, int(seen.size()));
        indices.push_back(it->second);
        if (added) {
            positionSources.push_back((*p)[k]);
            normalSources.push_back((*n)[k]);
            if (c != nullptr)
                colourSources.push_back((*c)[k]);
        }
    }
    // Only the sizes are set here; unpack fills in the values. Without colour indices the colours
    // stay empty, which makes the colour loop there do nothing.
    vertices.resize(positionSources.size());
    normals.resize(positionSources.size());
    colours.resize(c != nullptr ? positionSources.size() : 0);
    return true;
}

bool MeshUnpacking::unpack(const VertexBuffer& buffer, String* error)
{
    const Vector3Array* positions = buffer.get<Vector3Array>(kPositions);
    const Vector3Array* normalStream = buffer.get<Vector3Array>(kNormals);
    const ColourArray* colourStream = buffer.get<ColourArray>(kBiTangents);
    if (positions == nullptr || (normalStream == nullptr && colourStream == nullptr))
        return fail(error, L"the mesh lacks positions, or both normals and colours");
    // The streams may have shrunk since the map was built.
    if (!allInRange(positionSources, positions->size()) ||
        (normalStream != nullptr && !allInRange(normalSources, normalStream->size())) ||
        (colourStream != nullptr && !allInRange(colourSources, colourStream->size())))
        return fail(error, L"an index lies outside its stream");
    // Both arrays have the same length after a map build, and compute rebuilds whenever they
    // differ, so the source index is within bounds.
    for (std::size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = (*positions)[std::size_t(positionSources[i])];
    // Without a normal stream, the normals keep the values they had.
    if (normalStream != nullptr)
        for (std::size_t i = 0; i < vertices.size() && i < normalSources.size(); ++i)
            normals[i] = (*normalStream)[std::size_t(normalSources[i])];
    // Colours only when colour indices built their sources.
    if (colourStream != nullptr)
        for (std::size_t i = 0; i < colours.size() && i < colourSources.size(); ++i)
            colours[i] = (*colourStream)[std::size_t(colourSources[i])];
    return true;
}

bool MeshUnpacking::compute(const VertexBuffer& buffer, String* error)
{
    const IntArray* p = buffer.get<IntArray>(kPositionIndices);
    const IntArray* n = buffer.get<IntArray>(kNormalIndices);
    if (p != nullptr && n != nullptr) {
        const IntArray* c = buffer.get<IntArray>(kColourIndices);
        // A missing colour index stream compares as an empty array, so adding or removing one with
        // entries forces a rebuild. The size test catches vertices that the direct path below
        // replaced without updating their sources.
        if (*p != positionIndices || *n != normalIndices || (c != nullptr ? *c : IntArray()) != colourIndices ||
            vertices.size() != positionSources.size())
            if (!buildUnpackingMap(buffer, error))
                return false;
        return unpack(buffer, error);
    }
    // Triangles index the input directly.
    const Vector3Array* positions = buffer.get<Vector3Array>(kPositions);
    const Vector3Array* normalStream = buffer.get<Vector3Array>(kNormals);
    if (p != nullptr) {
        if (p->size() % 3 != 0)
            return fail(error, L"the corner count is not a multiple of three");
        // Missing positions count as a stream of size 0, so any index into them refuses the mesh.
        if (!allInRange(*p, positions != nullptr ? positions->size() : 0))
            return fail(error, L"an index lies outside its stream");
    }
    // Normals from an earlier compute must not stay beside new vertices, as they could belong to
    // other points.
    normals.clear();
    if (positions != nullptr)
        vertices = *positions;
    if (normalStream != nullptr)
        normals = *normalStream;
    if (p != nullptr)
        indices = *p;
    return true;
}

} // namespace kvx
