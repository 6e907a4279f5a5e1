#include "platform/scenix/SceneRendererGL2.h"

#include "platform/scenix/GLHeaders.h"

#include <cmath>
#include <unordered_map>
#include <vector>

namespace nvgl {

namespace {

using nvmath::Mat44f;

constexpr unsigned kMaxLights = 8;
// The attributes the fixed-function pipeline draws; tangents and binormals have no use here.
constexpr unsigned kDrawnAttributes[] = {nvsg::NVSG_POSITION, nvsg::NVSG_NORMAL, nvsg::NVSG_COLOR,
                                         nvsg::NVSG_TEXCOORD0};

GLenum glModeOf(unsigned type)
{
    switch (type) {
    case nvsg::PRIMITIVE_POINTS: return GL_POINTS;
    case nvsg::PRIMITIVE_LINE_STRIP: return GL_LINE_STRIP;
    case nvsg::PRIMITIVE_LINE_LOOP: return GL_LINE_LOOP;
    case nvsg::PRIMITIVE_LINES: return GL_LINES;
    case nvsg::PRIMITIVE_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    case nvsg::PRIMITIVE_TRIANGLE_FAN: return GL_TRIANGLE_FAN;
    case nvsg::PRIMITIVE_TRIANGLES: return GL_TRIANGLES;
    default: return GL_INVALID_ENUM;
    }
}

// Column-major GL projection of the camera for a target of the given aspect, its clip range
// widened to hold the scene's bounds.
void projectionOf(const nvsg::Camera& camera, float aspect, const nvmath::Sphere3f& sceneBounds, float out[16])
{
    for (int i = 0; i < 16; ++i)
        out[i] = 0.0f;
    float nearD = 0.1f;
    float farD = 1000.0f;
    if (const auto* frustum = dynamic_cast<const nvsg::FrustumCamera*>(&camera))
        frustum->getClipRangeHolding(sceneBounds, nearD, farD);
    if (const auto* parallel = dynamic_cast<const nvsg::ParallelCamera*>(&camera)) {
        const float h = parallel->getWindowHeight();
        const float w = h * aspect;
        out[0] = 2.0f / w;
        out[5] = 2.0f / h;
        out[10] = -2.0f / (farD - nearD);
        out[14] = -(farD + nearD) / (farD - nearD);
        out[15] = 1.0f;
        return;
    }
    const auto* perspective = dynamic_cast<const nvsg::PerspectiveCamera*>(&camera);
    const float fov = perspective ? perspective->getFieldOfView() : 0.7853982f;
    const float f = 1.0f / std::tan(fov * 0.5f);
    out[0] = f / aspect;
    out[5] = f;
    out[10] = (farD + nearD) / (nearD - farD);
    out[11] = -1.0f;
    out[14] = 2.0f * farD * nearD / (nearD - farD);
}

void setFace(GLenum face, const nvsg::Material::Face& values)
{
    const float ambient[4] = {values.ambient.x, values.ambient.y, values.ambient.z, values.opacity};
    const float diffuse[4] = {values.diffuse.x, values.diffuse.y, values.diffuse.z, values.opacity};
    const float specular[4] = {values.specular.x, values.specular.y, values.specular.z, values.opacity};
    const float emission[4] = {values.emissive.x, values.emissive.y, values.emissive.z, values.opacity};
    glMaterialfv(face, GL_AMBIENT, ambient);
    glMaterialfv(face, GL_DIFFUSE, diffuse);
    glMaterialfv(face, GL_SPECULAR, specular);
    glMaterialfv(face, GL_EMISSION, emission);
    glMaterialf(face, GL_SHININESS, std::fmin(std::fmax(values.specularExponent, 0.0f), 128.0f));
}

} // namespace

class SceneRendererGL2::Drawer
{
public:
    ~Drawer()
    {
        for (auto& [set, buffers] : m_vertexBuffers)
            deleteBuffers(buffers);
        for (auto& [set, buffer] : m_indexBuffers)
            glDeleteBuffers(1, &buffer.id);
    }

    void render(const nvsg::ViewState& viewState, RenderTargetGL& target);
    unsigned long uploads() const { return m_uploads; }
    unsigned bufferedSets() const { return unsigned(m_vertexBuffers.size() + m_indexBuffers.size()); }

private:
    struct VertexBuffers
    {
        nvsg::VertexAttributeSetSharedPtr owner;
        unsigned revision = 0;
        GLuint ids[nvsg::NVSG_VERTEX_ATTRIB_COUNT] = {};
    };
    struct IndexBuffer
    {
        nvsg::IndexSetSharedPtr owner;
        unsigned revision = 0;
        GLuint id = 0;
    };
    struct Overlay
    {
        const nvsg::GeoNode* node;
        Mat44f world;
    };

    void traverse(const nvsg::Node* node, const Mat44f& world);
    void drawGeoNode(const nvsg::GeoNode& node, const Mat44f& world);
    void drawPrimitive(const nvsg::Primitive& primitive, const nvsg::StateSet* stateSet);
    void applyMaterial(const nvsg::Material* material, bool lit, bool colored);
    void enableLight(unsigned slot, const nvsg::LightSource& light, const Mat44f& world);
    void setHeadlight();
    const VertexBuffers& vertexBuffersOf(const nvsg::VertexAttributeSet& set);
    const IndexBuffer& indexBufferOf(const nvsg::IndexSet& set);
    static void deleteBuffers(VertexBuffers& buffers);
    void dropUnreferenced();

    std::unordered_map<const nvsg::VertexAttributeSet*, VertexBuffers> m_vertexBuffers;
    std::unordered_map<const nvsg::IndexSet*, IndexBuffer> m_indexBuffers;
    std::vector<Overlay> m_overlays;
    unsigned long m_uploads = 0;
    Mat44f m_view;
    unsigned m_mask = 0xFFFFFFFFu;
    unsigned m_lightCount = 0;
    bool m_lightingOn = false;
    bool m_colorMaterialOn = false;
    // The material last applied in this render, so runs of primitives sharing one skip it.
    const nvsg::Material* m_lastMaterial = nullptr;
    bool m_lastLit = false;
    bool m_anyMaterialApplied = false;
    GLuint m_restartIndex = 0xFFFFFFFFu;
};

void SceneRendererGL2::Drawer::render(const nvsg::ViewState& viewState, RenderTargetGL& target)
{
    nvsg::SceneSharedPtr scene;
    nvsg::CameraSharedPtr camera;
    {
        nvutil::ReadLock lock(viewState);
        scene = viewState.getScene();
        camera = viewState.getCamera();
        m_mask = viewState.getTraversalMask();
    }
    if (!scene || !camera)
        return;
    nvsg::NodeSharedPtr root;
    {
        nvutil::ReadLock lock(*scene);
        root = scene->getRootNode();
    }
    // Cameras move without being zoomed (dolly, pan, tracking): the clip range follows the
    // scene on every frame rather than only where the last zoom put it.
    nvmath::Sphere3f bounds;
    if (root) {
        nvutil::ReadLock lock(*root);
        bounds = root->getBoundingSphere();
    }
    float projection[16];
    {
        nvutil::ReadLock lock(*camera);
        const float aspect = target.getHeight() > 0 ? float(target.getWidth()) / float(target.getHeight()) : 1.0f;
        projectionOf(*camera, aspect, bounds, projection);
        m_view = camera->getWorldToViewMatrix();
    }

    // Everything the renderer sets is put back, so a caller's state (the stencil test of
    // an outline pass, say) reaches the draw and survives it.
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_TRANSFORM_BIT |
                 GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT | GL_LINE_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);
    const float noAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    for (unsigned i = 0; i < kMaxLights; ++i)
        glDisable(GL_LIGHT0 + i);
    m_lightingOn = false;
    m_colorMaterialOn = false;
    m_anyMaterialApplied = false;
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_PRIMITIVE_RESTART);
    m_restartIndex = 0xFFFFFFFFu;
    glPrimitiveRestartIndex(m_restartIndex);
    m_lightCount = 0;
    setHeadlight();

    m_overlays.clear();
    traverse(root.get(), Mat44f());
    if (!m_overlays.empty()) {
        // Overlays lie over everything drawn before them.
        glDisable(GL_DEPTH_TEST);
        for (const Overlay& overlay : m_overlays) {
            nvutil::ReadLock lock(*overlay.node);
            drawGeoNode(*overlay.node, overlay.world);
        }
        m_overlays.clear();
    }

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisable(GL_PRIMITIVE_RESTART);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    dropUnreferenced();
}

void SceneRendererGL2::Drawer::traverse(const nvsg::Node* node, const Mat44f& world)
{
    if (node == nullptr || (node->getTraversalMask() & m_mask) == 0)
        return;
    nvutil::ReadLock lock(*node);
    if (const auto* geo = dynamic_cast<const nvsg::GeoNode*>(node)) {
        if (geo->getHints() & nvsg::HINT_OVERLAY)
            m_overlays.push_back({geo, world});
        else
            drawGeoNode(*geo, world);
        return;
    }
    const auto* group = dynamic_cast<const nvsg::Group*>(node);
    if (group == nullptr)
        return;
    Mat44f inner = world;
    if (const auto* transform = dynamic_cast<const nvsg::Transform*>(group))
        inner = transform->getMatrix() * world;

    const unsigned lightsBefore = m_lightCount;
    for (unsigned i = 0; i < group->getNumberOfLightSources() && m_lightCount < kMaxLights; ++i) {
        const nvsg::LightSource* light = group->getLightSource(i).get();
        if (light == nullptr || (light->getTraversalMask() & m_mask) == 0)
            continue;
        nvutil::ReadLock lightLock(*light);
        enableLight(m_lightCount++, *light, inner);
    }
    for (unsigned i = 0; i < group->getNumberOfChildren(); ++i)
        if (group->isChildTraversed(i))
            traverse(group->getChild(i).get(), inner);
    if (m_lightCount != lightsBefore) {
        for (unsigned slot = lightsBefore; slot < m_lightCount; ++slot)
            glDisable(GL_LIGHT0 + slot);
        m_lightCount = lightsBefore;
        if (m_lightCount == 0)
            setHeadlight();
    }
}

void SceneRendererGL2::Drawer::setHeadlight()
{
    // A scene without lights of its own is lit from the eye.
    glLoadIdentity();
    const float position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glEnable(GL_LIGHT0);
}

void SceneRendererGL2::Drawer::enableLight(unsigned slot, const nvsg::LightSource& light, const Mat44f& world)
{
    const GLenum id = GL_LIGHT0 + slot;
    const Mat44f modelView = world * m_view;
    glLoadMatrixf(modelView.data());
    const nvmath::Vec3f& a = light.getAmbientColor();
    const nvmath::Vec3f& d = light.getDiffuseColor();
    const nvmath::Vec3f& s = light.getSpecularColor();
    const float ambient[4] = {a.x, a.y, a.z, 1.0f};
    const float diffuse[4] = {d.x, d.y, d.z, 1.0f};
    const float specular[4] = {s.x, s.y, s.z, 1.0f};
    glLightfv(id, GL_AMBIENT, ambient);
    glLightfv(id, GL_DIFFUSE, diffuse);
    glLightfv(id, GL_SPECULAR, specular);
    if (const auto* directed = dynamic_cast<const nvsg::DirectedLight*>(&light)) {
        const nvmath::Vec3f& dir = directed->getDirection();
        const float position[4] = {-dir.x, -dir.y, -dir.z, 0.0f};
        glLightfv(id, GL_POSITION, position);
    }
    glEnable(id);
}

void SceneRendererGL2::Drawer::drawGeoNode(const nvsg::GeoNode& node, const Mat44f& world)
{
    const Mat44f modelView = world * m_view;
    glLoadMatrixf(modelView.data());
    for (unsigned i = 0; i < node.getNumberOfDrawables(); ++i) {
        const auto* primitive = dynamic_cast<const nvsg::Primitive*>(node.getDrawable(i).get());
        if (primitive == nullptr || (primitive->getTraversalMask() & m_mask) == 0)
            continue;
        nvutil::ReadLock lock(*primitive);
        drawPrimitive(*primitive, node.getStateSet(i).get());
    }
}

void SceneRendererGL2::Drawer::applyMaterial(const nvsg::Material* material, bool lit, bool colored)
{
    static const nvsg::Material::Face kDefaultFace;
    if (m_anyMaterialApplied && material == m_lastMaterial && lit == m_lastLit && colored == m_colorMaterialOn)
        return;
    m_anyMaterialApplied = true;
    m_lastMaterial = material;
    m_lastLit = lit;
    const nvsg::Material::Face& front = material ? material->getFace(nvsg::NVSG_FRONT_FACE) : kDefaultFace;
    if (lit != m_lightingOn) {
        lit ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
        m_lightingOn = lit;
    }
    if (colored != m_colorMaterialOn) {
        colored ? glEnable(GL_COLOR_MATERIAL) : glDisable(GL_COLOR_MATERIAL);
        m_colorMaterialOn = colored;
    }
    const bool translucent = front.opacity < 1.0f;
    if (translucent) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    if (lit) {
        setFace(GL_FRONT, front);
        setFace(GL_BACK, material ? material->getFace(nvsg::NVSG_BACK_FACE) : kDefaultFace);
    } else if (!colored) {
        // Unlit geometry without colours of its own shows the material's diffuse colour.
        glColor4f(front.diffuse.x, front.diffuse.y, front.diffuse.z, front.opacity);
    }
}

void SceneRendererGL2::Drawer::drawPrimitive(const nvsg::Primitive& primitive, const nvsg::StateSet* stateSet)
{
    const GLenum mode = glModeOf(primitive.getPrimitiveType());
    const nvsg::VertexAttributeSet* vertices = primitive.getVertexAttributeSet().get();
    if (mode == GL_INVALID_ENUM || vertices == nullptr)
        return;
    nvutil::ReadLock vertexLock(*vertices);
    if (vertices->getNumberOfVertices() == 0 || !vertices->isEnabled(nvsg::NVSG_POSITION))
        return;

    const bool hasNormals = vertices->isEnabled(nvsg::NVSG_NORMAL) &&
                            vertices->getAttribute(nvsg::NVSG_NORMAL).components == 3;
    const bool hasColors = vertices->isEnabled(nvsg::NVSG_COLOR) &&
                           vertices->getAttribute(nvsg::NVSG_COLOR).components >= 3;
    const bool triangles = mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN;
    nvsg::MaterialSharedPtr material;
    if (stateSet != nullptr) {
        nvutil::ReadLock lock(*stateSet);
        material = stateSet->getMaterial();
    }
    {
        const bool lit = triangles && hasNormals;
        if (material) {
            nvutil::ReadLock lock(*material);
            applyMaterial(material.get(), lit, hasColors);
        } else {
            applyMaterial(nullptr, lit, hasColors);
        }
    }

    const VertexBuffers& buffers = vertexBuffersOf(*vertices);
    for (unsigned attribute : kDrawnAttributes) {
        const nvsg::VertexAttributeSet::Attribute& data = vertices->getAttribute(attribute);
        const bool used = data.enabled && data.count > 0 && (attribute != nvsg::NVSG_NORMAL || hasNormals) &&
                          (attribute != nvsg::NVSG_COLOR || hasColors);
        GLenum array = GL_VERTEX_ARRAY;
        switch (attribute) {
        case nvsg::NVSG_NORMAL: array = GL_NORMAL_ARRAY; break;
        case nvsg::NVSG_COLOR: array = GL_COLOR_ARRAY; break;
        case nvsg::NVSG_TEXCOORD0: array = GL_TEXTURE_COORD_ARRAY; break;
        default: break;
        }
        if (!used) {
            glDisableClientState(array);
            continue;
        }
        glEnableClientState(array);
        glBindBuffer(GL_ARRAY_BUFFER, buffers.ids[attribute]);
        const GLint components = GLint(data.components);
        switch (attribute) {
        case nvsg::NVSG_POSITION: glVertexPointer(components, GL_FLOAT, 0, nullptr); break;
        case nvsg::NVSG_NORMAL: glNormalPointer(GL_FLOAT, 0, nullptr); break;
        case nvsg::NVSG_COLOR: glColorPointer(components, GL_FLOAT, 0, nullptr); break;
        default: glTexCoordPointer(components, GL_FLOAT, 0, nullptr); break;
        }
    }

    const nvsg::IndexSet* indices = primitive.getIndexSet().get();
    if (indices == nullptr) {
        glDrawArrays(mode, 0, GLsizei(vertices->getNumberOfVertices()));
        return;
    }
    nvutil::ReadLock indexLock(*indices);
    if (indices->getNumberOfIndices() == 0)
        return;
    const IndexBuffer& buffer = indexBufferOf(*indices);
    if (indices->getPrimitiveRestartIndex() != m_restartIndex) {
        m_restartIndex = indices->getPrimitiveRestartIndex();
        glPrimitiveRestartIndex(m_restartIndex);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer.id);
    glDrawElements(mode, GLsizei(indices->getNumberOfIndices()), GL_UNSIGNED_INT, nullptr);
}

const SceneRendererGL2::Drawer::VertexBuffers&
SceneRendererGL2::Drawer::vertexBuffersOf(const nvsg::VertexAttributeSet& set)
{
    VertexBuffers& buffers = m_vertexBuffers[&set];
    if (buffers.owner && buffers.revision == set.getRevision())
        return buffers;
    if (!buffers.owner)
        buffers.owner = nvsg::VertexAttributeSetSharedPtr(const_cast<nvsg::VertexAttributeSet*>(&set));
    buffers.revision = set.getRevision();
    for (unsigned attribute : kDrawnAttributes) {
        const nvsg::VertexAttributeSet::Attribute& data = set.getAttribute(attribute);
        if (!data.enabled || data.valueCount() == 0)
            continue;
        if (buffers.ids[attribute] == 0)
            glGenBuffers(1, &buffers.ids[attribute]);
        glBindBuffer(GL_ARRAY_BUFFER, buffers.ids[attribute]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.valueCount() * sizeof(float)), data.values(), GL_STATIC_DRAW);
    }
    ++m_uploads;
    return buffers;
}

const SceneRendererGL2::Drawer::IndexBuffer& SceneRendererGL2::Drawer::indexBufferOf(const nvsg::IndexSet& set)
{
    IndexBuffer& buffer = m_indexBuffers[&set];
    if (buffer.owner && buffer.revision == set.getRevision())
        return buffer;
    if (!buffer.owner)
        buffer.owner = nvsg::IndexSetSharedPtr(const_cast<nvsg::IndexSet*>(&set));
    buffer.revision = set.getRevision();
    if (buffer.id == 0)
        glGenBuffers(1, &buffer.id);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer.id);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(set.getData().size() * sizeof(std::uint32_t)),
                 set.getData().data(), GL_STATIC_DRAW);
    ++m_uploads;
    return buffer;
}

void SceneRendererGL2::Drawer::deleteBuffers(VertexBuffers& buffers)
{
    for (GLuint& id : buffers.ids)
        if (id != 0)
            glDeleteBuffers(1, &id);
}

void SceneRendererGL2::Drawer::dropUnreferenced()
{
    // The cache holds a reference, so a set is never replaced by a new one at its address
    // while buffered; once that reference is the last, the geometry is gone from the scene.
    for (auto it = m_vertexBuffers.begin(); it != m_vertexBuffers.end();) {
        if (it->second.owner->getRefCount() == 1) {
            deleteBuffers(it->second);
            it = m_vertexBuffers.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_indexBuffers.begin(); it != m_indexBuffers.end();) {
        if (it->second.owner->getRefCount() == 1) {
            glDeleteBuffers(1, &it->second.id);
            it = m_indexBuffers.erase(it);
        } else {
            ++it;
        }
    }
}

SceneRendererGL2::SceneRendererGL2(const nvui::RenderTargetSharedPtr& target)
    : nvui::SceneRenderer(target), m_drawer(std::make_unique<Drawer>())
{
}

SceneRendererGL2::~SceneRendererGL2() = default;

nvutil::SmartPtr<SceneRendererGL2> SceneRendererGL2::create(const nvui::RenderTargetSharedPtr& target)
{
    return nvutil::SmartPtr<SceneRendererGL2>(new SceneRendererGL2(target));
}

unsigned long SceneRendererGL2::getUploadCount() const
{
    return m_drawer->uploads();
}

unsigned SceneRendererGL2::getBufferedSetCount() const
{
    return m_drawer->bufferedSets();
}

void SceneRendererGL2::doRender(const nvsg::ViewStateSharedPtr& viewState, const nvui::RenderTargetSharedPtr& target)
{
    auto* glTarget = dynamic_cast<RenderTargetGL*>(target.get());
    if (glTarget == nullptr || !glTarget->beginRendering())
        return;
    m_drawer->render(*viewState, *glTarget);
    glTarget->endRendering();
}

} // namespace nvgl
