/*
 * Runs the rendering device: it opens a hidden GL context, builds default states, shaders and
 * render passes, and then carries out matrix, binding, draw and registry calls. The caller must
 * run init after construction, because the constructor only makes the context and publishes its
 * GLEW record. A frame is drawn between beginFrame and endFrame, and the state pushes and draws in
 * between also feed the m_stats counters. Resources are entered in per-type lists on creation and
 * leave through the matching destroy method or the destructor. The built-in shaders and the final
 * blend program are process-wide.
 */
#include "kvx2/src/gl/DeviceImpl.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/gl/Font.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Program.h"
#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/gl/Shader.h"
#include "kvx2/src/gl/ShaderWrappers.h"
#include "kvx2/src/gl/VertexBuffer.h"
#include "kvx2/src/widgets/BuiltinWidgets.h"
#include "kvx2/src/widgets/WidgetFactory.h"
#include "platform/glcontext/HiddenContext.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string>

namespace kvx::gl {

unsigned g_finalBlendProgId = 0;

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegrees = kPi / 180.0f;

// The hidden context only serves frame buffers and the host's own windows, so it is small.
constexpr int kContextSize = 64;

// Every pass and technique blends with (source alpha, one minus source alpha), the same as the
// fixed-function level, so the normal programs write the colour as it is: premultiplying it
// and writing one minus alpha would blend translucent colours too dark and opaque ones away.
const char* const kPremultiplyFragmentWrapper =
    "vec4 fragment_main();\nvoid main()\n{\n  gl_FragColor = fragment_main();\n}\n";
// Peeled layers are composited premultiplied (the final blend adds the background weighted by
// one minus alpha), so the depth-peel programs premultiply; blending into a layer takes the
// source with weight one (alphaBlendDesc(true)).
const char* const kDepthPeelFragmentWrapper =
    "vec4 fragment_main();\nuniform sampler2D kvx2_depth_tex;\nuniform float kvx2_window_width;\nuniform float "
    "kvx2_window_height;\nvoid main()\n{\n  vec2 temp = vec2(gl_FragCoord.x / kvx2_window_width, gl_FragCoord.y / "
    "kvx2_window_height );\n  float frontDepth = texture2D(kvx2_depth_tex, temp).r;\n  if(gl_FragCoord.z < "
    "(frontDepth+0.00001)) \n  {\n    discard;\n  }\n  vec4 colour = fragment_main();\n  gl_FragColor = vec4( "
    "colour.rgb * colour.a, colour.a);\n}\n";
// GLSL 1.10 has no implicit int-to-float conversion: the window size is converted and the
// constant is a float, or strict compilers refuse the shader.
const char* const kBackgroundBlendFragmentShader =
    "uniform vec4 kvx_bg_colour;\nuniform int kvx_window_width;\nuniform int kvx_window_height;\nuniform sampler2D "
    "kvx_colour_tex;\nvoid main(void)\n{\n  vec4 color = texture2D(kvx_colour_tex, "
    "vec2(gl_FragCoord.x/float(kvx_window_width), gl_FragCoord.y/float(kvx_window_height)));\n  gl_FragColor = "
    "color + kvx_bg_colour * (1.0 - color.a);\n}\n";
const char* const kTexCoordVertexShader =
    "varying vec2 tex_coord;\nvoid main()\n{\n  tex_coord = gl_TexCoord[0].xy;\n  gl_Position = ftransform();\n}\n";
const char* const kConstantColourFragmentShader =
    "uniform vec3 colour;\nvoid main()\n{\n  gl_FragColor.rgb = colour;\n}\n";

glctx::Backend backendOf(Device::ContextKind kind)
{
    switch (kind) {
    case Device::ContextKind::EglPbuffer: return glctx::Backend::Egl;
    case Device::ContextKind::GlxWindow: return glctx::Backend::Glx;
    default: return glctx::Backend::Auto;
    }
}

const char* glString(GLenum name)
{
    // Null when GL has no string to give, for instance after an error, so callers test it before
    // use.
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text;
}

// Filled by initResources and emptied by termResources; these shaders are not entered in
// m_shaders, so that list and the shader memory figure leave them out.
BuiltinShaders g_builtins;

} // namespace

BuiltinShaders& builtinShaders()
{
    return g_builtins;
}

// Indexes the table with the library's own primitive number: 0 gives GL_POINTS, 4 gives
// GL_TRIANGLE_STRIP. A number outside 0 to 8 falls back to points instead of reading past the
// table.
unsigned primitiveToGL(int primitive)
{
    static const unsigned table[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP,
                                     GL_LINES_ADJACENCY, GL_LINE_STRIP_ADJACENCY, GL_TRIANGLES_ADJACENCY,
                                     GL_TRIANGLE_STRIP_ADJACENCY};
    return primitive >= 0 && primitive < 9 ? table[primitive] : GL_POINTS;
}

Device* Device::create()
{
    return create(ContextKind::Auto);
}

Device* Device::create(ContextKind kind)
{
    return new DeviceImpl(kind);
}

Device::~Device() = default;

DeviceImpl::DeviceImpl(ContextKind kind)
{
    m_widgetFactory = new widgets::WidgetFactory(this);
    std::string error;
    glctx::HiddenContext::Failure failure = glctx::HiddenContext::kNone;
    m_context = glctx::HiddenContext::create(backendOf(kind), kContextSize, kContextSize, error, &failure);
    if (!m_context) {
        if (failure == glctx::HiddenContext::kNoConfig)
            Application::logError(L"Invalid pixel format");
        else
            Application::logError(L"No GL context: %S", error.c_str());
        return;
    }
    m_glew.init();
    // DeviceCaps reads this shared pointer, not m_glew, so it has to be set before the first
    // capability query. It points into this object, and the destructor takes it back.
    setSharedGlewContext(&m_glew);
    const char* version = glString(GL_VERSION);
    Application::logInformation(L"GL Version: %S", version != nullptr ? version : "");
    const char* vendor = glString(GL_VENDOR);
    Application::logInformation(L"GL Vendor: %S", vendor != nullptr ? vendor : "");
    const char* renderer = glString(GL_RENDERER);
    Application::logInformation(L"GL Renderer: %S", renderer != nullptr ? renderer : "");
    const char* extensions = glString(GL_EXTENSIONS);
    Application::logInformation(L"GL Extensions: %S", extensions != nullptr ? extensions : "");
    // The GLSL version query came with GL 2.0, so a 1.x context is not asked; the test looks at
    // the first character, the 2 of "2.1".
    if (version != nullptr && version[0] >= '2') {
        const char* glsl = glString(GL_SHADING_LANGUAGE_VERSION);
        Application::logInformation(L"GLSL Version: %S", glsl != nullptr ? glsl : "");
    } else {
        Application::logInformation(L"GLSL Version: N/A");
    }
    KVX_GL_CHECK();
}

// Takes the device down in dependency order: GL objects while the context and the shared GLEW
// record still exist, then the record, the context and the widget factory.
DeviceImpl::~DeviceImpl()
{
    // GL deletes act on the current context, so another context left current would receive them.
    if (m_context)
        m_context->makeCurrent();
    for (auto& [id, pass] : m_passes) {
        // createRenderPass builds a pass with placement new in KVTLAlloc memory, so it is ended by
        // an explicit destructor call and KVTLFree; delete would not match.
        pass->~RenderPass();
        kvtl::KVTLFree(pass);
    }
    m_passes.clear();
    if (m_resourcesUp)
        termResources();
    auto deleteAll = [](auto& list) {
        for (auto* object : list)
            delete object;
        list.clear();
    };
    deleteAll(m_fonts);
    for (auto* shader : m_shaders)
        delete shader;
    m_shaders.clear();
    deleteAll(m_programs);
    deleteAll(m_blendStates);
    deleteAll(m_frameBuffers);
    deleteAll(m_samplerStates);
    deleteAll(m_depthStencilStates);
    deleteAll(m_rasterStates);
    deleteAll(m_vertexBuffers);
    deleteAll(m_layouts);
    // CubeMap's destructor asks the capabilities before deleting its texture, so the shared GLEW
    // record must still be in place here.
    deleteAll(m_cubeMaps);
    deleteAll(m_texture1ds);
    deleteAll(m_texture2ds);
    deleteAll(m_texture3ds);
    if (m_context)
        KVX_GL_CHECK();
    // Another device may have published its own record since; then it is left alone.
    if (getSharedGlewContext() == &m_glew)
        setSharedGlewContext(nullptr);
    m_context.reset();
    ScratchMemory::release();
    delete m_widgetFactory;
    m_widgetFactory = nullptr;
}

// Checks the chip before anything else, then refuses a second run and a missing context, and
// builds the resources last. A false from the chip or context check puts its reason in error; a
// repeated call is reported through the log.
bool DeviceImpl::init(String& error)
{
    const char* vendor = glString(GL_VENDOR);
    const char* version = glString(GL_VERSION);
    // The first digit decides: an Intel context reporting "2.1" is refused and one reporting "3.0"
    // goes on. A null vendor or version skips the test.
    if (vendor != nullptr && std::strcmp(vendor, "Intel") == 0 && version != nullptr && version[0] < '3') {
        error = L"Unsupported graphics card type (Intel GMA)";
        m_refusedChip = true;
        setRefusedChip(true);
        return false;
    }
    m_refusedChip = false;
    // The process-wide copy is what DeviceCaps reads, so it must be right before initResources
    // asks for shader support.
    setRefusedChip(false);
    if (m_initialised) {
        Application::logError(L"Device already initialised.");
        return false;
    }
    if (!m_context) {
        error = L"No GL context";
        return false;
    }
    initResources();
    m_initialised = true;
    return true;
}

// Builds what the device needs for its whole run, in an order that matters: base states and
// matrix, built-in shaders, widget types, cached states, then render passes. m_resourcesUp is set
// at the end and lets termResources undo the work once.
void DeviceImpl::initResources()
{
    glClearColor(0.35f, 0.35f, 0.35f, 0.5f);
    const RasterStateDesc rasterDesc;
    const BlendStateDesc blendDesc;
    const DepthStencilStateDesc depthDesc;
    // The bottom entry of each state stack is a default state outside the registries. The pop
    // methods leave it in place, so there is something to go back to, and termResources deletes
    // it.
    m_rasterStack.push_back(new RasterState(rasterDesc, this));
    m_blendStack.push_back(new BlendState(blendDesc, this));
    m_depthStencilStack.push_back(new DepthStencilState(depthDesc, this));
    m_matrices.push();
    m_stats.rasterStateMemory += sizeof(RasterState);
    m_stats.blendStateMemory += sizeof(BlendState);
    m_stats.depthStencilStateMemory += sizeof(DepthStencilState);

    if (m_caps.hasVertexShaders()) {
        BuiltinShaders& b = g_builtins;
        // Makes and compiles a shader directly instead of through createVertexShader, so it is
        // neither registered nor counted; termResources has to delete it.
        auto make = [this](ShaderType type, const char* source) {
            auto* shader = new Shader(type, this);
            shader->fromMemory(source);
            shader->compile();
            return shader;
        };
        b.vertexMainWrapper = make(kVertexShader, wrappers::kVertexMain);
        b.plainFragmentWrapper = make(kFragmentShader, wrappers::kPlainFragmentMain);
        if (m_caps.hasGeometryShaders())
            b.geometryMainWrapper = make(kGeometryShader, wrappers::kGeometryMain);
        b.depthPeelFragmentWrapper = make(kFragmentShader, kDepthPeelFragmentWrapper);
        b.backgroundBlendFragmentShader = make(kFragmentShader, kBackgroundBlendFragmentShader);
        b.constantColourFragmentShader = make(kFragmentShader, kConstantColourFragmentShader);
        b.texCoordVertexShader = make(kVertexShader, kTexCoordVertexShader);
        b.premultiplyFragmentWrapper = make(kFragmentShader, kPremultiplyFragmentWrapper);

        g_finalBlendProgId = glCreateProgram();
        detail::countGLObjects(1);
        glAttachShader(g_finalBlendProgId, b.backgroundBlendFragmentShader->getShaderObj());
        glAttachShader(g_finalBlendProgId, b.texCoordVertexShader->getShaderObj());
        if (!detail::linkProgram(g_finalBlendProgId))
            Application::logError(L"GLSL Linker Error: Failed to link");
    }

    // Every pass made below gets one record container per registered type.
    widgets::registerBuiltinWidgets(*m_widgetFactory);

    RasterStateDesc solidFrontCulled;
    solidFrontCulled.fillMode = 1;
    solidFrontCulled.cullMode = 2;
    // The returned pointer is dropped and its reference kept, so the state stays cached and a
    // later create with an equal description shares it. The same holds for the two states below.
    createRasterState(solidFrontCulled);
    DepthStencilStateDesc testNoWrite;
    testNoWrite.depthEnable = true;
    testNoWrite.depthWriteMask = 0;
    testNoWrite.depthFunc = 1;
    createDepthStencilState(testNoWrite);
    createBlendState(alphaBlendDesc());

    static const unsigned passes[6][2] = {{0x1000, 0x1}, {0x3000, 0x80}, {0x4000, 0x1},
                                          {0x5000, 0x148}, {0x7000, 0x1}, {0x8000, 0xF}};
    for (const auto& pass : passes)
        createRenderPass(pass[0], pass[1], nullptr, nullptr, nullptr);
    m_resourcesUp = true;
    KVX_GL_CHECK();
}

// Undoes initResources, except for the passes and cached states, which stay registered. A call
// without a prior initResources, or a second one, returns at once.
void DeviceImpl::termResources()
{
    if (!m_resourcesUp)
        return;
    for (unsigned id = 0; id < 80; ++id)
        if (id != 13 && id != 46 && id != 69)
            m_widgetFactory->unregisterWidget(id);
    m_matrices.pop();
    if (!m_rasterStack.empty()) {
        m_stats.rasterStateMemory -= sizeof(RasterState);
        // Entry 0 is the one initResources allocated. Entries above it were pushed by callers and
        // are owned elsewhere, so clearing the vector below drops them without a delete.
        delete m_rasterStack[0];
    }
    if (!m_blendStack.empty()) {
        m_stats.blendStateMemory -= sizeof(BlendState);
        delete m_blendStack[0];
    }
    if (!m_depthStencilStack.empty()) {
        m_stats.depthStencilStateMemory -= sizeof(DepthStencilState);
        delete m_depthStencilStack[0];
    }
    m_rasterStack.clear();
    m_blendStack.clear();
    m_depthStencilStack.clear();
    BuiltinShaders& b = g_builtins;
    // Walks the addresses of the pointers so that each can be set to null after its delete. The
    // geometry wrapper may be null already, which delete accepts.
    for (Shader** shader : {&b.vertexMainWrapper, &b.plainFragmentWrapper, &b.geometryMainWrapper,
                            &b.depthPeelFragmentWrapper, &b.backgroundBlendFragmentShader,
                            &b.constantColourFragmentShader, &b.texCoordVertexShader, &b.premultiplyFragmentWrapper}) {
        delete *shader;
        *shader = nullptr;
    }
    if (g_finalBlendProgId != 0) {
        glDeleteProgram(g_finalBlendProgId);
        detail::countGLObjects(-1);
        g_finalBlendProgId = 0;
    }
    m_resourcesUp = false;
}

RenderPass* DeviceImpl::getRenderPass(unsigned id) const
{
    auto found = m_passes.find(id);
    return found != m_passes.end() ? found->second : nullptr;
}

// Adds a pass under an id that must be new. Null comes back for a duplicate id, for failed memory
// and for a widget factory that cannot set the pass up.
RenderPass* DeviceImpl::createRenderPass(unsigned id, unsigned flags, RasterState* raster,
                                         DepthStencilState* depthStencil, BlendState* blend)
{
    if (m_passes.count(id) != 0)
        return nullptr;
    void* block = kvtl::KVTLAlloc(sizeof(RenderPass));
    if (block == nullptr)
        return nullptr;
    auto* pass = new (block) RenderPass(id, flags, this, raster, depthStencil, blend);
    // Entered before the factory runs, so the failure branch has to erase the id before it frees
    // the block; otherwise m_passes would keep a dangling pointer.
    m_passes[id] = pass;
    if (m_widgetFactory->initialiseRenderPass(*pass) != Status::kSuccess) {
        m_passes.erase(id);
        pass->~RenderPass();
        kvtl::KVTLFree(pass);
        return nullptr;
    }
    return pass;
}

RenderPass* DeviceImpl::getRenderPassByIndex(std::size_t index) const
{
    if (index >= m_passes.size())
        return nullptr;
    auto it = m_passes.begin();
    std::advance(it, std::ptrdiff_t(index));
    return it->second;
}

// ---- Frame-buffer, raster and matrix commands

void DeviceImpl::setClearColour(const Colour& colour)
{
    glClearColor(colour.r, colour.g, colour.b, colour.a);
}

// Translates the library's bits to GL's: 1 depth, 2 stencil, 4 colour. Flags of 5 clear depth and
// colour, and 0 clears nothing.
void DeviceImpl::clear(unsigned flags)
{
    GLbitfield mask = 0;
    if ((flags & 1u) != 0)
        mask |= GL_DEPTH_BUFFER_BIT;
    if ((flags & 2u) != 0)
        mask |= GL_STENCIL_BUFFER_BIT;
    if ((flags & 4u) != 0)
        mask |= GL_COLOR_BUFFER_BIT;
    glClear(mask);
    KVX_GL_CHECK();
}

void DeviceImpl::setViewport(int x, int y, int width, int height)
{
    glViewport(x, y, width, height);
    KVX_GL_CHECK();
}

// Replaces GL's current matrix with the top of m_matrices. It acts on whichever matrix mode is
// selected, so the mode has to be right before a matrix method is called.
void DeviceImpl::loadGLMatrix()
{
    glLoadMatrixf(m_matrices.renderTM());
    KVX_GL_CHECK();
}

void DeviceImpl::modified()
{
    if (m_statsEnabled)
        ++m_stats.currentMatrixModified;
}

void DeviceImpl::pushMatrix()
{
    m_matrices.push();
    if (m_statsEnabled) {
        ++m_stats.matricesPushed;
        if (m_matrices.size() > m_stats.maxMatrixStackDepth)
            m_stats.maxMatrixStackDepth = std::uint16_t(m_matrices.size());
    }
}

void DeviceImpl::popMatrix()
{
    m_matrices.pop();
    // GL's own matrix stack is not used for this, so the restored top has to be loaded again.
    loadGLMatrix();
}

void DeviceImpl::loadIdentity()
{
    m_matrices.identity();
    modified();
}

// Changes the CPU-side stack first and then sends its top to GL; loadMatrix and the rotate, scale
// and translate methods follow the same steps.
void DeviceImpl::multMatrix(const Matrix& m)
{
    m_matrices.mult(m);
    modified();
    loadGLMatrix();
}

void DeviceImpl::loadMatrix(const Matrix& m)
{
    m_matrices.load(m);
    modified();
    loadGLMatrix();
}

void DeviceImpl::rotate(const Quat& q)
{
    m_matrices.rotate(q);
    modified();
    loadGLMatrix();
}

void DeviceImpl::rotateR(const Vector3& axis, float radians)
{
    m_matrices.rotate(axis, radians);
    modified();
    loadGLMatrix();
}

// The degree forms convert and end in rotateR, which counts the change and loads it, so they must
// not do either again.
void DeviceImpl::rotateD(const Vector3& axis, float degrees) { rotateR(axis, degrees * kDegrees); }
void DeviceImpl::rotateXD(float degrees) { rotateR(Vector3::kOneX, degrees * kDegrees); }
void DeviceImpl::rotateXR(float radians) { rotateR(Vector3::kOneX, radians); }
void DeviceImpl::rotateYD(float degrees) { rotateR(Vector3::kOneY, degrees * kDegrees); }
void DeviceImpl::rotateYR(float radians) { rotateR(Vector3::kOneY, radians); }
void DeviceImpl::rotateZD(float degrees) { rotateR(Vector3::kOneZ, degrees * kDegrees); }
void DeviceImpl::rotateZR(float radians) { rotateR(Vector3::kOneZ, radians); }

void DeviceImpl::scale(const Vector3& s)
{
    m_matrices.scale(s);
    modified();
    loadGLMatrix();
}

void DeviceImpl::translate(const Vector3& t)
{
    m_matrices.translate(t);
    modified();
    loadGLMatrix();
}

void DeviceImpl::setPolygonOffset(float factor, float units)
{
    if (m_refusedChip)
        return;
    glPolygonOffset(factor, units);
}

void DeviceImpl::enablePolygonOffset(bool on)
{
    if (m_refusedChip)
        return;
    if (on)
        glEnable(GL_POLYGON_OFFSET_FILL);
    else
        glDisable(GL_POLYGON_OFFSET_FILL);
}

// ---- Bindings and draws

void DeviceImpl::setProgram(Program* program)
{
    // Only recorded here. setVertexBuffers later hands it to the layout, so program and layout
    // have to be set before the buffers.
    m_program = program;
    if (m_statsEnabled)
        ++m_stats.programSets;
}

void DeviceImpl::setVertexLayout(VertexLayout* layout)
{
    m_layout = layout;
    if (m_statsEnabled)
        ++m_stats.setVertexLayoutCalls;
}

void DeviceImpl::setVertexBuffers(unsigned firstSlot, unsigned count, VertexBuffer* const* buffers,
                                  const unsigned* strides, const unsigned* offsets)
{
    if (m_statsEnabled) {
        ++m_stats.setVertexBuffersCalls;
        m_stats.buffersBound += count;
    }
    // Without a layout there is nothing to point the buffers at.
    if (m_layout != nullptr)
        m_layout->bind(m_program, firstSlot, count, buffers, strides, offsets);
    KVX_GL_CHECK();
}

// Binds the buffer and remembers type and offset for drawIndexed. A null buffer counts as a call
// but leaves the previous index binding as it was.
void DeviceImpl::setIndexBuffers(VertexBuffer* buffer, AttributeType indexType, unsigned byteOffset)
{
    if (m_statsEnabled)
        ++m_stats.setIndexBuffersCalls;
    if (buffer == nullptr)
        return;
    m_indexBuffer = buffer;
    buffer->bind();
    switch (indexType) {
    case kUnsignedByte: m_indexType = GL_UNSIGNED_BYTE; break;
    case kUnsignedShort: m_indexType = GL_UNSIGNED_SHORT; break;
    // GL has no signed index type, so kInt is drawn as unsigned.
    case kInt:
    case kUnsignedInt: m_indexType = GL_UNSIGNED_INT; break;
    default: break;
    }
    m_indexOffset = byteOffset;
    KVX_GL_CHECK();
}

// Keeps two figures: primitivesSent counts a strip as one, actualPrimitives counts the pieces it
// is made of. Five vertices of a triangle strip add 1 and 5 - 2 = 3; nine vertices of a triangle
// list add 9 / 3 = 3 to both.
void DeviceImpl::countDraw(int primitive, unsigned count)
{
    if (!m_statsEnabled)
        return;
    ++m_stats.drawCalls;
    m_stats.verticesProcessed += count;
    // Draws too short for one primitive of a strip or adjacency type count none, not a
    // wrapped-around figure.
    const std::int64_t n = count;
    std::int64_t sent = 0, actual = 0;
    switch (primitive) {
    case 0: sent = actual = n; break;
    case 1: sent = actual = n / 2; break;
    case 2: sent = 1; actual = n - 1; break;
    case 3: sent = actual = n / 3; break;
    case 4: sent = 1; actual = n - 2; break;
    case 5: sent = actual = n / 2 - 1; break;
    case 7: sent = actual = n / 6; break;
    case 8: sent = 1; actual = n / 2 - 2; break;
    default: break;
    }
    m_stats.primitivesSent += std::uint64_t(sent > 0 ? sent : 0);
    m_stats.actualPrimitives += std::uint64_t(actual > 0 ? actual : 0);
}

void DeviceImpl::draw(PrimitiveType primitive, unsigned firstVertex, unsigned count)
{
    glDrawArrays(primitiveToGL(primitive), GLint(firstVertex), GLsizei(count));
    countDraw(primitive, count);
    KVX_GL_CHECK();
}

// Draws from the buffer that setIndexBuffers bound; it is not bound again here, so nothing else
// may replace the binding in between.
void DeviceImpl::drawIndexed(PrimitiveType primitive, unsigned firstIndex, unsigned count)
{
    if (m_indexBuffer == nullptr) {
        Application::logError(L"Attempting to render indexed primitives with no index buffer set");
        return;
    }
    // The index width in bytes turns firstIndex into a byte offset. With 2-byte indices,
    // m_indexOffset 12 and firstIndex 6, the draw starts at byte 12 + 6 * 2 = 24.
    const std::size_t size = m_indexType == GL_UNSIGNED_BYTE ? 1 : m_indexType == GL_UNSIGNED_SHORT ? 2 : 4;
    const std::size_t offset = m_indexOffset + std::size_t(firstIndex) * size;
    // With buffer objects GL reads the pointer argument as an offset into the bound buffer;
    // without them the indices lie in client memory and a real address is needed.
    const void* pointer = m_caps.hasVertexBufferObjects()
                              ? reinterpret_cast<const void*>(offset)
                              : static_cast<const std::uint8_t*>(m_indexBuffer->getClientData()) + offset;
    glDrawElements(primitiveToGL(primitive), GLsizei(count), m_indexType, pointer);
    countDraw(primitive, count);
    KVX_GL_CHECK();
}

void DeviceImpl::resetBindings()
{
    unbindTextures();
    m_textures.clear();
    if (m_layout != nullptr) {
        // The layout goes first because it is handed m_program, which is dropped after it.
        m_layout->unbind(m_program);
        m_layout = nullptr;
    }
    if (m_program != nullptr) {
        m_program->unbind();
        m_program = nullptr;
    }
    KVX_GL_CHECK();
}

// ---- Registry

void DeviceImpl::destroyVertexBuffer(VertexBuffer* buffer)
{
    // A false from release ends the call before the figures change or the object is deleted; the
    // other destroy methods use the same guard.
    if (!release(m_vertexBuffers, buffer))
        return;
    detail::subtractMemory(m_stats.vertexBufferMemory, buffer->getSize() + sizeof(VertexBuffer));
    // drawIndexed then logs an error instead of using a deleted buffer.
    if (m_indexBuffer == buffer)
        m_indexBuffer = nullptr;
    delete buffer;
}

void DeviceImpl::destroySamplerState(SamplerState* state)
{
    if (!release(m_samplerStates, state))
        return;
    detail::subtractMemory(m_stats.blendStateMemory, sizeof(SamplerState));
    delete state;
}

// cachedState may have handed the same state to several callers, so each create needs its own
// destroy.
void DeviceImpl::destroyRasterState(RasterState* state)
{
    if (!release(m_rasterStates, state))
        return;
    detail::subtractMemory(m_stats.rasterStateMemory, sizeof(RasterState));
    delete state;
}

void DeviceImpl::destroyDepthStencilState(DepthStencilState* state)
{
    if (!release(m_depthStencilStates, state))
        return;
    detail::subtractMemory(m_stats.depthStencilStateMemory, sizeof(DepthStencilState));
    delete state;
}

void DeviceImpl::destroyBlendState(BlendState* state)
{
    if (!release(m_blendStates, state))
        return;
    detail::subtractMemory(m_stats.blendStateMemory, sizeof(BlendState));
    delete state;
}

void DeviceImpl::destroyVertexLayout(VertexLayout* layout)
{
    if (!release(m_layouts, layout))
        return;
    detail::subtractMemory(m_stats.vertexLayoutMemory, layout->getMemoryUsage() + sizeof(VertexLayout));
    if (m_layout == layout)
        m_layout = nullptr;
    delete layout;
}

void DeviceImpl::destroyProgram(Program* program)
{
    // Programs take no line of the misc figure.
    if (!release(m_programs, program, false))
        return;
    detail::subtractMemory(m_stats.programMemory, sizeof(Program));
    // Keeps the deleted program from being handed to a layout or unbound by resetBindings.
    if (m_program == program)
        m_program = nullptr;
    delete program;
}

void DeviceImpl::destroyShader(Shader* shader)
{
    if (!release(m_shaders, shader))
        return;
    // Geometry shaders are objects of another class, and the size taken off has to match the one
    // createGeometryShader added.
    detail::subtractMemory(m_stats.shaderMemory, shader->getShaderType() == kGeometryShader ? sizeof(GeometryShader) : sizeof(Shader));
    delete shader;
}

void DeviceImpl::destroyFrameBuffer(FrameBuffer* frameBuffer)
{
    if (!release(m_frameBuffers, frameBuffer))
        return;
    detail::subtractMemory(m_stats.frameBufferMemory, frameBuffer->getMemoryUsage() + sizeof(FrameBuffer));
    delete frameBuffer;
}

Shader* DeviceImpl::createVertexShader()
{
    if (!m_caps.hasVertexShaders())
        return nullptr;
    auto* shader = new Shader(kVertexShader, this);
    m_shaders.push_back(shader);
    m_stats.shaderMemory += sizeof(Shader);
    m_stats.miscMemory += sizeof(void*);
    return shader;
}

Shader* DeviceImpl::createFragmentShader()
{
    if (!m_caps.hasVertexShaders())
        return nullptr;
    auto* shader = new Shader(kFragmentShader, this);
    m_shaders.push_back(shader);
    m_stats.shaderMemory += sizeof(Shader);
    m_stats.miscMemory += sizeof(void*);
    return shader;
}

Shader* DeviceImpl::createGeometryShader(PrimitiveType input, PrimitiveType output, unsigned maxOutputVertices)
{
    if (!m_caps.hasGeometryShaders() || !m_caps.hasVertexShaders())
        return nullptr;
    auto* shader = new GeometryShader(primitiveToGL(input), primitiveToGL(output), maxOutputVertices, this);
    m_shaders.push_back(shader);
    m_stats.shaderMemory += sizeof(GeometryShader);
    m_stats.miscMemory += sizeof(void*);
    return shader;
}

Program* DeviceImpl::createProgram()
{
    auto* program = new Program(this);
    m_programs.push_back(program);
    m_stats.programMemory += sizeof(Program);
    return program;
}

VertexLayout* DeviceImpl::createVertexLayout(const VertexElementDesc* elements, unsigned count, Program* program)
{
    auto* layout = new VertexLayout(this, elements, count, program);
    m_layouts.push_back(layout);
    m_stats.vertexLayoutMemory += layout->getMemoryUsage() + sizeof(VertexLayout);
    m_stats.miscMemory += sizeof(void*);
    KVX_GL_CHECK();
    return layout;
}

// Shares one state object among equal descriptions, found by a linear search. The first request
// makes it with a count of 1 and adds its size to the figure passed in; a second equal request
// returns the same pointer with a count of 2 and adds nothing.
template <typename State, typename Desc>
State* DeviceImpl::cachedState(kvx::pod_vector<State*>& list, const Desc& desc, std::uint64_t& memory)
{
    for (State* state : list)
        if (state->getDesc() == desc) {
            ++state->m_refCount;
            return state;
        }
    auto* state = new State(desc, this);
    state->m_refCount = 1;
    list.push_back(state);
    memory += sizeof(State);
    m_stats.miscMemory += sizeof(void*);
    return state;
}

BlendState* DeviceImpl::createBlendState(const BlendStateDesc& desc)
{
    return cachedState(m_blendStates, desc, m_stats.blendStateMemory);
}

DepthStencilState* DeviceImpl::createDepthStencilState(const DepthStencilStateDesc& desc)
{
    return cachedState(m_depthStencilStates, desc, m_stats.depthStencilStateMemory);
}

RasterState* DeviceImpl::createRasterState(const RasterStateDesc& desc)
{
    return cachedState(m_rasterStates, desc, m_stats.rasterStateMemory);
}

SamplerState* DeviceImpl::createSamplerState(const SamplerStateDesc& desc)
{
    // Sampler states have no memory line of their own: they count with the blend states.
    return cachedState(m_samplerStates, desc, m_stats.blendStateMemory);
}

VertexBuffer* DeviceImpl::createVertexBuffer(VertexBufferTarget target, std::size_t size, BufferUsage usage,
                                             VertexBufferMapAccessType access)
{
    auto* buffer = new VertexBuffer(this, target, size, usage, access);
    m_vertexBuffers.push_back(buffer);
    m_stats.vertexBufferMemory += size + sizeof(VertexBuffer);
    m_stats.miscMemory += sizeof(void*);
    KVX_GL_CHECK();
    return buffer;
}

// ---- Context

bool DeviceImpl::makeCurrent(bool)
{
    return m_context && m_context->makeCurrent();
}

void* DeviceImpl::getGLContext() const
{
    return m_context ? m_context->nativeContext() : nullptr;
}

void* DeviceImpl::getDC() const
{
    return m_context ? m_context->nativeDrawable() : nullptr;
}

// ---- Statistics and the frame bracket

std::uint64_t DeviceImpl::now() const
{
    // A steady clock does not jump when the system time is set, so the differences taken in
    // endFrame cannot go negative.
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void DeviceImpl::enableStats()
{
    m_statsEnabled = true;
    m_stats.resetFrame();
}

void DeviceImpl::disableStats()
{
    m_statsEnabled = false;
    m_stats.resetFrame();
}

// Opens the frame bracket: saves the host's attributes, client state and matrix, then puts the
// device's own active states in force. Each call needs one endFrame, or GL's attribute and matrix
// stacks stay pushed.
void DeviceImpl::beginFrame()
{
    m_matrices.identity();
    glPushAttrib(0xFFFFF);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glPushMatrix();
    glLoadIdentity();
    if (RasterState* raster = getActiveRasterState())
        raster->apply();
    if (BlendState* blend = getActiveBlendState())
        blend->apply();
    if (DepthStencilState* depth = getActiveDepthStencilState())
        depth->apply();
    if (m_statsEnabled)
        m_stats.resetFrame();
    m_frameStart = now();
    KVX_GL_CHECK();
}

// Restores what beginFrame saved and publishes the frame's figures in m_lastFrame as a copy, so
// counting in m_stats can go on without changing them.
void DeviceImpl::endFrame()
{
    // glPopMatrix works on the current matrix mode, so that mode must be the one beginFrame had.
    glPopMatrix();
    glPopAttrib();
    glPopClientAttrib();
    const std::uint64_t end = now();
    // Matches the nanoseconds of now(): a difference of 16,000,000 becomes 16 ms, and as a frame
    // interval it gives 1e9 / 16,000,000 = 62.5 frames per second.
    constexpr double frequency = 1e9;
    m_lastFrame = m_stats;
    m_lastFrame.totalMemory = m_lastFrame.sumMemory();
    m_lastFrame.renderTime = double(end - m_frameStart) / frequency * 1000.0;
    m_lastFrame.totalFrameTime = double(end - m_previousFrameEnd) / frequency * 1000.0;
    // Two ends with the same clock reading give 0 instead of a division by zero.
    m_lastFrame.framesPerSecond = end > m_previousFrameEnd ? frequency / double(end - m_previousFrameEnd) : 0.0;
    m_previousFrameEnd = end;
    glFlush();
    for (auto& [id, pass] : m_passes)
        pass->clear();
    KVX_GL_CHECK();
}

// ---- State stacks

void DeviceImpl::pushRasterState(RasterState* state)
{
    // Nothing is pushed for null, so the caller must not pop for it either: that pop would remove
    // another caller's state.
    if (state == nullptr)
        return;
    // The stack takes no reference, so a state has to stay alive until it is popped.
    m_rasterStack.push_back(state);
    if (m_statsEnabled) {
        ++m_stats.rasterStatePushes;
        if (m_rasterStack.size() > m_stats.maxRasterStateStackDepth)
            m_stats.maxRasterStateStackDepth = std::uint16_t(m_rasterStack.size());
    }
    state->apply();
    KVX_GL_CHECK();
}

void DeviceImpl::pushDepthStencilState(DepthStencilState* state)
{
    if (state == nullptr)
        return;
    m_depthStencilStack.push_back(state);
    if (m_statsEnabled) {
        ++m_stats.depthStencilStatePushes;
        if (m_depthStencilStack.size() > m_stats.maxDepthStencilStateStackDepth)
            m_stats.maxDepthStencilStateStackDepth = std::uint16_t(m_depthStencilStack.size());
    }
    state->apply();
    KVX_GL_CHECK();
}

void DeviceImpl::pushBlendState(BlendState* state)
{
    if (state == nullptr)
        return;
    m_blendStack.push_back(state);
    if (m_statsEnabled) {
        ++m_stats.blendStatePushes;
        if (m_blendStack.size() > m_stats.maxBlendStateStackDepth)
            m_stats.maxBlendStateStackDepth = std::uint16_t(m_blendStack.size());
    }
    state->apply();
    KVX_GL_CHECK();
}

// Removes the top entry whatever state is named, since the argument is not used, so pushes and
// pops must nest. The last entry stays.
void DeviceImpl::popRasterState(RasterState*)
{
    if (m_rasterStack.size() <= 1)
        return;
    m_rasterStack.pop_back();
    // GL keeps only the latest state, so the one uncovered by the pop has to be applied again.
    m_rasterStack.back()->apply();
    KVX_GL_CHECK();
}

void DeviceImpl::popDepthStencilState(DepthStencilState*)
{
    if (m_depthStencilStack.size() <= 1)
        return;
    m_depthStencilStack.pop_back();
    m_depthStencilStack.back()->apply();
    KVX_GL_CHECK();
}

void DeviceImpl::popBlendState(BlendState*)
{
    if (m_blendStack.size() <= 1)
        return;
    m_blendStack.pop_back();
    m_blendStack.back()->apply();
    KVX_GL_CHECK();
}

// ---- Frame buffers

Status DeviceImpl::getSupportedFrameBufferFormats(ColourBufferFormats& colour, DepthBufferFormats& depth,
                                                  MultiSampleModes& modes)
{
    colour.clear();
    depth.clear();
    modes.clear();
    colour.push_back(ColourBufferFormat(ColourBufferFormat::kRGBA8, 8, 8, 8, 8));
    colour.push_back(ColourBufferFormat(ColourBufferFormat::kRGB10_A2, 10, 10, 10, 2));
    depth.push_back(DepthBufferFormat(DepthBufferFormat::kD24, 24));
    if ((m_glew.extFramebufferBlit && m_glew.extFramebufferMultisample) || m_glew.arbFramebufferObject) {
        bool listed = false;
        if (m_glew.nvFramebufferMultisampleCoverage) {
            GLint n = 0;
            glGetIntegerv(GL_MAX_MULTISAMPLE_COVERAGE_MODES_NV, &n);
            if (n >= 1) {
                std::vector<GLint> pairs(std::size_t(2 * n + 4), 0);
                glGetIntegerv(GL_MULTISAMPLE_COVERAGE_MODES_NV, pairs.data());
                // GL writes coverage samples before colour samples, so the pair is swapped: 8, 4
                // becomes MultiSampleMode(4, 8).
                for (GLint i = 0; i < n; ++i)
                    modes.push_back(MultiSampleMode(unsigned(pairs[std::size_t(2 * i + 1)]),
                                                    unsigned(pairs[std::size_t(2 * i)])));
                listed = true;
            }
        }
        // Used when the coverage extension is absent or reports no modes. A limit of 4 lists 1/1,
        // 2/2, 3/3 and 4/4, with equal counts for colour and depth.
        if (!listed) {
            GLint maxSamples = 0;
            glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
            for (GLint i = 1; i <= maxSamples; ++i)
                modes.push_back(MultiSampleMode(unsigned(i), unsigned(i)));
        }
    } else {
        Application::logWarning(L"No support for multisampled Framebuffer objects\n");
    }
    // An sRGB target needs texture storage of that kind as well as frame-buffer support, so all
    // three flags must be set.
    if (m_glew.extTextureSRGB && m_glew.extFramebufferSRGB && m_glew.arbFramebufferSRGB)
        colour.push_back(ColourBufferFormat(ColourBufferFormat::kSRGB8_A8, 8, 8, 8, 8));
    if (m_glew.arbTextureFloat) {
        colour.push_back(ColourBufferFormat(ColourBufferFormat::kRGBA16F, 16, 16, 16, 16));
        colour.push_back(ColourBufferFormat(ColourBufferFormat::kRGBA32F, 32, 32, 32, 32));
    }
    if (m_glew.extPackedFloat)
        colour.push_back(ColourBufferFormat(ColourBufferFormat::kR11F_G11F_B10F, 11, 11, 10, 0));
    if (m_glew.nvDepthBufferFloat)
        depth.push_back(DepthBufferFormat(DepthBufferFormat::kD32F, 32));
    KVX_GL_CHECK();
    return Status::kSuccess;
}

// Common end of both createFrameBuffer forms. The object is registered and counted only once
// create has succeeded, so a failure is undone by a delete alone.
FrameBuffer* DeviceImpl::makeFrameBuffer(unsigned width, unsigned height, const ColourBufferFormat& colour,
                                         const DepthBufferFormat& depth, const MultiSampleMode& mode)
{
    auto* frameBuffer = new FrameBuffer;
    if (frameBuffer->create(width, height, colour, depth, mode, false) != Status::kSuccess) {
        delete frameBuffer;
        KVX_GL_CHECK();
        return nullptr;
    }
    m_frameBuffers.push_back(frameBuffer);
    m_stats.frameBufferMemory += frameBuffer->getMemoryUsage() + sizeof(FrameBuffer);
    m_stats.miscMemory += sizeof(void*);
    KVX_GL_CHECK();
    return frameBuffer;
}

FrameBuffer* DeviceImpl::createFrameBuffer(unsigned width, unsigned height, const ColourBufferFormat& colour,
                                           const DepthBufferFormat& depth, const MultiSampleMode& mode)
{
    if (!m_glew.extFramebufferObject)
        return nullptr;
    return makeFrameBuffer(width, height, colour, depth, mode);
}

namespace {

// Finds the listed format with the given number, or else its neighbour below. With formats 1, 3
// and 5, type 4 stops at 5 and returns 3, and type 0 returns 1. A type above the whole list, or an
// empty list, gives a default-built Format.
template <typename List, typename Format>
Format closest(List& list, int type)
{
    // The early return below depends on ascending order. The caller's list is sorted in place.
    std::sort(list.begin(), list.end());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].getFormat() == type)
            return list[i];
        if (unsigned(list[i].getFormat()) > unsigned(type))
            return i > 0 ? list[i - 1] : list[i];
    }
    return Format();
}

} // namespace

FrameBuffer* DeviceImpl::createFrameBuffer(unsigned width, unsigned height, int colourType, int depthType,
                                           unsigned samples)
{
    ColourBufferFormats colours;
    DepthBufferFormats depths;
    MultiSampleModes modes;
    getSupportedFrameBufferFormats(colours, depths, modes);
    const ColourBufferFormat colour = closest<ColourBufferFormats, ColourBufferFormat>(colours, colourType);
    const DepthBufferFormat depth = closest<DepthBufferFormats, DepthBufferFormat>(depths, depthType);
    MultiSampleMode mode;
    if (samples > 1) {
        std::sort(modes.begin(), modes.end());
        for (std::size_t i = 0; i < modes.size(); ++i) {
            // Among modes with the wanted colour count the highest depth count wins: with 4/4 and
            // 4/8 listed, a request for 4 ends with 4/8.
            if (modes[i].getColourSamples() == samples && modes[i].getDepthSamples() >= mode.getDepthSamples())
                mode = modes[i];
            if (modes[i].getColourSamples() > samples) {
                // The sorted list has passed the request. With 2/2 and 4/4, a request for 3 steps
                // back to 2/2; when the first entry is already too large, that entry is taken.
                mode = i > 0 ? modes[i - 1] : modes[i];
                break;
            }
        }
    }
    return makeFrameBuffer(width, height, colour, depth, mode);
}

} // namespace kvx::gl
