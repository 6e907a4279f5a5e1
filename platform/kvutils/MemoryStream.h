#pragma once

// Read-only memory streams: a view over a block of bytes and a reader that walks it.
// Integers are 32-bit little-endian; a string is a 32-bit byte count and that many bytes.
// Every read checks the bytes left, so a reader never passes the end of its view.

#include "platform/kvutils/KVUtilsExport.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace KVutils {

/// A view over bytes owned by someone else.
class KVUTILS_API MemoryStream
{
public:
    MemoryStream(const void* data, std::size_t size);

    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    const unsigned char* m_data;
    std::size_t m_size;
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

    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_stream.size() - m_position; }

private:
    const MemoryStream& m_stream;
    std::size_t m_position;
};

} // namespace KVutils
