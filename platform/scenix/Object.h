#pragma once

// Base of every scene-graph object: counted, lockable, with a name, hints and the traversal
// mask that decides which traversals visit it.

#include "platform/scenix/Math.h"
#include "platform/scenix/RCObject.h"
#include "platform/scenix/SWMRSync.h"

#include <string>

namespace nvsg {

/// Drawn over the scene, after everything else.
constexpr unsigned HINT_OVERLAY = 16;
/// Changes often: keep it out of any optimisation of the graph.
constexpr unsigned HINT_DYNAMIC = 32;

/// Run-time class description: a name ("class nvsg::GeoNode") and the base class.
struct ClassInfo
{
    const char* name;
    const ClassInfo* base;
};

class SCENIX_API Object : public nvutil::RCObject, public nvutil::SWMRSync
{
public:
    static const ClassInfo& classInfo();
    virtual const ClassInfo& getClassInfo() const { return classInfo(); }
    /// Whether this object's class is c or derives from it.
    bool isKindOf(const ClassInfo& c) const;
    /// Whether this object's class is named name, or, with baseClasses, one of its bases is.
    bool isOfClassName(const char* name, bool baseClasses) const;

    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }

    unsigned getHints() const { return m_hints; }
    void setHints(unsigned hints) { m_hints = hints; }
    void addHints(unsigned hints) { m_hints |= hints; }
    void removeHints(unsigned hints) { m_hints &= ~hints; }

    /// A traversal visits this object only when this mask and the traversal's share a bit.
    unsigned getTraversalMask() const { return m_traversalMask; }
    void setTraversalMask(unsigned mask) { m_traversalMask = mask; }

    /// Bounding sphere in the space this object sits in (a transform's own matrix applied);
    /// radius below 0 when the object holds no geometry. Call under the object's read lock.
    virtual nvmath::Sphere3f getBoundingSphere() const;
    /// Bounding box in the same space; empty when there is no geometry.
    virtual nvmath::Box3f getBoundingBox() const;

protected:
    Object() = default;

private:
    std::string m_name;
    unsigned m_hints = 0;
    unsigned m_traversalMask = 0xFFFFFFFFu;
};

using ObjectSharedPtr = nvutil::SmartPtr<Object>;

} // namespace nvsg
