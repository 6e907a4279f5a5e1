#pragma once

// The drawing strategy of one widget type or of the mesh node for one OpenGL level, with
// the helpers through which techniques share shaders and programs on the device.

#include "kvx2/src/gl/Types.h"
#include "kvtl/allocated.h"
#include "platform/kvx2foundation/Maths.h"

#include <cstddef>
#include <cstdint>

namespace kvx::widgets {
struct DepthSortedEntry;
}

namespace kvx::gl {

class KVX2_API Technique : public kvtl::allocated<>
{
public:
    /// The OpenGL level a technique is written for.
    enum Api : int { kGL1 = 0, kGL2 = 1, kGL3 = 2 };

    Technique() = default;
    virtual ~Technique() = default;
    virtual bool create(Device* device, void* owner) = 0;
    virtual bool destroy(Device* device) = 0;
    virtual bool update(Device* device, void* data, void* firstEntries, void* secondEntries) = 0;
    virtual bool render(Viewport* viewport, void* data, bool flag) = 0;
    virtual bool renderTransparent(Viewport* viewport, void* data, std::uint32_t index) = 0;

    /// True when the matrix mirrors: (row 0 x row 1) . row 2 < 0.
    static bool hasNegatedMatrix(const Matrix& m);

protected:
    static Shader* makeVertexShader(Device* device, const wchar_t* path);
    static Shader* makeFragmentShader(Device* device, const wchar_t* path);
    static Shader* makeGeometryShader(Device* device, const wchar_t* path, unsigned maxOutputVertices,
                                      PrimitiveType output);
    static Program* makeVertexProgram(Device* device, Shader* vertex, Shader* fragment, Shader* geometry);
};

} // namespace kvx::gl
