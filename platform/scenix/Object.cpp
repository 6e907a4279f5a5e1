/*
 * Answers run-time type questions by walking the ClassInfo chain from the object's own class up to
 * a null base, and gives objects without geometry default bounds.
 */
#include "platform/scenix/Object.h"

#include <cstring>

namespace nvsg {

const ClassInfo& Object::classInfo()
{
    static const ClassInfo info{"class nvsg::Object", nullptr};
    return info;
}

bool Object::isKindOf(const ClassInfo& c) const
{
    // Descriptions are compared by address, so each class must hand out one static instance.
    for (const ClassInfo* k = &getClassInfo(); k != nullptr; k = k->base)
        if (k == &c)
            return true;
    return false;
}

bool Object::isOfClassName(const char* name, bool baseClasses) const
{
    for (const ClassInfo* k = &getClassInfo(); k != nullptr; k = baseClasses ? k->base : nullptr)
        if (std::strcmp(k->name, name) == 0)
            return true;
    return false;
}

nvmath::Sphere3f Object::getBoundingSphere() const
{
    return {};
}

nvmath::Box3f Object::getBoundingBox() const
{
    return {};
}

} // namespace nvsg
