#include "app/capture/LzCodec.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace LzCodec {

namespace {

// Word-wide compares find the first differing byte from the low end.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint32_t hashBits = 20;
constexpr std::uint32_t headCount = 1u << hashBits;
constexpr std::uint32_t nodeMask = (1u << 21) - 1;
constexpr std::uint64_t treeEntries = 1u << 22;
constexpr std::uint32_t maxMatchLength = 258;
constexpr unsigned maxCandidatesVisited = 128;
constexpr std::int32_t windowSize = 2097152;
constexpr std::int32_t rebaseAt = 0x7FE00000;
constexpr std::int32_t rebaseBy = 0x7FC00000;
// Past this many entered positions, clearing all heads at once beats clearing them one by one.
constexpr std::uint64_t selectiveClearLimit = headCount / 4;

inline std::uint32_t load32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

inline std::uint64_t loadSize(const std::uint8_t* p, unsigned width)
{
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i)
        v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

inline void storeSize(std::uint8_t* p, unsigned width, std::uint64_t v)
{
    for (unsigned i = 0; i < width; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

inline std::uint32_t hash3(const std::uint8_t* p)
{
    std::uint32_t h = p[0] ^ 0xFFFC9DC5u;
    h *= 403u;
    h ^= p[1];
    h *= 403u;
    h ^= p[2];
    h *= 403u;
    return h & (headCount - 1);
}

// Extends a common prefix of a and b from `from` up to `longest` bytes, eight at a time;
// when it stops short of longest, *aSmaller tells whether a's next byte is the smaller.
inline std::uint32_t commonPrefix(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t from, std::uint32_t longest,
                                  bool* aSmaller)
{
    std::uint32_t prefix = from;
    while (prefix + 8 <= longest) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + prefix, 8);
        std::memcpy(&y, b + prefix, 8);
        if (x != y) {
            const unsigned shift = unsigned(std::countr_zero(x ^ y)) & ~7u;
            *aSmaller = ((x >> shift) & 0xFFu) < ((y >> shift) & 0xFFu);
            return prefix + (shift >> 3);
        }
        prefix += 8;
    }
    while (prefix < longest && a[prefix] == b[prefix])
        ++prefix;
    if (prefix < longest)
        *aSmaller = a[prefix] < b[prefix];
    return prefix;
}

// Candidates come in strictly growing length: the longest whose code is shorter than it wins.
inline bool bestMatch(const MatchFinder::Candidate* candidates, unsigned count, MatchFinder::Candidate& best)
{
    for (unsigned i = count; i-- > 0;) {
        if (candidates[i].length > encodeMatch(candidates[i].length, candidates[i].offset, nullptr)) {
            best = candidates[i];
            return true;
        }
    }
    return false;
}

} // namespace

const char* resultName(int result)
{
    switch (result) {
    case RESULT_OK: return "RESULT_OK";
    case RESULT_ERROR_BUFFER_TOO_SMALL: return "RESULT_ERROR_BUFFER_TOO_SMALL";
    case RESULT_ERROR_CORRUPTED_DATA: return "RESULT_ERROR_CORRUPTED_DATA";
    case RESULT_ERROR_UNSUPPORTED_VERSION: return "RESULT_ERROR_UNSUPPORTED_VERSION";
    default: return "RESULT_UNKNOWN";
    }
}

// ---- match finder ----

MatchFinder::~MatchFinder() { release(); }

void MatchFinder::release()
{
    std::free(m_heads);
    std::free(m_tree);
    std::free(m_touched);
    m_heads = nullptr;
    m_tree = nullptr;
    m_touched = nullptr;
    m_dirty = false;
}

bool MatchFinder::takeTables()
{
    if (m_heads != nullptr)
        return true;
    // Zeroed pages come lazily from the system: an empty head is 0.
    m_heads = static_cast<std::uint32_t*>(std::calloc(headCount, sizeof(std::uint32_t)));
    m_tree = static_cast<std::int32_t*>(std::calloc(treeEntries, sizeof(std::int32_t)));
    m_touched = static_cast<std::uint32_t*>(std::malloc(selectiveClearLimit * sizeof(std::uint32_t)));
    if (m_heads != nullptr && m_tree != nullptr && m_touched != nullptr)
        return true;
    release();
    return false;
}

bool MatchFinder::reset(const std::uint8_t* input, std::uint64_t length)
{
    if (!takeTables())
        return false;
    if (m_dirty) // the previous input was not finished: its heads are unknown
        std::memset(m_heads, 0, headCount * sizeof(std::uint32_t));
    m_input = input;
    m_length = length;
    m_position = 0;
    m_limit = length > 11 ? length - 11 : 0;
    m_shift = 0;
    m_touchedCount = 0;
    m_rebased = false;
    m_dirty = true;
    return true;
}

void MatchFinder::finish()
{
    if (!m_dirty)
        return;
    if (m_rebased || m_touchedCount > selectiveClearLimit) {
        std::memset(m_heads, 0, headCount * sizeof(std::uint32_t));
    } else {
        for (std::uint64_t i = 0; i < m_touchedCount; ++i)
            m_heads[m_touched[i]] = 0;
    }
    m_dirty = false;
}

void MatchFinder::rebase()
{
    m_shift += std::uint64_t(rebaseBy);
    for (std::uint32_t i = 0; i < headCount; ++i) {
        const std::uint32_t stored = m_heads[i];
        m_heads[i] = stored >= std::uint32_t(rebaseBy) + 1 ? stored - std::uint32_t(rebaseBy) : 0;
    }
    for (std::uint64_t i = 0; i < treeEntries; ++i)
        m_tree[i] = m_tree[i] >= rebaseBy ? m_tree[i] - rebaseBy : -1;
    m_rebased = true;
}

std::int32_t MatchFinder::rebasedPosition()
{
    if (m_position - m_shift >= std::uint64_t(rebaseAt))
        rebase();
    return std::int32_t(m_position - m_shift);
}

unsigned MatchFinder::search(Candidate* candidates)
{
    const std::uint64_t p = m_position;
    const std::uint8_t* const current = m_input + p;
    const std::uint32_t longest = std::uint32_t(std::min<std::uint64_t>(maxMatchLength, m_length - p - 8));
    const std::int32_t q = rebasedPosition();
    const std::int32_t lowest = q >= windowSize ? q - (windowSize - 1) : 0;

    const std::uint32_t h = hash3(current);
    // The heads are far bigger than the caches: the next position's is fetched early, as
    // most searches are followed by one there.
    __builtin_prefetch(&m_heads[hash3(current + 1)]);
    std::int32_t candidate = std::int32_t(m_heads[h]) - 1;
    m_heads[h] = std::uint32_t(q) + 1;
    if (m_touchedCount < selectiveClearLimit)
        m_touched[m_touchedCount] = h;
    ++m_touchedCount;

    std::int32_t* smallerSlot = &m_tree[2 * (std::uint32_t(q) & nodeMask)];
    std::int32_t* greaterSlot = smallerSlot + 1;
    std::uint32_t smallerPrefix = 0;
    std::uint32_t greaterPrefix = 0;
    std::uint32_t best = 0;
    unsigned visited = 0;
    unsigned collected = 0;

    while (candidate >= lowest) {
        if (visited == maxCandidatesVisited)
            break;
        ++visited;
        const std::uint8_t* const earlier = m_input + (std::uint64_t(candidate) + m_shift);
        bool less = false;
        const std::uint32_t prefix = commonPrefix(current, earlier, std::min(smallerPrefix, greaterPrefix), longest, &less);
        std::int32_t* const node = &m_tree[2 * (std::uint32_t(candidate) & nodeMask)];
        if (prefix > best && prefix >= 3) {
            best = prefix;
            if (candidates != nullptr)
                candidates[collected++] = Candidate{prefix, std::uint32_t(q - candidate)};
            if (prefix == longest) {
                // The new position takes the candidate's place in the tree.
                *smallerSlot = node[0];
                *greaterSlot = node[1];
                ++m_position;
                return collected;
            }
        }
        // A candidate whose next byte is greater goes into the greater slot, which moves on
        // to its smaller child (and the other way round). Selected without branches: the
        // comparison is a coin toss.
        *(less ? greaterSlot : smallerSlot) = candidate;
        std::int32_t* const child = less ? &node[0] : &node[1];
        greaterSlot = less ? child : greaterSlot;
        smallerSlot = less ? smallerSlot : child;
        greaterPrefix = less ? prefix : greaterPrefix;
        smallerPrefix = less ? smallerPrefix : prefix;
        candidate = *child;
    }
    *smallerSlot = -1;
    *greaterSlot = -1;
    ++m_position;
    return collected;
}

// ---- encoder ----

unsigned encodeMatch(std::uint32_t length, std::uint32_t offset, std::uint8_t* output)
{
    std::uint32_t code;
    unsigned size;
    if (length == 3 && offset < 64) {
        code = offset << 2;
        size = 1;
    } else if (length == 3 && offset < 16384) {
        code = (offset << 2) | 1u;
        size = 2;
    } else if (length <= 18 && offset < 1024) {
        code = (offset << 6) | ((length - 3) << 2) | 2u;
        size = 2;
    } else if (length <= 34 && offset <= 65535) {
        code = (offset << 8) | ((length - 3) << 3) | 3u;
        size = 3;
    } else {
        code = (offset << 11) | ((length - 3) << 3) | 7u;
        size = 4;
    }
    if (output != nullptr)
        for (unsigned i = 0; i < size; ++i)
            output[i] = std::uint8_t(code >> (8 * i));
    return size;
}

Result storeUncompressed(const std::uint8_t* input, std::uint64_t length, std::uint8_t* output,
                         std::uint64_t* blockSize)
{
    const unsigned width = sizeFieldWidth(worstCaseBlockSize(length));
    const std::uint64_t size = length + 1 + 2 * width;
    output[0] = std::uint8_t(((width - 1) << 3) | 0x80u);
    storeSize(output + 1, width, length);
    storeSize(output + 1 + width, width, size);
    if (length != 0)
        std::memmove(output + 1 + 2 * width, input, length);
    *blockSize = size;
    return RESULT_OK;
}

Result compress(MatchFinder& finder, const std::uint8_t* input, std::uint64_t length, std::uint8_t* output,
                std::uint64_t* blockSize)
{
    const std::uint64_t worstCase = worstCaseBlockSize(length);
    if (worstCase > maxBlockSize)
        return RESULT_ERROR_BUFFER_TOO_SMALL;
    const unsigned width = sizeFieldWidth(worstCase);
    if (!finder.reset(input, length)) // no tables: the frame is still kept, stored
        return storeUncompressed(input, length, output, blockSize);

    std::uint8_t* const end = output + worstCase;
    std::uint8_t* cursor = output + 1 + 2 * width;
    std::uint8_t* controlPlace = cursor;
    cursor += 4;
    std::uint32_t control = 0x80000000u;
    unsigned flagCount = 0;

    MatchFinder::Candidate candidates[maxMatchLength];
    MatchFinder::Candidate next{0, 0};
    const std::uint64_t limit = finder.searchLimit();
    auto lookAhead = [&]() {
        next = MatchFinder::Candidate{0, 0};
        if (finder.position() < limit) {
            const unsigned count = finder.search(candidates);
            bestMatch(candidates, count, next);
        } else {
            finder.skip();
        }
    };

    if (limit > 0)
        finder.search(nullptr);
    else
        finder.skip();

    while (finder.position() - 1 < length) {
        if (cursor + 12 > end) {
            finder.finish();
            return storeUncompressed(input, length, output, blockSize);
        }
        if (flagCount == 31) {
            store32(controlPlace, control);
            controlPlace = cursor;
            cursor += 4;
            control = 0x80000000u;
            flagCount = 0;
        }
        MatchFinder::Candidate current = next;
        lookAhead();
        if (current.length != 0) {
            const std::uint32_t currentCost = encodeMatch(current.length, current.offset, nullptr);
            const std::uint32_t nextCost = next.length != 0 ? encodeMatch(next.length, next.offset, nullptr) : 4;
            if ((1 + next.length) * currentCost > current.length * (1 + nextCost))
                current.length = 0; // the next position's match is worth a literal here
        }
        if (current.length == 0) {
            *cursor++ = input[finder.position() - 2];
            ++flagCount;
            continue;
        }
        control |= 1u << flagCount;
        ++flagCount;
        cursor += encodeMatch(current.length, current.offset, cursor);
        // The positions inside the match are not entered: searching each of them took most
        // of the time, and frames have enough other places for later matches to start.
        finder.skip(current.length - 2);
        lookAhead();
    }

    store32(controlPlace, control);
    store32(cursor, 0);
    cursor += 4;
    finder.finish();
    const std::uint64_t size = std::uint64_t(cursor - output);
    output[0] = std::uint8_t((width - 1) << 3);
    storeSize(output + 1, width, length);
    storeSize(output + 1 + width, width, size);
    *blockSize = size;
    return RESULT_OK;
}

// ---- decoder ----

namespace {

// Literal flags in a row from bit 0 of a control word, by its low four bits (at most 4).
constexpr std::uint8_t literalRun[16] = {4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};

struct Match
{
    std::uint32_t offset;
    std::uint32_t length;
};

// A match code's layout by its low three bits: two-bit forms 0-2 repeat in the upper half,
// form 3 splits on its third bit (see encodeMatch).
struct MatchForm
{
    std::uint8_t bytes;
    std::uint8_t offsetShift;
    std::uint8_t lengthShift;
    std::uint32_t offsetMask;
    std::uint32_t lengthMask; // the length beyond the minimum of 3
};
constexpr MatchForm matchForms[8] = {
    {1, 2, 0, 0x3Fu, 0}, {2, 2, 0, 0x3FFFu, 0}, {2, 6, 2, 0x3FFu, 0xFu}, {3, 8, 3, 0xFFFFu, 0x1Fu},
    {1, 2, 0, 0x3Fu, 0}, {2, 2, 0, 0x3FFFu, 0}, {2, 6, 2, 0x3FFu, 0xFu}, {4, 11, 3, 0x1FFFFFu, 0xFFu},
};

// Reads one match code and moves past it. The form is read through a table: which form
// comes next is not predictable, and a switch over them mispredicts often.
inline Match readMatch(const std::uint8_t*& in)
{
    const std::uint32_t code = load32(in);
    const MatchForm& form = matchForms[code & 7u];
    in += form.bytes;
    return {(code >> form.offsetShift) & form.offsetMask, ((code >> form.lengthShift) & form.lengthMask) + 3};
}

// Copies a match whose source lies inside the output. With wideRoom, at least 32 bytes past
// its start and 16 past its end may be overwritten (they are written again later); the caller checked the rest.
inline void copyMatch(std::uint8_t* out, std::uint32_t offset, std::uint32_t length, bool wideRoom)
{
    const std::uint8_t* from = out - offset;
    std::uint8_t* const matchEnd = out + length;
    if (offset >= 32 && wideRoom) {
        // Most matches in frames are at most 32 bytes long: two fixed 16-byte steps take them
        // without a loop whose count the branch predictor cannot guess.
        std::uint8_t chunk[32];
        std::memcpy(chunk, from, 32);
        std::memcpy(out, chunk, 32);
        for (std::uint32_t done = 32; done < length; done += 16) {
            std::memcpy(chunk, from + done, 16);
            std::memcpy(out + done, chunk, 16);
        }
    } else if (offset >= 16 && wideRoom) {
        // 16-byte steps pass the match end by 15 at most: still inside the output.
        do {
            std::uint8_t chunk[16];
            std::memcpy(chunk, from, 16);
            std::memcpy(out, chunk, 16);
            out += 16;
            from += 16;
        } while (out < matchEnd);
    } else if (offset >= 8) {
        // Whole 8-byte steps may pass the match end by 7: the fast limit leaves room.
        do {
            std::uint64_t chunk;
            std::memcpy(&chunk, from, 8);
            std::memcpy(out, &chunk, 8);
            out += 8;
            from += 8;
        } while (out < matchEnd);
    } else if (offset == 1) {
        std::memset(out, *from, length);
    } else {
        for (std::uint32_t i = 0; i < length; ++i)
            out[i] = from[i];
    }
}

// One control word takes at most 32 steps, each at most 16 bytes of input (a literal run) and
// 258 bytes of output (the longest match), plus the 16 bytes a step may write or read ahead.
constexpr std::ptrdiff_t kWordInput = 4 + 32 * 16 + 16;
constexpr std::ptrdiff_t kWordOutput = 32 * 258 + 16;

Result decodePayload(const std::uint8_t* in, const std::uint8_t* inEnd, std::uint8_t* const outStart,
                     std::uint64_t size)
{
    std::uint8_t* out = outStart;
    std::uint8_t* const outEnd = outStart + size;
    // Below the fast limit whole words may be written: 8 bytes of slack stay before the end.
    std::uint8_t* const fastLimit = size > 8 ? outEnd - 8 : outStart;
    std::uint32_t control = 1;

    while (inEnd - in >= 8) {
        if (control == 1 && inEnd - in >= kWordInput && fastLimit - out >= kWordOutput) {
            // Far from both ends, a whole control word needs no length checks, only the
            // offsets'; a word that never reaches its end marker goes on below after 32 steps.
            control = load32(in);
            in += 4;
            for (int step = 0; step < 32 && control != 1; ++step) {
                if (control & 1u) {
                    const Match match = readMatch(in);
                    if (match.offset == 0 || match.offset > std::uint64_t(out - outStart))
                        return RESULT_ERROR_CORRUPTED_DATA;
                    copyMatch(out, match.offset, match.length, true);
                    out += match.length;
                    control >>= 1;
                } else {
                    std::memcpy(out, in, 16);
                    const unsigned run = std::min(unsigned(std::countr_zero(control)), 16u);
                    in += run;
                    out += run;
                    control >>= run;
                }
            }
            continue;
        }
        if (control == 1) {
            control = load32(in);
            in += 4;
        }
        if (control & 1u) {
            const Match match = readMatch(in);
            // Offset 0 would copy bytes not yet written: no encoder makes it.
            if (match.offset == 0 || match.offset > std::uint64_t(out - outStart) || fastLimit < out
                || match.length > std::uint64_t(fastLimit - out))
                return RESULT_ERROR_CORRUPTED_DATA;
            copyMatch(out, match.offset, match.length, fastLimit - (out + match.length) >= 24);
            out += match.length;
            control >>= 1;
        } else if (out >= fastLimit) {
            // The last bytes are all literals, one at a time up to the exact end.
            while (out < outEnd) {
                if (inEnd - in < 5)
                    return RESULT_ERROR_CORRUPTED_DATA;
                if (control == 1) {
                    control = load32(in);
                    in += 4;
                }
                *out++ = *in++;
                control >>= 1;
            }
            return RESULT_OK;
        } else if (inEnd - in >= 20 && fastLimit - out >= 16) {
            // Up to sixteen literals in a row at once, as runs of four would copy them: the
            // checks between those runs cannot fail with this much input and output left.
            std::memcpy(out, in, 16);
            const unsigned run = std::min(unsigned(std::countr_zero(control)), 16u);
            in += run;
            out += run;
            control >>= run;
        } else {
            std::memcpy(out, in, 4);
            const unsigned run = literalRun[control & 0xFu];
            in += run;
            out += run;
            control >>= run;
        }
    }
    return out == outEnd ? RESULT_OK : RESULT_ERROR_CORRUPTED_DATA;
}

} // namespace

Result decompress(const std::uint8_t* block, std::uint64_t blockLength, std::uint8_t* output)
{
    if (blockLength == 0)
        return RESULT_ERROR_BUFFER_TOO_SMALL;
    const std::uint8_t header = block[0];
    const unsigned width = ((header >> 3) & 7u) + 1;
    if (blockLength < 1 + 2 * std::uint64_t(width))
        return RESULT_ERROR_BUFFER_TOO_SMALL;
    if (width != 1 && width != 2 && width != 4 && width != 8)
        return RESULT_ERROR_CORRUPTED_DATA;
    if ((header & 7u) != 0)
        return RESULT_ERROR_UNSUPPORTED_VERSION;
    const std::uint64_t size = loadSize(block + 1, width);
    const std::uint64_t declared = loadSize(block + 1 + width, width);
    if (blockLength < declared || size > maxUncompressedSize)
        return RESULT_ERROR_BUFFER_TOO_SMALL;
    // A block smaller than its own header cannot hold a payload.
    if (declared < 1 + 2 * std::uint64_t(width))
        return RESULT_ERROR_CORRUPTED_DATA;
    const std::uint8_t* const payload = block + 1 + 2 * width;
    if (header & 0x80u) {
        if (size > declared - 1 - 2 * width)
            return RESULT_ERROR_CORRUPTED_DATA;
        if (size != 0)
            std::memcpy(output, payload, size);
        return RESULT_OK;
    }
    return decodePayload(payload, block + declared, output, size);
}

} // namespace LzCodec
