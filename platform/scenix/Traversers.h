#pragma once

// Traversers walk a scene from its root. Applied to a view state they visit only the nodes
// whose traversal mask shares a bit with the view state's; applied to a scene, every node.
// A switch is entered through its active children only. Each node is read-locked while its
// children are visited (parent before child).

#include "platform/scenix/Path.h"
#include "platform/scenix/ViewState.h"

#include <string>
#include <vector>

namespace nvtraverser {

class SCENIX_API Traverser
{
public:
    virtual ~Traverser() = default;

    void apply(const nvsg::SceneSharedPtr& scene);
    void apply(const nvsg::ViewStateSharedPtr& viewState);

protected:
    /// Called once per apply, before the walk, with the mask in use.
    virtual void begin() {}
    /// Called for every visited node with the path to it (node is its tail) and its
    /// model-to-world matrix; answers whether to go on into its children.
    virtual bool visit(const nvsg::Path& path, const nvsg::Node& node, const nvmath::Mat44f& modelToWorld) = 0;

    /// The view state of the current walk, or of setViewState, or null.
    const nvsg::ViewStateSharedPtr& currentViewState() const { return m_viewState; }
    nvsg::ViewStateSharedPtr m_viewState;

private:
    void walk(const nvsg::NodeSharedPtr& node, const nvmath::Mat44f& parentToWorld);
    void run(const nvsg::SceneSharedPtr& scene, unsigned mask);

    nvutil::SmartPtr<nvsg::Path> m_path;
    unsigned m_mask = 0xFFFFFFFFu;
};

/// Collects a path to every visited node that is the given object, or whose class has the
/// given name (with base-class search, also a class derived from it).
class SCENIX_API SearchTraverser : public Traverser
{
public:
    void setObject(const nvsg::ObjectSharedPtr& object) { m_object = object; }
    void setClassName(const std::string& name) { m_className = name; }
    void setBaseClassSearch(bool on) { m_baseClassSearch = on; }
    /// The paths found by the last apply, in traversal order.
    const std::vector<nvsg::PathSharedPtr>& getPaths() const { return m_paths; }

protected:
    void begin() override { m_paths.clear(); }
    bool visit(const nvsg::Path& path, const nvsg::Node& node, const nvmath::Mat44f& modelToWorld) override;

private:
    nvsg::ObjectSharedPtr m_object;
    std::string m_className;
    bool m_baseClassSearch = false;
    std::vector<nvsg::PathSharedPtr> m_paths;
};

/// One hit of a ray.
struct Intersection
{
    /// Path to the geometry node hit.
    nvsg::PathSharedPtr path;
    /// The drawable hit.
    nvsg::DrawableSharedPtr drawable;
    /// World-space point on the ray.
    nvmath::Vec3f point;
    /// Distance from the ray origin to point.
    float distance = 0.0f;
};

/// Intersects a world-space ray with the triangles and lines of the visited geometry nodes.
/// Lines count when they pass within a few pixels of the ray, measured with the camera of
/// the view state and the viewport size.
class SCENIX_API RayIntersectTraverser : public Traverser
{
public:
    /// origin and direction in world space (the direction is normalised here).
    void setRay(const nvmath::Vec3f& origin, const nvmath::Vec3f& direction);
    void setViewportSize(int width, int height);
    /// The view state whose camera measures pixels and whose mask applies when this
    /// traverser is applied to a scene.
    void setViewState(const nvsg::ViewStateSharedPtr& viewState) { m_viewState = viewState; }
    /// How far from the ray a line still counts as hit, in pixels (default 3).
    void setLineTolerance(float pixels) { m_lineTolerance = pixels; }

    unsigned getNumberOfIntersections() const { return unsigned(m_hits.size()); }
    const std::vector<Intersection>& getIntersections() const { return m_hits; }
    /// The hit nearest the origin; only valid when there is one.
    const Intersection& getNearest() const;

protected:
    void begin() override { m_hits.clear(); }
    bool visit(const nvsg::Path& path, const nvsg::Node& node, const nvmath::Mat44f& modelToWorld) override;

private:
    void intersectPrimitive(const nvsg::Path& path, const nvsg::DrawableSharedPtr& drawable,
                            const nvmath::Mat44f& modelToWorld);
    float pixelWorldSize(float distance) const;

    nvmath::Vec3f m_origin;
    nvmath::Vec3f m_direction{0.0f, 0.0f, -1.0f};
    int m_width = 0;
    int m_height = 0;
    float m_lineTolerance = 3.0f;
    std::vector<Intersection> m_hits;
};

/// Per-frame application pass before rendering; nothing in the graph needs one.
class SCENIX_API AppTraverser : public Traverser
{
protected:
    bool visit(const nvsg::Path&, const nvsg::Node&, const nvmath::Mat44f&) override { return false; }
};

/// Graph optimisation pass; the graph is kept exactly as built.
class SCENIX_API StrippingTraverser : public Traverser
{
protected:
    bool visit(const nvsg::Path&, const nvsg::Node&, const nvmath::Mat44f&) override { return false; }
};

} // namespace nvtraverser
