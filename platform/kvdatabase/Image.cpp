/*
 * Copies, compares and serializes Image trees. Equality and the byte form both descend through the
 * children, so they cover a whole subtree. The byte form is written depth first by one recursive
 * function through a small writer that appends to the caller's vector.
 */
#include "platform/kvdatabase/Image.h"

#include <cstring>

namespace db {

// Index, option and the definition pointers keep their defaults, so the caller has to assign an
// index.
AttributeDecl Image::dynamicDeclaration() const
{
    AttributeDecl decl;
    decl.name = name;
    decl.kind = kind;
    decl.intDefault = intDefault;
    decl.intMin = intMin;
    decl.intMax = intMax;
    decl.realDefault = realDefault;
    decl.realMin = realMin;
    decl.realMax = realMax;
    decl.stringDefault = stringDefault;
    decl.boolDefault = boolDefault;
    return decl;
}

// The value and the default are compared by their bits: a NaN equals the same NaN, while 0.0 and
// -0.0 differ.
bool operator==(const Image& a, const Image& b)
{
    return a.kind == b.kind && a.name == b.name && a.index == b.index && a.intValue == b.intValue &&
           std::memcmp(&a.realValue, &b.realValue, sizeof a.realValue) == 0 && a.text == b.text &&
           a.boolValue == b.boolValue && a.isNode == b.isNode && a.nodeNamespace == b.nodeNamespace &&
           a.nodeClass == b.nodeClass && a.nodeName == b.nodeName && a.dynamic == b.dynamic &&
           a.intDefault == b.intDefault && a.intMin == b.intMin && a.intMax == b.intMax &&
           std::memcmp(&a.realDefault, &b.realDefault, sizeof a.realDefault) == 0 && a.realMin == b.realMin &&
           a.realMax == b.realMax && a.stringDefault == b.stringDefault && a.boolDefault == b.boolDefault &&
           a.children == b.children;
}

namespace {

class ByteWriter
{
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : m_out(out) {}

    void u8(std::uint8_t v) { m_out.push_back(v); }
    // Lowest byte first on every host: 0x0102 becomes 02 01 followed by six zero bytes.
    void u64(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            m_out.push_back(std::uint8_t(v >> (8 * i)));
    }
    void real(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u64(bits);
    }
    void text(const std::wstring& s)
    {
        // The length prefix keeps neighbouring texts apart: "ab","c" and "a","bc" give different
        // bytes.
        u64(s.size());
        // Going through 32 bits keeps a negative wchar_t from being sign-extended to 64.
        for (wchar_t c : s)
            u64(std::uint64_t(std::uint32_t(c)));
    }

private:
    std::vector<std::uint8_t>& m_out;
};

void write(ByteWriter& w, const Image& image)
{
    w.u8(std::uint8_t(image.kind));
    w.text(image.name);
    w.u64(std::uint64_t(image.index));
    w.u64(std::uint64_t(image.intValue));
    w.real(image.realValue);
    w.text(image.text);
    w.u8(image.boolValue);
    w.u8(image.isNode);
    w.text(image.nodeNamespace);
    w.text(image.nodeClass);
    w.text(image.nodeName);
    w.u8(image.dynamic);
    // The flag written just before tells whether this block follows.
    if (image.dynamic) {
        w.u64(std::uint64_t(image.intDefault));
        w.u64(std::uint64_t(image.intMin));
        w.u64(std::uint64_t(image.intMax));
        w.real(image.realDefault);
        w.real(image.realMin);
        w.real(image.realMax);
        w.text(image.stringDefault);
        w.u8(image.boolDefault);
    }
    // The count marks where this image's children end and the next sibling begins.
    w.u64(image.children.size());
    for (const Image& child : image.children)
        write(w, child);
}

} // namespace

std::vector<std::uint8_t> imageToBytes(const Image& image)
{
    std::vector<std::uint8_t> out;
    ByteWriter writer(out);
    write(writer, image);
    return out;
}

} // namespace db
