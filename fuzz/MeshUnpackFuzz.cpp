// Mesh vertex buffers can come from files: unpacking must refuse any stream sizes and
// indices it cannot honour, and what it accepts must only address its own arrays.

#include "kvx2/src/nodes/MeshUnpacking.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Records of [semantic u8][kind u8][count u8][count values]: kind 0 vectors (3 floats),
// 1 colours (4 floats), 2 ints (int32); a short record ends the buffer.
kvx::VertexBuffer decode(const std::uint8_t* data, std::size_t size)
{
    kvx::VertexBuffer buffer;
    std::size_t at = 0;
    while (at + 3 <= size) {
        const unsigned semantic = data[at] % 20, kind = data[at + 1] % 3, count = data[at + 2];
        at += 3;
        auto read = [&](std::size_t bytes, void* out) {
            if (at + bytes > size)
                return false;
            std::memcpy(out, data + at, bytes);
            at += bytes;
            return true;
        };
        kvx::VertexStream stream;
        if (kind == 0) {
            kvx::Vector3Array v(count);
            for (auto& e : v)
                if (!read(sizeof e, &e))
                    return buffer;
            stream.values = v;
        } else if (kind == 1) {
            kvx::ColourArray v(count);
            for (auto& e : v)
                if (!read(sizeof e, &e))
                    return buffer;
            stream.values = v;
        } else {
            std::vector<int> v(count);
            for (auto& e : v)
                if (!read(sizeof e, &e))
                    return buffer;
            stream.values = v;
        }
        buffer.setStream(semantic, stream);
    }
    return buffer;
}

void check(const kvx::MeshUnpacking& u)
{
    for (int index : u.indices)
        if (index < 0 || std::size_t(index) >= u.vertices.size())
            std::abort();
    if (!u.positionSources.empty() && u.positionSources.size() != u.vertices.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kvx::VertexBuffer buffer = decode(data, size);
    kvx::MeshUnpacking u;
    if (u.compute(buffer, nullptr))
        check(u);
    // Again with the map in place, and with the first stream dropped.
    if (u.compute(buffer, nullptr))
        check(u);
    kvx::VertexBuffer smaller = buffer;
    if (!smaller.streams.empty())
        smaller.streams.erase(smaller.streams.begin());
    if (u.compute(smaller, nullptr))
        check(u);
    return 0;
}
