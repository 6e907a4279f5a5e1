#pragma once

// Memory streams: a view over a block of bytes, or a growable block of its own, with a
// writer that appends and a reader that walks it. Encoding: Int and UInt are 32-bit
// little-endian, Bool one byte (0 or 1), a char array or string a 32-bit byte count and
// that many bytes. Every read checks the bytes left, so a reader never passes the end.

#include "platform/kvutils/KVUtilsExport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KVutils {

class BasicLogger;

/// A view over bytes owned by someone else, or a block of its own that grows as written.
class KVUTILS_API MemoryStream
{
public:
    /// A read-only view; the bytes stay owned by the caller.
    MemoryStream(const void* data, std::size_t size);
    /// An empty growable stream; a failed growth is reported to the logger when one is given.
    explicit MemoryStream(BasicLogger* logger = nullptr);

    const unsigned char* data() const { return m_growable ? m_owned.data() : m_data; }
    /// Bytes used.
    std::size_t size() const { return m_growable ? m_owned.size() : m_size; }
    bool isGrowable() const { return m_growable; }
    /// Appends to a growable stream; false for a view or when memory runs out.
    bool append(const void* bytes, std::size_t count);
    /// Room for bytes in all, taken at once so that appends up to it never move the block;
    /// false for a view or when memory runs out.
    bool reserve(std::size_t bytes);
    /// Empties a growable stream, keeping the room it took.
    void clear();

    /// Test support: growable streams refuse appends that would take one past this many
    /// bytes, as when memory runs out (0: no limit). Process-wide.
    static void setSizeLimit(std::size_t bytes);

private:
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_growable = false;
    std::vector<unsigned char> m_owned;
    BasicLogger* m_logger = nullptr;
};

/// Appends primitives to a growable stream.
class KVUTILS_API MemoryStreamWriter
{
public:
    explicit MemoryStreamWriter(MemoryStream& stream) : m_stream(stream) {}

    bool writeInt(std::int32_t value);
    bool writeUInt(std::uint32_t value);
    bool writeBool(bool value);
    bool writeCharArray(const void* bytes, std::uint32_t count);

private:
    MemoryStream& m_stream;
};

/// Reads a MemoryStream from a start offset; a failed read consumes nothing.
class KVUTILS_API MemoryStreamReader
{
public:
    explicit MemoryStreamReader(const MemoryStream& stream, std::size_t start = 0);

    bool readInt(std::int32_t& value);
    bool readChar(char& value);
    /// The text ends at the first zero byte inside the counted bytes (writers count a
    /// terminating zero); the whole count is consumed.
    bool readString(std::string& value);
    bool readUInt(std::uint32_t& value);
    bool readBool(bool& value);
    /// The byte count of the char array that comes next, without consuming it.
    bool peekCharArraySize(std::uint32_t& count) const;
    /// Reads a char array into out (room for capacity bytes) and returns the bytes delivered;
    /// an array longer than capacity or than the bytes left is not read (0, nothing consumed).
    std::uint32_t readCharArray(void* out, std::uint32_t capacity);

    /// Passes over count bytes; false (nothing consumed) when fewer are left.
    bool skip(std::size_t count);
    /// The bytes at the read position (remaining() of them).
    const unsigned char* current() const { return m_stream.data() + m_position; }

    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_stream.size() - m_position; }

private:
    const MemoryStream& m_stream;
    std::size_t m_position;
};

} // namespace KVutils
