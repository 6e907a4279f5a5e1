/*
 * Creates scenes behind a smart pointer and supplies their class record, whose parent is Object's.
 */
#include "platform/scenix/Scene.h"

namespace nvsg {

nvutil::SmartPtr<Scene> Scene::create()
{
    return nvutil::SmartPtr<Scene>(new Scene);
}

const ClassInfo& Scene::classInfo()
{
    static const ClassInfo info{"class nvsg::Scene", &Object::classInfo()};
    return info;
}

} // namespace nvsg
