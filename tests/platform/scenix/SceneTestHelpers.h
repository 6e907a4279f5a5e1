/*
 * Builds the small pieces the scene tests share: a box as indexed triangles, a geometry node that
 * holds it, and a transform that places a node. Each builder makes new objects on every call, so
 * two boxes share no data, and the handle it returns is the only one left to the outermost object.
 */
#pragma once

#include "platform/scenix/Nodes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace scenixtest {

inline void expectNear(const nvmath::Vec3f& a, const nvmath::Vec3f& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Axis-aligned box of triangles around centre with half extent h.
inline nvsg::PrimitiveSharedPtr makeBox(const nvmath::Vec3f& centre, float h)
{
    std::vector<nvmath::Vec3f> corners;
    // Bits 0, 1 and 2 of k pick the sign of x, y and z: k = 5 gives (h, -h, h).
    for (int k = 0; k < 8; ++k)
        corners.push_back(centre + nvmath::Vec3f((k & 1) ? h : -h, (k & 2) ? h : -h, (k & 4) ? h : -h));
    // Six faces of two triangles each make the 36 indices passed to setData below; they rely on
    // the corner order above.
    static const std::uint32_t tris[] = {1, 0, 2, 2, 3, 1, 0, 4, 6, 6, 2, 0, 0, 1, 5, 5, 4, 0,
                                         4, 5, 7, 7, 6, 4, 5, 1, 3, 3, 7, 5, 3, 2, 6, 6, 7, 3};
    auto set = nvsg::VertexAttributeSet::create();
    set->setVertices(corners.data(), unsigned(corners.size()));
    auto indices = nvsg::IndexSet::create();
    indices->setData(tris, 36);
    auto p = nvsg::Primitive::create();
    p->setPrimitiveType(nvsg::PRIMITIVE_TRIANGLES);
    p->setVertexAttributeSet(set);
    p->setIndexSet(indices);
    return p;
}

inline nvsg::GeoNodeSharedPtr makeBoxNode(const nvmath::Vec3f& centre, float h)
{
    auto geo = nvsg::GeoNode::create();
    geo->addDrawable(nvsg::StateSet::create(), makeBox(centre, h));
    return geo;
}

inline nvsg::TransformSharedPtr translated(const nvsg::NodeSharedPtr& child, const nvmath::Vec3f& t)
{
    auto transform = nvsg::Transform::create();
    transform->setMatrix(nvmath::Mat44f::translation(t));
    transform->addChild(child);
    return transform;
}

} // namespace scenixtest
