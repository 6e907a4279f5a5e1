/*
 * Encodes packets as big-endian records appended to a byte vector. begin lays out a zeroed record
 * and its header, the field calls fill it in order from the cursor, and end stores the length and
 * adds any stream damage due. Each begin needs its end before the next begin, because both work on
 * the one record at m_start.
 */
#include "tools/runtime-sim/WireWriter.h"

#include <bit>
#include <cassert>
#include <cstring>

namespace runtimesim {

namespace wire {

std::size_t recordSize(std::uint8_t id)
{
    // Sizes of the records, header included, by id from 3 to 38 (28 unused).
    static const std::uint16_t kSizes[] = {12, 32, 12, 38, 6, 8, 8, 8, 1548, 1552, 60, 88, 648, 8, 28, 60, 8, 84,
                                           14, 276, 48, 12, 32, 12, 16, 0, 32, 92, 24, 128, 92, 144, 144, 164, 188, 40};
    if (id < 3 || id > 38)
        return 0;
    // Id 6 reads index 3, which is 38 bytes. The unused id 28 has the entry 0, the same answer as
    // an id outside the table.
    return kSizes[id - 3];
}

} // namespace wire

WireWriter& WireWriter::begin(std::uint8_t id, std::uint8_t kind)
{
    // The record is laid out zeroed at once; fields are then stored at the cursor.
    m_start = m_out.size();
    m_id = id;
    // A string entry gets its largest size for now; end cuts it back to the cursor.
    const std::size_t size = id == wire::kAddStringToCache ? 2056 : wire::recordSize(id);
    m_out.resize(m_start + size, 0);
    m_cursor = m_start;
    // The last two bytes hold the length, which stays 0 until end knows it.
    const std::uint8_t header[6] = {0xFE, kind, id, 0, 0, 0};
    put(header, 6);
    return *this;
}

void WireWriter::put(const std::uint8_t* bytes, std::size_t n)
{
    if (m_cursor + n > m_out.size())
        m_out.resize(m_cursor + n, 0); // a field list longer than its record: end() reports it
    std::memcpy(&m_out[m_cursor], bytes, n);
    m_cursor += n;
}

WireWriter& WireWriter::u8(std::uint8_t v)
{
    put(&v, 1);
    return *this;
}

WireWriter& WireWriter::u16(std::uint16_t v)
{
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    put(b, 2);
    return *this;
}

WireWriter& WireWriter::u32(std::uint32_t v)
{
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    put(b, 4);
    return *this;
}

WireWriter& WireWriter::u64(std::uint64_t v)
{
    u32(static_cast<std::uint32_t>(v >> 32));
    return u32(static_cast<std::uint32_t>(v));
}

WireWriter& WireWriter::f32(float v)
{
    // Sends the float's bit pattern unchanged through u32, so it gets the same byte order as the
    // integers.
    return u32(std::bit_cast<std::uint32_t>(v));
}

WireWriter& WireWriter::transform(const Transform& t)
{
    for (const Vec3& row : t.rows)
        vec3(row);
    return *this;
}

WireWriter& WireWriter::zeros(std::size_t n)
{
    if (m_cursor + n > m_out.size())
        m_out.resize(m_cursor + n, 0);
    m_cursor += n; // the record is zeroed already
    return *this;
}

WireWriter& WireWriter::chars(std::string_view text, std::size_t n)
{
    // Text longer than n is cut, and then no zero byte follows it. Five characters in a field of 8
    // are followed by three zeros.
    const std::size_t copied = text.size() < n ? text.size() : n;
    put(reinterpret_cast<const std::uint8_t*>(text.data()), copied);
    return zeros(n - copied);
}

std::size_t WireWriter::end()
{
    [[maybe_unused]] const std::size_t size = wire::recordSize(m_id);
    // every field list stays inside its record; the string entry ends after its text
    assert(m_cursor - m_start <= (m_id == wire::kAddStringToCache ? 2056 : size));
    if (m_id == wire::kAddStringToCache)
        m_out.resize(m_cursor);
    const std::size_t length = m_out.size() - m_start;
    // High byte first: a length of 1548 is stored as 06 0C.
    m_out[m_start + 4] = static_cast<std::uint8_t>(length >> 8);
    m_out[m_start + 5] = static_cast<std::uint8_t>(length);
    // The counter lies outside the writer and is reached by pointer; the damage below depends on
    // its running total.
    const std::uint64_t packets = ++*m_counter;
    if (m_damage.junk && packets % 50 == 0) {
        const std::uint8_t junk[] = {0x00, 0x13, 0x37};
        m_out.insert(m_out.end(), junk, junk + 3);
    }
    if (m_damage.badLength && packets % 97 == 0) {
        // Packet 97 is followed by a bare header claiming 5 bytes, less than the header itself,
        // and packet 194 by one claiming 4097; the two keep alternating.
        const unsigned bad = (packets / 97) % 2 ? 5u : 4097u;
        const std::uint8_t header[] = {0xFE, wire::kFrameKind, wire::kDebugLine, 0,
                                       static_cast<std::uint8_t>(bad >> 8), static_cast<std::uint8_t>(bad)};
        m_out.insert(m_out.end(), header, header + 6);
    }
    // Counts the record alone, without junk or a false header added after it.
    return length;
}

} // namespace runtimesim
