#include "app/capture/qStore.h"

#include "app/capture/PacketVar.h"
#include "app/capture/StringCache.h"
#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringBuilder.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qStore {

namespace {

struct Registry
{
    kvtl::pod_vector<Root*> roots;
    kvtl::text_hashmap<Root*> names{64};
};

Registry* g_registry = nullptr;

// Creation formats every name here, and findChild builds its path here (UI thread only).
wchar_t g_nameBuffer[maxNameLength + 1];
// The length of the name in g_nameBuffer, so creation never measures it again.
std::size_t g_nameLength = 0;
std::wstring g_pathBuffer;

// Writes a name into g_nameBuffer, cut to the longest name as the formatter would.
class NameWriter
{
public:
    void put(wchar_t c)
    {
        if (m_length < maxNameLength)
            g_nameBuffer[m_length++] = c;
    }

    void put(const wchar_t* text)
    {
        while (*text != 0 && m_length < maxNameLength)
            g_nameBuffer[m_length++] = *text++;
    }

    // Decimal digits, zero-padded after the sign to width, as %0Ni prints them.
    void putNumber(std::uint32_t magnitude, bool negative, unsigned width)
    {
        wchar_t digits[12];
        unsigned count = 0;
        do {
            digits[count++] = wchar_t(L'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative)
            put(L'-');
        for (unsigned used = count + (negative ? 1u : 0u); used < width; ++used)
            put(L'0');
        while (count != 0)
            put(digits[--count]);
    }

    const wchar_t* finish()
    {
        g_nameBuffer[m_length] = 0;
        g_nameLength = m_length;
        return g_nameBuffer;
    }

private:
    std::size_t m_length = 0;
};

// The zero-padded width of a conversion ("%05i" gives 5), f moved past it; 0 without one.
unsigned readWidth(const wchar_t*& f)
{
    unsigned width = 0;
    if (*f == L'0') {
        ++f;
        while (*f >= L'0' && *f <= L'9' && width < 100)
            width = width * 10 + unsigned(*f++ - L'0');
    }
    return width;
}

// The conversions writePlainName writes, as the general formatter would: %%, %s (wide),
// %S (8-bit), %i, %d and %u, the numbers with an optional zero-padded width. The decoder's
// names are all of this kind. Decided from the format alone, so that the arguments need no
// copy for a second try: copying a va_list just written by va_start stalls on its stores.
bool isPlainFormat(const wchar_t* format)
{
    for (const wchar_t* f = format; *f != 0; ++f) {
        if (*f != L'%')
            continue;
        ++f;
        if (*f == L'%')
            continue;
        const bool padded = *f == L'0';
        const unsigned width = readWidth(f);
        if (padded && width == 0)
            return false;
        switch (*f) {
        case L's':
        case L'S':
            if (width != 0)
                return false;
            break;
        case L'i':
        case L'd':
        case L'u': break;
        default: return false;
        }
    }
    return true;
}

// Writes a name of a format isPlainFormat accepted into g_nameBuffer.
void writePlainName(const wchar_t* format, va_list args)
{
    NameWriter out;
    for (const wchar_t* f = format; *f != 0; ++f) {
        if (*f != L'%') {
            out.put(*f);
            continue;
        }
        ++f;
        if (*f == L'%') {
            out.put(L'%');
            continue;
        }
        const unsigned width = readWidth(f);
        switch (*f) {
        case L's': {
            const wchar_t* text = va_arg(args, const wchar_t*);
            out.put(text != nullptr ? text : L"(null)");
            break;
        }
        case L'S': {
            const char* text = va_arg(args, const char*);
            if (text == nullptr)
                text = "(null)";
            const char* c = text;
            while (*c != 0 && static_cast<unsigned char>(*c) < 0x80)
                ++c;
            if (*c == 0) {
                for (; *text != 0; ++text)
                    out.put(wchar_t(*text));
            } else {
                // UTF-8 decoding is the formatter's.
                wchar_t decoded[maxNameLength + 1];
                KVutils::format(decoded, maxNameLength + 1, L"%S", text);
                out.put(decoded);
            }
            break;
        }
        case L'u': out.putNumber(va_arg(args, unsigned), false, width); break;
        default: {
            const int number = va_arg(args, int);
            out.putNumber(number < 0 ? 0u - std::uint32_t(number) : std::uint32_t(number), number < 0, width);
            break;
        }
        }
    }
    out.finish();
}

// The first L'%' or the terminator of text, four characters at a time: nearly every name is
// a literal format, and this scan was a good part of making one. Aligned 16-byte loads never
// reach into a page the text does not touch; the bytes they read around the text are
// ignored, which the address checker cannot know.
__attribute__((no_sanitize_address)) const wchar_t* findConversion(const wchar_t* text)
{
    static_assert(sizeof(wchar_t) == 4);
    const auto address = reinterpret_cast<std::uintptr_t>(text);
#if defined(__SSE2__)
    if (address % sizeof(wchar_t) != 0) {
#endif
        while (*text != 0 && *text != L'%')
            ++text;
        return text;
#if defined(__SSE2__)
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i percent = _mm_set1_epi32(L'%');
    const auto* block = reinterpret_cast<const __m128i*>(address & ~std::uintptr_t(15));
    const unsigned skip = unsigned(address & 15);
    __m128i v = _mm_load_si128(block);
    unsigned hits = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(v, zero), _mm_cmpeq_epi32(v, percent))));
    hits = hits >> skip << skip;
    while (hits == 0) {
        v = _mm_load_si128(++block);
        hits = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(v, zero), _mm_cmpeq_epi32(v, percent))));
    }
    return reinterpret_cast<const wchar_t*>(reinterpret_cast<const char*>(block) + std::countr_zero(hits));
#endif
}

// A formatted name and its length in characters, without the terminator.
struct Name
{
    const wchar_t* text;
    std::size_t length;
};

// A format without conversions and a lone "%s" need no formatting: the name is that text
// itself, copied only when it must be cut. Anything else is written by writePlainName or,
// failing that, the general formatter.
Name formatName(const wchar_t* format, va_list args)
{
    if (format == nullptr)
        format = L"";
    const wchar_t* const p = findConversion(format);
    Name name{nullptr, 0};
    if (*p == 0) {
        name = {format, std::size_t(p - format)};
    } else if (p == format && p[1] == L's' && p[2] == 0) {
        const wchar_t* text = va_arg(args, const wchar_t*);
        if (text == nullptr)
            text = L"(null)"; // as the formatter prints it
        name = {text, std::wcslen(text)};
    }
    if (name.text != nullptr) {
        if (name.length > maxNameLength) {
            std::wmemcpy(g_nameBuffer, name.text, maxNameLength);
            g_nameBuffer[maxNameLength] = 0;
            name = {g_nameBuffer, maxNameLength};
        }
        return name;
    }
    if (isPlainFormat(p))
        writePlainName(format, args);
    else
        g_nameLength = KVutils::formatV(g_nameBuffer, maxNameLength + 1, format, args);
    return {g_nameBuffer, g_nameLength};
}

wchar_t* copyText(PageArena& pool, const wchar_t* text, std::size_t length)
{
    auto* copy = static_cast<wchar_t*>(pool.alloc((std::uint64_t(length) + 1) * sizeof(wchar_t)));
    if (copy == nullptr)
        return nullptr;
    if (length != 0)
        std::memcpy(copy, text, length * sizeof(wchar_t));
    copy[length] = 0;
    return copy;
}

float* copyFloats(PageArena& pool, const float* values, std::size_t count)
{
    auto* copy = static_cast<float*>(pool.alloc(count * sizeof(float)));
    if (copy != nullptr)
        std::memcpy(copy, values, count * sizeof(float));
    return copy;
}

// The path hash works on whole 8-byte blocks (four UTF-16 units) that it mixes before
// folding them into a state seeded with the path's length. A child's path starts with its
// parent's, so the parent keeps its mixed blocks and a child's hash only mixes its own
// tail; folding the kept blocks in again is one multiply each.
constexpr std::uint64_t kHashMultiplier = 0xC6A4A7935BD1E995ull;
constexpr std::uint64_t kHashSeed = 0x8A970BE7488FDA55ull;
// Marks a value whose path has a character of two UTF-16 units: blocks no longer line up
// with characters there, so its children hash their paths whole.
const std::uint64_t kNoBlocks[1] = {0};

inline std::uint64_t mixBlock(std::uint64_t k)
{
    k *= kHashMultiplier;
    k ^= k >> 47;
    return k * kHashMultiplier;
}

// Four characters as one block of their low 16 bits; seen collects every bit of them, so the
// caller can tell a character that needs two UTF-16 units.
inline std::uint64_t packBlock(const wchar_t* text, std::uint32_t& seen)
{
    static_assert(sizeof(wchar_t) == 4);
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    __m128i any = _mm_or_si128(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    any = _mm_or_si128(any, _mm_shuffle_epi32(any, _MM_SHUFFLE(2, 3, 0, 1)));
    seen |= std::uint32_t(_mm_cvtsi128_si32(any));
    // Low halves of the four characters into the low 64 bits: lanes 0, 2 | 4, 6 of 16 bits.
    __m128i low = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 2, 0));
    low = _mm_shufflehi_epi16(low, _MM_SHUFFLE(3, 3, 2, 0));
    low = _mm_shuffle_epi32(low, _MM_SHUFFLE(3, 3, 2, 0));
    return std::uint64_t(_mm_cvtsi128_si64(low));
#else
    const auto c0 = std::uint32_t(text[0]), c1 = std::uint32_t(text[1]);
    const auto c2 = std::uint32_t(text[2]), c3 = std::uint32_t(text[3]);
    seen |= c0 | c1 | c2 | c3;
    return std::uint64_t(c0 & 0xFFFFu) | std::uint64_t(c1 & 0xFFFFu) << 16 | std::uint64_t(c2 & 0xFFFFu) << 32 |
           std::uint64_t(c3 & 0xFFFFu) << 48;
#endif
}

// The mixed whole blocks of value's path, made on first use from its parent's and kept in the
// value's own root (a parent may belong to another root than its child, and outlive it); null
// when they cannot be used (see kNoBlocks) or the pool ran out.
const std::uint64_t* pathBlocks(Value* value)
{
    Root* const root = value->root;
    if (value->pathBlocks != nullptr)
        return value->pathBlocks == kNoBlocks ? nullptr : value->pathBlocks;
    const std::size_t count = value->pathLength / 4;
    auto* blocks = static_cast<std::uint64_t*>(root->blockPool().alloc((count == 0 ? 1 : count) * sizeof(std::uint64_t)));
    if (blocks == nullptr)
        return nullptr;
    std::size_t done = 0;
    const Value* parent = value->parent;
    if (parent != nullptr && parent->pathBlocks != nullptr && parent->pathBlocks != kNoBlocks) {
        done = parent->pathLength / 4;
        std::memcpy(blocks, parent->pathBlocks, done * sizeof(std::uint64_t));
    }
    std::uint32_t seen = 0;
    for (std::size_t b = done; b < count; ++b)
        blocks[b] = mixBlock(packBlock(value->path + 4 * b, seen));
    value->pathBlocks = seen <= 0xFFFFu ? blocks : kNoBlocks;
    return value->pathBlocks == kNoBlocks ? nullptr : blocks;
}

// hashPath of a child's path, continued from its parent's blocks.
std::uint64_t hashUnder(Value* parent, const wchar_t* path, std::size_t length)
{
    const std::uint64_t* blocks = pathBlocks(parent);
    if (blocks == nullptr)
        return hashPath(path, length);
    std::uint64_t h = std::uint64_t(length) * 2 + kHashSeed;
    const std::size_t done = parent->pathLength / 4;
    for (std::size_t b = 0; b < done; ++b)
        h = (h * kHashMultiplier) ^ blocks[b];
    std::uint32_t seen = 0;
    std::size_t i = done * 4;
    for (; i + 4 <= length; i += 4)
        h = (h * kHashMultiplier) ^ mixBlock(packBlock(path + i, seen));
    if (i < length) {
        std::uint64_t rest = 0;
        for (unsigned shift = 0; i < length; ++i, shift += 16) {
            seen |= std::uint32_t(path[i]);
            rest |= std::uint64_t(std::uint16_t(path[i])) << shift;
        }
        h = (h ^ rest) * kHashMultiplier;
    }
    if (seen > 0xFFFFu)
        return hashPath(path, length);
    h ^= h >> 47;
    h *= kHashMultiplier;
    return h ^ (h >> 47);
}

// Whether the path the last round left in place is parent's path, "/" and name (or the name
// alone at the top): the round before made a value in the same slot with its name at the
// same place, under the parent's slot, and the parent kept its path too, so only the name
// needs comparing. A parent of another root or round may have changed its path: never.
bool pathInPlace(const Root::PathRecord& previous, const wchar_t* namePlace, std::int32_t parentSlot, bool parentKept, Name name)
{
    if (previous.name != namePlace || previous.parentSlot != parentSlot || parentSlot == -2 || (parentSlot >= 0 && !parentKept))
        return false;
    return namePlace[name.length] == 0 && std::wmemcmp(namePlace, name.text, name.length) == 0;
}

// A child's path written whole, and its hash; out of line, as most children keep theirs.
__attribute__((noinline)) std::uint64_t writeChildPath(Value* parent, wchar_t* path, Name name)
{
    const std::size_t parentLength = parent->pathLength;
    const std::size_t pathLength = parentLength + 1 + name.length;
    std::memcpy(path, parent->path, parentLength * sizeof(wchar_t));
    path[parentLength] = L'/';
    std::memcpy(path + parentLength + 1, name.text, name.length * sizeof(wchar_t));
    path[pathLength] = 0;
    return hashUnder(parent, path, pathLength);
}

// Steps 2 to 5 of every creation: the value with its name, parent link, stamps, path and hash.
// The name is the last segment of the path, so it is kept there rather than copied again.
Value* createValue(Root* root, Value* parent, std::int32_t type, Name formatted)
{
    const wchar_t* const name = formatted.text;
    const std::size_t nameLength = formatted.length;
    if (root == nullptr)
        return nullptr;
    void* place = root->valuePool().alloc(sizeof(Value));
    if (place == nullptr)
        return nullptr;
    // The pool is written front to back and was last touched a round ago: ask for the lines
    // the next values will take, so their stores do not wait for memory.
    for (std::uintptr_t line = 6; line < 9; ++line)
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(place) + 64 * line), 1);
    auto* value = new (place) Value(type, root);

    const std::size_t parentLength = parent != nullptr ? parent->pathLength : 0;
    const std::size_t pathLength = parent != nullptr ? parentLength + 1 + nameLength : nameLength;
    auto* path = static_cast<wchar_t*>(root->pathPool().alloc((std::uint64_t(pathLength) + 1) * sizeof(wchar_t)));
    if (path == nullptr)
        return nullptr;
    // Only a parent made in this round of this root has a slot whose record says whether
    // its path is the one the last round left.
    std::int32_t parentSlot = -1;
    bool parentKept = false;
    if (parent != nullptr) {
        parentSlot = parent->root == root && parent->generation == root->generation && parent->slot >= 0 ? parent->slot : -2;
        parentKept = parentSlot >= 0 && root->record(parentSlot).kept;
    }
    Root::PathRecord previous{};
    value->slot = root->takeSlot(previous);
    wchar_t* const namePlace = parent != nullptr ? path + parentLength + 1 : path;
    const bool kept = value->slot >= 0 && pathInPlace(previous, namePlace, parentSlot, parentKept, formatted);

    if (parent == nullptr) {
        if (!kept) {
            std::memcpy(path, name, nameLength * sizeof(wchar_t));
            path[nameLength] = 0;
        }
        value->path = path;
        value->name = path;
        ++root->valueCounter;
        value->pathLength = std::uint32_t(nameLength);
        value->pathHash = kept ? previous.hash : hashPath(path, nameLength);
        value->changeStamp = root->valueCounter;
    } else {
        ++root->valueCounter;
        // Child arrays live in the pool, which never frees: doubling leaves fewer dead copies
        // behind than growing by half would.
        kvtl::pod_vector<Value*>& siblings = parent->children;
        if (siblings.size() == siblings.capacity() && !siblings.reserve(siblings.capacity() < 2 ? 4 : siblings.capacity() * 2))
            return nullptr;
        if (!siblings.push_back(value))
            return nullptr;
        value->path = path;
        value->name = path + parentLength + 1;
        value->pathLength = std::uint32_t(pathLength);
        value->pathHash = kept ? previous.hash : writeChildPath(parent, path, formatted);
        root->prefetchEntry(value->pathHash);
        value->parent = parent;
        for (Value* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent)
            ++ancestor->changeStamp;
        value->changeStamp = parent->changeStamp;
    }
    if (value->slot >= 0)
        root->record(value->slot) = {namePlace, value->pathHash, parentSlot, kept};
    return value;
}

// Step 7: a value whose path is taken stays among its parent's children but is not returned.
Value* file(Value* value)
{
    if (value == nullptr)
        return nullptr;
    return value->root->add(value) ? value : nullptr;
}

// A new value with its datum stored by store(value) (false when the pool ran out), then filed.
template <typename Store>
Value* make(Root* root, Value* parent, std::int32_t type, Name name, Store store)
{
    Value* value = createValue(root, parent, type, name);
    if (value == nullptr || !store(*value))
        return nullptr;
    return file(value);
}

Value* makeBool(Root* root, Value* parent, int datum, Name name)
{
    return make(root, parent, TypeBool, name, [&](Value& v) {
        v.boolValue = datum != 0 ? 1u : 0u;
        return true;
    });
}

Value* makeFloat(Root* root, Value* parent, float datum, Name name)
{
    return make(root, parent, TypeFloat, name, [&](Value& v) {
        v.floatValue = datum;
        return true;
    });
}

Value* makeInt(Root* root, Value* parent, std::int32_t datum, Name name)
{
    return make(root, parent, TypeInt, name, [&](Value& v) {
        v.intValue = datum;
        return true;
    });
}

Value* makeUnsigned(Root* root, Value* parent, std::uint32_t datum, Name name)
{
    return make(root, parent, TypeUnsigned, name, [&](Value& v) {
        v.unsignedValue = datum;
        return true;
    });
}

Value* makeString(Root* root, Value* parent, const wchar_t* datum, Name name)
{
    const wchar_t* text = datum != nullptr ? datum : L"";
    return make(root, parent, TypeString, name, [&](Value& v) {
        v.text = copyText(root->valuePool(), text, std::wcslen(text));
        return v.text != nullptr;
    });
}

Value* makeVector(Root* root, Value* parent, const float* datum, Name name)
{
    return make(root, parent, TypeVector, name, [&](Value& v) {
        v.vector = copyFloats(root->valuePool(), datum, 4);
        return v.vector != nullptr;
    });
}

Value* makeMatrix(Root* root, Value* parent, const float* datum, Name name)
{
    return make(root, parent, TypeMatrix, name, [&](Value& v) {
        v.matrix = copyFloats(root->valuePool(), datum, 16);
        return v.matrix != nullptr;
    });
}

Value* makeBranch(Root* root, Value* parent, Name name)
{
    return file(createValue(root, parent, TypeBranch, name));
}

Value* makeFromPacketVar(Root* root, Value* parent, const PacketVar& variable, Name name)
{
    switch (variable.type()) {
    case ePacketVarFloat: return makeFloat(root, parent, variable.asFloat(), name);
    case ePacketVarBool: return makeBool(root, parent, variable.asBool() ? 1 : 0, name);
    case ePacketVarInt: return makeInt(root, parent, variable.asInt(), name);
    case ePacketVarBitfield32: {
        wchar_t bits[kBitfieldTextLength + 1];
        PacketVar::bitfieldText(variable.asBitfield(), bits);
        return makeString(root, parent, bits, name);
    }
    case ePacketVarString: {
        const std::uint16_t token = variable.asStringToken();
        const wchar_t* text = gStringCache != nullptr ? gStringCache->lookup(token)
                              : token == StringCache::invalidToken ? StringCache::invalidTokenText
                                                                   : StringCache::missingEntryText;
        return makeString(root, parent, text, name);
    }
    case ePacketVarVec3: {
        const PacketVector3 v = variable.asVector3();
        const float vector[4] = {v.x, v.y, v.z, 0.0f};
        return makeVector(root, parent, vector, name);
    }
    default: return nullptr;
    }
}

bool startsWith(const wchar_t* text, std::size_t textLength, const wchar_t* part, std::size_t partLength)
{
    return partLength == 0 || (textLength >= partLength && std::wmemcmp(text, part, partLength) == 0);
}

bool endsWith(const wchar_t* text, std::size_t textLength, const wchar_t* part, std::size_t partLength)
{
    return partLength == 0 || (textLength >= partLength && std::wmemcmp(text + textLength - partLength, part, partLength) == 0);
}

// Streams UTF-16 code units into 8-byte little-endian blocks.
class PathHash
{
public:
    static constexpr std::uint64_t m = 0xC6A4A7935BD1E995ull;

    explicit PathHash(std::uint64_t byteLength) : m_h(byteLength + 0x8A970BE7488FDA55ull) {}

    void add(std::uint16_t unit)
    {
        m_block |= std::uint64_t(unit) << (16 * m_units);
        if (++m_units < 4)
            return;
        addBlock(m_block);
        m_block = 0;
        m_units = 0;
    }

    /// Four whole units at once; only while no unit is pending.
    void addBlock(std::uint64_t k)
    {
        k *= m;
        k ^= k >> 47;
        k *= m;
        m_h = (m_h * m) ^ k;
    }

    std::uint64_t finish()
    {
        std::uint64_t h = m_h;
        if (m_units != 0) {
            h ^= m_block;
            h *= m;
        }
        h ^= h >> 47;
        h *= m;
        h ^= h >> 47;
        return h;
    }

private:
    std::uint64_t m_h;
    std::uint64_t m_block = 0;
    unsigned m_units = 0;
};

bool needsPair(wchar_t c)
{
    const auto code = std::uint32_t(c);
    return code > 0xFFFFu && code <= 0x10FFFFu;
}

} // namespace

// ---- path hash ----

std::uint64_t hashPath(const wchar_t* text, std::size_t length)
{
    {
        // Every character one UTF-16 unit (the usual case): one pass, whole 8-byte blocks.
        PathHash hash(std::uint64_t(length) * 2);
        std::uint32_t seen = 0;
        std::size_t i = 0;
        for (; i + 4 <= length; i += 4) {
            const auto c0 = std::uint32_t(text[i]), c1 = std::uint32_t(text[i + 1]);
            const auto c2 = std::uint32_t(text[i + 2]), c3 = std::uint32_t(text[i + 3]);
            seen |= c0 | c1 | c2 | c3;
            hash.addBlock(std::uint64_t(c0) | std::uint64_t(c1) << 16 | std::uint64_t(c2) << 32 | std::uint64_t(c3) << 48);
        }
        for (; i < length; ++i) {
            seen |= std::uint32_t(text[i]);
            hash.add(std::uint16_t(text[i]));
        }
        if (seen <= 0xFFFFu)
            return hash.finish();
    }
    std::uint64_t units = length;
    for (std::size_t i = 0; i < length; ++i)
        units += needsPair(text[i]) ? 1 : 0;
    PathHash hash(units * 2);
    std::size_t i = 0;
    if (units == length) {
        // Every character is one UTF-16 unit (the usual case): whole 8-byte blocks at once.
        for (; i + 4 <= length; i += 4) {
            std::uint64_t block = 0;
            for (std::size_t j = 0; j < 4; ++j) {
                const auto c = std::uint32_t(text[i + j]);
                block |= std::uint64_t(c > 0x10FFFFu ? 0xFFFDu : c) << (16 * j);
            }
            hash.addBlock(block);
        }
    }
    for (; i < length; ++i) {
        std::uint32_t c = std::uint32_t(text[i]);
        if (needsPair(text[i])) {
            c -= 0x10000u;
            hash.add(std::uint16_t(0xD800u + (c >> 10)));
            hash.add(std::uint16_t(0xDC00u + (c & 0x3FFu)));
        } else {
            hash.add(c > 0x10FFFFu ? std::uint16_t(0xFFFD) : std::uint16_t(c));
        }
    }
    return hash.finish();
}

// ---- registry ----

void createRegistry()
{
    if (g_registry == nullptr)
        g_registry = new (std::nothrow) Registry;
}

void destroyRegistry()
{
    delete g_registry;
    g_registry = nullptr;
}

bool hasRegistry() { return g_registry != nullptr; }

Root* findRoot(const wchar_t* name)
{
    Root* root = nullptr;
    if (g_registry == nullptr || name == nullptr || !g_registry->names.find(name, &root))
        return nullptr;
    return root;
}

const kvtl::pod_vector<Root*>& roots()
{
    static const kvtl::pod_vector<Root*> none;
    return g_registry != nullptr ? g_registry->roots : none;
}

// ---- root ----

Root::Root(const wchar_t* name)
    : m_valuePool(358400, 358400), m_pathPool(358400, 358400), m_blockPool(65536, 358400), m_topLevel(kvtl::KVTLGetDefaultAllocator()),
      m_paths(4000, kvtl::KVTLGetDefaultAllocator())
{
    static std::uint64_t lastSerial = 0;
    m_serial = ++lastSerial;
    rename(name);
    if (g_registry != nullptr)
        g_registry->roots.push_back(this);
}

Root::~Root()
{
    if (g_registry != nullptr) {
        Root** end = g_registry->roots.end();
        for (Root** entry = g_registry->roots.begin(); entry != end; ++entry) {
            if (*entry == this) {
                g_registry->roots.erase(entry);
                break;
            }
        }
        Root* owner = nullptr;
        if (m_hasName && g_registry->names.find(m_name.c_str(), &owner) && owner == this)
            g_registry->names.erase(m_name.c_str());
    }
}

void* Root::alloc(std::uint64_t size) { return m_valuePool.alloc(size); }

void* Root::calloc(std::uint64_t size)
{
    void* block = m_valuePool.alloc(size);
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

void Root::rename(const wchar_t* newName)
{
    const wchar_t* name = newName != nullptr ? newName : L"";
    if (m_hasName && m_name == name) {
        // Agents are renamed at every assignment: the same name costs nothing, unless the entry
        // went with a twin that held it.
        if (g_registry != nullptr && !g_registry->names.contains(name))
            g_registry->names.insert(m_name.c_str(), this);
        return;
    }
    if (g_registry != nullptr && m_hasName) {
        // Another root may hold the entry of this name: only our own leaves the map.
        Root* owner = nullptr;
        if (g_registry->names.find(m_name.c_str(), &owner) && owner == this)
            g_registry->names.erase(m_name.c_str());
    }
    m_name = name;
    m_hasName = true;
    if (g_registry != nullptr) {
        // Erased names keep using up the map's budget; once they took most of it, a rehash in
        // place gives it back, so renames never make the map climb the bucket ladder.
        kvtl::text_hashmap<Root*>& names = g_registry->names;
        if (names.budget() == 0 && names.size() < names.bucket_count() * 2 / 5)
            names.rebuild(names.bucket_count());
        names.insert(m_name.c_str(), this);
    }
}

void Root::clear()
{
    m_topLevel.clear();
    // Every value, name, path and datum is written whole when it is created, and calloc
    // zero-fills what it hands out: zeroing megabytes of pool every frame bought nothing.
    m_valuePool.rewind();
    m_pathPool.rewind();
    m_blockPool.rewind();
    // The next round files nearly the same paths into the same buckets.
    m_paths.clear_occupancy();
    m_previousSlots = m_slots;
    m_slots = 0;
    ++generation;
    valueCounter = 1;
}

Value* Root::findEntry(std::uint64_t pathHash) const
{
    Value* value = nullptr;
    return m_paths.find(pathHash, &value) ? value : nullptr;
}

Value* Root::lookup(const wchar_t* path) const
{
    if (path == nullptr)
        return nullptr;
    return findEntry(hashPath(path, std::wcslen(path)));
}

// ---- creation ----

#define QSTORE_FORMAT_NAME(format, name)                                                                          \
    va_list args;                                                                                                 \
    va_start(args, format);                                                                                       \
    const Name name = formatName(format, args);                                                               \
    va_end(args)

Value* createBool(Root* root, Value* parent, int value, const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeBool(root, parent, value, formatted);
}

Value* createFloat(Root* root, Value* parent, float value, const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeFloat(root, parent, value, formatted);
}

Value* createInt(Root* root, Value* parent, std::int32_t value, const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeInt(root, parent, value, formatted);
}

Value* createUnsigned(Root* root, Value* parent, std::uint32_t value, const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeUnsigned(root, parent, value, formatted);
}

Value* createString(Root* root, Value* parent, const wchar_t* value, const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeString(root, parent, value, formatted);
}

Value* createVector(Root* root, Value* parent, const float value[4], const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeVector(root, parent, value, formatted);
}

Value* createMatrix(Root* root, Value* parent, const float value[16], const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeMatrix(root, parent, value, formatted);
}

Value* createFromPacketVar(Root* root, Value* parent, const PacketVar& variable, const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeFromPacketVar(root, parent, variable, formatted);
}

Value* createBranch(Root* root, Value* parent, const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeBranch(root, parent, formatted);
}

// ---- value ----

Value::Value(std::int32_t valueType, Root* owner)
    : type(valueType), imageIndex(-1), changeStamp(0), pathLength(0), pathHash(0), root(owner), parent(nullptr), name(nullptr),
      path(nullptr), children(owner), boolValue(0), floatValue(0.0f), intValue(0), unsignedValue(0), text(nullptr),
      vector(nullptr), matrix(nullptr), generation(0), slot(-1), pathBlocks(nullptr)
{
}

Value* Value::createBool(int value, const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeBool(root, this, value, formatted);
}

Value* Value::createFloat(float value, const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeFloat(root, this, value, formatted);
}

Value* Value::createInt(std::int32_t value, const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeInt(root, this, value, formatted);
}

Value* Value::createUnsigned(std::uint32_t value, const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeUnsigned(root, this, value, formatted);
}

Value* Value::createString(const wchar_t* value, const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeString(root, this, value, formatted);
}

Value* Value::createVector(const float value[4], const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeVector(root, this, value, formatted);
}

Value* Value::createMatrix(const float value[16], const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeMatrix(root, this, value, formatted);
}

Value* Value::createFromPacketVar(const PacketVar& variable, const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeFromPacketVar(root, this, variable, formatted);
}

Value* Value::createBranch(const wchar_t* format, ...)
{
    QSTORE_FORMAT_NAME(format, formatted);
    return makeBranch(root, this, formatted);
}

#undef QSTORE_FORMAT_NAME

Value* Value::findChild(const wchar_t* childName) const
{
    if (childName == nullptr)
        return nullptr;
    return qStore::findChild(this, NameText{childName, std::wcslen(childName)});
}

namespace {

// What the formatter writes for "%g" (general, 6 significant digits), "%.1f" (fixed, 1 digit)
// and "%i"/"%u", without reading a format or making a string per number: panels format
// thousands of values a frame.
template <typename Number, typename... Form>
void appendNumber(KVutils::StringBuilder& out, Number value, Form... form)
{
    char digits[64];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value, form...);
    wchar_t wide[64];
    std::size_t length = 0;
    for (const char* c = digits; c < end.ptr; ++c)
        wide[length++] = wchar_t(*c);
    wide[length] = L'\0';
    out.append(wide);
}

void appendGeneral(KVutils::StringBuilder& out, float value)
{
    appendNumber(out, double(value), std::chars_format::general, 6);
}

void appendThree(KVutils::StringBuilder& out, const float* values)
{
    appendGeneral(out, values[0]);
    out.append(L", ");
    appendGeneral(out, values[1]);
    out.append(L", ");
    appendGeneral(out, values[2]);
}

} // namespace

bool Value::toString(KVutils::StringBuilder& out, bool bare) const
{
    switch (type) {
    case TypeBool: out.append(boolValue != 0 ? L"true" : L"false"); return true;
    case TypeFloat: appendGeneral(out, floatValue); return true;
    case TypeInt: appendNumber(out, intValue); return true;
    case TypeUnsigned: appendNumber(out, unsignedValue); return true;
    case TypeString: out.append(text); return true;
    case TypeVector:
        if (!bare)
            out.append(L"[");
        appendThree(out, vector);
        if (!bare)
            out.append(L"]");
        return true;
    case TypeMatrix:
        if (!bare)
            out.append(L"t:[");
        appendThree(out, matrix + 12);
        if (!bare) {
            float angles[3];
            toEulerAngles(angles);
            out.append(L"] rot:[");
            for (int i = 0; i < 3; ++i) {
                appendNumber(out, double(angles[i] * 57.295776f), std::chars_format::fixed, 1);
                out.append(i < 2 ? L", " : L"]");
            }
        }
        return true;
    case TypeBranch: return false;
    default: return true;
    }
}

int Value::getImageIndex() const
{
    if (imageIndex != -1)
        return imageIndex;
    switch (type) {
    case TypeBool: return 35;
    case TypeFloat: return 83;
    case TypeInt:
    case TypeUnsigned: return 118;
    case TypeString: return 165;
    case TypeVector: return 180;
    case TypeMatrix: return 130;
    case TypeBranch: return children.empty() ? 142 : 113;
    default: return 178;
    }
}

void Value::toEulerAngles(float angles[3]) const
{
    const float* m = matrix;
    const float c = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    if (c > 1.9073486328125e-6f) {
        angles[0] = std::atan2(m[6], m[10]);
        angles[1] = std::atan2(-m[2], c);
        angles[2] = std::atan2(m[1], m[0]);
    } else {
        angles[0] = std::atan2(-m[9], m[5]);
        angles[1] = std::atan2(-m[2], c);
        angles[2] = 0.0f;
    }
}

// ---- query ----

void query(Root* root, const wchar_t* pattern, kvtl::pod_vector<Value*>& results)
{
    if (root == nullptr || pattern == nullptr)
        return;
    const wchar_t* const star = std::wcschr(pattern, L'*');
    if (star == nullptr)
        return;
    const wchar_t* segmentStart = star;
    while (segmentStart != pattern && segmentStart[-1] != L'/')
        --segmentStart;
    const wchar_t* segmentEnd = star;
    while (*segmentEnd != 0 && *segmentEnd != L'/')
        ++segmentEnd;
    const std::size_t prefixLength = std::size_t(star - segmentStart);
    const wchar_t* const suffix = star + 1;
    const std::size_t suffixLength = std::size_t(segmentEnd - suffix);

    const kvtl::pod_vector<Value*>* candidates = &root->topLevelValues();
    if (segmentStart != pattern) {
        const Value* parent = root->findEntry(hashPath(pattern, std::size_t(segmentStart - 1 - pattern)));
        if (parent == nullptr)
            return;
        candidates = &parent->children;
    }

    std::wstring path;
    for (Value* candidate : *candidates) {
        const std::size_t nameLength = std::wcslen(candidate->name);
        if (!startsWith(candidate->name, nameLength, segmentStart, prefixLength)
            || !endsWith(candidate->name, nameLength, suffix, suffixLength))
            continue;
        if (*segmentEnd == 0) {
            results.push_back(candidate);
            continue;
        }
        path.assign(pattern, segmentStart);
        path.append(candidate->name, nameLength);
        path.append(segmentEnd);
        if (Value* found = root->findEntry(hashPath(path.c_str(), path.size())); found != nullptr)
            results.push_back(found);
    }
}

} // namespace qStore

// ---- creation from a finished name ----

namespace qStore {

namespace {

Name finishedName(NameText name)
{
    if (name.text == nullptr)
        return {L"", 0};
    return {name.text, name.length > maxNameLength ? maxNameLength : name.length};
}

} // namespace

NameText nameOf(const Value* value)
{
    // A value's name is the last segment of its path; measure it only when it lives elsewhere.
    const auto name = reinterpret_cast<std::uintptr_t>(value->name);
    const auto path = reinterpret_cast<std::uintptr_t>(value->path);
    const std::uintptr_t end = path + value->pathLength * sizeof(wchar_t);
    if (name >= path && name <= end)
        return {value->name, std::size_t(end - name) / sizeof(wchar_t)};
    return {value->name, std::wcslen(value->name)};
}

Value* createBool(Root* root, Value* parent, int value, NameText name) { return makeBool(root, parent, value, finishedName(name)); }

Value* createFloat(Root* root, Value* parent, float value, NameText name)
{
    return makeFloat(root, parent, value, finishedName(name));
}

Value* createString(Root* root, Value* parent, const wchar_t* value, std::size_t valueLength, NameText name)
{
    if (value == nullptr)
        valueLength = 0;
    return make(root, parent, TypeString, finishedName(name), [&](Value& v) {
        v.text = copyText(root->valuePool(), value, valueLength);
        return v.text != nullptr;
    });
}

Value* createVector(Root* root, Value* parent, const float value[4], NameText name)
{
    return makeVector(root, parent, value, finishedName(name));
}

Value* createMatrix(Root* root, Value* parent, const float value[16], NameText name)
{
    return makeMatrix(root, parent, value, finishedName(name));
}

Value* createBranch(Root* root, Value* parent, NameText name) { return makeBranch(root, parent, finishedName(name)); }

Value* createFromPacketVar(Root* root, Value* parent, const PacketVar& variable, NameText name)
{
    return makeFromPacketVar(root, parent, variable, finishedName(name));
}

Value* findChild(const Value* parent, NameText name)
{
    if (parent == nullptr || name.text == nullptr)
        return nullptr;
    const std::size_t parentLength = parent->pathLength;
    const std::size_t length = parentLength + 1 + name.length;
    g_pathBuffer.resize(length);
    wchar_t* path = g_pathBuffer.data();
    std::wmemcpy(path, parent->path, parentLength);
    path[parentLength] = L'/';
    std::wmemcpy(path + parentLength + 1, name.text, name.length);
    return parent->root->findEntry(hashPath(path, length));
}

} // namespace qStore
