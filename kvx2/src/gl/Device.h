#pragma once

// The OpenGL rendering device of the library: one object owns a hidden GL context, the
// matrix stack, the state stacks, the current bindings, every GL resource made through it,
// the render passes and the widget factory. Everything runs on the thread whose context is
// current; failures are results with a logged message.

#include "kvx2/src/Status.h"
#include "kvx2/src/gl/FrameBuffer.h"
#include "kvx2/src/gl/CubeMap.h"
#include "kvx2/src/gl/States.h"
#include "kvx2/src/gl/Texture.h"
#include "kvx2/src/gl/Types.h"
#include "platform/kvx2foundation/Maths.h"
#include "platform/kvx2foundation/Types.h"

#include <cstddef>
#include <cstdint>

namespace kvx {
class Image;
}

namespace kvx::widgets {
class WidgetFactory;
}

namespace kvx::gl {

struct GLEWContext;

class KVX2_API Device
{
public:
    /// Which hidden context the device makes.
    enum class ContextKind { Auto, EglPbuffer, GlxWindow };

    /// A device with its context made current, not yet initialised; the caller runs init and
    /// deletes the device.
    static Device* create();
    static Device* create(ContextKind kind);

    virtual ~Device();
    virtual bool init(String& error) = 0;
    virtual void setProgramVariant(std::uint8_t variant) = 0;
    virtual std::uint8_t getProgramVariant() const = 0;
    virtual RenderPass* getRenderPass(unsigned id) const = 0;
    virtual RenderPass* createRenderPass(unsigned id, unsigned flags, RasterState* raster, DepthStencilState* depthStencil,
                                         BlendState* blend) = 0;
    virtual RenderPass* getRenderPassByIndex(std::size_t index) const = 0;
    virtual std::size_t getNumRenderPasses() const = 0;
    virtual const DeviceCaps* getCaps() const = 0;

    // Frame buffer, raster and matrix commands.
    virtual void setClearColour(const Colour& colour) = 0;
    virtual void clear(unsigned flags) = 0;
    virtual void setViewport(int x, int y, int width, int height) = 0;
    virtual void pushMatrix() = 0;
    virtual void popMatrix() = 0;
    virtual void loadIdentity() = 0;
    virtual void multMatrix(const Matrix& m) = 0;
    virtual void loadMatrix(const Matrix& m) = 0;
    virtual void rotate(const Quat& q) = 0;
    virtual void rotateD(const Vector3& axis, float degrees) = 0;
    virtual void rotateR(const Vector3& axis, float radians) = 0;
    virtual void rotateXD(float degrees) = 0;
    virtual void rotateXR(float radians) = 0;
    virtual void rotateYD(float degrees) = 0;
    virtual void rotateYR(float radians) = 0;
    virtual void rotateZD(float degrees) = 0;
    virtual void rotateZR(float radians) = 0;
    virtual void scale(float x, float y, float z) = 0;
    virtual void scale(const Vector3& s) = 0;
    virtual void translate(float x, float y, float z) = 0;
    virtual void translate(const Vector3& t) = 0;
    virtual const Matrix& getMatrix() const = 0;
    virtual std::size_t getMatrixStackSize() const = 0;
    virtual void setPolygonOffset(float factor, float units) = 0;
    virtual void enablePolygonOffset(bool on) = 0;

    // Bindings and draws.
    virtual void setProgram(Program* program) = 0;
    virtual Program* getProgram() const = 0;
    virtual void setVertexLayout(VertexLayout* layout) = 0;
    virtual VertexLayout* getVertexLayout() const = 0;
    virtual void setVertexBuffers(unsigned firstSlot, unsigned count, VertexBuffer* const* buffers,
                                  const unsigned* strides, const unsigned* offsets) = 0;
    virtual void setIndexBuffers(VertexBuffer* buffer, AttributeType indexType, unsigned byteOffset) = 0;
    virtual VertexBuffer* getIndexBuffer() const = 0;
    virtual unsigned getIndexType() const = 0;
    virtual unsigned getIndexOffset() const = 0;
    virtual void draw(PrimitiveType primitive, unsigned firstVertex, unsigned count) = 0;
    virtual void drawIndexed(PrimitiveType primitive, unsigned firstIndex, unsigned count) = 0;
    virtual void resetBindings() = 0;

    // Frame buffers.
    virtual Status getSupportedFrameBufferFormats(ColourBufferFormats& colour, DepthBufferFormats& depth,
                                                  MultiSampleModes& modes) = 0;
    virtual FrameBuffer* createFrameBuffer(unsigned width, unsigned height, const ColourBufferFormat& colour,
                                           const DepthBufferFormat& depth, const MultiSampleMode& mode) = 0;
    virtual FrameBuffer* createFrameBuffer(unsigned width, unsigned height, int colourType, int depthType,
                                           unsigned samples) = 0;
    virtual std::size_t getNumFrameBuffers() const = 0;
    virtual FrameBuffer* getFrameBuffer(std::size_t index) const = 0;

    // Releases.
    virtual void destroyVertexBuffer(VertexBuffer* buffer) = 0;
    virtual void destroySamplerState(SamplerState* state) = 0;
    virtual void destroyRasterState(RasterState* state) = 0;
    virtual void destroyDepthStencilState(DepthStencilState* state) = 0;
    virtual void destroyBlendState(BlendState* state) = 0;
    virtual void destroyVertexLayout(VertexLayout* layout) = 0;
    virtual void destroyProgram(Program* program) = 0;
    virtual void destroyShader(Shader* shader) = 0;
    virtual void destroyFrameBuffer(FrameBuffer* frameBuffer) = 0;

    // Creation and the registries.
    virtual Shader* createVertexShader() = 0;
    virtual Shader* createFragmentShader() = 0;
    virtual Shader* createGeometryShader(PrimitiveType input, PrimitiveType output, unsigned maxOutputVertices) = 0;
    virtual std::size_t getNumShaders() const = 0;
    virtual Shader* getShader(std::size_t index) const = 0;
    virtual Program* createProgram() = 0;
    virtual std::size_t getNumPrograms() const = 0;
    virtual Program* getProgram(std::size_t index) const = 0;
    virtual VertexLayout* createVertexLayout(const VertexElementDesc* elements, unsigned count, Program* program) = 0;
    virtual std::size_t getNumVertexLayouts() const = 0;
    virtual VertexLayout* getVertexLayout(std::size_t index) const = 0;
    virtual BlendState* createBlendState(const BlendStateDesc& desc) = 0;
    virtual std::size_t getNumBlendStates() const = 0;
    virtual BlendState* getBlendState(std::size_t index) const = 0;
    virtual DepthStencilState* createDepthStencilState(const DepthStencilStateDesc& desc) = 0;
    virtual std::size_t getNumDepthStencilStates() const = 0;
    virtual DepthStencilState* getDepthStencilState(std::size_t index) const = 0;
    virtual RasterState* createRasterState(const RasterStateDesc& desc) = 0;
    virtual std::size_t getNumRasterStates() const = 0;
    virtual RasterState* getRasterState(std::size_t index) const = 0;
    virtual SamplerState* createSamplerState(const SamplerStateDesc& desc) = 0;
    virtual std::size_t getNumSamplerStates() const = 0;
    virtual SamplerState* getSamplerState(std::size_t index) const = 0;
    virtual VertexBuffer* createVertexBuffer(VertexBufferTarget target, std::size_t size, BufferUsage usage,
                                             VertexBufferMapAccessType access) = 0;
    virtual std::size_t getNumVertexBuffers() const = 0;
    virtual VertexBuffer* getVertexBuffer(std::size_t index) const = 0;

    // Textures, cube maps and fonts.
    /// Copies the bindings and binds them to units 0, 1, ...; past the number of texture
    /// units the list is cut. False when it had as many entries as there are units or more.
    virtual bool setTextures(const TextureBindings& bindings) = 0;
    virtual void bindTextures() = 0;
    virtual void unbindTextures() = 0;
    virtual const TextureBindings& getTextures() const = 0;
    virtual Texture1d* createTexture1d(const Texture1dDesc& desc, const Image* image) = 0;
    virtual Texture1d* createTexture1d(const Texture1dDesc& desc) = 0;
    virtual std::size_t getNumTexture1ds() const = 0;
    virtual Texture1d* getTexture1d(std::size_t index) const = 0;
    virtual Texture2d* createTexture2d(const Texture2dDesc& desc, const Image* image) = 0;
    virtual Texture2d* createTexture2d(const Texture2dDesc& desc) = 0;
    virtual std::size_t getNumTexture2ds() const = 0;
    virtual Texture2d* getTexture2d(std::size_t index) const = 0;
    virtual Texture3d* createTexture3d(const Texture3dDesc& desc, const Image* image) = 0;
    virtual Texture3d* createTexture3d(const Texture3dDesc& desc) = 0;
    virtual std::size_t getNumTexture3ds() const = 0;
    virtual Texture3d* getTexture3d(std::size_t index) const = 0;
    /// Faces +X, -X, +Y, -Y, +Z, -Z; a null image leaves its face empty.
    virtual CubeMap* createCubeMap(const CubeMapDesc& desc, const Image* positiveX, const Image* negativeX,
                                   const Image* positiveY, const Image* negativeY, const Image* positiveZ,
                                   const Image* negativeZ) = 0;
    virtual CubeMap* createCubeMap(const CubeMapDesc& desc) = 0;
    virtual std::size_t getNumCubeMaps() const = 0;
    virtual CubeMap* getCubeMap(std::size_t index) const = 0;
    /// The font of that face name (letter case significant) and size, shared: each create
    /// takes one reference, each destroy gives one back.
    virtual Font* createFont(const String& faceName, unsigned size) = 0;
    virtual std::size_t getNumFonts() const = 0;
    virtual Font* getFont(std::size_t index) const = 0;
    virtual void destroyCubeMap(CubeMap* cubeMap) = 0;
    virtual void destroyTexture3d(Texture3d* texture) = 0;
    virtual void destroyTexture2d(Texture2d* texture) = 0;
    virtual void destroyTexture1d(Texture1d* texture) = 0;
    virtual void destroyFont(Font* font) = 0;

    // Context.
    virtual bool makeCurrent(bool current) = 0;
    virtual void* getGLContext() const = 0;
    virtual const GLEWContext* getGLEWContext() const = 0;
    virtual void* getDC() const = 0;

    // Statistics and the frame bracket.
    virtual const DeviceStats& getStats() const = 0;
    /// The record being counted for the frame in progress.
    virtual const DeviceStats& getCurrentStats() const = 0;
    virtual void enableStats() = 0;
    virtual void disableStats() = 0;
    virtual void beginFrame() = 0;
    virtual void endFrame() = 0;
    virtual widgets::WidgetFactory* getWidgetFactory() const = 0;
    virtual void initResources() = 0;
    virtual void termResources() = 0;

    // State stacks.
    virtual void pushRasterState(RasterState* state) = 0;
    virtual void pushDepthStencilState(DepthStencilState* state) = 0;
    virtual void pushBlendState(BlendState* state) = 0;
    virtual void popRasterState(RasterState* state) = 0;
    virtual void popDepthStencilState(DepthStencilState* state) = 0;
    virtual void popBlendState(BlendState* state) = 0;
    virtual RasterState* getActiveRasterState() const = 0;
    virtual DepthStencilState* getActiveDepthStencilState() const = 0;
    virtual BlendState* getActiveBlendState() const = 0;

protected:
    Device() = default;
    Device(const Device&) {}
    Device& operator=(const Device&) { return *this; }
};

/// The GL program of the final blend (background colour under a premultiplied colour
/// texture); 0 without shader support.
extern KVX2_API unsigned g_finalBlendProgId;

} // namespace kvx::gl
