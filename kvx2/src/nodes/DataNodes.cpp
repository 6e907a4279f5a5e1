/*
 * Carries a material's diffuse colour from an input to an output attribute, and keeps one lazily
 * built device texture per texture node. Setting a colour writes attribute 7 and reading it takes
 * attribute 8, with computeColour copying between them. For textures, getTexture decides when a
 * rebuild is due and the derived type's rebuildTexture does the work.
 */
#include "kvx2/src/nodes/DataNodes.h"

#include "kvx2/src/nodes/NodeAllocation.h"
#include "kvx2/src/nodes/NodeHelpers.h"

namespace kvx {

using nodes::in;
using nodes::out;

// ---- MaterialNode

Node* MaterialNode::create() { return allocateNode<MaterialNode>(); }
Status MaterialNode::Register(Module& m)
{
    return m.registerNode(TypeName(), kClassTypeId, Node::kClassTypeId, registerAttributes, registerComputeSets, create,
                          L"A meterial used to shade geometry and objects in the scene", false);
}
Status MaterialNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }
Status MaterialNode::registerAttributes(NodeTemplate& t)
{
    t.addNullAttribute(kShapeNodes, L"ShapeNodes", NullOptions().docString(L"Shape nodes that use this material"));
    // Input and output share the white default, so they agree before any colour is set.
    t.addColourAttribute(kInputDiffuseColour, L"InputDiffuseColour", ColourOptions().defaultValue(Colour::kWhite).docString(L"Input diffuse colour"));
    t.addColourAttribute(kOutputDiffuseColour, L"OutputDiffuseColour", ColourOptions().defaultValue(Colour::kWhite).docString(L"Output diffuse colour"));
    return Status::kSuccess;
}
Status MaterialNode::registerComputeSets(NodeTemplate& t)
{
    // computeColour addresses these by position: the input is 0 and the output colour 1, so the
    // colour must stay ahead of kShapeNodes.
    return nodes::addComputeSet(t, {kInputDiffuseColour}, {kOutputDiffuseColour, kShapeNodes}, computeColour);
}

// Input 7; outputs 8 and 6 (6 is written by nobody: being an output passes the change on).
bool MaterialNode::computeColour(const Node&, void** e)
{
    return out(e, 1).setColour(in(e, 0).asColour());
}

bool MaterialNode::setDiffuseColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
{
    // The float divisor keeps the fractions that integer division would lose: 255 becomes 1.0 and
    // 51 becomes 0.2.
    return setDiffuseColour(Colour(red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f));
}

// ---- Texture2DNode

Status Texture2DNode::Register(Module& m)
{
    // Abstract: the database gets no factory for it.
    return m.registerNode(TypeName(), kClassTypeId, Node::kClassTypeId, registerAttributes, nullptr, nullptr,
                          L"A texture used to render objects in the scene", true);
}
Status Texture2DNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }
Status Texture2DNode::registerAttributes(NodeTemplate& t)
{
    t.addNullAttribute(kInstances, L"Instances", NullOptions().docString(L"Reference to all instances of this texture node"));
    return Status::kSuccess;
}

// Only the last device is remembered, so calls that alternate between two devices rebuild every
// time: A, B, A makes three rebuilds.
gl::Texture2d* Texture2DNode::getTexture(gl::Device* device)
{
    // A null cache is rebuilt too: there is no device to compare it with.
    if (m_rebuild || m_texture == nullptr || m_textureDevice != device) {
        // The cached pointer goes in by reference, still holding the previous texture, so the
        // override decides what becomes of it.
        rebuildTexture(device, m_texture);
        m_textureDevice = device;
        // Cleared after the rebuild, so a needsTextureUpdate() made during rebuildTexture is
        // cleared along with it.
        m_rebuild = false;
    }
    return m_texture;
}

} // namespace kvx
