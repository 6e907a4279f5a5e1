/*
 * Walks a scene graph depth first, carrying the path from the root and the accumulated matrix, and
 * hands each node that passes the traversal mask to visit. Both apply overloads settle the mask,
 * then share run and walk. One visitor collects paths to nodes matching an object or class name;
 * the other tests a world-space ray against triangles and lines. The ray must be set before its
 * traversal, and lines get their pick width from the view state's camera.
 */
#include "platform/scenix/Traversers.h"

#include <algorithm>
#include <cmath>

namespace nvtraverser {

using nvmath::Mat44f;
using nvmath::Vec3f;

void Traverser::apply(const nvsg::SceneSharedPtr& scene)
{
    // Without a view state every bit is set, so only nodes whose own mask is 0 are skipped.
    unsigned mask = 0xFFFFFFFFu;
    if (m_viewState) {
        nvutil::ReadLock<nvsg::ViewState> lock(*m_viewState);
        mask = m_viewState->getTraversalMask();
    }
    run(scene, mask);
}

void Traverser::apply(const nvsg::ViewStateSharedPtr& viewState)
{
    if (!viewState)
        return;
    nvsg::SceneSharedPtr scene;
    unsigned mask;
    {
        // Scene and mask are copied under the lock, which is released before the walk starts.
        nvutil::ReadLock<nvsg::ViewState> lock(*viewState);
        scene = viewState->getScene();
        mask = viewState->getTraversalMask();
    }
    // Installed for this run so that visitors can reach the camera; the earlier view state is put
    // back afterwards.
    nvsg::ViewStateSharedPtr saved = m_viewState;
    m_viewState = viewState;
    run(scene, mask);
    m_viewState = saved;
}

void Traverser::run(const nvsg::SceneSharedPtr& scene, unsigned mask)
{
    m_mask = mask;
    // Comes before the null checks, so it runs even when there is nothing to walk.
    begin();
    if (!scene)
        return;
    nvsg::NodeSharedPtr root;
    {
        nvutil::ReadLock<nvsg::Scene> lock(*scene);
        root = scene->getRootNode();
    }
    if (!root)
        return;
    m_path = nvsg::Path::create();
    walk(root, Mat44f());
    m_path.reset();
}

void Traverser::walk(const nvsg::NodeSharedPtr& node, const Mat44f& parentToWorld)
{
    nvutil::ReadLock<nvsg::Node> lock(*node);
    // A node sharing no bit with the mask is skipped with its whole subtree: node mask 2 against
    // traversal mask 1 gives 0.
    if ((node->getTraversalMask() & m_mask) == 0)
        return;
    m_path->push(node);
    if (visit(*m_path, *node, parentToWorld) && node->isKindOf(nvsg::Group::classInfo())) {
        const auto& group = static_cast<const nvsg::Group&>(*node);
        Mat44f childToWorld = parentToWorld;
        // The node's own matrix stands on the left so that it acts on points before the parent's.
        // visit has already received the matrix without it.
        if (node->isKindOf(nvsg::Transform::classInfo()))
            childToWorld = static_cast<const nvsg::Transform&>(*node).getMatrix() * parentToWorld;
        for (unsigned i = 0; i < group.getNumberOfChildren(); ++i)
            if (group.isChildTraversed(i))
                walk(group.getChild(i), childToWorld);
    }
    m_path->pop();
}

bool SearchTraverser::visit(const nvsg::Path& path, const nvsg::Node& node, const Mat44f&)
{
    bool match = false;
    // A set object takes precedence over the class name; with neither, nothing matches.
    if (m_object)
        match = m_object.get() == &node;
    else if (!m_className.empty())
        match = node.isOfClassName(m_className.c_str(), m_baseClassSearch);
    if (match) {
        // Copied into a new path because the walk keeps pushing and popping the shared one.
        std::vector<nvsg::NodeSharedPtr> nodes;
        for (unsigned k = 0; k < path.getLength(); ++k)
            nodes.push_back(path.getFromHead(k));
        m_paths.push_back(nvsg::Path::create(nodes));
    }
    return true;
}

void RayIntersectTraverser::setRay(const Vec3f& origin, const Vec3f& direction)
{
    m_origin = origin;
    // Unit length makes the ray parameter a world distance, and raySegment relies on it.
    m_direction = nvmath::normalize(direction);
}

void RayIntersectTraverser::setViewportSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

// Needs at least one recorded hit. Of equal distances, the hit found first wins.
const Intersection& RayIntersectTraverser::getNearest() const
{
    return *std::min_element(m_hits.begin(), m_hits.end(),
                             [](const Intersection& a, const Intersection& b) { return a.distance < b.distance; });
}

bool RayIntersectTraverser::visit(const nvsg::Path& path, const nvsg::Node& node, const Mat44f& modelToWorld)
{
    if (!node.isKindOf(nvsg::GeoNode::classInfo()))
        return true;
    const auto& geo = static_cast<const nvsg::GeoNode&>(node);
    for (unsigned i = 0; i < geo.getNumberOfDrawables(); ++i)
        intersectPrimitive(path, geo.getDrawable(i), modelToWorld);
    return false;
}

// Gives 0 without a view state, a positive viewport height or a frustum camera; a line then counts
// only if the ray meets it with no gap.
float RayIntersectTraverser::pixelWorldSize(float distance) const
{
    if (!m_viewState || m_height <= 0)
        return 0.0f;
    nvutil::ReadLock<nvsg::ViewState> lock(*m_viewState);
    const nvsg::CameraSharedPtr& camera = m_viewState->getCamera();
    if (!camera || !camera->isKindOf(nvsg::FrustumCamera::classInfo()))
        return 0.0f;
    nvutil::ReadLock<nvsg::Camera> cameraLock(*camera);
    return static_cast<const nvsg::FrustumCamera&>(*camera).getPixelSize(distance, m_height);
}

namespace {

// Ray parameter of the hit with triangle (a, b, c), both faces, or a negative value.
float rayTriangle(const Vec3f& o, const Vec3f& d, const Vec3f& a, const Vec3f& b, const Vec3f& c)
{
    // Solves for barycentric u, v and distance. From (0.25, 0.25, 1) along (0, 0, -1) onto
    // (0,0,0), (1,0,0), (0,1,0): det is 1, u and v are 0.25, the result is 1. A determinant near 0
    // means a parallel ray or a degenerate triangle.
    const Vec3f e1 = b - a;
    const Vec3f e2 = c - a;
    const Vec3f p = nvmath::cross(d, e2);
    const float det = nvmath::dot(e1, p);
    if (std::fabs(det) < 1e-12f)
        return -1.0f;
    const float inv = 1.0f / det;
    const Vec3f s = o - a;
    const float u = nvmath::dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f)
        return -1.0f;
    const Vec3f q = nvmath::cross(s, e1);
    const float v = nvmath::dot(d, q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return -1.0f;
    return nvmath::dot(e2, q) * inv;
}

// Closest approach of the ray (o, unit d) and segment (a, b): the ray parameter and the gap.
void raySegment(const Vec3f& o, const Vec3f& d, const Vec3f& a, const Vec3f& b, float& t, float& gap)
{
    const Vec3f u = b - a;
    const Vec3f w = o - a;
    const float uu = nvmath::dot(u, u);
    const float du = nvmath::dot(d, u);
    const float dw = nvmath::dot(d, w);
    const float uw = nvmath::dot(u, w);
    // Approaches 0 when ray and segment are parallel; s then stays 0 and end a is used. For a ray
    // from the origin along (0, 0, -1) and a segment from (-1, 1, -5) to (1, 1, -5), s is 0.5, t
    // is 5 and gap is 1.
    const float denom = uu - du * du;
    float s = 0.0f;
    if (uu > 0.0f)
        s = denom > 1e-12f ? (uw - du * dw) / denom : 0.0f;
    s = std::clamp(s, 0.0f, 1.0f);
    const Vec3f onSegment = a + u * s;
    t = std::max(0.0f, nvmath::dot(onSegment - o, d));
    gap = nvmath::length(o + d * t - onSegment);
}

} // namespace

void RayIntersectTraverser::intersectPrimitive(const nvsg::Path& path, const nvsg::DrawableSharedPtr& drawable,
                                               const Mat44f& modelToWorld)
{
    if (!drawable || !drawable->isKindOf(nvsg::Primitive::classInfo()))
        return;
    nvutil::ReadLock<nvsg::Drawable> lock(*drawable);
    const auto& primitive = static_cast<const nvsg::Primitive&>(*drawable);
    const nvsg::VertexAttributeSetSharedPtr& set = primitive.getVertexAttributeSet();
    if (!set)
        return;
    // Held to the end of the method, because world() reads through the vertex pointer taken from
    // the set.
    nvutil::ReadLock<nvsg::VertexAttributeSet> setLock(*set);
    const Vec3f* vertices = set->getVertices();
    const unsigned count = set->getNumberOfVertices();
    if (vertices == nullptr || !set->isEnabled(nvsg::NVSG_POSITION))
        return;
    const std::uint32_t restart =
        primitive.getIndexSet() ? primitive.getIndexSet()->getPrimitiveRestartIndex() : 0xFFFFFFFFu;
    std::vector<std::uint32_t> elements;
    primitive.forEachElement([&](std::uint32_t i) {
        if (i < count || i == restart)
            elements.push_back(i);
        return true;
    });

    auto hit = [&](float t) {
        Intersection h;
        std::vector<nvsg::NodeSharedPtr> nodes;
        for (unsigned k = 0; k < path.getLength(); ++k)
            nodes.push_back(path.getFromHead(k));
        h.path = nvsg::Path::create(nodes);
        h.drawable = drawable;
        h.point = m_origin + m_direction * t;
        h.distance = t;
        m_hits.push_back(h);
    };
    auto world = [&](std::uint32_t i) { return modelToWorld.transformPoint(vertices[i]); };

    // Only the nearest hit per drawable is kept: the caller wants the nearest in the scene.
    float best = INFINITY;
    const unsigned type = primitive.getPrimitiveType();
    if (type == nvsg::PRIMITIVE_TRIANGLES) {
        for (std::size_t k = 0; k + 2 < elements.size(); k += 3) {
            if (elements[k] == restart || elements[k + 1] == restart || elements[k + 2] == restart)
                continue;
            const float t = rayTriangle(m_origin, m_direction, world(elements[k]), world(elements[k + 1]),
                                        world(elements[k + 2]));
            // Hits behind the origin come back negative and are dropped here.
            if (t >= 0.0f && t < best)
                best = t;
        }
    } else if (type == nvsg::PRIMITIVE_LINES || type == nvsg::PRIMITIVE_LINE_STRIP) {
        // Separate lines use up two elements each, while a strip shares each end with the next
        // segment. A restart marker breaks a strip: 0, 1, restart, 2, 3 tests only 0-1 and 2-3.
        const std::size_t step = type == nvsg::PRIMITIVE_LINES ? 2 : 1;
        for (std::size_t k = 0; k + 1 < elements.size(); k += step) {
            if (elements[k] == restart || elements[k + 1] == restart)
                continue;
            float t, gap;
            raySegment(m_origin, m_direction, world(elements[k]), world(elements[k + 1]), t, gap);
            // The tolerance scales with the pixel size at distance t: tolerance 3 and pixel size
            // 0.01 accept gaps up to 0.03.
            if (gap <= m_lineTolerance * pixelWorldSize(t) && t < best)
                best = t;
        }
    }
    if (best < INFINITY)
        hit(best);
}

} // namespace nvtraverser
