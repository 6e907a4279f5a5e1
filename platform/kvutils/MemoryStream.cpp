/*
 * Stores and reads back simple values as a flat run of bytes, with integers in little-endian
 * order. MemoryStreamWriter turns each value into bytes and passes them to MemoryStream::append,
 * which grows the stream's own storage. MemoryStreamReader walks a stream with a position of its
 * own and checks what remains before it touches the data. Failures are reported by return value,
 * and a failed read leaves the position where it was.
 */
#include "platform/kvutils/MemoryStream.h"

#include "platform/kvutils/BasicLogger.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

namespace KVutils {

namespace {

// Shared by all streams of the process; 0 means no limit. Atomic, so it can be set while other
// threads append.
std::atomic<std::size_t> sizeLimit{0};

} // namespace

MemoryStream::MemoryStream(BasicLogger* logger) : m_growable(true), m_logger(logger) {}

void MemoryStream::setSizeLimit(std::size_t bytes)
{
    sizeLimit = bytes;
}

bool MemoryStream::append(const void* bytes, std::size_t count)
{
    if (!m_growable)
        return false;
    const std::size_t limit = sizeLimit;
    // Compares count with the room left instead of adding sizes, which could overflow. With limit
    // 100 and 90 bytes held, 10 more fit and 11 do not. std::min makes the room 0 when the limit
    // was lowered below the present size.
    if (limit != 0 && count > limit - std::min(limit, m_owned.size())) {
        if (m_logger != nullptr)
            m_logger->log(BasicLogger::Error, L"MemoryStream: out of memory while growing");
        return false;
    }
    try {
        const auto* p = static_cast<const unsigned char*>(bytes);
        m_owned.insert(m_owned.end(), p, p + count);
    } catch (const std::bad_alloc&) {
        if (m_logger != nullptr)
            m_logger->log(BasicLogger::Error, L"MemoryStream: out of memory while growing");
        return false;
    }
    return true;
}

bool MemoryStream::reserve(std::size_t bytes)
{
    if (!m_growable)
        return false;
    try {
        m_owned.reserve(bytes);
    } catch (const std::exception&) {
        if (m_logger != nullptr)
            m_logger->log(BasicLogger::Error, L"MemoryStream: out of memory while reserving");
        return false;
    }
    return true;
}

void MemoryStream::clear()
{
    if (m_growable)
        m_owned.clear();
}

bool MemoryStreamWriter::writeUInt(std::uint32_t value)
{
    // Shifts fix the byte order whatever the machine's own: 513 is written as 01 02 00 00.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return m_stream.append(bytes, 4);
}

bool MemoryStreamWriter::writeInt(std::int32_t value)
{
    return writeUInt(static_cast<std::uint32_t>(value));
}

bool MemoryStreamWriter::writeBool(bool value)
{
    const unsigned char byte = value ? 1 : 0;
    return m_stream.append(&byte, 1);
}

bool MemoryStreamWriter::writeCharArray(const void* bytes, std::uint32_t count)
{
    // The count goes first, so abc takes 7 bytes. An empty array is the count alone, and bytes may
    // then be null.
    return writeUInt(count) && (count == 0 || m_stream.append(bytes, count));
}

// Keeps the pointer without copying, so the memory must outlive the stream's use. Null data counts
// as empty whatever the size.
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
    // Built byte by byte, so the position needs no alignment.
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
    // As unsigned, a negative count becomes at least 2147483648, so the one comparison with
    // remaining() covers it too.
    const auto length = static_cast<std::uint32_t>(count);
    if (length > remaining()) {
        m_position = start;
        return false;
    }
    const char* text = reinterpret_cast<const char*>(m_stream.data() + m_position);
    const void* zero = std::memchr(text, 0, length);
    // The text stops at its first zero byte, but the position moves past the full length: a count
    // of 5 over a, b, 0, x, y gives ab and still skips all five.
    value.assign(text, zero != nullptr ? static_cast<const char*>(zero) - text : length);
    m_position += length;
    return true;
}

} // namespace KVutils

namespace KVutils {

bool MemoryStreamReader::skip(std::size_t count)
{
    if (count > remaining())
        return false;
    m_position += count;
    return true;
}

bool MemoryStreamReader::readUInt(std::uint32_t& value)
{
    std::int32_t bits = 0;
    if (!readInt(bits))
        return false;
    value = static_cast<std::uint32_t>(bits);
    return true;
}

bool MemoryStreamReader::readBool(bool& value)
{
    char byte = 0;
    if (!readChar(byte))
        return false;
    value = byte != 0;
    return true;
}

// Leaves the position on the count, so a caller can provide a large enough buffer before calling
// readCharArray.
bool MemoryStreamReader::peekCharArraySize(std::uint32_t& count) const
{
    if (remaining() < 4)
        return false;
    const unsigned char* p = m_stream.data() + m_position;
    count = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    return true;
}

std::uint32_t MemoryStreamReader::readCharArray(void* out, std::uint32_t capacity)
{
    std::uint32_t count = 0;
    // The peek comes first because it proves that 4 bytes remain, without which remaining() - 4
    // would wrap. A result of 0 means failure or an empty array; only the latter moves the
    // position, by 4.
    if (!peekCharArraySize(count) || count > capacity || count > remaining() - 4)
        return 0;
    m_position += 4;
    if (count != 0)
        std::memcpy(out, m_stream.data() + m_position, count);
    m_position += count;
    return count;
}

} // namespace KVutils
