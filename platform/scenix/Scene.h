/*
 * Stores a root node and a background colour. The accessors take no lock themselves, so threads
 * sharing a scene hold its lock around them.
 */
#pragma once

#include "platform/scenix/Nodes.h"

namespace nvsg {

/// A root node and the colour behind it.
class SCENIX_API Scene : public Object
{
public:
    static nvutil::SmartPtr<Scene> create();
    static const ClassInfo& classInfo();
    const ClassInfo& getClassInfo() const override { return classInfo(); }

    const nvmath::Vec4f& getBackColor() const { return m_backColor; }
    void setBackColor(const nvmath::Vec4f& c) { m_backColor = c; }
    const NodeSharedPtr& getRootNode() const { return m_root; }
    void setRootNode(const NodeSharedPtr& root) { m_root = root; }

private:
    // Private, so that scenes are made through create.
    Scene() = default;

    nvmath::Vec4f m_backColor{0.0f, 0.0f, 0.0f, 1.0f};
    // Null until set; the GL renderer then records nothing.
    NodeSharedPtr m_root;
};

using SceneSharedPtr = nvutil::SmartPtr<Scene>;

} // namespace nvsg
