#include "platform/kvutils/MemoryStream.h"

#include <cstring>

namespace KVutils {

MemoryStream::MemoryStream(const void* data, std::size_t size)
    : m_data(static_cast<const unsigned char*>(data))
    , m_size(data == nullptr ? 0 : size)
{
}

MemoryStreamReader::MemoryStreamReader(const MemoryStream& stream, std::size_t start)
    : m_stream(stream)
    , m_position(start < stream.size() ? start : stream.size())
{
}

bool MemoryStreamReader::readInt(std::int32_t& value)
{
    if (remaining() < 4)
        return false;
    const unsigned char* p = m_stream.data() + m_position;
    const std::uint32_t bits = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
    value = static_cast<std::int32_t>(bits);
    m_position += 4;
    return true;
}

bool MemoryStreamReader::readChar(char& value)
{
    if (remaining() < 1)
        return false;
    value = static_cast<char>(m_stream.data()[m_position]);
    ++m_position;
    return true;
}

bool MemoryStreamReader::readString(std::string& value)
{
    const std::size_t start = m_position;
    std::int32_t count = 0;
    if (!readInt(count))
        return false;
    const auto length = static_cast<std::uint32_t>(count);
    if (length > remaining()) {
        m_position = start;
        return false;
    }
    const char* text = reinterpret_cast<const char*>(m_stream.data() + m_position);
    const void* zero = std::memchr(text, 0, length);
    value.assign(text, zero != nullptr ? static_cast<const char*>(zero) - text : length);
    m_position += length;
    return true;
}

} // namespace KVutils
