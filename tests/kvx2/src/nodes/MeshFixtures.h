#pragma once

// Vertex-buffer streams for mesh tests: one stream from its values, and an axis-aligned box.

#include "kvx2/src/nodes/MeshUnpacking.h"

#include <utility>

namespace kvxtest {

template <typename T>
kvx::VertexStream streamOf(T values)
{
    kvx::VertexStream s;
    s.values = std::move(values);
    return s;
}

/// The streams of an axis-aligned box from lo to hi: 8 positions, 6 face normals and 12
/// counter-clockwise (outward-facing) triangles whose corners index both.
inline kvx::VertexBuffer boxPoints(const kvx::Vector3& lo, const kvx::Vector3& hi)
{
    using namespace kvx;
    Vector3Array positions;
    for (int i = 0; i < 8; ++i)
        positions.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    const Vector3Array normals{{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    IntArray p, n;
    for (int f = 0; f < 6; ++f)
        for (int corner : {0, 1, 2, 0, 2, 3}) {
            p.push_back(faces[f][corner]);
            n.push_back(f);
        }
    VertexBuffer buffer;
    buffer.setStream(kPositions, streamOf(positions));
    buffer.setStream(kNormals, streamOf(normals));
    buffer.setStream(kPositionIndices, streamOf(p));
    buffer.setStream(kNormalIndices, streamOf(n));
    return buffer;
}

} // namespace kvxtest
