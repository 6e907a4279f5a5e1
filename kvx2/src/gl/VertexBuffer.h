#pragma once

// Vertex and index data for GL (a buffer object, or client memory without buffer objects),
// the layouts that point GL at the attributes inside them, and one process-wide scratch
// block in which techniques build their vertices.

#include "kvx2/src/gl/Types.h"

#include <cstddef>
#include <cstdint>

namespace kvx::gl {

class KVX2_API ScratchMemory
{
public:
    /// The block, grown to at least `bytes`; null while it is locked.
    static void* lock(std::size_t bytes);
    static void unlock();
    static void release();
    static std::size_t size();
};

/// The GL usage hint of a usage and access pair (GL_DYNAMIC_READ outside the table).
KVX2_API unsigned bufferUsageToGL(int usage, int access);

class KVX2_API VertexBuffer
{
public:
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    void modify(std::size_t offset, std::size_t count, const void* data);
    void bind() const;
    void unbind() const;
    void* map(VertexBufferAccess access);
    bool unmap();

    VertexBufferTarget getTarget() const { return m_target; }
    std::uint64_t getSize() const { return m_size; }
    unsigned getBufferName() const { return m_name; }
    unsigned getUsageHint() const { return m_usage; }
    /// The client block without buffer objects, else null.
    void* getClientData() const { return m_client; }

private:
    friend class DeviceImpl;
    VertexBuffer(Device* device, VertexBufferTarget target, std::size_t size, BufferUsage usage,
                 VertexBufferMapAccessType access);
    ~VertexBuffer();
    bool hasBufferObjects() const;

    Device* m_device;
    VertexBufferTarget m_target;
    unsigned m_name = 0;
    void* m_client = nullptr;
    std::uint64_t m_size;
    unsigned m_usage = 0;
};

class KVX2_API VertexLayout
{
public:
    struct Element
    {
        VertexElementDesc desc;
        char* name = nullptr;
        int location = -1;
        int components = 0;
        unsigned glType = 0;
    };

    VertexLayout(const VertexLayout&) = delete;
    VertexLayout& operator=(const VertexLayout&) = delete;

    std::size_t getMemoryUsage() const;
    void bind(Program* program, unsigned firstSlot, unsigned slotCount, VertexBuffer* const* buffers,
              const unsigned* strides, const unsigned* offsets);
    void unbind(Program* program);

    unsigned getNumElements() const { return m_record->count; }
    const Element& getElement(unsigned index) const { return m_record->elements[index]; }
    const Program* getCachedProgram() const { return m_record->program; }

private:
    friend class DeviceImpl;
    struct Record
    {
        Element* elements = nullptr;
        unsigned count = 0;
        Program* program = nullptr;
    };
    VertexLayout(Device* device, const VertexElementDesc* elements, unsigned count, Program* program);
    ~VertexLayout();
    bool bindElement(Program* program, Element& element, unsigned firstSlot, VertexBuffer* const* buffers,
                     const unsigned* strides, const unsigned* offsets, const std::uint8_t* base);

    Device* m_device;
    Record* m_record;
};

} // namespace kvx::gl
