#pragma once

// Private to the scene: the record of one pick hit and the lists the frustum pick keeps
// between calls so that repeated picks do not allocate.

#include "kvx2/src/Containers.h"
#include "platform/kvx2foundation/Maths.h"

namespace kvx {

class SceneImpl;
class sgShapeNode;
class sgTransformNode;

struct ScenePickHit
{
    sgTransformNode* transform = nullptr;
    sgShapeNode* shape = nullptr;
    float depth = 0.0f;
    Vector3 point;
    Vector3 normal;
};

struct ScenePickCache
{
    pod_vector<ScenePickHit> hits;
    pod_vector<sgShapeNode*> shapes;
};

ScenePickCache& scenePickCache(SceneImpl& scene);

} // namespace kvx
