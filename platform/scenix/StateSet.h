#pragma once

// Render state: materials gathered in state sets.

#include "platform/scenix/Object.h"

#include <vector>

namespace nvsg {

class SCENIX_API StateAttribute : public Object
{
public:
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

protected:
    StateAttribute() = default;
};

/// Which faces a material value applies to.
enum MaterialFace : unsigned
{
    NVSG_FRONT_FACE = 1,
    NVSG_BACK_FACE = 2,
    NVSG_FRONT_AND_BACK = 3
};

/// Surface colours and optical values, separately for front and back faces.
class SCENIX_API Material : public StateAttribute
{
public:
    static nvutil::SmartPtr<Material> create();
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    struct Face
    {
        nvmath::Vec3f ambient{0.2f, 0.2f, 0.2f};
        nvmath::Vec3f diffuse{0.8f, 0.8f, 0.8f};
        nvmath::Vec3f specular{0.0f, 0.0f, 0.0f};
        nvmath::Vec3f emissive{0.0f, 0.0f, 0.0f};
        float specularExponent = 0.0f;
        float opacity = 1.0f;
        float reflectivity = 0.0f;
        float indexOfRefraction = 1.0f;
    };

    void setAmbientColor(const nvmath::Vec3f& c, unsigned faces = NVSG_FRONT_AND_BACK);
    void setDiffuseColor(const nvmath::Vec3f& c, unsigned faces = NVSG_FRONT_AND_BACK);
    void setSpecularColor(const nvmath::Vec3f& c, unsigned faces = NVSG_FRONT_AND_BACK);
    void setEmissiveColor(const nvmath::Vec3f& c, unsigned faces = NVSG_FRONT_AND_BACK);
    void setSpecularExponent(float e, unsigned faces = NVSG_FRONT_AND_BACK);
    void setOpacity(float o, unsigned faces = NVSG_FRONT_AND_BACK);
    void setReflectivity(float r, unsigned faces = NVSG_FRONT_AND_BACK);
    void setIndexOfRefraction(float ior, unsigned faces = NVSG_FRONT_AND_BACK);

    /// The values of the front face, or of the back face when face is NVSG_BACK_FACE.
    const Face& getFace(unsigned face = NVSG_FRONT_FACE) const { return face == NVSG_BACK_FACE ? m_back : m_front; }

private:
    Material() = default;
    template <typename Set>
    void apply(unsigned faces, Set set);

    Face m_front;
    Face m_back;
};

/// The state attributes a drawable is rendered with; one attribute per class.
class SCENIX_API StateSet : public Object
{
public:
    static nvutil::SmartPtr<StateSet> create();
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    /// Adds the attribute, replacing one of the same class.
    void addAttribute(const nvutil::SmartPtr<StateAttribute>& attribute);
    unsigned getNumberOfAttributes() const { return unsigned(m_attributes.size()); }
    const nvutil::SmartPtr<StateAttribute>& getAttribute(unsigned i) const { return m_attributes[i]; }
    /// The material, or null.
    nvutil::SmartPtr<Material> getMaterial() const;

private:
    StateSet() = default;

    std::vector<nvutil::SmartPtr<StateAttribute>> m_attributes;
};

using StateAttributeSharedPtr = nvutil::SmartPtr<StateAttribute>;
using MaterialSharedPtr = nvutil::SmartPtr<Material>;
using StateSetSharedPtr = nvutil::SmartPtr<StateSet>;

} // namespace nvsg
