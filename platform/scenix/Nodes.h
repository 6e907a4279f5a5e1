#pragma once

// Scene-graph nodes: groups, switches, transforms, geometry nodes and light sources.
// A node's bounds are in the space the node sits in: a transform applies its own matrix,
// a switch counts only its active children.

#include "platform/scenix/Drawables.h"
#include "platform/scenix/StateSet.h"

#include <utility>
#include <vector>

namespace nvsg {

class SCENIX_API Node : public Object
{
public:
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

protected:
    Node() = default;
};

using NodeSharedPtr = nvutil::SmartPtr<Node>;

/// A light; held by a group as a light source, not as a child.
class SCENIX_API LightSource : public Node
{
public:
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    const nvmath::Vec3f& getAmbientColor() const { return m_ambient; }
    void setAmbientColor(const nvmath::Vec3f& c) { m_ambient = c; }
    const nvmath::Vec3f& getDiffuseColor() const { return m_diffuse; }
    void setDiffuseColor(const nvmath::Vec3f& c) { m_diffuse = c; }
    const nvmath::Vec3f& getSpecularColor() const { return m_specular; }
    void setSpecularColor(const nvmath::Vec3f& c) { m_specular = c; }

protected:
    LightSource() = default;

private:
    nvmath::Vec3f m_ambient{0.0f, 0.0f, 0.0f};
    nvmath::Vec3f m_diffuse{1.0f, 1.0f, 1.0f};
    nvmath::Vec3f m_specular{1.0f, 1.0f, 1.0f};
};

/// A light from infinitely far away along a direction.
class SCENIX_API DirectedLight : public LightSource
{
public:
    static nvutil::SmartPtr<DirectedLight> create();
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    const nvmath::Vec3f& getDirection() const { return m_direction; }
    void setDirection(const nvmath::Vec3f& d) { m_direction = d; }

private:
    DirectedLight() = default;

    nvmath::Vec3f m_direction{0.0f, 0.0f, -1.0f};
};

using LightSourceSharedPtr = nvutil::SmartPtr<LightSource>;
using DirectedLightSharedPtr = nvutil::SmartPtr<DirectedLight>;

/// A node with ordered children and light sources.
class SCENIX_API Group : public Node
{
public:
    static nvutil::SmartPtr<Group> create();
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    /// Appends child (null is refused).
    bool addChild(const NodeSharedPtr& child);
    /// Drops every child.
    void clearChildren();
    unsigned getNumberOfChildren() const { return unsigned(m_children.size()); }
    const NodeSharedPtr& getChild(unsigned i) const { return m_children[i]; }
    /// Whether a traversal goes into child i (every child of a plain group).
    virtual bool isChildTraversed(unsigned i) const;

    void addLightSource(const LightSourceSharedPtr& light);
    unsigned getNumberOfLightSources() const { return unsigned(m_lights.size()); }
    const LightSourceSharedPtr& getLightSource(unsigned i) const { return m_lights[i]; }

    /// Union of the traversed children's bounds (each child read-locked in turn).
    nvmath::Sphere3f getBoundingSphere() const override;
    nvmath::Box3f getBoundingBox() const override;

protected:
    Group() = default;
    virtual void onChildrenCleared() {}

private:
    std::vector<NodeSharedPtr> m_children;
    std::vector<LightSourceSharedPtr> m_lights;
};

/// A group that shows only its active children; several may be active at once, new children
/// start inactive.
class SCENIX_API Switch : public Group
{
public:
    static nvutil::SmartPtr<Switch> create();
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    /// Turns every child off.
    void setInactive();
    /// Turns child i on, keeping the others; false when there is no child i.
    bool setActive(unsigned i);
    /// Turns child i off; false when there is no child i.
    bool setInactive(unsigned i);
    bool isActive(unsigned i) const;
    bool isChildTraversed(unsigned i) const override { return isActive(i); }

private:
    Switch() = default;
    void onChildrenCleared() override { m_active.clear(); }

    std::vector<unsigned char> m_active;
};

/// A group whose children are placed by a matrix (the stored truth); the Trafo view is
/// taken from it and written back into it.
class SCENIX_API Transform : public Group
{
public:
    static nvutil::SmartPtr<Transform> create();
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    const nvmath::Mat44f& getMatrix() const { return m_matrix; }
    void setMatrix(const nvmath::Mat44f& m) { m_matrix = m; }
    nvmath::Trafo getTrafo() const;
    void setTrafo(const nvmath::Trafo& t) { m_matrix = t.getMatrix(); }
    /// Replaces the translation (elements 12 to 14) only.
    void setTranslation(const nvmath::Vec3f& t) { m_matrix.setTranslation(t); }

    nvmath::Sphere3f getBoundingSphere() const override;
    nvmath::Box3f getBoundingBox() const override;

private:
    Transform() = default;

    nvmath::Mat44f m_matrix;
};

/// A leaf that draws drawables, each with its state set.
class SCENIX_API GeoNode : public Node
{
public:
    static nvutil::SmartPtr<GeoNode> create();
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    /// Appends the pair (a null drawable is refused).
    bool addDrawable(const StateSetSharedPtr& stateSet, const DrawableSharedPtr& drawable);
    /// Removes the first pair holding drawable; false when there is none.
    bool removeDrawable(const DrawableSharedPtr& drawable);
    unsigned getNumberOfDrawables() const { return unsigned(m_drawables.size()); }
    const DrawableSharedPtr& getDrawable(unsigned i) const { return m_drawables[i].second; }
    const StateSetSharedPtr& getStateSet(unsigned i) const { return m_drawables[i].first; }

    nvmath::Sphere3f getBoundingSphere() const override;
    nvmath::Box3f getBoundingBox() const override;

private:
    GeoNode() = default;

    std::vector<std::pair<StateSetSharedPtr, DrawableSharedPtr>> m_drawables;
};

using GroupSharedPtr = nvutil::SmartPtr<Group>;
using SwitchSharedPtr = nvutil::SmartPtr<Switch>;
using TransformSharedPtr = nvutil::SmartPtr<Transform>;
using GeoNodeSharedPtr = nvutil::SmartPtr<GeoNode>;

} // namespace nvsg
