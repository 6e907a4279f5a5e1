/*
 * Draws a view state's scene with the fixed-function GL pipeline. doRender begins the target and
 * passes it to a Drawer, which turns the node tree into a flat list of Ops and then plays that
 * list back. Ops refer by index to matrices, lights and material faces kept in side arrays, and
 * those indices hold for one render only. Vertex and index buffers live longer, cached per set and
 * renewed when the set's revision changes. The GL context has to be current during a render, and
 * also when the renderer is destroyed with buffers still cached.
 */
#include "platform/scenix/SceneRendererGL2.h"

#include "platform/scenix/GLHeaders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace nvgl {

namespace {

using nvmath::Mat44f;

// Fixed-function GL promises at least eight lights, so slots 0 to 7 exist without asking the
// driver.
constexpr unsigned kMaxLights = 8;
// The attributes the fixed-function pipeline draws. Nothing is textured, so texture
// coordinates have no use (an enabled texture coordinate array would only make the driver
// build another vertex program for the same pixels), nor have tangents and binormals.
constexpr unsigned kDrawnAttributes[] = {nvsg::NVSG_POSITION, nvsg::NVSG_NORMAL, nvsg::NVSG_COLOR};
// Runs parallel to kDrawnAttributes: one index picks both the attribute and its client array, so
// the two lists must keep the same order and length.
constexpr GLenum kClientArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY};

// An unknown type answers GL_INVALID_ENUM, which recordPrimitive takes as nothing to draw. Zero
// could not serve as that marker, because GL_POINTS is 0.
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
    // These distances stay in force for a camera that is not a FrustumCamera.
    float nearD = 0.1f;
    float farD = 1000.0f;
    if (const auto* frustum = dynamic_cast<const nvsg::FrustumCamera*>(&camera))
        frustum->getClipRangeHolding(sceneBounds, nearD, farD);
    if (const auto* parallel = dynamic_cast<const nvsg::ParallelCamera*>(&camera)) {
        // A window height of 10 at aspect 1.5 is 15 wide, so x is scaled by 2/15 and y by 0.2.
        // With near 1 and far 11, out[10] is -0.2 and out[14] is -1.2: eye z -1 maps to -1 and eye
        // z -11 to 1.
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
    // The angle is vertical and in radians; a camera of another kind gets 45 degrees, which makes
    // f about 2.414.
    const float fov = perspective ? perspective->getFieldOfView() : 0.7853982f;
    const float f = 1.0f / std::tan(fov * 0.5f);
    out[0] = f / aspect;
    out[5] = f;
    // The -1 in out[11] puts -z into w for the perspective divide. With near 1 and far 3, out[10]
    // is -2 and out[14] is -3: eye z -1 gives -1/1 = -1, and eye z -3 gives 3/3 = 1.
    out[10] = (farD + nearD) / (nearD - farD);
    out[11] = -1.0f;
    out[14] = 2.0f * farD * nearD / (nearD - farD);
}

// Has to compare every value that setFace sends. A value left out here would let setFaces load the
// front's value for a back face that differs in it.
bool sameFace(const nvsg::Material::Face& a, const nvsg::Material::Face& b)
{
    return a.ambient == b.ambient && a.diffuse == b.diffuse && a.specular == b.specular && a.emissive == b.emissive &&
           a.specularExponent == b.specularExponent && a.opacity == b.opacity;
}

// Opacity goes into the alpha of each colour; under GL lighting the diffuse alpha is the one that
// becomes the vertex's alpha, and so drives blending.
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
    // GL accepts a shininess of 0 to 128 only and rejects other values with an error, leaving the
    // old one in place. An exponent of 200 is therefore sent as 128, and -1 as 0.
    glMaterialf(face, GL_SHININESS, std::fmin(std::fmax(values.specularExponent, 0.0f), 128.0f));
}

// A shared lock on an object that may be absent.
template <typename T>
class ReadLockIf
{
public:
    explicit ReadLockIf(const T* object) : m_object(object)
    {
        if (m_object != nullptr)
            m_object->lockShared();
    }
    ~ReadLockIf()
    {
        if (m_object != nullptr)
            m_object->unlockShared();
    }
    ReadLockIf(const ReadLockIf&) = delete;
    ReadLockIf& operator=(const ReadLockIf&) = delete;

private:
    // Not a counted reference: the object has to outlive the guard.
    const T* m_object;
};

} // namespace

// A render walks the scene once, under its locks: it uploads what changed, gathers the
// scene's bounds and records what to draw. The clip range needs the bounds before anything
// is drawn, so the GL draw calls follow from the record, which needs no locks.
class SceneRendererGL2::Drawer
{
public:
    // Deletes GL names, so it needs the context, or one sharing its objects, to be current.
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
    const nvmath::Sphere3f& lastSceneBounds() const { return m_sceneBounds; }

private:
    // The owner keeps the set alive, so the map's pointer key stays valid. The revision is the one
    // last uploaded. ids is indexed by attribute number, not by position in kDrawnAttributes, and
    // holds 0 where nothing was uploaded.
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
    // No faces (the default material), no matrix loaded.
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    static constexpr unsigned kArrays = std::size(kDrawnAttributes);
    // One recorded step of the draw, in order.
    struct Op
    {
        enum Kind : std::uint8_t
        {
            Draw,
            Light,     // enable light `slot` with m_lights[data]
            LightsOff, // disable slots from `slot` to `data`; headlight when `headlight`
        };
        Kind kind = Draw;
        bool lit = false;
        bool colored = false;
        bool headlight = false;
        std::uint32_t matrix = 0; // the model-view matrix in m_matrices
        std::uint32_t slot = 0;
        std::uint32_t data = 0;
        // Draw: the material (compared only, never read) and its faces in m_faces.
        const nvsg::Material* material = nullptr;
        std::uint32_t faces = kNone;
        GLenum mode = 0;
        GLuint buffers[kArrays] = {};
        GLint components[kArrays] = {}; // 0: the array is off
        GLuint indexBuffer = 0;         // 0: drawn as arrays
        GLsizei count = 0;
        GLuint restartIndex = 0;
    };
    struct LightValues
    {
        float ambient[4];
        float diffuse[4];
        float specular[4];
        float position[4];
        bool directed;
    };
    // Copies, so that the replay can load a material without locking it.
    struct Faces
    {
        nvsg::Material::Face front;
        nvsg::Material::Face back;
    };

    nvmath::Sphere3f record(const nvsg::Node* node, const Mat44f& world, std::vector<Op>& ops);
    nvmath::Sphere3f recordGeoNode(const nvsg::GeoNode& node, const Mat44f& world, std::vector<Op>& ops);
    nvmath::Sphere3f recordPrimitive(const nvsg::Primitive& primitive, const nvsg::StateSet* stateSet,
                                     std::uint32_t matrix, std::vector<Op>& ops);
    void recordLight(unsigned slot, const nvsg::LightSource& light, const Mat44f& world, std::vector<Op>& ops);
    std::uint32_t addMatrix(const Mat44f& world);
    void replay(const std::vector<Op>& ops);
    void drawRecorded(const Op& op);
    void applyMaterial(const Op& op);
    void setFaces(const Op& op);
    void enableLight(const Op& op);
    void setHeadlight();
    const VertexBuffers& vertexBuffersOf(const nvsg::VertexAttributeSet& set);
    const IndexBuffer& indexBufferOf(const nvsg::IndexSet& set);
    static void deleteBuffers(VertexBuffers& buffers);
    void dropUnreferenced();

    std::unordered_map<const nvsg::VertexAttributeSet*, VertexBuffers> m_vertexBuffers;
    std::unordered_map<const nvsg::IndexSet*, IndexBuffer> m_indexBuffers;
    // The record of one render; kept between renders for their storage.
    std::vector<Op> m_ops;
    std::vector<Op> m_overlayOps;
    // Model-view matrices, found through Op::matrix; a geometry node adds one and so does a
    // recorded light.
    std::vector<Mat44f> m_matrices;
    std::vector<LightValues> m_lights;
    std::vector<Faces> m_faces;
    // The state set last read in this render and its material (null for none).
    const nvsg::StateSet* m_recordedStateSet = nullptr;
    const nvsg::Material* m_recordedMaterial = nullptr;
    // Needed beside the pointer because null is a valid state set, and because a pointer left by
    // the previous render may match although the material has changed since.
    bool m_stateSetRecorded = false;
    nvmath::Sphere3f m_sceneBounds;
    unsigned long m_uploads = 0;
    Mat44f m_view;
    unsigned m_mask = 0xFFFFFFFFu;
    // Light slots in use at the current point of the walk; a group puts the count back when it is
    // left.
    unsigned m_lightCount = 0;
    // The GL state the draws left, so runs of primitives sharing a state set it once.
    bool m_lightingOn = false;
    bool m_colorMaterialOn = false;
    bool m_blendOn = false;
    bool m_arrayOn[kArrays] = {};
    // The material whose faces the GL holds, and the one whose diffuse colour is the current
    // colour (unlit geometry without colours of its own shows it).
    bool m_facesLoaded = false;
    const nvsg::Material* m_facesMaterial = nullptr;
    bool m_colorSet = false;
    const nvsg::Material* m_colorOf = nullptr;
    // The model-view matrix loaded, so primitives of one node load it once.
    std::uint32_t m_loadedMatrix = kNone;
    GLuint m_restartIndex = 0xFFFFFFFFu;
};

// Works in fixed phases: take references, save the GL state, record, set projection and base
// state, replay, restore, drop unused buffers. The replay relies on the base state set here,
// because its calls are skipped whenever the cached flags say that GL already agrees.
void SceneRendererGL2::Drawer::render(const nvsg::ViewState& viewState, RenderTargetGL& target)
{
    // Counted references keep both objects alive once the view state's lock is released.
    nvsg::SceneSharedPtr scene;
    nvsg::CameraSharedPtr camera;
    {
        nvutil::ReadLock lock(viewState);
        scene = viewState.getScene();
        camera = viewState.getCamera();
        m_mask = viewState.getTraversalMask();
    }
    // Leaves before anything is pushed, so there is nothing to pop. The target has already been
    // cleared by then.
    if (!scene || !camera)
        return;
    nvsg::NodeSharedPtr root;
    {
        nvutil::ReadLock lock(*scene);
        root = scene->getRootNode();
    }
    {
        nvutil::ReadLock lock(*camera);
        m_view = camera->getWorldToViewMatrix();
    }

    // Everything the renderer sets is put back, so a caller's state (the stencil test of
    // an outline pass, say) reaches the draw and survives it.
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_TRANSFORM_BIT |
                 GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT | GL_LINE_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    // The Ops index into the other arrays, so all of them are emptied together.
    m_ops.clear();
    m_overlayOps.clear();
    m_matrices.clear();
    m_lights.clear();
    m_faces.clear();
    m_stateSetRecorded = false;
    m_lightCount = 0;
    m_sceneBounds = record(root.get(), Mat44f(), m_ops);

    // Cameras move without being zoomed (dolly, pan, tracking): the clip range follows the
    // scene on every frame rather than only where the last zoom put it.
    float projection[16];
    {
        nvutil::ReadLock lock(*camera);
        // A target of zero height gets aspect 1 instead of a division by zero; 1200 by 800 gives
        // 1.5.
        const float aspect = target.getHeight() > 0 ? float(target.getWidth()) / float(target.getHeight()) : 1.0f;
        projectionOf(*camera, aspect, m_sceneBounds, projection);
    }
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);

    glEnable(GL_DEPTH_TEST);
    // A fragment at equal depth passes, so geometry drawn later over the same surface shows.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    // Both sides of a triangle are drawn, which is why two-sided lighting is turned on below.
    glDisable(GL_CULL_FACE);
    for (GLenum texture : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE})
        glDisable(texture);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Scaling in the model-view matrix would change the length of the normals and with it the
    // brightness.
    glEnable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);
    // GL starts with a global ambient of 0.2; at zero, only the lights themselves add ambient
    // light.
    const float noAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    for (unsigned i = 0; i < kMaxLights; ++i)
        glDisable(GL_LIGHT0 + i);
    // These flags must match the GL calls around them. The two cleared last make the first draw
    // load its faces or colour afresh, so material pointers from the previous render are never
    // compared.
    m_lightingOn = false;
    m_colorMaterialOn = false;
    m_blendOn = false;
    m_facesLoaded = false;
    m_colorSet = false;
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    // Set while colour material is off, so that the first enable already tracks ambient and
    // diffuse on both faces.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    for (unsigned a = 0; a < kArrays; ++a) {
        glDisableClientState(kClientArrays[a]);
        m_arrayOn[a] = false;
    }
    // Lets one indexed strip, fan or loop hold several pieces, divided by the restart index.
    // drawRecorded changes that index when a set uses another.
    glEnable(GL_PRIMITIVE_RESTART);
    m_restartIndex = 0xFFFFFFFFu;
    glPrimitiveRestartIndex(m_restartIndex);
    // The headlight takes slot 0 until the scene's first recorded light overwrites that slot.
    setHeadlight();

    replay(m_ops);
    // Light steps are recorded in m_ops only, and its last LightsOff brings the headlight back, so
    // overlays are lit by the headlight whatever lights their groups hold.
    if (!m_overlayOps.empty()) {
        // Overlays lie over everything drawn before them.
        glDisable(GL_DEPTH_TEST);
        replay(m_overlayOps);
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
    // Has to come after the replay, since the Ops carry the names of the buffers that may be
    // deleted here.
    dropUnreferenced();
}

// Records what the view draws of the node into ops and answers the bounds of that, in the
// space the node sits in (the node's getBoundingSphere, counting only what is drawn: nodes
// the view's mask leaves out are not visited at all).
nvmath::Sphere3f SceneRendererGL2::Drawer::record(const nvsg::Node* node, const Mat44f& world, std::vector<Op>& ops)
{
    // A node masked out takes its whole subtree with it, the lights of its groups included.
    if (node == nullptr || (node->getTraversalMask() & m_mask) == 0)
        return {};
    nvutil::ReadLock lock(*node);
    // Geometry nodes end the recursion. The overlay hint only changes which list receives the
    // draws; the bounds still count towards the clip range.
    if (const auto* geo = dynamic_cast<const nvsg::GeoNode*>(node))
        return recordGeoNode(*geo, world, (geo->getHints() & nvsg::HINT_OVERLAY) ? m_overlayOps : ops);
    const auto* group = dynamic_cast<const nvsg::Group*>(node);
    if (group == nullptr)
        return {};
    const auto* transform = dynamic_cast<const nvsg::Transform*>(group);
    // Products read from left to right: a point goes through the node's own matrix, then its
    // ancestors', and in addMatrix through the view. Swapping the factors would apply the parents
    // first.
    const Mat44f inner = transform != nullptr ? transform->getMatrix() * world : world;

    const unsigned lightsBefore = m_lightCount;
    // Lights come before the children in the list, so they are on when those are drawn. With six
    // slots taken and three lights here, two get slots 6 and 7 and the third is dropped.
    for (unsigned i = 0; i < group->getNumberOfLightSources() && m_lightCount < kMaxLights; ++i) {
        const nvsg::LightSource* light = group->getLightSource(i).get();
        if (light == nullptr || (light->getTraversalMask() & m_mask) == 0)
            continue;
        nvutil::ReadLock lightLock(*light);
        recordLight(m_lightCount++, *light, inner, ops);
    }
    nvmath::Sphere3f bounds;
    for (unsigned i = 0; i < group->getNumberOfChildren(); ++i)
        if (group->isChildTraversed(i))
            bounds = nvmath::unite(bounds, record(group->getChild(i).get(), inner, ops));
    // Limits the lights to this group: in the example of slots 6 and 7, LightsOff covers 6 up to
    // but not including 8, and the count returns to 6 for the siblings.
    if (m_lightCount != lightsBefore) {
        Op off;
        off.kind = Op::LightsOff;
        off.slot = lightsBefore;
        off.data = m_lightCount;
        m_lightCount = lightsBefore;
        // With no outer light left, the geometry that follows would be unlit, so the headlight is
        // asked for.
        off.headlight = m_lightCount == 0;
        ops.push_back(off);
    }
    // The children answer in this group's inner space, so its own matrix is applied once here and
    // each ancestor adds its own on the way up.
    return transform != nullptr ? nvmath::transform(bounds, transform->getMatrix()) : bounds;
}

// Combines world and view and answers the index of the result, which stays valid as the vector
// grows where a pointer would not.
std::uint32_t SceneRendererGL2::Drawer::addMatrix(const Mat44f& world)
{
    m_matrices.push_back(world * m_view);
    return std::uint32_t(m_matrices.size() - 1);
}

void SceneRendererGL2::Drawer::recordLight(unsigned slot, const nvsg::LightSource& light, const Mat44f& world,
                                           std::vector<Op>& ops)
{
    LightValues values{};
    const nvmath::Vec3f& a = light.getAmbientColor();
    const nvmath::Vec3f& d = light.getDiffuseColor();
    const nvmath::Vec3f& s = light.getSpecularColor();
    const float ambient[4] = {a.x, a.y, a.z, 1.0f};
    const float diffuse[4] = {d.x, d.y, d.z, 1.0f};
    const float specular[4] = {s.x, s.y, s.z, 1.0f};
    std::copy(ambient, ambient + 4, values.ambient);
    std::copy(diffuse, diffuse + 4, values.diffuse);
    std::copy(specular, specular + 4, values.specular);
    if (const auto* directed = dynamic_cast<const nvsg::DirectedLight*>(&light)) {
        const nvmath::Vec3f& dir = directed->getDirection();
        // GL wants the vector towards the light, with w 0 for a light at infinity, so the
        // direction is reversed: light travelling along (0, 0, -1) is sent as (0, 0, 1, 0).
        const float position[4] = {-dir.x, -dir.y, -dir.z, 0.0f};
        std::copy(position, position + 4, values.position);
        values.directed = true;
    }
    m_lights.push_back(values);
    Op op;
    op.kind = Op::Light;
    op.slot = slot;
    op.data = std::uint32_t(m_lights.size() - 1);
    op.matrix = addMatrix(world);
    ops.push_back(op);
}

nvmath::Sphere3f SceneRendererGL2::Drawer::recordGeoNode(const nvsg::GeoNode& node, const Mat44f& world,
                                                         std::vector<Op>& ops)
{
    // One matrix serves all the node's primitives, so equal indices let drawRecorded skip loading
    // it again.
    const std::uint32_t matrix = addMatrix(world);
    nvmath::Sphere3f bounds;
    for (unsigned i = 0; i < node.getNumberOfDrawables(); ++i) {
        const auto* primitive = dynamic_cast<const nvsg::Primitive*>(node.getDrawable(i).get());
        if (primitive == nullptr || (primitive->getTraversalMask() & m_mask) == 0)
            continue;
        nvutil::ReadLock lock(*primitive);
        // State sets pair with drawables by index.
        bounds = nvmath::unite(bounds, recordPrimitive(*primitive, node.getStateSet(i).get(), matrix, ops));
    }
    return bounds;
}

nvmath::Sphere3f SceneRendererGL2::Drawer::recordPrimitive(const nvsg::Primitive& primitive,
                                                           const nvsg::StateSet* stateSet, std::uint32_t matrix,
                                                           std::vector<Op>& ops)
{
    const nvsg::VertexAttributeSet* vertices = primitive.getVertexAttributeSet().get();
    const nvsg::IndexSet* indices = primitive.getIndexSet().get();
    // Both locks are held to the end of the method, covering the bounds, the checks and the
    // uploads, so the revision stored with a buffer belongs to the data copied into it.
    ReadLockIf vertexLock(vertices);
    ReadLockIf indexLock(indices);
    const nvmath::Sphere3f bounds = primitive.getBoundingSphereLocked();

    const GLenum mode = glModeOf(primitive.getPrimitiveType());
    // A primitive that cannot be drawn still answers its bounds, and so still widens the clip
    // range.
    if (mode == GL_INVALID_ENUM || vertices == nullptr || vertices->getNumberOfVertices() == 0 ||
        !vertices->isEnabled(nvsg::NVSG_POSITION))
        return bounds;
    if (indices != nullptr && indices->getNumberOfIndices() == 0)
        return bounds;

    Op op;
    op.kind = Op::Draw;
    op.mode = mode;
    op.matrix = matrix;
    // glNormalPointer takes no component count and reads three floats per normal, so an attribute
    // of any other width is treated as absent.
    const bool hasNormals = vertices->isEnabled(nvsg::NVSG_NORMAL) &&
                            vertices->getAttribute(nvsg::NVSG_NORMAL).components == 3;
    // glColorPointer accepts three or four components; narrower colours are ignored and the
    // material is shown instead.
    op.colored = vertices->isEnabled(nvsg::NVSG_COLOR) && vertices->getAttribute(nvsg::NVSG_COLOR).components >= 3;
    const bool triangles = mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN;
    // Points and lines stay unlit even when they have normals, and so do triangles without them.
    op.lit = triangles && hasNormals;
    // Runs of primitives share a state set: what it held is read once per run.
    if (!m_stateSetRecorded || stateSet != m_recordedStateSet) {
        m_stateSetRecorded = true;
        m_recordedStateSet = stateSet;
        m_recordedMaterial = nullptr;
        nvsg::MaterialSharedPtr material;
        if (stateSet != nullptr) {
            nvutil::ReadLock lock(*stateSet);
            material = stateSet->getMaterial();
        }
        if (material) {
            nvutil::ReadLock lock(*material);
            // Both faces are copied under the material's lock, and replay reads these copies.
            m_faces.push_back({material->getFace(nvsg::NVSG_FRONT_FACE), material->getFace(nvsg::NVSG_BACK_FACE)});
            m_recordedMaterial = material.get();
        }
    }
    if (m_recordedMaterial != nullptr) {
        op.material = m_recordedMaterial;
        // m_faces grows only when a state set with a material is read, so its last entry belongs
        // to m_recordedMaterial for the whole run. Returning to an earlier state set later adds a
        // second copy.
        op.faces = std::uint32_t(m_faces.size() - 1);
    }

    const VertexBuffers& buffers = vertexBuffersOf(*vertices);
    for (unsigned a = 0; a < kArrays; ++a) {
        const unsigned attribute = kDrawnAttributes[a];
        const nvsg::VertexAttributeSet::Attribute& data = vertices->getAttribute(attribute);
        // A buffer may still exist for an attribute that has since been disabled or emptied, so
        // use is decided from the set's present data and not from the buffer's name. Unused arrays
        // keep components 0, which turns them off.
        const bool used = data.enabled && data.count > 0 && (attribute != nvsg::NVSG_NORMAL || hasNormals) &&
                          (attribute != nvsg::NVSG_COLOR || op.colored);
        if (used) {
            op.buffers[a] = buffers.ids[attribute];
            op.components[a] = GLint(data.components);
        }
    }
    if (indices == nullptr) {
        op.count = GLsizei(vertices->getNumberOfVertices());
    } else {
        op.indexBuffer = indexBufferOf(*indices).id;
        op.count = GLsizei(indices->getNumberOfIndices());
        op.restartIndex = indices->getPrimitiveRestartIndex();
    }
    ops.push_back(op);
    return bounds;
}

// Steps run strictly in recorded order; that order alone ties lights to the geometry of their
// group.
void SceneRendererGL2::Drawer::replay(const std::vector<Op>& ops)
{
    for (const Op& op : ops) {
        switch (op.kind) {
        case Op::Draw: drawRecorded(op); break;
        case Op::Light: enableLight(op); break;
        case Op::LightsOff:
            for (std::uint32_t slot = op.slot; slot < op.data; ++slot)
                glDisable(GL_LIGHT0 + slot);
            if (op.headlight)
                setHeadlight();
            break;
        }
    }
}

void SceneRendererGL2::Drawer::setHeadlight()
{
    // A scene without lights of its own is lit from the eye.
    glLoadIdentity();
    // Identity is not among the recorded matrices, so the cached index is dropped and the next
    // draw loads its own. GL transforms a light position by the model-view matrix of the moment,
    // and identity therefore fixes this one to the eye.
    m_loadedMatrix = kNone;
    const float position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Everything is sent again each time, because a scene light may have used slot 0 with other
    // colours.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glEnable(GL_LIGHT0);
}

void SceneRendererGL2::Drawer::enableLight(const Op& op)
{
    const GLenum id = GL_LIGHT0 + op.slot;
    // The light's matrix must be loaded before its position is sent, as GL converts the position
    // to eye space during that call.
    glLoadMatrixf(m_matrices[op.matrix].data());
    m_loadedMatrix = op.matrix;
    const LightValues& values = m_lights[op.data];
    glLightfv(id, GL_AMBIENT, values.ambient);
    glLightfv(id, GL_DIFFUSE, values.diffuse);
    glLightfv(id, GL_SPECULAR, values.specular);
    if (values.directed)
        glLightfv(id, GL_POSITION, values.position);
    glEnable(id);
}

// Brings lighting, colour material, blending and the material or current colour in line with op,
// sending only what differs from the cached flags. Colour material is settled before the faces,
// since switching it marks them for reloading.
void SceneRendererGL2::Drawer::applyMaterial(const Op& op)
{
    static const nvsg::Material::Face kDefaultFace;
    const nvsg::Material::Face& front = op.faces != kNone ? m_faces[op.faces].front : kDefaultFace;
    if (op.lit != m_lightingOn) {
        op.lit ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
        m_lightingOn = op.lit;
    }
    // Colour material changes only what lit primitives show; off elsewhere, a colour set for
    // unlit geometry leaves the loaded material alone.
    const bool colorMaterial = op.lit && op.colored;
    if (colorMaterial != m_colorMaterialOn) {
        // Enabling it copies the current colour into the ambient and diffuse colours, which
        // keep the last colour drawn when it goes off: the faces are loaded again either way.
        colorMaterial ? glEnable(GL_COLOR_MATERIAL) : glDisable(GL_COLOR_MATERIAL);
        m_colorMaterialOn = colorMaterial;
        m_facesLoaded = false;
    }
    // The front face decides blending for both sides; an opacity of exactly 1 draws without it.
    const bool translucent = front.opacity < 1.0f;
    if (translucent != m_blendOn) {
        translucent ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        m_blendOn = translucent;
    }
    // While colour material is on, ambient and diffuse follow the vertex colours, so loading the
    // faces then contributes only specular, emission and shininess.
    if (op.lit) {
        if (!m_facesLoaded || op.material != m_facesMaterial)
            setFaces(op);
    } else if (!op.colored && (!m_colorSet || op.material != m_colorOf)) {
        // Unlit geometry without colours of its own shows the material's diffuse colour.
        glColor4f(front.diffuse.x, front.diffuse.y, front.diffuse.z, front.opacity);
        m_colorSet = true;
        m_colorOf = op.material;
    }
}

void SceneRendererGL2::Drawer::setFaces(const Op& op)
{
    static const nvsg::Material::Face kDefaultFace;
    const Faces* faces = op.faces != kNone ? &m_faces[op.faces] : nullptr;
    const nvsg::Material::Face& front = faces ? faces->front : kDefaultFace;
    const nvsg::Material::Face& back = faces ? faces->back : kDefaultFace;
    // Equal faces need half the calls.
    if (sameFace(front, back)) {
        setFace(GL_FRONT_AND_BACK, front);
    } else {
        setFace(GL_FRONT, front);
        setFace(GL_BACK, back);
    }
    m_facesMaterial = op.material;
    m_facesLoaded = true;
}

// Matrix and material come first, then the arrays and the draw call. Each step is skipped when the
// previous draw left the same state.
void SceneRendererGL2::Drawer::drawRecorded(const Op& op)
{
    if (op.matrix != m_loadedMatrix) {
        glLoadMatrixf(m_matrices[op.matrix].data());
        m_loadedMatrix = op.matrix;
    }
    applyMaterial(op);
    for (unsigned a = 0; a < kArrays; ++a) {
        const bool on = op.components[a] != 0;
        if (on != m_arrayOn[a]) {
            on ? glEnableClientState(kClientArrays[a]) : glDisableClientState(kClientArrays[a]);
            m_arrayOn[a] = on;
        }
        if (!on)
            continue;
        // The pointer calls take the buffer bound at that moment, so the bind has to come first.
        // The null pointer is then offset 0 in it, and stride 0 means tightly packed floats, as
        // they were uploaded.
        glBindBuffer(GL_ARRAY_BUFFER, op.buffers[a]);
        switch (kDrawnAttributes[a]) {
        case nvsg::NVSG_POSITION: glVertexPointer(op.components[a], GL_FLOAT, 0, nullptr); break;
        case nvsg::NVSG_NORMAL: glNormalPointer(GL_FLOAT, 0, nullptr); break;
        default: glColorPointer(op.components[a], GL_FLOAT, 0, nullptr); break;
        }
    }
    if (op.indexBuffer == 0) {
        glDrawArrays(op.mode, 0, op.count);
    } else {
        // Only indexed draws look at the restart index, so it is left alone for the others.
        if (op.restartIndex != m_restartIndex) {
            m_restartIndex = op.restartIndex;
            glPrimitiveRestartIndex(m_restartIndex);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, op.indexBuffer);
        glDrawElements(op.mode, op.count, GL_UNSIGNED_INT, nullptr);
    }
    // After a draw from a colour array the current colour is undefined.
    if (op.colored)
        m_colorSet = false;
}

// Answers the set's buffers, uploading them first when the set is new or its revision has moved.
// The caller holds the set's lock. The reference outlives later insertions, since an unordered_map
// does not move its elements.
const SceneRendererGL2::Drawer::VertexBuffers&
SceneRendererGL2::Drawer::vertexBuffersOf(const nvsg::VertexAttributeSet& set)
{
    VertexBuffers& buffers = m_vertexBuffers[&set];
    if (buffers.owner && buffers.revision == set.getRevision())
        return buffers;
    // An empty owner marks an entry that the lookup has just created. The const_cast serves the
    // reference count; the set's data is only read.
    if (!buffers.owner)
        buffers.owner = nvsg::VertexAttributeSetSharedPtr(const_cast<nvsg::VertexAttributeSet*>(&set));
    buffers.revision = set.getRevision();
    // A new revision uploads every drawn attribute that has data, changed or not. Existing names
    // are reused, so ids already stored in Ops of this render stay valid.
    for (unsigned attribute : kDrawnAttributes) {
        const nvsg::VertexAttributeSet::Attribute& data = set.getAttribute(attribute);
        if (!data.enabled || data.valueCount() == 0)
            continue;
        if (buffers.ids[attribute] == 0)
            glGenBuffers(1, &buffers.ids[attribute]);
        glBindBuffer(GL_ARRAY_BUFFER, buffers.ids[attribute]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.valueCount() * sizeof(float)), data.values(), GL_STATIC_DRAW);
    }
    // Counts one per set, however many attributes were copied.
    ++m_uploads;
    return buffers;
}

// Works like vertexBuffersOf, with a single buffer for the set.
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
    // The size is in bytes: 36 indices take 144. Their 32 bits match the GL_UNSIGNED_INT of the
    // draw call.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(set.getData().size() * sizeof(std::uint32_t)),
                 set.getData().data(), GL_STATIC_DRAW);
    ++m_uploads;
    return buffer;
}

// Leaves the names in ids as they are, so the entry must be discarded afterwards, as both callers
// do.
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
        // A count of 1 is the cache's own reference. A set that is merely masked out is still held
        // by its primitive and keeps its buffers.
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

// Creating the Drawer makes no GL calls; buffers appear with the first upload.
SceneRendererGL2::SceneRendererGL2(const nvui::RenderTargetSharedPtr& target)
    : nvui::SceneRenderer(target), m_drawer(std::make_unique<Drawer>())
{
}

// Defined here because destroying m_drawer needs the complete Drawer type.
SceneRendererGL2::~SceneRendererGL2() = default;

nvutil::SmartPtr<SceneRendererGL2> SceneRendererGL2::create(const nvui::RenderTargetSharedPtr& target)
{
    return nvutil::SmartPtr<SceneRendererGL2>(new SceneRendererGL2(target));
}

// Total over the renderer's life; it stays the same across renders of unchanged geometry.
unsigned long SceneRendererGL2::getUploadCount() const
{
    return m_drawer->uploads();
}

unsigned SceneRendererGL2::getBufferedSetCount() const
{
    return m_drawer->bufferedSets();
}

// Bounds gathered by the last render that had a scene and a camera, in world space.
nvmath::Sphere3f SceneRendererGL2::getLastSceneBounds() const
{
    return m_drawer->lastSceneBounds();
}

void SceneRendererGL2::doRender(const nvsg::ViewStateSharedPtr& viewState, const nvui::RenderTargetSharedPtr& target)
{
    // Another kind of target is left untouched, and endRendering follows only a begin that
    // succeeded. The base class has already ruled out a null view state.
    auto* glTarget = dynamic_cast<RenderTargetGL*>(target.get());
    if (glTarget == nullptr || !glTarget->beginRendering())
        return;
    m_drawer->render(*viewState, *glTarget);
    glTarget->endRendering();
}

} // namespace nvgl
