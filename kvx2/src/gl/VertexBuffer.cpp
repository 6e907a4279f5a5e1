/*
 * Stores vertex and index bytes and points GL at the attributes inside them. A buffer lives either
 * in a GL buffer object or in a client block, chosen once at construction from the device caps;
 * afterwards a nonzero m_name tells the two apart. A layout turns element formats into component
 * counts and GL types, resolves names to locations, and on bind sets one pointer per element,
 * reusing the locations while the program stays the same. The scratch block is separate,
 * process-wide state handed to one user at a time through a lock flag.
 */
#include "kvx2/src/gl/VertexBuffer.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/DeviceCaps.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Program.h"
#include "kvtl/allocator.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kvx::gl {

namespace {

// The block only grows until release(), so repeated locks reuse it: after lock(100) and unlock(),
// lock(40) returns the same memory and size() still reports 100.
void* g_scratch = nullptr;
std::size_t g_scratchSize = 0;
bool g_scratchLocked = false;

GLenum targetToGL(VertexBufferTarget target)
{
    switch (target) {
    case kElementArrayBuffer: return GL_ELEMENT_ARRAY_BUFFER;
    case kPixelPackBuffer: return GL_PIXEL_PACK_BUFFER;
    case kPixelUnpackBuffer: return GL_PIXEL_UNPACK_BUFFER;
    default: return GL_ARRAY_BUFFER;
    }
}

// Each accepted range encodes the component count in its position: format 2 gives 3 floats, 14
// gives 2 ints, 19 gives 3 unsigned bytes. Other formats leave 0 components and type 0, which
// bindElement refuses.
void formatOf(int format, int& components, unsigned& glType)
{
    components = 0;
    glType = 0;
    if (format >= 0 && format <= 3) {
        components = format + 1;
        glType = GL_FLOAT;
    } else if (format >= 13 && format <= 16) {
        components = format - 12;
        glType = GL_INT;
    } else if (format >= 17 && format <= 20) {
        components = format - 16;
        glType = GL_UNSIGNED_BYTE;
    }
}

} // namespace

// ---- Scratch memory

void* ScratchMemory::lock(std::size_t bytes)
{
    // There is no nesting or waiting: a second lock before unlock() gets null, because handing out
    // the block again would let two users overwrite each other.
    if (g_scratchLocked)
        return nullptr;
    if (g_scratchSize < bytes) {
        g_scratchSize = bytes;
        // The old block is freed rather than copied, so contents do not survive a growing lock.
        kvtl::KVTLFree(g_scratch);
        g_scratch = kvtl::KVTLAlloc(bytes);
    }
    g_scratchLocked = true;
    return g_scratch;
}

void ScratchMemory::unlock()
{
    g_scratchLocked = false;
}

// Also drops the lock, so a pointer from an earlier lock() is dead after this call.
void ScratchMemory::release()
{
    kvtl::KVTLFree(g_scratch);
    g_scratch = nullptr;
    g_scratchSize = 0;
    g_scratchLocked = false;
}

std::size_t ScratchMemory::size()
{
    return g_scratchSize;
}

// ---- Vertex buffer

unsigned bufferUsageToGL(int usage, int access)
{
    // Rows follow BufferUsage and columns VertexBufferMapAccessType, so the table depends on the
    // order of both enums: usage 1 with access 1 gives GL_STATIC_DRAW.
    static const unsigned table[3][3] = {{GL_DYNAMIC_READ, GL_DYNAMIC_DRAW, GL_DYNAMIC_COPY},
                                         {GL_STATIC_READ, GL_STATIC_DRAW, GL_STATIC_COPY},
                                         {GL_STREAM_READ, GL_STREAM_DRAW, GL_STREAM_COPY}};
    if (usage < 0 || usage > 2 || access < 0 || access > 2)
        return GL_DYNAMIC_READ;
    return table[usage][access];
}

VertexBuffer::VertexBuffer(Device* device, VertexBufferTarget target, std::size_t size, BufferUsage usage,
                           VertexBufferMapAccessType access)
    : m_device(device), m_target(target), m_size(size)
{
    if (!hasBufferObjects()) {
        m_client = kvtl::KVTLAlloc(size);
        return;
    }
    glGenBuffers(1, &m_name);
    detail::countGLObjects(1);
    m_usage = bufferUsageToGL(usage, access);
    const GLenum glTarget = targetToGL(m_target);
    glBindBuffer(glTarget, m_name);
    // Reserves the store without filling it; its contents are undefined until modify() or a mapped
    // write.
    glBufferData(glTarget, GLsizeiptr(size), nullptr, m_usage);
    glBindBuffer(glTarget, 0);
}

VertexBuffer::~VertexBuffer()
{
    if (m_name != 0) {
        glDeleteBuffers(1, &m_name);
        detail::countGLObjects(-1);
    }
    kvtl::KVTLFree(m_client);
}

bool VertexBuffer::hasBufferObjects() const
{
    return m_device->getCaps()->hasVertexBufferObjects();
}

// With a buffer object the caller must call bind() first: the GL calls here act on whatever is
// bound to the target, and this method neither binds nor unbinds.
void VertexBuffer::modify(std::size_t offset, std::size_t count, const void* data)
{
    const std::size_t end = offset + count;
    if (m_name != 0) {
        const GLenum glTarget = targetToGL(m_target);
        // Only a write ending before m_size updates in place. One ending exactly at it, such as 64
        // bytes at offset 0 of a 64-byte buffer, goes on to re-create the store.
        if (end < m_size) {
            glBufferSubData(glTarget, GLintptr(offset), GLsizeiptr(count), data);
        } else if (offset == 0) {
            glBufferData(glTarget, GLsizeiptr(end), data, m_usage);
        } else {
            // A growing write at a later offset keeps the bytes before it and reads no more
            // of the caller's data than it was given: the store is re-created from its old
            // first bytes and the new range.
            GLint stored = 0;
            // The real size is asked of GL because an earlier growing write may have enlarged the
            // store without changing m_size.
            glGetBufferParameteriv(glTarget, GL_BUFFER_SIZE, &stored);
            std::vector<std::uint8_t> bytes(end, 0);
            // With m_size 64, a write of 32 bytes at 48 gives end 80: bytes 0 to 47 are read back,
            // 48 to 79 come from the caller. Any gap between the stored bytes and the offset stays
            // zero.
            const std::size_t kept = std::min(offset, std::size_t(stored > 0 ? stored : 0));
            if (kept > 0)
                glGetBufferSubData(glTarget, 0, GLsizeiptr(kept), bytes.data());
            std::memcpy(bytes.data() + offset, data, count);
            glBufferData(glTarget, GLsizeiptr(end), bytes.data(), m_usage);
        }
        return;
    }
    // The client block is replaced by one of exactly end bytes, with the old contents copied
    // first. If the allocation fails, the write is dropped and the old block and size stay as they
    // were.
    if (end >= m_size) {
        void* grown = kvtl::KVTLAlloc(end);
        if (grown == nullptr)
            return;
        if (m_client != nullptr)
            std::memcpy(grown, m_client, std::size_t(m_size));
        kvtl::KVTLFree(m_client);
        m_client = grown;
        m_size = end;
    }
    std::memcpy(static_cast<std::uint8_t*>(m_client) + offset, data, count);
}

void VertexBuffer::bind() const
{
    if (m_name != 0)
        glBindBuffer(targetToGL(m_target), m_name);
}

void VertexBuffer::unbind() const
{
    if (m_name != 0)
        glBindBuffer(targetToGL(m_target), 0);
}

// A client block is returned directly, whatever the access. A buffer object stays bound after
// mapping, until unmap() or unbind(); an access outside the table maps read-only.
void* VertexBuffer::map(VertexBufferAccess access)
{
    if (m_name == 0)
        return m_client;
    static const GLenum accesses[] = {GL_READ_ONLY, GL_WRITE_ONLY, GL_READ_WRITE};
    bind();
    return glMapBuffer(targetToGL(m_target), accesses[access >= 0 && access <= 2 ? access : 0]);
}

// Binds again because glUnmapBuffer works on the bound buffer, which may have changed since map().
// False means GL could not keep the contents, so the data has to be written again.
bool VertexBuffer::unmap()
{
    if (m_name == 0)
        return true;
    bind();
    const GLboolean result = glUnmapBuffer(targetToGL(m_target));
    unbind();
    return result == GL_TRUE;
}

// ---- Vertex layout

VertexLayout::VertexLayout(Device* device, const VertexElementDesc* elements, unsigned count, Program* program)
    : m_device(device), m_record(new Record)
{
    // A null element array makes an empty layout, whatever count says.
    m_record->count = elements != nullptr ? count : 0;
    m_record->elements = new Element[m_record->count];
    for (unsigned i = 0; i < m_record->count; ++i) {
        Element& element = m_record->elements[i];
        element.desc = elements[i];
        const char* name = elements[i].name != nullptr ? elements[i].name : "";
        // The name is copied and desc.name redirected to the copy, so the caller's strings need
        // not outlive the layout. A null name is stored as an empty one.
        element.name = new char[std::strlen(name) + 1];
        std::strcpy(element.name, name);
        element.desc.name = element.name;
        formatOf(element.desc.format, element.components, element.glType);
        // m_record->program stays null here, so the first bind with a program looks the locations
        // up again.
        element.location = program != nullptr ? program->getVaryingLocation(element.name) : -1;
    }
}

VertexLayout::~VertexLayout()
{
    // Each element owns its name, so the names go before the array that holds their pointers.
    for (unsigned i = 0; i < m_record->count; ++i)
        delete[] m_record->elements[i].name;
    delete[] m_record->elements;
    delete m_record;
}

std::size_t VertexLayout::getMemoryUsage() const
{
    // Name lengths are counted without their terminators.
    std::size_t bytes = m_record->count * sizeof(Element) + sizeof(Record);
    for (unsigned i = 0; i < m_record->count; ++i)
        bytes += std::strlen(m_record->elements[i].name);
    return bytes;
}

// Sets the pointer and enables the array for one element whose location is already resolved.
// Returns false, with nothing bound, for types other than int and float, which includes the
// unsigned byte formats.
bool VertexLayout::bindElement(Program* program, Element& element, unsigned firstSlot, VertexBuffer* const* buffers,
                               const unsigned* strides, const unsigned* offsets, const std::uint8_t* base)
{
    const unsigned slot = firstSlot + element.desc.stream;
    if (element.glType != GL_INT && element.glType != GL_FLOAT)
        return false;
    // Must come before the pointer call: GL ties an attribute pointer to the array buffer bound at
    // that moment.
    if (buffers[slot] != nullptr)
        buffers[slot]->bind();
    // Both offsets count 4-byte units: a slot offset of 2 and an element offset of 3 give 20
    // bytes. With buffer objects base is null, so the result is a byte offset into the bound
    // buffer, not an address.
    const std::uint8_t* pointer = base + 4u * (std::size_t(offsets[slot]) + element.desc.offset);
    // The pointer's type is what tells attribPointer whether the components are ints or floats,
    // hence the two casts; the fixed-function call takes the GL type instead.
    if (program != nullptr) {
        if (element.glType == GL_INT)
            program->attribPointer(element.location, std::size_t(element.components), strides[slot],
                                   reinterpret_cast<const std::int32_t*>(pointer), false);
        else
            program->attribPointer(element.location, std::size_t(element.components), strides[slot],
                                   reinterpret_cast<const float*>(pointer), false);
        program->enableAttribArray(element.location);
    } else {
        Program::fixedFunctionPointer(element.location, element.components, element.glType, int(strides[slot]),
                                      pointer);
        Program::fixedFunctionArray(element.location, true);
    }
    return true;
}

void VertexLayout::bind(Program* program, unsigned firstSlot, unsigned, VertexBuffer* const* buffers,
                        const unsigned* strides, const unsigned* offsets)
{
    const bool bufferObjects = m_device->getCaps()->hasVertexBufferObjects();
    const std::uint8_t* base = nullptr;
    if (!bufferObjects && buffers != nullptr && buffers[firstSlot] != nullptr)
        base = static_cast<const std::uint8_t*>(buffers[firstSlot]->map(kReadOnly));
    if (buffers == nullptr || strides == nullptr || offsets == nullptr)
        return;
    if (program == nullptr) {
        // The locations become fixed-function ones: a later bind with a program finds them again.
        m_record->program = nullptr;
        for (unsigned i = 0; i < m_record->count; ++i) {
            Element& element = m_record->elements[i];
            element.location = fixedFunctionIdOfName(element.name);
            if (element.location == -1)
                break;
            bindElement(nullptr, element, firstSlot, buffers, strides, offsets, base);
        }
        return;
    }
    // A new program means new locations, so names are resolved here and kept. A name the program
    // lacks falls back to its fixed-function id.
    if (program != m_record->program) {
        m_record->program = program;
        for (unsigned i = 0; i < m_record->count; ++i) {
            Element& element = m_record->elements[i];
            element.location = program->getVaryingLocation(element.name);
            if (element.location == -1)
                element.location = fixedFunctionIdOfName(element.name);
            if (element.location == -1) {
                // This and every later element stay unbound until the layout is bound again.
                for (unsigned j = i + 1; j < m_record->count; ++j)
                    m_record->elements[j].location = -1;
                break;
            }
            bindElement(program, element, firstSlot, buffers, strides, offsets, base);
        }
        return;
    }
    // Same program as last time: the kept locations are used without a lookup, and elements left
    // at -1 are skipped.
    for (unsigned i = 0; i < m_record->count; ++i) {
        Element& element = m_record->elements[i];
        if (element.location != -1)
            bindElement(program, element, firstSlot, buffers, strides, offsets, base);
    }
}

void VertexLayout::unbind(Program* program)
{
    for (unsigned i = 0; i < m_record->count; ++i) {
        const int location = m_record->elements[i].location;
        // This test has to come first: -1 has every bit set and would pass the kFixedFunctionId
        // mask below.
        if (location == -1)
            continue;
        if (program != nullptr) {
            program->disableAttribArray(location);
        } else if ((location & kFixedFunctionId) != 0) {
            // Without a program, the flag in the location tells a fixed-function array from a
            // generic attribute, which is disabled directly if the context offers the call.
            Program::fixedFunctionArray(location, false);
        } else if (getSharedGlewContext()->arbVertexShader && glDisableVertexAttribArray != nullptr) {
            glDisableVertexAttribArray(GLuint(location));
        }
    }
    // bindElement leaves its buffers bound. Clearing both targets keeps later client-memory
    // pointers and indices from being taken as offsets into them.
    if (m_device->getCaps()->hasVertexBufferObjects()) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

} // namespace kvx::gl
