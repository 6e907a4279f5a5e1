#pragma once

// The static environment of a capture: the faces of its static Poly packets, welded into
// one mesh with a dark line along its creases and free edges. Built once per scan.

#include "platform/scenix/Nodes.h"

#include <memory>

namespace nv {
class MeshBuilder;
}

class StaticMeshBuilder
{
public:
    /// Creases are the edges whose two faces' normals have a dot product below this.
    static constexpr float kCreaseDot = 0.5f;
    /// The outline sits this far off the surface, along the edge's normal.
    static constexpr float kOutlineOffset = 0.005f;

    StaticMeshBuilder();
    ~StaticMeshBuilder();
    StaticMeshBuilder(const StaticMeshBuilder&) = delete;
    StaticMeshBuilder& operator=(const StaticMeshBuilder&) = delete;

    /// One flat face of three corners, or four when corner3 is given.
    void addFace(const nvmath::Vec3f& corner0, const nvmath::Vec3f& corner1, const nvmath::Vec3f& corner2,
                 const nvmath::Vec3f* corner3 = nullptr);
    bool hasFaces() const { return m_hasFaces; }

    /// Builds the mesh and its outline and hangs them under worldTransform; returns the new
    /// transform holding them, or null when no face was added. The faces are used up.
    nvsg::TransformSharedPtr build(const nvsg::TransformSharedPtr& worldTransform);

private:
    std::unique_ptr<nv::MeshBuilder> m_builder;
    bool m_hasFaces = false;
};
