/*
 * Builds the render state that drawables carry: a set with one attribute per concrete class, and
 * the material as one such attribute. Class identity rests on static ClassInfo records, compared
 * by address when an attribute is added and by kind when the material is looked up. The material
 * setters all pass through one helper that picks the faces to write.
 */
#include "platform/scenix/StateSet.h"

namespace nvsg {

const ClassInfo& StateAttribute::classInfo()
{
    static const ClassInfo info{"class nvsg::StateAttribute", &Object::classInfo()};
    return info;
}

nvutil::SmartPtr<Material> Material::create()
{
    return nvutil::SmartPtr<Material>(new Material);
}

const ClassInfo& Material::classInfo()
{
    static const ClassInfo info{"class nvsg::Material", &StateAttribute::classInfo()};
    return info;
}

// Tests each face bit separately, so 3 writes both faces, 2 only the back, and 0 changes nothing.
template <typename Set>
void Material::apply(unsigned faces, Set set)
{
    if (faces & NVSG_FRONT_FACE)
        set(m_front);
    if (faces & NVSG_BACK_FACE)
        set(m_back);
}

void Material::setAmbientColor(const nvmath::Vec3f& c, unsigned faces)
{
    apply(faces, [&](Face& f) { f.ambient = c; });
}

void Material::setDiffuseColor(const nvmath::Vec3f& c, unsigned faces)
{
    apply(faces, [&](Face& f) { f.diffuse = c; });
}

void Material::setSpecularColor(const nvmath::Vec3f& c, unsigned faces)
{
    apply(faces, [&](Face& f) { f.specular = c; });
}

void Material::setEmissiveColor(const nvmath::Vec3f& c, unsigned faces)
{
    apply(faces, [&](Face& f) { f.emissive = c; });
}

void Material::setSpecularExponent(float e, unsigned faces)
{
    apply(faces, [&](Face& f) { f.specularExponent = e; });
}

void Material::setOpacity(float o, unsigned faces)
{
    apply(faces, [&](Face& f) { f.opacity = o; });
}

void Material::setReflectivity(float r, unsigned faces)
{
    apply(faces, [&](Face& f) { f.reflectivity = r; });
}

void Material::setIndexOfRefraction(float ior, unsigned faces)
{
    apply(faces, [&](Face& f) { f.indexOfRefraction = ior; });
}

nvutil::SmartPtr<StateSet> StateSet::create()
{
    return nvutil::SmartPtr<StateSet>(new StateSet);
}

const ClassInfo& StateSet::classInfo()
{
    static const ClassInfo info{"class nvsg::StateSet", &Object::classInfo()};
    return info;
}

void StateSet::addAttribute(const nvutil::SmartPtr<StateAttribute>& attribute)
{
    if (!attribute)
        return;
    // Each class has one static ClassInfo, so equal addresses mean the same concrete class.
    // Replacing in place keeps the attribute's index.
    for (auto& a : m_attributes) {
        if (&a->getClassInfo() == &attribute->getClassInfo()) {
            a = attribute;
            return;
        }
    }
    m_attributes.push_back(attribute);
}

nvutil::SmartPtr<Material> StateSet::getMaterial() const
{
    // The kind test is what makes the static_cast valid; a class derived from Material would match
    // too.
    for (const auto& a : m_attributes)
        if (a->isKindOf(Material::classInfo()))
            return nvutil::SmartPtr<Material>(static_cast<Material*>(a.get()));
    return {};
}

} // namespace nvsg
