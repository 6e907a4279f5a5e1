#pragma once

// How a mesh is drawn: each draw queues a DeferredMesh in render pass 0x1000, which the pass
// later draws depth sorted through the mesh's technique, the GLSL one on OpenGL 2.0 or the
// fixed-function one otherwise.

#include "kvx2/src/gl/FFProgram.h"
#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/gl/Technique.h"
#include "kvx2/src/nodes/GeometryNodes.h"

namespace kvx {

class KVX2_API DeferredMesh : public gl::DeferredRenderObject
{
public:
    DeferredMesh(int style, gl::Technique* technique, sgTransformNode* transform, sgShapeNode* instance, MeshNode* mesh, int status);
    void render(Viewport* viewport) override;
    /// The farthest corner of the instance's box in world space, along the view direction.
    float computeDepth(const Vector3& eye, const Vector3& viewDirection) override;

    sgTransformNode* transform;
    sgShapeNode* instance;
    MeshNode* mesh;
    int status;
};

/// The states both mesh techniques draw with.
class KVX2_API MeshRenderTechnique : public gl::Technique
{
public:
    bool update(gl::Device*, void*, void*, void*) override { return true; }
    bool renderTransparent(Viewport*, void*, std::uint32_t) override { return false; }

protected:
    /// Takes the six states from the device's cache.
    bool createStates(gl::Device* device);
    void destroyStates(gl::Device* device);
    /// Polygon offset while components are edited, so their overlays stay in front.
    static bool beginComponentOffset(Viewport* viewport);
    static void endComponentOffset(Viewport* viewport, bool on);
    /// The material's diffuse colour of the instance, else the status colour.
    static Colour baseColour(Viewport* viewport, const DeferredMesh& mesh);

    gl::RasterState* m_wireframe = nullptr;
    gl::RasterState* m_cullBack = nullptr;
    gl::RasterState* m_cullFront = nullptr;
    gl::BlendState* m_alphaBlend = nullptr;
    gl::DepthStencilState* m_depth0 = nullptr;
    gl::DepthStencilState* m_depth1 = nullptr;
};

class KVX2_API MeshNode::mesh_render_technique_gl1 : public MeshRenderTechnique
{
public:
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;
    bool render(Viewport* viewport, void* data, bool flag) override;

private:
    gl::FFProgram m_material;
};

class KVX2_API MeshNode::mesh_render_technique_gl2 : public MeshRenderTechnique
{
public:
    /// False when either program cannot be made from its shader files.
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;
    bool render(Viewport* viewport, void* data, bool flag) override;

private:
    gl::Shader* m_solidVertex = nullptr;
    gl::Shader* m_solidFragment = nullptr;
    gl::Program* m_solid = nullptr;
    gl::Shader* m_constantVertex = nullptr;
    gl::Shader* m_constantFragment = nullptr;
    gl::Program* m_constant = nullptr;
};

} // namespace kvx
