/*
 * Declares the concrete device that clients reach through the Device interface, together with the
 * templates its registry handling rests on. Objects are kept as raw pointers in one registry per
 * kind, which the count and index getters read, while separate members remember what is bound, the
 * state stacks, the matrix stack and the statistics. An object leaves its registry through
 * release, which drops a reference and tells the caller whether the memory accounting and the
 * delete are now due. Bindings and registries are independent records, so code that removes an
 * object has to consider both.
 */
#pragma once

// The one implementation of the device, over a hidden context of the platform layer.

#include "kvx2/src/Containers.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/DeviceCaps.h"
#include "kvx2/src/gl/DeviceStats.h"
#include "kvx2/src/gl/GlewContext.h"
#include "platform/kvx2foundation/MatrixStack.h"

#include <cstdint>
#include <map>
#include <memory>

namespace glctx {
// A forward declaration is enough here because the device holds the context only through a
// unique_ptr. Code that destroys that pointer needs the full type.
class HiddenContext;
}

namespace kvx::gl {

/// The device's wrapper and helper shaders, shared by every program of the process.
struct BuiltinShaders
{
    // Each pointer starts null, and the struct has no destructor, so dropping or overwriting a
    // pointer does not delete the shader behind it.
    Shader* vertexMainWrapper = nullptr;
    Shader* plainFragmentWrapper = nullptr;
    Shader* geometryMainWrapper = nullptr;
    Shader* premultiplyFragmentWrapper = nullptr;
    Shader* depthPeelFragmentWrapper = nullptr;
    Shader* backgroundBlendFragmentShader = nullptr;
    Shader* texCoordVertexShader = nullptr;
    Shader* constantColourFragmentShader = nullptr;
};
// Returns a mutable reference, so an assignment through it is seen by every other user of the set.
// Check a pointer for null before using it.
BuiltinShaders& builtinShaders();

// The registries hold plain pointers, so clearing or destroying a list frees only the list, and
// the objects in it need an explicit delete.
class DeviceImpl final : public Device
{
public:
    explicit DeviceImpl(ContextKind kind);
    // Must be defined where glctx::HiddenContext is a complete type, because destroying m_context
    // deletes it. Defaulting the destructor in this header would fail to compile in sources that
    // see only the forward declaration.
    ~DeviceImpl() override;

    bool init(String& error) override;
    // Only stores the number; the bound program and the existing programs are not touched by this
    // call. The value is eight bits wide, so the range is 0 to 255.
    void setProgramVariant(std::uint8_t variant) override { m_variant = variant; }
    std::uint8_t getProgramVariant() const override { return m_variant; }
    RenderPass* getRenderPass(unsigned id) const override;
    RenderPass* createRenderPass(unsigned id, unsigned flags, RasterState* raster, DepthStencilState* depthStencil,
                                 BlendState* blend) override;
    // The index is a position and not the id given to createRenderPass. The passes sit in a map
    // ordered by id, so with ids 5 and 9 the map's first entry is 5, and adding id 2 moves both
    // one place further back.
    RenderPass* getRenderPassByIndex(std::size_t index) const override;
    std::size_t getNumRenderPasses() const override { return m_passes.size(); }
    // Points at a member, so the result is never null and is valid for the lifetime of the device.
    // Until m_caps is filled it shows only the default values.
    const DeviceCaps* getCaps() const override { return &m_caps; }

    void setClearColour(const Colour& colour) override;
    void clear(unsigned flags) override;
    void setViewport(int x, int y, int width, int height) override;
    void pushMatrix() override;
    void popMatrix() override;
    void loadIdentity() override;
    void multMatrix(const Matrix& m) override;
    void loadMatrix(const Matrix& m) override;
    void rotate(const Quat& q) override;
    void rotateD(const Vector3& axis, float degrees) override;
    void rotateR(const Vector3& axis, float radians) override;
    void rotateXD(float degrees) override;
    void rotateXR(float radians) override;
    void rotateYD(float degrees) override;
    void rotateYR(float radians) override;
    void rotateZD(float degrees) override;
    void rotateZR(float radians) override;
    // Forwards to the vector overload, so both forms share one implementation and a change to
    // scaling belongs there.
    void scale(float x, float y, float z) override { scale(Vector3(x, y, z)); }
    void scale(const Vector3& s) override;
    void translate(float x, float y, float z) override { translate(Vector3(x, y, z)); }
    void translate(const Vector3& t) override;
    // Returns a reference and not a copy; take a copy of the matrix if it has to survive later
    // changes to the stack.
    const Matrix& getMatrix() const override { return m_matrices.top(); }
    std::size_t getMatrixStackSize() const override { return m_matrices.size(); }
    void setPolygonOffset(float factor, float units) override;
    void enablePolygonOffset(bool on) override;

    void setProgram(Program* program) override;
    // Gives the bound program, or null when none is bound. The overload taking an index reads the
    // registry instead and says nothing about what is bound.
    Program* getProgram() const override { return m_program; }
    void setVertexLayout(VertexLayout* layout) override;
    VertexLayout* getVertexLayout() const override { return m_layout; }
    void setVertexBuffers(unsigned firstSlot, unsigned count, VertexBuffer* const* buffers, const unsigned* strides,
                          const unsigned* offsets) override;
    void setIndexBuffers(VertexBuffer* buffer, AttributeType indexType, unsigned byteOffset) override;
    VertexBuffer* getIndexBuffer() const override { return m_indexBuffer; }
    // Returns the raw GL enumerant, although setIndexBuffers takes an AttributeType. Before any
    // index buffer is set this is already 0x1403 and not zero, so test getIndexBuffer to learn
    // whether one is bound.
    unsigned getIndexType() const override { return m_indexType; }
    unsigned getIndexOffset() const override { return m_indexOffset; }
    void draw(PrimitiveType primitive, unsigned firstVertex, unsigned count) override;
    void drawIndexed(PrimitiveType primitive, unsigned firstIndex, unsigned count) override;
    void resetBindings() override;

    Status getSupportedFrameBufferFormats(ColourBufferFormats& colour, DepthBufferFormats& depth,
                                          MultiSampleModes& modes) override;
    FrameBuffer* createFrameBuffer(unsigned width, unsigned height, const ColourBufferFormat& colour,
                                   const DepthBufferFormat& depth, const MultiSampleMode& mode) override;
    FrameBuffer* createFrameBuffer(unsigned width, unsigned height, int colourType, int depthType,
                                   unsigned samples) override;
    std::size_t getNumFrameBuffers() const override { return m_frameBuffers.size(); }
    // Like the other index getters, this returns null for an index past the end. An index is a
    // position in the registry and not a lasting handle, since removing an object can change the
    // positions of the rest.
    FrameBuffer* getFrameBuffer(std::size_t index) const override { return at(m_frameBuffers, index); }

    void destroyVertexBuffer(VertexBuffer* buffer) override;
    void destroySamplerState(SamplerState* state) override;
    void destroyRasterState(RasterState* state) override;
    void destroyDepthStencilState(DepthStencilState* state) override;
    void destroyBlendState(BlendState* state) override;
    void destroyVertexLayout(VertexLayout* layout) override;
    void destroyProgram(Program* program) override;
    void destroyShader(Shader* shader) override;
    void destroyFrameBuffer(FrameBuffer* frameBuffer) override;

    Shader* createVertexShader() override;
    Shader* createFragmentShader() override;
    Shader* createGeometryShader(PrimitiveType input, PrimitiveType output, unsigned maxOutputVertices) override;
    std::size_t getNumShaders() const override { return m_shaders.size(); }
    Shader* getShader(std::size_t index) const override { return at(m_shaders, index); }
    Program* createProgram() override;
    std::size_t getNumPrograms() const override { return m_programs.size(); }
    Program* getProgram(std::size_t index) const override { return at(m_programs, index); }
    VertexLayout* createVertexLayout(const VertexElementDesc* elements, unsigned count, Program* program) override;
    std::size_t getNumVertexLayouts() const override { return m_layouts.size(); }
    VertexLayout* getVertexLayout(std::size_t index) const override { return at(m_layouts, index); }
    BlendState* createBlendState(const BlendStateDesc& desc) override;
    std::size_t getNumBlendStates() const override { return m_blendStates.size(); }
    BlendState* getBlendState(std::size_t index) const override { return at(m_blendStates, index); }
    DepthStencilState* createDepthStencilState(const DepthStencilStateDesc& desc) override;
    std::size_t getNumDepthStencilStates() const override { return m_depthStencilStates.size(); }
    DepthStencilState* getDepthStencilState(std::size_t index) const override { return at(m_depthStencilStates, index); }
    RasterState* createRasterState(const RasterStateDesc& desc) override;
    std::size_t getNumRasterStates() const override { return m_rasterStates.size(); }
    RasterState* getRasterState(std::size_t index) const override { return at(m_rasterStates, index); }
    SamplerState* createSamplerState(const SamplerStateDesc& desc) override;
    std::size_t getNumSamplerStates() const override { return m_samplerStates.size(); }
    SamplerState* getSamplerState(std::size_t index) const override { return at(m_samplerStates, index); }
    VertexBuffer* createVertexBuffer(VertexBufferTarget target, std::size_t size, BufferUsage usage,
                                     VertexBufferMapAccessType access) override;
    std::size_t getNumVertexBuffers() const override { return m_vertexBuffers.size(); }
    VertexBuffer* getVertexBuffer(std::size_t index) const override { return at(m_vertexBuffers, index); }

    bool setTextures(const TextureBindings& bindings) override;
    void bindTextures() override;
    void unbindTextures() override;
    const TextureBindings& getTextures() const override { return m_textures; }
    Texture1d* createTexture1d(const Texture1dDesc& desc, const Image* image) override;
    // Passes a null image to the overload above, so textures with and without initial pixels take
    // the same creation path.
    Texture1d* createTexture1d(const Texture1dDesc& desc) override { return createTexture1d(desc, nullptr); }
    std::size_t getNumTexture1ds() const override { return m_texture1ds.size(); }
    Texture1d* getTexture1d(std::size_t index) const override { return at(m_texture1ds, index); }
    Texture2d* createTexture2d(const Texture2dDesc& desc, const Image* image) override;
    Texture2d* createTexture2d(const Texture2dDesc& desc) override { return createTexture2d(desc, nullptr); }
    std::size_t getNumTexture2ds() const override { return m_texture2ds.size(); }
    Texture2d* getTexture2d(std::size_t index) const override { return at(m_texture2ds, index); }
    Texture3d* createTexture3d(const Texture3dDesc& desc, const Image* image) override;
    Texture3d* createTexture3d(const Texture3dDesc& desc) override { return createTexture3d(desc, nullptr); }
    std::size_t getNumTexture3ds() const override { return m_texture3ds.size(); }
    Texture3d* getTexture3d(std::size_t index) const override { return at(m_texture3ds, index); }
    CubeMap* createCubeMap(const CubeMapDesc& desc, const Image* positiveX, const Image* negativeX,
                           const Image* positiveY, const Image* negativeY, const Image* positiveZ,
                           const Image* negativeZ) override;
    CubeMap* createCubeMap(const CubeMapDesc& desc) override;
    std::size_t getNumCubeMaps() const override { return m_cubeMaps.size(); }
    CubeMap* getCubeMap(std::size_t index) const override { return at(m_cubeMaps, index); }
    Font* createFont(const String& faceName, unsigned size) override;
    std::size_t getNumFonts() const override { return m_fonts.size(); }
    Font* getFont(std::size_t index) const override { return at(m_fonts, index); }
    void destroyCubeMap(CubeMap* cubeMap) override;
    void destroyTexture3d(Texture3d* texture) override;
    void destroyTexture2d(Texture2d* texture) override;
    void destroyTexture1d(Texture1d* texture) override;
    void destroyFont(Font* font) override;

    bool makeCurrent(bool current) override;
    void* getGLContext() const override;
    // The function table is part of the device, so the pointer is never null but must not be kept
    // after the device is destroyed. GLEW fills such a table from a current context, so its
    // entries are of no use before that has happened.
    const GLEWContext* getGLEWContext() const override { return &m_glew; }
    void* getDC() const override;

    // This and getCurrentStats read two separate records. release changes m_stats, so its effect
    // shows at once in getCurrentStats, but here only after m_lastFrame is written again.
    const DeviceStats& getStats() const override { return m_lastFrame; }
    const DeviceStats& getCurrentStats() const override { return m_stats; }
    void enableStats() override;
    void disableStats() override;
    void beginFrame() override;
    void endFrame() override;
    widgets::WidgetFactory* getWidgetFactory() const override { return m_widgetFactory; }
    void initResources() override;
    void termResources() override;

    void pushRasterState(RasterState* state) override;
    void pushDepthStencilState(DepthStencilState* state) override;
    void pushBlendState(BlendState* state) override;
    void popRasterState(RasterState* state) override;
    void popDepthStencilState(DepthStencilState* state) override;
    void popBlendState(BlendState* state) override;
    // The active state is the last one pushed, and null means that the stack is empty. The
    // depth-stencil and blend getters follow the same rule with stacks of their own, so the three
    // kinds can be pushed to different depths.
    RasterState* getActiveRasterState() const override { return m_rasterStack.empty() ? nullptr : m_rasterStack.back(); }
    DepthStencilState* getActiveDepthStencilState() const override
    {
        return m_depthStencilStack.empty() ? nullptr : m_depthStencilStack.back();
    }
    BlendState* getActiveBlendState() const override { return m_blendStack.empty() ? nullptr : m_blendStack.back(); }

private:
    // The index is unsigned, so one comparison covers both ends: a caller's -1 becomes the largest
    // value and yields null, as does any index into an empty list.
    template <typename T>
    static T* at(const kvx::pod_vector<T*>& list, std::size_t index)
    {
        return index < list.size() ? list[index] : nullptr;
    }
    void loadGLMatrix();
    void modified();
    void countDraw(int primitive, unsigned count);
    std::uint64_t now() const;
    template <typename T>
    /// Takes an object out of its registry when it is there and its last reference goes;
    /// true when the caller is to count its memory off and delete it.
    bool release(kvx::pod_vector<T*>& list, T* object, bool misc = true);
    /// The registered state of an equal description with one more reference, else a new one.
    template <typename State, typename Desc>
    State* cachedState(kvx::pod_vector<State*>& list, const Desc& desc, std::uint64_t& memory);
    FrameBuffer* makeFrameBuffer(unsigned width, unsigned height, const ColourBufferFormat& colour,
                                 const DepthBufferFormat& depth, const MultiSampleMode& mode);

    // Entries are plain pointers beside the registry. release does not search these stacks, so a
    // state must not be destroyed for good while it is still on one.
    kvx::pod_vector<RasterState*> m_rasterStack;
    kvx::pod_vector<BlendState*> m_blendStack;
    kvx::pod_vector<DepthStencilState*> m_depthStencilStack;
    // The current bindings hold no ownership of their own. Since release looks only at the list it
    // is given, a method that deletes a bound object has to clear the matching pointer here
    // itself.
    Program* m_program = nullptr;
    VertexLayout* m_layout = nullptr;
    VertexBuffer* m_indexBuffer = nullptr;
    unsigned m_indexType = 0x1403; // GL_UNSIGNED_SHORT
    unsigned m_indexOffset = 0;
    MatrixStack m_matrices;
    DeviceStats m_stats;
    DeviceStats m_lastFrame;
    bool m_statsEnabled = false;
    std::uint64_t m_frameStart = 0;
    std::uint64_t m_previousFrameEnd = 0;
    // Keyed by id, so an id names at most one pass and lookup by id needs no scan.
    std::map<unsigned, RenderPass*> m_passes;
    bool m_initialised = false;
    bool m_resourcesUp = false;
    // Sole owner of the platform context. Being a unique_ptr it also makes the device
    // non-copyable, which keeps two devices from holding the same raw pointers in their
    // registries. Members are destroyed in reverse order, so those declared below go before the
    // context does.
    std::unique_ptr<glctx::HiddenContext> m_context;
    GLEWContext m_glew;
    DeviceCaps m_caps;
    kvx::pod_vector<Font*> m_fonts;
    kvx::pod_vector<Shader*> m_shaders;
    kvx::pod_vector<Program*> m_programs;
    kvx::pod_vector<BlendState*> m_blendStates;
    kvx::pod_vector<FrameBuffer*> m_frameBuffers;
    kvx::pod_vector<SamplerState*> m_samplerStates;
    kvx::pod_vector<DepthStencilState*> m_depthStencilStates;
    kvx::pod_vector<RasterState*> m_rasterStates;
    kvx::pod_vector<VertexBuffer*> m_vertexBuffers;
    kvx::pod_vector<VertexLayout*> m_layouts;
    kvx::pod_vector<CubeMap*> m_cubeMaps;
    kvx::pod_vector<Texture1d*> m_texture1ds;
    kvx::pod_vector<Texture2d*> m_texture2ds;
    kvx::pod_vector<Texture3d*> m_texture3ds;
    TextureBindings m_textures;
    widgets::WidgetFactory* m_widgetFactory = nullptr;
    std::uint8_t m_variant = 0;
    bool m_refusedChip = false;
};

namespace detail {

/// Takes amount off a memory figure, never below zero.
inline void subtractMemory(std::uint64_t& counter, std::uint64_t amount)
{
    // The counter is unsigned, so a plain subtraction of too much would wrap to a huge figure.
    // Taking 40 from 100 leaves 60, while taking 160 from 100 subtracts only 100 and leaves 0.
    counter -= counter < amount ? counter : amount;
}

} // namespace detail

// A false result covers a null object, one that is not in this list and one that still has
// references; in all three the caller must not delete it.
template <typename T>
bool DeviceImpl::release(kvx::pod_vector<T*>& list, T* object, bool misc)
{
    // The search compares pointer values only. The object is not read until it has been found, so
    // a pointer that is no longer registered is turned away without being dereferenced.
    auto found = list.end();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == object) {
            found = it;
            break;
        }
    if (found == list.end() || object == nullptr)
        return false;
    // Types without m_refCount skip this block at compile time and are given up on the first call.
    // The test is also false when the member is not accessible from DeviceImpl, so renaming it or
    // making it private would silently switch counting off. With a count of 2, the first call
    // leaves 1 and returns false with the entry kept, and the second reaches 0 and goes on to the
    // erase.
    if constexpr (requires { object->m_refCount; }) {
        if (--object->m_refCount > 0)
            return false;
    }
    // Takes off the size of one registry entry, 8 bytes on a 64-bit build. The object's own memory
    // is left to the caller, and passing false leaves miscMemory untouched.
    if (misc)
        detail::subtractMemory(m_stats.miscMemory, sizeof(void*));
    // Nothing has changed the list since the search, so the iterator is still valid. This removes
    // the entry but does not delete the object, which the caller still holds by its pointer.
    list.erase(found);
    return true;
}

} // namespace kvx::gl
