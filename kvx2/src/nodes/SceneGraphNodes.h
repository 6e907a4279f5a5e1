#pragma once

// Scene-graph instance nodes: sgNode (visible, bounded), sgTransformNode (local matrix
// combined with the parent's world matrix, children's bounds collected) and sgShapeNode
// (instances a shape data node under a transform, with its material and retained widgets).

#include "kvx2/src/Collections.h"
#include "kvx2/src/Node.h"
#include "kvtl/pod_vector.h"

namespace kvx {

namespace gl {
class Device;
}
namespace widgets {
class WidgetBase;
}

class TransformNode;

class KVX2_API sgNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2001;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"sgNode"; }
    enum : std::size_t { kVisible = 6, kMinBound, kMaxBound, kRenderProxy };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);
    static Status registerComputeSets(NodeTemplate& nodeTemplate);

    bool dependsOnInput(std::size_t id) const override;

    bool getVisible() const { return getAttribute(kVisible).asBool(); }
    bool setVisible(bool on) { return getAttribute(kVisible).setBool(on); }
    Vector3 getLocalMinBound() const { return getAttribute(kMinBound).asVector3(); }
    Vector3 getLocalMaxBound() const { return getAttribute(kMaxBound).asVector3(); }
    BoundingBox getLocalBoundingBox() const { return {getLocalMinBound(), getLocalMaxBound()}; }
    /// False when this node or an sgNode ancestor (up to the first parent that is none) is hidden.
    bool isParentHierarchyVisible() const;

protected:
    sgNode() = default;
};

class KVX2_API sgTransformNode : public sgNode
{
public:
    static constexpr unsigned kClassTypeId = 2003;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"sgTransformNode"; }
    enum : std::size_t {
        kChildMinBounds = 10, kChildMaxBounds, kWorldMinBound, kWorldMaxBound, kLocalMatrix, kParentWorldMatrix, kWorldMatrix,
        kScale, kParentScale, kMapping, kInheritsTransform, kSegmentScaleCompensate
    };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);
    static Status registerComputeSets(NodeTemplate& nodeTemplate);

    bool canCut() const override;
    bool dependsOnInput(std::size_t id) const override;

    Matrix getLocalMatrix() const { return getAttribute(kLocalMatrix).asMatrix(); }
    Matrix getParentWorldMatrix() const { return getAttribute(kParentWorldMatrix).asMatrix(); }
    Matrix getWorldMatrix() const { return getAttribute(kWorldMatrix).asMatrix(); }
    Vector3 getWorldMinBound() const { return getAttribute(kWorldMinBound).asVector3(); }
    Vector3 getWorldMaxBound() const { return getAttribute(kWorldMaxBound).asVector3(); }
    BoundingBox getWorldBoundingBox() const { return {getWorldMinBound(), getWorldMaxBound()}; }
    bool getInheritsTransform() const { return getAttribute(kInheritsTransform).asBool(); }
    bool setInheritsTransform(bool on) { return getAttribute(kInheritsTransform).setBool(on); }
    bool getSegmentScaleCompensate() const { return getAttribute(kSegmentScaleCompensate).asBool(); }
    bool setSegmentScaleCompensate(bool on) { return getAttribute(kSegmentScaleCompensate).setBool(on); }

    /// The node feeding LocalMatrix, or null.
    Node* getDataNode() const;
    TransformNode* getTransformNode() const;
    bool transformNodeIs(unsigned typeId) const;
    bool transformNodeIs(const String& typeName) const;
    /// Feeds LocalMatrix and Scale from the transform's, replacing any inputs.
    Status setTransformNode(TransformNode* transform);
    /// Passes the matrix to the transform data node feeding LocalMatrix, or stores it.
    Status setLocalMatrix(const Matrix& m);

    sgShapeNode* getSgShape() const;
    ShapeNode* getShape() const;
    Node* getChildDataNode(unsigned typeId) const { return getChildDataNode(typeId, nullptr); }
    Node* getChildDataNode(unsigned typeId, sgShapeNode** instance) const;
    /// The union of the visible shape children's bounds in world space; a null box when none.
    BoundingBox calculateWorldFramingBoundingBox() const;

    void connectChildTransform(sgTransformNode* child);
    void disconnectChildTransform(sgTransformNode* child);
    void connectChildBounds(sgNode* child);
    void disconnectChildBounds(sgNode* child);
    void connectAllChildTransforms();

protected:
    sgTransformNode() = default;
};

class KVX2_API sgShapeNode : public sgNode
{
public:
    static constexpr unsigned kClassTypeId = 2005;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"sgShapeNode"; }
    enum : std::size_t { kDataNode = 10, kMaterials, kMaterialIds };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);
    static Status registerComputeSets(NodeTemplate& nodeTemplate);

    bool canCut() const override;
    bool dependsOnInput(std::size_t id) const override;

    bool hasDataNode() const { return getAttribute(kDataNode).hasInputConnection(); }
    ShapeNode* getDataNode() const;
    bool dataNodeIs(unsigned typeId) const;
    sgTransformNode* getParentSgTransform() const;
    MaterialNode* getMaterial() const;
    /// Clears the materials, then feeds Materials from the material's ShapeNodes.
    void setMaterial(MaterialNode* material);
    IntArray getMaterialIds(MaterialNodes&) const { return getAttribute(kMaterialIds).asIntArray(); }
    void getMaterials(MaterialNodes&) const {}
    void setMaterials(const MaterialNodes&, const IntArray&) {}

    Status initBuffers(gl::Device* device);
    Status destroyBuffers(gl::Device* device);
    Status updateBuffers(gl::Device* device);
    /// Draws the data node in the viewport's style for the object status (a
    /// `Viewport::ObjectStatus`).
    Status render(Viewport* viewport, int status);

    // Debug widgets retained on the instance (not owned), in the order they were attached.
    unsigned getNumWidgets() const { return unsigned(m_widgets.size()); }
    /// Null past the end.
    widgets::WidgetBase* getWidget(unsigned index) const { return index < m_widgets.size() ? m_widgets.begin()[index] : nullptr; }
    /// Shows or hides the widget at that place; ignored past the end.
    void setWidgetVisibility(unsigned index, bool visible);
    /// Appends the widget; always true.
    bool attachWidget(widgets::WidgetBase* widget);
    /// Removes the first occurrence, keeping the order of the others; false when not attached.
    bool removeWidget(widgets::WidgetBase* widget);

protected:
    sgShapeNode() = default;

private:
    kvtl::pod_vector<widgets::WidgetBase*> m_widgets;
};

} // namespace kvx
