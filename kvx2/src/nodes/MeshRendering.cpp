/*
 * Draws meshes in two stages: MeshNode::render puts a DeferredMesh into the mesh pass, and the
 * pass later asks it for a depth and has it drawn. The DeferredMesh hands itself to its technique
 * as the untyped data argument, and the technique then reads the mesh's unpacked arrays, the
 * instance's material and the transform's world matrix. These are held as plain pointers, so the
 * nodes and the technique must outlive the queued draw. initBuffers has to run before the first
 * draw, since without a technique nothing is queued. Both techniques read vertices from client
 * memory and share the states made by createStates.
 */
#include "kvx2/src/nodes/MeshRendering.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Scene.h"
#include "kvx2/src/Viewport.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/DeviceCaps.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Program.h"
#include "kvx2/src/nodes/DataNodes.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"

#include <cfloat>
#include <vector>

namespace kvx {

namespace {

constexpr unsigned kMeshPass = 0x1000;

// Styles drawn at alpha 0.5. Each of them also counts as shaded, so code that handles this case
// can rely on the shaded setup having run.
bool halfTransparent(int style) { return style == Viewport::kTransparent || style == Viewport::kPeeled; }
// Styles drawn with lighting on in the fixed-function technique and with m_solid in the GLSL one;
// the others are drawn unlit or with m_constant.
bool shaded(int style) { return style == Viewport::kTransparent || style == Viewport::kShaded || style == Viewport::kPeeled; }

String shaderPath(const wchar_t* name) { return Application::getWidgetShadersPath() + name; }

} // namespace

// ---- MeshNode: buffers and drawing

MeshNode::~MeshNode()
{
    // The device keeps the technique's GL resources until it ends.
    delete m_technique;
}

Status MeshNode::initBuffers(gl::Device* device)
{
    // A repeated call keeps the technique already made. A null device leaves the node without one,
    // and that too counts as success, since render then simply queues nothing.
    if (m_technique != nullptr || device == nullptr)
        return Status::kSuccess;
    if (device->getCaps()->hasGL20()) {
        auto* gl2 = new mesh_render_technique_gl2;
        // A failing create has already released whatever it made on the device, so deleting the
        // object is all that is left to do before falling back.
        if (gl2 != nullptr && gl2->create(device, nullptr)) {
            m_technique = gl2;
            return Status::kSuccess;
        }
        // Without its shader programs the GLSL technique cannot draw: use the fixed-function one.
        delete gl2;
    }
    m_technique = new mesh_render_technique_gl1;
    // The result needs no test: it comes from createStates, which returns true in every case.
    if (m_technique != nullptr)
        m_technique->create(device, nullptr);
    return Status::kSuccess;
}

Status MeshNode::destroyBuffers(gl::Device* device)
{
    // Reports failure when there is nothing to release, so the second of two calls in a row
    // returns kFail.
    if (m_technique == nullptr)
        return Status::kFail;
    // destroy must come before delete, because the technique holds the pointers through which its
    // programs, shaders and states go back to the device. Clearing m_technique afterwards lets
    // initBuffers build a new one.
    m_technique->destroy(device);
    delete m_technique;
    m_technique = nullptr;
    return Status::kSuccess;
}

Status MeshNode::updateBuffers(gl::Device* device)
{
    // Both techniques inherit an update that does nothing, as each draw reads the unpacked arrays
    // afresh and no copy in GL memory has to be refreshed.
    if (m_technique != nullptr)
        m_technique->update(device, nullptr, nullptr, nullptr);
    return Status::kSuccess;
}

Status MeshNode::render(sgTransformNode* transform, sgShapeNode* instance, Viewport* viewport, int status, int style)
{
    // kShadedBoxes and above are not drawn here. sgShapeNode::render splits kShadedBoxes into a
    // kBoundingBox call and a kShaded call, so each half arrives with a style this method accepts.
    if (getIsIntermediateObject() || style < 0 || style >= Viewport::kShadedBoxes)
        return Status::kSuccess;
    if (style == Viewport::kBoundingBox)
        return ShapeNode::render(transform, instance, viewport, status, style);
    gl::Device* device = viewport != nullptr ? viewport->getDevice() : nullptr;
    gl::RenderPass* pass = device != nullptr ? device->getRenderPass(kMeshPass) : nullptr;
    // The object is allocated only when both a pass and a technique exist, so a missing one leaks
    // nothing and the draw is skipped with success. No pointer to it is kept here.
    if (pass != nullptr && m_technique != nullptr)
        pass->addDeferredObject(new DeferredMesh(style, m_technique, transform, instance, this, status));
    return Status::kSuccess;
}

// ---- DeferredMesh

DeferredMesh::DeferredMesh(int style, gl::Technique* technique, sgTransformNode* transform_, sgShapeNode* instance_, MeshNode* mesh_,
                           int status_)
    : transform(transform_), instance(instance_), mesh(mesh_), status(status_)
{
    // These two members belong to the base class, so they cannot stand in the initializer list.
    m_renderStyle = style;
    m_technique = technique;
}

void DeferredMesh::render(Viewport* viewport)
{
    // Both techniques cast the untyped pointer straight back to DeferredMesh, so nothing else may
    // be passed as their data.
    if (m_technique != nullptr)
        m_technique->render(viewport, this, false);
}

float DeferredMesh::computeDepth(const Vector3& eye, const Vector3& viewDirection)
{
    if (instance == nullptr)
        return 0.0f;
    const Matrix world = transform != nullptr ? transform->getWorldMatrix() : Matrix();
    const BoundingBox box = instance->getLocalBoundingBox();
    // Starting below any real depth lets the first corner win even when the whole box lies behind
    // the eye and all depths are negative.
    float depth = -FLT_MAX;
    for (int i = 0; i < 8; ++i) {
        // Each bit of i picks the minimum or maximum on one axis: i = 5, binary 101, gives max x,
        // min y and max z, and 0 to 7 cover all eight corners.
        const Vector3 corner{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y, (i & 4) ? box.max.z : box.min.z};
        // The signed distance from the eye along the view direction, if that has unit length: with
        // the eye at the origin looking along (0, 0, -1), a corner at (1, 2, -5) has depth 5.
        const float d = (world.transformVector(corner) - eye).dot(viewDirection);
        if (d > depth)
            depth = d;
    }
    return depth;
}

// ---- the common part of both techniques

bool MeshRenderTechnique::createStates(gl::Device* device)
{
    // One description serves all three raster states. Only the fill and cull modes change between
    // the requests, so m_cullBack and m_cullFront differ in nothing but their cull mode.
    gl::RasterStateDesc raster;
    raster.fillMode = 0;
    raster.cullMode = 0;
    m_wireframe = device->createRasterState(raster);
    raster.fillMode = 1;
    raster.cullMode = 1;
    m_cullBack = device->createRasterState(raster);
    raster.cullMode = 2;
    m_cullFront = device->createRasterState(raster);
    m_alphaBlend = device->createBlendState(gl::alphaBlendDesc());
    const gl::DepthStencilStateDesc depth;
    m_depth0 = device->createDepthStencilState(depth);
    m_depth1 = device->createDepthStencilState(depth);
    return true;
}

void MeshRenderTechnique::destroyStates(gl::Device* device)
{
    // The loops run over the addresses of the members so that clearing reaches the members
    // themselves. A cleared pointer is skipped next time, which makes a second call harmless.
    for (gl::RasterState** state : {&m_wireframe, &m_cullBack, &m_cullFront})
        if (*state != nullptr) {
            device->destroyRasterState(*state);
            *state = nullptr;
        }
    for (gl::DepthStencilState** state : {&m_depth0, &m_depth1})
        if (*state != nullptr) {
            device->destroyDepthStencilState(*state);
            *state = nullptr;
        }
    if (m_alphaBlend != nullptr) {
        device->destroyBlendState(m_alphaBlend);
        m_alphaBlend = nullptr;
    }
}

bool MeshRenderTechnique::beginComponentOffset(Viewport* viewport)
{
    const Scene* scene = viewport->getScene();
    // Without a scene, or in another selection mode, the polygon offset is left alone. The result
    // tells the caller whether it was switched on and has to be passed on to endComponentOffset.
    if (scene == nullptr || scene->getSelectionFilter().getMode() != SelectionFilter::Mode(2))
        return false;
    viewport->getDevice()->setPolygonOffset(0.0f, -0.1f);
    viewport->getDevice()->enablePolygonOffset(true);
    return true;
}

void MeshRenderTechnique::endComponentOffset(Viewport* viewport, bool on)
{
    // Undoes only what beginComponentOffset did, so an offset that was enabled before the draw
    // survives when this draw did not touch it.
    if (on)
        viewport->getDevice()->enablePolygonOffset(false);
}

Colour MeshRenderTechnique::baseColour(Viewport* viewport, const DeferredMesh& mesh)
{
    const MaterialNode* material = mesh.instance != nullptr ? mesh.instance->getMaterial() : nullptr;
    return material != nullptr ? material->getDiffuseColour() : viewport->getStatusColour(Viewport::ObjectStatus(mesh.status));
}

// ---- fixed-function technique

bool MeshNode::mesh_render_technique_gl1::create(gl::Device* device, void*)
{
    // Ambient and specular stay as set here, while render replaces the diffuse colour and the
    // lighting switch for each draw.
    m_material.setAmbient(Colour(0.2f, 0.2f, 0.2f, 0.0f));
    m_material.setDiffuse(Colour(0.6f, 0.6f, 0.6f, 0.0f));
    m_material.setSpecular(Colour(0, 0, 0, 1));
    m_material.enableLighting(true);
    return createStates(device);
}

bool MeshNode::mesh_render_technique_gl1::destroy(gl::Device* device)
{
    destroyStates(device);
    return true;
}

bool MeshNode::mesh_render_technique_gl1::render(Viewport* viewport, void* data, bool)
{
    auto* d = static_cast<DeferredMesh*>(data);
    gl::Device* device = viewport != nullptr ? viewport->getDevice() : nullptr;
    if (d == nullptr || d->mesh == nullptr || device == nullptr)
        return false;
    const MeshUnpacking& arrays = d->mesh->unpacked();
    // The normal array is enabled for every draw below, and GL reads one normal for each vertex it
    // fetches. With fewer normals than vertices it would read past the end of the array.
    if (arrays.vertices.empty() || arrays.normals.size() < arrays.vertices.size())
        return false;
    const int style = d->m_renderStyle;
    const bool offset = beginComponentOffset(viewport);
    device->pushMatrix();
    Colour colour;
    if (shaded(style)) {
        colour = baseColour(viewport, *d);
        // This is set for kShaded too, although the blend state is pushed only for the
        // half-transparent styles.
        colour.a = 0.5f;
        m_material.enableLighting(true);
    } else {
        m_material.enableLighting(false);
        colour = viewport->getStatusColour(Viewport::ObjectStatus(d->status));
    }
    m_material.setDiffuse(colour);
    m_material.bind();

    // With buffer 0 bound, GL takes the pointers below as addresses in client memory; with another
    // buffer bound it would take them as offsets into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vector3), arrays.vertices.data());
    glEnableClientState(GL_NORMAL_ARRAY);
    const Matrix world = d->transform != nullptr ? d->transform->getWorldMatrix() : Matrix();
    const bool indexed = !arrays.indices.empty();
    // Filled on first use, so a draw that needs no inward normals makes no copy. It has to live at
    // this level, because GL reads the memory only when glDrawElements runs, after the lambda has
    // returned.
    std::vector<Vector3> negated;
    auto negatedNormals = [&]() -> const Vector3* {
        if (negated.empty())
            for (const Vector3& n : arrays.normals)
                negated.push_back(-n);
        return negated.data();
    };
    const int culling = viewport->getFaceCulling();

    if (halfTransparent(style)) {
        device->pushRasterState(m_cullBack);
        device->pushBlendState(m_alphaBlend);
        if (culling == Viewport::kCullNone && indexed) {
            // The inside first, with its normals turned inwards, so the outside blends over it.
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            // The inner push keeps this multiplication to the first draw; without it the world
            // matrix would be applied twice to the second one.
            device->pushMatrix();
            device->multMatrix(world);
            glNormalPointer(GL_FLOAT, sizeof(Vector3), negatedNormals());
            // Taking clockwise triangles as front makes GL_BACK culling drop the counter-clockwise
            // ones, so just the triangles seen from behind remain. The winding goes back to GL_CCW
            // right after the draw, because the second draw depends on it.
            glFrontFace(GL_CW);
            glDrawElements(GL_TRIANGLES, GLsizei(arrays.indices.size()), GL_UNSIGNED_INT, arrays.indices.data());
            glFrontFace(GL_CCW);
            device->popMatrix();
        }
    } else if (style == Viewport::kWireframe) {
        device->pushRasterState(m_wireframe);
    } else {
        device->pushRasterState(m_cullBack);
    }
    device->multMatrix(world);
    // The first transparent draw may have left the pointer at the negated normals, so it is set
    // again here.
    glNormalPointer(GL_FLOAT, sizeof(Vector3), arrays.normals.data());
    if (indexed) {
        // The viewport's culling is applied after the raster state was pushed, so that it
        // overrides the cull mode of that state.
        if (culling == Viewport::kCullBack) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        } else if (culling == Viewport::kCullFront) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            // With front faces culled the viewer sees the inside of the surface, so the normals
            // are turned to face the viewer for lighting.
            glNormalPointer(GL_FLOAT, sizeof(Vector3), negatedNormals());
        } else if (style != Viewport::kTransparent) {
            // Nothing is culled, so both sides are drawn. kTransparent is left out because its
            // inside was drawn above, and the back-face culling enabled there must stay on for
            // this draw to add just the outside.
            glDisable(GL_CULL_FACE);
        }
        glDrawElements(GL_TRIANGLES, GLsizei(arrays.indices.size()), GL_UNSIGNED_INT, arrays.indices.data());
    } else {
        // Without an index list, each three consecutive vertices form a triangle: 6 vertices give
        // 2 triangles.
        device->draw(gl::kTriangles, 0, unsigned(arrays.vertices.size()));
    }
    if (halfTransparent(style)) {
        // States are popped in the reverse order of the pushes, under the same style tests.
        device->popBlendState(m_alphaBlend);
        device->popRasterState(m_cullBack);
    } else if (style == Viewport::kWireframe) {
        device->popRasterState(m_wireframe);
    } else {
        device->popRasterState(m_cullBack);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (shaded(style))
        m_material.unbind();
    device->popMatrix();
    endComponentOffset(viewport, offset);
    return true;
}

// ---- GLSL technique

bool MeshNode::mesh_render_technique_gl2::create(gl::Device* device, void*)
{
    // Each step runs only if the one before it succeeded, so a shader that fails leaves its
    // program null. That is why testing the two programs below is enough to detect any failure.
    m_solidVertex = makeVertexShader(device, shaderPath(L"solid_widget_gl2.vs").c_str());
    if (m_solidVertex != nullptr)
        m_solidFragment = makeFragmentShader(device, shaderPath(L"solid_widget_gl2.fs").c_str());
    if (m_solidFragment != nullptr)
        m_solid = makeVertexProgram(device, m_solidVertex, m_solidFragment, nullptr);
    m_constantVertex = makeVertexShader(device, shaderPath(L"constant_colour_gl2.vs").c_str());
    if (m_constantVertex != nullptr)
        m_constantFragment = makeFragmentShader(device, shaderPath(L"constant_colour_gl2.fs").c_str());
    if (m_constantFragment != nullptr)
        m_constant = makeVertexProgram(device, m_constantVertex, m_constantFragment, nullptr);
    createStates(device);
    if (m_solid == nullptr || m_constant == nullptr) {
        // Releases the states and whichever shaders were made, as destroy skips null pointers.
        destroy(device);
        return false;
    }
    return true;
}

bool MeshNode::mesh_render_technique_gl2::destroy(gl::Device* device)
{
    // Programs are released before the shaders they were made from, and each pointer is cleared so
    // that a repeated call finds nothing to do.
    for (gl::Program** program : {&m_solid, &m_constant})
        if (*program != nullptr) {
            device->destroyProgram(*program);
            *program = nullptr;
        }
    for (gl::Shader** shader : {&m_solidVertex, &m_solidFragment, &m_constantVertex, &m_constantFragment})
        if (*shader != nullptr) {
            device->destroyShader(*shader);
            *shader = nullptr;
        }
    destroyStates(device);
    return true;
}

bool MeshNode::mesh_render_technique_gl2::render(Viewport* viewport, void* data, bool)
{
    auto* d = static_cast<DeferredMesh*>(data);
    gl::Device* device = viewport != nullptr ? viewport->getDevice() : nullptr;
    if (d == nullptr || d->mesh == nullptr || device == nullptr || m_solid == nullptr || m_constant == nullptr)
        return false;
    const MeshUnpacking& arrays = d->mesh->unpacked();
    // Indices are required here because glDrawElements is the only draw call; the fixed-function
    // technique can also draw plain vertex runs.
    if (arrays.vertices.empty() || arrays.indices.empty())
        return false;
    const int style = d->m_renderStyle;
    const bool offset = beginComponentOffset(viewport);
    device->pushMatrix();
    device->multMatrix(d->transform != nullptr ? d->transform->getWorldMatrix() : Matrix());
    gl::Program* program = shaded(style) ? m_solid : m_constant;
    if (shaded(style)) {
        m_solid->bind();
        m_solid->setDefaultAmbient(style);
    } else {
        const Colour status = viewport->getStatusColour(Viewport::ObjectStatus(d->status));
        glColor4f(status.r, status.g, status.b, 1.0f);
        m_constant->bind();
    }
    Colour colour = baseColour(viewport, *d);
    if (halfTransparent(style))
        colour.a = 0.5f;
    // This colour holds for the whole mesh unless the colour array is enabled below, in which case
    // GL takes each vertex's colour from the array instead.
    glColor4f(colour.r, colour.g, colour.b, colour.a);

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Normals and colours are optional here, but an array that is too short is left out
    // altogether, since GL would read beyond its end.
    const bool normals = arrays.normals.size() >= arrays.vertices.size();
    const bool colours = arrays.colours.size() >= arrays.vertices.size();
    if (normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, sizeof(Vector3), arrays.normals.data());
    }
    if (colours) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, sizeof(Colour), arrays.colours.data());
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vector3), arrays.vertices.data());
    if (style == Viewport::kWireframe)
        device->pushRasterState(m_wireframe);
    glDrawElements(GL_TRIANGLES, GLsizei(arrays.indices.size()), GL_UNSIGNED_INT, arrays.indices.data());
    if (style == Viewport::kWireframe)
        device->popRasterState(m_wireframe);
    // Disabling an array that was not enabled has no effect in GL, so the two optional arrays need
    // no test.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    program->unbind();
    device->popMatrix();
    endComponentOffset(viewport, offset);
    return true;
}

} // namespace kvx
