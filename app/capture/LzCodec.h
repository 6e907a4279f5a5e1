#pragma once

// The LZ block codec of recorded frames. A block is self-describing and is written into
// capture files unchanged, so its layout is a file format:
//   byte 0      bits 0-2 version (0), bits 3-5 size-field width W - 1, bit 7 stored flag
//   1           W bytes: uncompressed size (little-endian)
//   1 + W       W bytes: block size, header included
//   1 + 2W      payload: the raw bytes (stored), or control words and items ending in 4 zero bytes
// The decoder favours speed: whole-word copies, a slack of 8 bytes at the end of the output.

#include <cstddef>
#include <cstdint>

namespace LzCodec {

enum Result : int {
    RESULT_OK = 0,
    RESULT_ERROR_BUFFER_TOO_SMALL = 1,
    RESULT_ERROR_CORRUPTED_DATA = 2,
    RESULT_ERROR_UNSUPPORTED_VERSION = 3,
};

/// The name callers print for a result ("RESULT_OK", ...); "RESULT_UNKNOWN" for other values.
const char* resultName(int result);

/// Room the compressor may fill: a block never exceeds this.
inline constexpr std::uint64_t maxBlockSize = 1048576;
/// Largest uncompressed size the decoder accepts.
inline constexpr std::uint64_t maxUncompressedSize = 6291456;

/// Width in bytes of a size field that holds x: 1, 2, 4 or 8.
constexpr unsigned sizeFieldWidth(std::uint64_t x)
{
    return x <= 0xFFu ? 1u : x <= 0xFFFFu ? 2u : x <= 0xFFFFFFFFu ? 4u : 8u;
}

/// The largest block n input bytes can give (the stored block).
constexpr std::uint64_t worstCaseBlockSize(std::uint64_t n)
{
    return n + 2 * sizeFieldWidth(n) + 1;
}

/// Match finder of one compressing thread: hash heads and a binary tree of earlier
/// positions. The tables (21 MB) are taken on first use and kept until release() or
/// destruction, so a frame store compresses frame after frame without new allocations;
/// each compression empties only the heads it touched, noted as it sets them.
class MatchFinder
{
public:
    MatchFinder() = default;
    MatchFinder(const MatchFinder&) = delete;
    MatchFinder& operator=(const MatchFinder&) = delete;
    ~MatchFinder();

    /// Gives the tables back; the next compression takes them again.
    void release();
    /// True when the tables are held.
    bool holdsTables() const { return m_heads != nullptr; }

    struct Candidate
    {
        std::uint32_t length;
        std::uint32_t offset;
    };

    /// Starts on a new input: position 0, every hash head empty. False when the tables
    /// could not be had.
    bool reset(const std::uint8_t* input, std::uint64_t length);
    /// Empties the heads the current input set (cheaply while the input is still valid).
    void finish();

    std::uint64_t position() const { return m_position; }
    std::uint64_t searchLimit() const { return m_limit; }

    /// Enters the current position into the finder and advances by one; with candidates
    /// non-null collects the matches found there (strictly growing lengths, at most 256)
    /// and returns their number.
    unsigned search(Candidate* candidates);
    /// Advances by count without entering the positions: later searches do not find them,
    /// the tree of the others stays whole.
    void skip(std::uint64_t count = 1) { m_position += count; }

private:
    bool takeTables();
    std::int32_t rebasedPosition();
    void rebase();

    const std::uint8_t* m_input = nullptr;
    std::uint64_t m_length = 0;
    std::uint64_t m_position = 0;
    std::uint64_t m_limit = 0;
    // Rebased position = input position - m_shift; grows only past 2 GB of input.
    std::uint64_t m_shift = 0;
    // Head h holds (rebased position + 1); 0 is an empty head, so fresh zeroed pages are empty.
    std::uint32_t* m_heads = nullptr;
    // Two entries per node (smaller, greater child) for position q at 2 * (q mod 2^21);
    // every entry is written before it is read.
    std::int32_t* m_tree = nullptr;
    // The heads set since reset, in order; past its room finish() clears every head.
    std::uint32_t* m_touched = nullptr;
    std::uint64_t m_touchedCount = 0;
    bool m_rebased = false;
    bool m_dirty = false;
};

/// Compresses length bytes into output (room for maxBlockSize bytes) and sets *blockSize.
/// RESULT_ERROR_BUFFER_TOO_SMALL when the worst case exceeds maxBlockSize (nothing written).
/// An input that does not shrink is written stored.
Result compress(MatchFinder& finder, const std::uint8_t* input, std::uint64_t length, std::uint8_t* output,
                std::uint64_t* blockSize);

/// Writes the stored block of the input (length + 1 + 2W bytes); always RESULT_OK.
Result storeUncompressed(const std::uint8_t* input, std::uint64_t length, std::uint8_t* output,
                         std::uint64_t* blockSize);

/// Writes the code of a match (length 3 to 258, offset 1 to 2097151) and returns its size
/// (1 to 4); with a null output only measures.
unsigned encodeMatch(std::uint32_t length, std::uint32_t offset, std::uint8_t* output);

/// Restores a block of blockLength bytes into output, which has room for the block's
/// uncompressed size; nothing is written past it. Reports the first failed check.
Result decompress(const std::uint8_t* block, std::uint64_t blockLength, std::uint8_t* output);

} // namespace LzCodec
