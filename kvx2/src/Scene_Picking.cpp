// Ray and frustum picks of a scene: walk the scene-graph transforms depth first, cull whole
// subtrees by their bounds in the parent's space, ask the shapes' data nodes for precise
// hits, sort near to far and report each hit as its four nodes.

#include "kvx2/src/Scene.h"

#include "kvx2/src/ScenePicking.h"
#include "kvx2/src/SelectionRequest.h"
#include "kvx2/src/Viewport.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "kvx2/src/nodes/ShapeNodes.h"

#include <algorithm>

namespace kvx {

namespace {

constexpr float kNoDepth = RaySelectionResult::kNoDepth;

sgTransformNode* asTransform(Node* node)
{
    return node != nullptr && node->is(sgTransformNode::kClassTypeId) ? static_cast<sgTransformNode*>(node) : nullptr;
}

sgShapeNode* asShape(Node* node)
{
    return node != nullptr && node->is(sgShapeNode::kClassTypeId) ? static_cast<sgShapeNode*>(node) : nullptr;
}

// Null without a viewport or camera settings. The walks only compare it with visited nodes, which
// are non-null, so a null result just means that no transform is left out as the camera.
const sgTransformNode* cameraTransformOf(const Viewport* viewport)
{
    const CameraSettingsNode* settings = viewport != nullptr ? viewport->getCameraSettings() : nullptr;
    return settings != nullptr ? settings->getCameraTransform() : nullptr;
}

bool contains(const Nodes* nodes, const Node* node)
{
    return nodes != nullptr && std::find(nodes->begin(), nodes->end(), node) != nodes->end();
}

// Adds two to four nodes per hit, since either data node may be missing. The data nodes go in
// ahead of the scene-graph nodes that show them.
void report(SelectionList& list, const ScenePickHit& hit)
{
    if (Node* data = hit.transform->getDataNode())
        list.add(data);
    if (Node* data = hit.shape->getDataNode())
        list.add(data);
    list.add(hit.shape);
    list.add(hit.transform);
}

// Leaves origin and direction alone, because the ray pick writes those before it looks for hits.
void fill(RaySelectionResult* result, const ScenePickHit& hit)
{
    if (result == nullptr)
        return;
    result->depth = hit.depth;
    result->normal = hit.normal;
    result->point = hit.point;
    result->shape = hit.shape;
}

// The sort is stable, so hits of equal depth keep the order in which the walk found them.
void sortByDepth(pod_vector<ScenePickHit>& hits)
{
    std::stable_sort(hits.begin(), hits.end(), [](const ScenePickHit& a, const ScenePickHit& b) { return a.depth < b.depth; });
}

// Calls visit for every scene-graph transform below `parent`, depth first; visit answers
// whether to go into the transform's children.
template <class Visit>
void walkTransforms(Node* parent, Visit&& visit)
{
    // Only siblings below the parent are visited, never the parent itself, so a caller that wants
    // the top node must visit it first. The same visit object goes down through the recursion, and
    // whatever it gathers adds up over the whole tree.
    for (Node* child = parent->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (sgTransformNode* transform = asTransform(child)) {
            if (visit(transform))
                walkTransforms(transform, visit);
        } else if (asShape(child) == nullptr) {
            // A node that is neither transform nor shape, such as a grouping node, is walked
            // through without a visit, so transforms beneath it are still found.
            walkTransforms(child, visit);
        }
    }
}

// Whether a shape child stops its transform's shapes from being picked.
bool blocksShapes(const sgShapeNode* shape, const SelectionFilter& filter, const Nodes* excluded)
{
    // A hidden shape blocks even when it has no data node. A visible shape without data blocks
    // nothing; the picks skip it later.
    if (!shape->getVisible())
        return true;
    const ShapeNode* data = shape->getDataNode();
    return data != nullptr && (!filter.shouldSelect(data) || contains(excluded, data));
}

// The visitor of the ray pick. It keeps references to the ray, the filter and the lists, so it
// must not outlive the call that made it. Its answer says only whether to descend, and hits go
// into the shared list.
struct RayPick
{
    const Ray& ray;
    const SelectionFilter& filter;
    const sgTransformNode* cameraTransform;
    const SelectionList& filling;
    bool cycling;
    unsigned renderFlags;
    float tolerance;
    const Nodes* excluded;
    pod_vector<ScenePickHit>& hits;

    bool operator()(sgTransformNode* node) const
    {
        // False drops the whole subtree, so nothing below a hidden transform or the camera's own
        // transform can be picked.
        if (node == cameraTransform || !node->getVisible())
            return false;
        // The node's bounds are in its parent's space, so the ray is taken there for the cull. The
        // box grows by the tolerance on every side, for instance from 0..1 to -0.5..1.5 with 0.5,
        // so that a near miss the shape test would still accept is not culled here.
        Ray inParent = ray;
        inParent.inverseTransform(node->getParentWorldMatrix());
        BoundingBox box = node->getLocalBoundingBox();
        const Vector3 grow{tolerance, tolerance, tolerance};
        box.min = box.min - grow;
        box.max = box.max + grow;
        float t = 0.0f;
        if (!box.intersects(inParent, tolerance, t))
            return false;
        // While cycling, a transform already in the list being filled gives no hits of its own,
        // but its children are still walked.
        if (cycling && filling.isSelected(node))
            return true;
        // One blocking shape rules out all shapes of this transform. This is settled before the
        // first hit test, so a blocker that comes last still counts, and child transforms stay
        // pickable.
        for (Node* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling())
            if (const sgShapeNode* shape = asShape(child); shape != nullptr && blocksShapes(shape, filter, excluded))
                return true;
        const Matrix world = node->getWorldMatrix();
        Ray local = ray;
        local.inverseTransform(world);
        // A direction that cannot be normalised in local space leaves nothing to test here, so
        // only the children are tried.
        if (!local.direction.normalise())
            return true;
        for (Node* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            sgShapeNode* shape = asShape(child);
            ShapeNode* data = shape != nullptr ? shape->getDataNode() : nullptr;
            if (data == nullptr)
                continue;
            float depth = kNoDepth;
            Vector3 normal;
            if (!data->forwardIntersects(local, depth, normal, shape, renderFlags, tolerance))
                continue;
            ScenePickHit hit;
            hit.transform = node;
            hit.shape = shape;
            hit.depth = depth;
            // The depth runs along the local ray, so the point is built in local space and only
            // then moved to world space.
            hit.point = world.transformVector(local.getPointAt(depth));
            hit.normal = world.rotateVector(normal);
            // A normal that cannot be normalised is replaced by the X axis, so the hit still
            // carries a usable direction.
            if (!hit.normal.normalise())
                hit.normal = Vector3::kOneX;
            hits.push_back(hit);
        }
        return true;
    }
};

} // namespace

Status Scene::select(const Viewport* viewport, const Ray& ray, const SelectionFilter* filter, SelectionList& out, bool firstHit,
                     unsigned renderFlags, float tolerance, bool cycle, RaySelectionResult* result, const Nodes* excluded)
{
    // Written before any early return, so the result holds the ray even when nothing is hit.
    if (result != nullptr) {
        result->origin = ray.origin;
        result->direction = ray.direction;
    }
    Node* root = getSceneRoot();
    // Without a root the list stays as the caller passed it, and the status only tells whether it
    // holds anything.
    if (root == nullptr)
        return out.empty() ? Status::kFail : Status::kSuccess;
    SelectionList current;
    getSelectionList(current);
    // The cycle flag alone is not enough: at least one transform must be in the scene's current
    // selection, otherwise the nearest hit is reported as usual.
    bool cycling = false;
    if (cycle)
        for (std::size_t i = 0; i < current.size() && !cycling; ++i)
            cycling = asTransform(current.getNode(i)) != nullptr;

    pod_vector<ScenePickHit> hits;
    const RayPick pick{ray, filter != nullptr ? *filter : getSelectionFilter(), cameraTransformOf(viewport), out, cycling, renderFlags,
                       tolerance, excluded, hits};
    walkTransforms(root, pick);
    sortByDepth(hits);

    if (hits.empty()) {
        out.clear();
    } else if (cycling && firstHit) {
        // Takes the hit behind the first one whose transform is selected. With three hits and
        // hits[1] selected, chosen becomes 2. The loop stops short of the last hit, so when only
        // hits[2] is selected chosen stays 0 and the cycle wraps to the nearest.
        std::size_t chosen = 0;
        for (std::size_t i = 0; i + 1 < hits.size(); ++i)
            if (current.isSelected(hits[i].transform)) {
                chosen = i + 1;
                break;
            }
        report(out, hits[chosen]);
        fill(result, hits[chosen]);
    } else {
        // The result describes the nearest hit only, even when the farther ones are reported too.
        report(out, hits[0]);
        fill(result, hits[0]);
        if (!firstHit)
            for (std::size_t i = 1; i < hits.size(); ++i)
                report(out, hits[i]);
    }
    return out.empty() ? Status::kFail : Status::kSuccess;
}

Status Scene::select(SelectionRequest& request, bool precise)
{
    const Viewport* viewport = request.getViewport();
    const unsigned renderFlags = viewport != nullptr ? viewport->getSelectionModeBits() : 1u;
    ScenePickCache& cache = scenePickCache(*sceneImpl());
    // The lists outlive the call, so they are emptied first; hits of an earlier pick would
    // otherwise be reported again.
    cache.hits.clear();
    cache.shapes.clear();
    if (cache.shapes.capacity() < 2)
        cache.shapes.reserve(2);
    const SelectionFilter& filter = request.getFilter();
    const Ray ray = request.getRay();
    const sgTransformNode* cameraTransform = cameraTransformOf(viewport);

    // The depth stays at zero here and is set for all hits together after the walk, before they
    // are sorted.
    auto addHit = [&cache](sgTransformNode* transform, sgShapeNode* shape) {
        ScenePickHit hit;
        hit.transform = transform;
        hit.shape = shape;
        cache.hits.push_back(hit);
    };
    // Every visible transform of a subtree that lies wholly inside: its shapes unless one
    // of them is hidden or filtered out.
    auto takeSubtree = [&](sgTransformNode* top) {
        auto take = [&](sgTransformNode* node) {
            if (node == cameraTransform || !node->getVisible())
                return false;
            // Shapes are gathered first and become hits only when no sibling blocks: two good
            // shapes followed by a hidden one give none. One scratch list is enough, because it is
            // used up before the walk goes down to the children.
            cache.shapes.clear();
            bool stopped = false;
            for (Node* child = node->getFirstChild(); child != nullptr && !stopped; child = child->getNextSibling()) {
                sgShapeNode* shape = asShape(child);
                if (shape == nullptr)
                    continue;
                if (blocksShapes(shape, filter, nullptr))
                    stopped = true;
                else if (shape->getDataNode() != nullptr)
                    cache.shapes.push_back(shape);
            }
            if (!stopped)
                for (sgShapeNode* shape : cache.shapes)
                    addHit(node, shape);
            return true;
        };
        // The walk starts at the children, so the top node is taken by hand, and its own answer
        // decides whether they are walked.
        if (take(top))
            walkTransforms(top, take);
    };
    auto visit = [&](sgTransformNode* node) {
        if (node == cameraTransform || !node->getVisible())
            return false;
        // The frustum is brought into the parent's space, where the node's bounds are given.
        const Frustum inParent = request.getFrustum(node->getParentWorldMatrix().quickInvert());
        const Frustum::TestResult test = inParent.test(node->getLocalBoundingBox());
        if (test == Frustum::kTestOutside)
            return false;
        if (test == Frustum::kTestInside) {
            // Bounds wholly inside need no further tests, not even the precise one. The false that
            // follows keeps the outer walk from entering the subtree again and adding its hits
            // twice.
            takeSubtree(node);
            return false;
        }
        for (Node* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling())
            if (const sgShapeNode* shape = asShape(child); shape != nullptr && blocksShapes(shape, filter, nullptr))
                return true;
        const Frustum local = request.getFrustum(node->getWorldMatrix().quickInvert());
        for (Node* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            sgShapeNode* shape = asShape(child);
            ShapeNode* data = shape != nullptr ? shape->getDataNode() : nullptr;
            if (data == nullptr || local.test(shape->getLocalBoundingBox()) == Frustum::kTestOutside)
                continue;
            // Without the precise test, a shape counts as hit once its bounds are not outside the
            // frustum.
            if (!precise || data->intersects(local, shape, renderFlags))
                addHit(node, shape);
        }
        return true;
    };
    if (Node* root = getSceneRoot())
        walkTransforms(root, visit);

    // Depth along the pick ray of the shape's centre moved by its transform's translation.
    for (ScenePickHit& hit : cache.hits) {
        // A centre of (1, 0, 0) and a translation of (0, 0, 5) give (1, 0, 5); for a ray from the
        // origin along Z the depth is 5.
        const Vector3 centre = hit.shape->getLocalBoundingBox().centre() + hit.transform->getWorldMatrix().getTranslation();
        hit.depth = (centre - ray.origin).dot(ray.direction);
    }
    // Finding nothing is a success with an emptied list here, whereas the ray pick answers kFail.
    if (cache.hits.empty()) {
        request.getSelectionList().clear();
        return Status::kSuccess;
    }
    sortByDepth(cache.hits);
    SelectionList list;
    // Four is the most that one hit adds, see report.
    list.reserve(cache.hits.size() * 4);
    for (const ScenePickHit& hit : cache.hits)
        report(list, hit);
    request.getSelectionList() = list;
    return Status::kSuccess;
}

} // namespace kvx
