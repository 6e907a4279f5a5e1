/*
 * Implements the scene tree's nodes: groups with their children and lights, switches, transforms
 * and nodes holding drawables. Bounds are worked out anew on each call: a group unites those of
 * its traversed children, a transform moves that result by its matrix, and a GeoNode gathers from
 * its drawables. Null children and drawables are refused on entry, which lets the bounds loops
 * dereference them unchecked.
 */
#include "platform/scenix/Nodes.h"

namespace nvsg {

using nvmath::Box3f;
using nvmath::Sphere3f;

const ClassInfo& Node::classInfo()
{
    // The function-local static is built on first call and fetches the parent's info first, so the
    // chain does not depend on initialisation order between source files.
    static const ClassInfo info{"class nvsg::Node", &Object::classInfo()};
    return info;
}

const ClassInfo& LightSource::classInfo()
{
    static const ClassInfo info{"class nvsg::LightSource", &Node::classInfo()};
    return info;
}

nvutil::SmartPtr<DirectedLight> DirectedLight::create()
{
    return nvutil::SmartPtr<DirectedLight>(new DirectedLight);
}

const ClassInfo& DirectedLight::classInfo()
{
    static const ClassInfo info{"class nvsg::DirectedLight", &LightSource::classInfo()};
    return info;
}

nvutil::SmartPtr<Group> Group::create()
{
    return nvutil::SmartPtr<Group>(new Group);
}

const ClassInfo& Group::classInfo()
{
    static const ClassInfo info{"class nvsg::Group", &Node::classInfo()};
    return info;
}

// Appends without looking for duplicates, so a child added twice is listed twice.
bool Group::addChild(const NodeSharedPtr& child)
{
    if (!child)
        return false;
    m_children.push_back(child);
    return true;
}

void Group::clearChildren()
{
    m_children.clear();
    // Called after the list is emptied, so the hook already sees a group without children.
    onChildrenCleared();
}

bool Group::isChildTraversed(unsigned i) const
{
    return i < m_children.size();
}

// Lights go into their own list, which the bounds loops do not visit; a null light is dropped
// silently.
void Group::addLightSource(const LightSourceSharedPtr& light)
{
    if (light)
        m_lights.push_back(light);
}

Sphere3f Group::getBoundingSphere() const
{
    Sphere3f result;
    for (unsigned i = 0; i < m_children.size(); ++i) {
        if (!isChildTraversed(i))
            continue;
        // The child stays locked for reading while its bounds are computed, and is released before
        // the next one.
        nvutil::ReadLock<Node> lock(*m_children[i]);
        result = nvmath::unite(result, m_children[i]->getBoundingSphere());
    }
    return result;
}

Box3f Group::getBoundingBox() const
{
    Box3f result;
    for (unsigned i = 0; i < m_children.size(); ++i) {
        if (!isChildTraversed(i))
            continue;
        nvutil::ReadLock<Node> lock(*m_children[i]);
        result.extend(m_children[i]->getBoundingBox());
    }
    return result;
}

nvutil::SmartPtr<Switch> Switch::create()
{
    return nvutil::SmartPtr<Switch>(new Switch);
}

const ClassInfo& Switch::classInfo()
{
    static const ClassInfo info{"class nvsg::Switch", &Group::classInfo()};
    return info;
}

void Switch::setInactive()
{
    m_active.clear();
}

bool Switch::setActive(unsigned i)
{
    if (i >= getNumberOfChildren())
        return false;
    // Flags are stored only once needed: with three children and no flags, activating child 1
    // gives 0, 1, 0. A child without a flag counts as inactive.
    if (m_active.size() <= i)
        m_active.resize(getNumberOfChildren(), 0);
    m_active[i] = 1;
    return true;
}

bool Switch::setInactive(unsigned i)
{
    if (i >= getNumberOfChildren())
        return false;
    // A missing flag already means inactive, so there is nothing to store and the call still
    // succeeds.
    if (i < m_active.size())
        m_active[i] = 0;
    return true;
}

bool Switch::isActive(unsigned i) const
{
    return i < m_active.size() && m_active[i] != 0 && i < getNumberOfChildren();
}

nvutil::SmartPtr<Transform> Transform::create()
{
    return nvutil::SmartPtr<Transform>(new Transform);
}

const ClassInfo& Transform::classInfo()
{
    static const ClassInfo info{"class nvsg::Transform", &Group::classInfo()};
    return info;
}

// Splits the matrix on each call, so shear is lost and any mirroring comes back as a negative x
// scale.
nvmath::Trafo Transform::getTrafo() const
{
    nvmath::Trafo t;
    t.setMatrix(m_matrix);
    return t;
}

Sphere3f Transform::getBoundingSphere() const
{
    // The group's result is in the children's space; the matrix is applied once, to the united
    // sphere.
    return nvmath::transform(Group::getBoundingSphere(), m_matrix);
}

Box3f Transform::getBoundingBox() const
{
    return nvmath::transform(Group::getBoundingBox(), m_matrix);
}

nvutil::SmartPtr<GeoNode> GeoNode::create()
{
    return nvutil::SmartPtr<GeoNode>(new GeoNode);
}

const ClassInfo& GeoNode::classInfo()
{
    static const ClassInfo info{"class nvsg::GeoNode", &Node::classInfo()};
    return info;
}

// The state set may be null; only the drawable is checked.
bool GeoNode::addDrawable(const StateSetSharedPtr& stateSet, const DrawableSharedPtr& drawable)
{
    if (!drawable)
        return false;
    m_drawables.emplace_back(stateSet, drawable);
    return true;
}

bool GeoNode::removeDrawable(const DrawableSharedPtr& drawable)
{
    for (auto it = m_drawables.begin(); it != m_drawables.end(); ++it) {
        if (it->second == drawable) {
            // Erasing invalidates the iterator, so the loop must end here. A drawable added twice
            // needs two calls, the earliest entry going first.
            m_drawables.erase(it);
            return true;
        }
    }
    return false;
}

Sphere3f GeoNode::getBoundingSphere() const
{
    // Starts empty, so a node without drawables answers an invalid sphere, which unite ignores in
    // the parent.
    Sphere3f result;
    for (const auto& [stateSet, drawable] : m_drawables) {
        nvutil::ReadLock<Drawable> lock(*drawable);
        result = nvmath::unite(result, drawable->getBoundingSphere());
    }
    return result;
}

Box3f GeoNode::getBoundingBox() const
{
    Box3f result;
    for (const auto& [stateSet, drawable] : m_drawables) {
        nvutil::ReadLock<Drawable> lock(*drawable);
        result.extend(drawable->getBoundingBox());
    }
    return result;
}

} // namespace nvsg
