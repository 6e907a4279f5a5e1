#pragma once

// Turns a mesh whose corners index positions, normals and colours separately into one vertex
// per distinct index combination addressed by a single index list. Vertex buffers can come
// from files, so every index is checked against the stream it reads.

#include "kvx2/src/KVX2Export.h"
#include "platform/kvx2foundation/Maths.h"
#include "platform/kvx2foundation/Types.h"

namespace kvx {

/// Semantic numbers of the vertex-buffer streams a mesh reads.
enum MeshStream : unsigned {
    kPositions = 0, kNormals = 1, kTangents = 2, kBiTangents = 3, kColours = 4, kTexCoords0 = 11,
    kPositionIndices = 15, kNormalIndices = 16, kColourIndices = 17
};

struct KVX2_API MeshUnpacking
{
    // One entry per unpacked vertex: where it reads each stream.
    IntArray positionSources, normalSources, colourSources;
    // The index streams as copied at the last map build.
    IntArray positionIndices, normalIndices, colourIndices;
    Vector3Array vertices, normals;
    ColourArray colours;
    IntArray indices; // one per triangle corner

    /// Builds the vertex map from streams 15, 16 (and 17 when present). False, with
    /// nothing changed, when a stream is missing, the index streams differ in length, the
    /// corner count is not a multiple of three, or an index is outside its stream.
    bool buildUnpackingMap(const VertexBuffer& buffer, String* error);
    /// Fills the unpacked arrays from the input streams through the current map. False when
    /// the positions are missing or a source index is outside its stream.
    bool unpack(const VertexBuffer& buffer, String* error);
    /// The full compute: rebuild the map when the index streams changed, then unpack; a
    /// buffer without separate normal indices is used as it is. False refuses the mesh.
    bool compute(const VertexBuffer& buffer, String* error);
    void clear();
};

} // namespace kvx
