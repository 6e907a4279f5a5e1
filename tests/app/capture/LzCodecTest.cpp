/*
 * Tests the block codec from three sides: exact bytes for small inputs, refusal of malformed
 * blocks, and round trips over varied data. Two helpers carry most cases: one compresses through a
 * caller-supplied match finder, the other decodes into a buffer of the expected size and hands
 * back the result code with the bytes. A finder may serve many blocks in turn, and each block has
 * to decode without its predecessors. The literal byte arrays pin the format itself, so a change
 * to the encoding shows up here even when round trips still pass.
 */
#include "app/capture/LzCodec.h"

#include "tests/support/CaptureSamples.h"
#include "tools/runtime-sim/SimStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace LzCodec;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the finished block, or an empty one when a refusal is expected. It checks with EXPECT
// because the ASSERT macros return without a value, which a function returning Bytes can't do.
Bytes compressed(MatchFinder& finder, const Bytes& input, Result expected = RESULT_OK)
{
    // The scratch buffer has the codec's upper limit for a block, whatever the input length; it is
    // cut down to the reported size afterwards.
    Bytes block(maxBlockSize);
    std::uint64_t size = 0;
    EXPECT_EQ(compress(finder, input.data(), input.size(), block.data(), &size), expected);
    block.resize(expected == RESULT_OK ? size : 0);
    return block;
}

// Decodes into a buffer of exactly the announced size, so a write past it is caught.
Result decoded(const Bytes& block, Bytes& output, std::uint64_t size)
{
    // A size of 0 still allocates one byte, so the assign below has a real pointer, while the
    // decoder itself is given null and must not write. The array starts zeroed, so copying it out
    // after a failed decode reads defined bytes.
    auto exact = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
    const Result result = decompress(block.data(), block.size(), size == 0 ? nullptr : exact.get());
    output.assign(exact.get(), exact.get() + size);
    return result;
}

// The parentheses select the count-and-value constructor; braces would build a two-element vector.
Bytes repeated(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

} // namespace

// The 11 bytes are a flag byte, output size 0, block size 0x0B, a four-byte control word and four
// zero bytes that close the block. The control word is stored low byte first, so its last byte
// 0x80 is the top bit, set although there are no items.
TEST(LzCodec, EmptyInputIsTheElevenByteBlock)
{
    MatchFinder finder;
    const Bytes block = compressed(finder, {});
    EXPECT_EQ(block, (Bytes{0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}));
    Bytes output;
    EXPECT_EQ(decoded(block, output, 0), RESULT_OK);
}

// The limit applies to the worst case, not to the result: 1048568 equal bytes would shrink to very
// little, yet they are refused. The worst case is the input plus a flag byte and two 4-byte size
// fields, so 1048568 + 9 = 1048577, one above 1 MB. One input byte fewer gives exactly 1048576 and
// is accepted.
TEST(LzCodec, WorstCaseAboveOneMegabyteIsRefused)
{
    MatchFinder finder;
    EXPECT_EQ(worstCaseBlockSize(1048568), 1048577u);
    const Bytes tooLong = repeated(1048568, 7);
    compressed(finder, tooLong, RESULT_ERROR_BUFFER_TOO_SMALL);
    const Bytes longest = testsupport::frameLikeRecords(1048567, 3);
    const Bytes block = compressed(finder, longest);
    Bytes output;
    ASSERT_EQ(decoded(block, output, longest.size()), RESULT_OK);
    EXPECT_EQ(output, longest);
}

// The sizes add up both ways. Output: 1 literal + 31 matched + 8 literals = 40. Block: 3 header +
// 4 control + 1 literal + 3 match + 8 literals + 4 closing bytes = 23. The match has offset 1, so
// it overlaps its own output and the decoder must copy in a way that repeats the byte.
TEST(LzCodec, FortyEqualBytesAreALiteralOneMatchAndLiterals)
{
    MatchFinder finder;
    const Bytes input = repeated(40, 'A');
    const Bytes block = compressed(finder, input);
    // Control word: item 0 literal, item 1 match, items 2-9 literals; match length 31,
    // offset 1 in the 3-byte form; the last 8 bytes are literals.
    Bytes expected = {0x00, 40, 23, 0x02, 0x00, 0x00, 0x80, 'A', 0xE3, 0x01, 0x00};
    expected.insert(expected.end(), 8, 'A');
    expected.insert(expected.end(), 4, 0x00);
    EXPECT_EQ(block, expected);
    Bytes output;
    ASSERT_EQ(decoded(block, output, input.size()), RESULT_OK);
    EXPECT_EQ(output, input);
}

// Input that doesn't shrink is copied verbatim behind a five-byte header: flags, then two 2-byte
// sizes. The lengths sit on the edges of that width: 253 + 3 = 256 no longer fits one-byte fields,
// and 65530 + 5 = 65535 is the last block size that fits two bytes.
TEST(LzCodec, RandomInputIsStored)
{
    MatchFinder finder;
    // From 253 bytes on the worst case needs 2-byte size fields.
    for (std::size_t length : {std::size_t(253), std::size_t(255), std::size_t(256), std::size_t(3000), std::size_t(65530)}) {
        const Bytes input = testsupport::randomBytes(length, length);
        const Bytes block = compressed(finder, input);
        ASSERT_EQ(block.size(), length + 5) << length;
        EXPECT_EQ(block[0], 0x88) << "stored flag and width 2";
        EXPECT_TRUE(std::equal(input.begin(), input.end(), block.begin() + 5));
        Bytes output;
        ASSERT_EQ(decoded(block, output, length), RESULT_OK);
        EXPECT_EQ(output, input);
    }
}

// The low bits of the first byte name the form, and the code is stored low byte first. One byte:
// offset << 2, length 3. Two bytes: offset << 2 | 1 for length 3, or offset << 6 | (length - 3) <<
// 2 | 2 for lengths up to 18. Three bytes: offset << 8 | (length - 3) << 3 | 3. Four bytes: offset
// << 11 | (length - 3) << 3 | 7. For example 18/1 gives 64 + 60 + 2 = 0x7E.
TEST(LzCodec, EncodeMatchPicksTheSmallestForm)
{
    struct Case
    {
        std::uint32_t length, offset;
        Bytes code;
    };
    // The pairs straddle the borders between forms: offset 63 to 64 and 16383 to 16384 for length
    // 3, length 18 to 19 and 34 to 35 for offset 1, and offset 65535 to 65536. 258/2097151 fills
    // every bit of the four-byte form.
    const Case cases[] = {
        {3, 1, {0x04}},
        {3, 63, {0xFC}},
        {3, 64, {0x01, 0x01}},
        {3, 16383, {0xFD, 0xFF}},
        {4, 1023, {0xC6, 0xFF}},
        {18, 1, {0x7E, 0x00}},
        {3, 16384, {0x03, 0x00, 0x40}},
        {19, 1, {0x83, 0x01, 0x00}},
        {34, 65535, {0xFB, 0xFF, 0xFF}},
        {35, 1, {0x07, 0x09, 0x00, 0x00}},
        {258, 2097151, {0xFF, 0xFF, 0xFF, 0xFF}},
        {3, 65536, {0x07, 0x00, 0x00, 0x08}},
    };
    for (const Case& c : cases) {
        std::uint8_t out[4] = {};
        const unsigned size = encodeMatch(c.length, c.offset, out);
        EXPECT_EQ(size, c.code.size()) << c.length << "/" << c.offset;
        EXPECT_EQ(Bytes(out, out + size), c.code) << c.length << "/" << c.offset;
        // With a null output the call just measures, and must agree with the size it reports when
        // writing.
        EXPECT_EQ(encodeMatch(c.length, c.offset, nullptr), size);
    }
}

// A block can be wrong in several ways at once, so the result depends on the order of the checks.
// 0x11 carries both a width of 3 and version 1, and the width is what gets reported. A block cut
// short by its data gives BUFFER_TOO_SMALL, while sizes that contradict each other give
// CORRUPTED_DATA.
TEST(LzCodec, MalformedBlocksAreRefusedInOrder)
{
    struct Case
    {
        const char* what;
        Bytes block;
        Result result;
    };
    const Case cases[] = {
        {"empty", {}, RESULT_ERROR_BUFFER_TOO_SMALL},
        {"shorter than its header", {0x08, 0x00, 0x00, 0x00}, RESULT_ERROR_BUFFER_TOO_SMALL},
        {"width 3", {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, RESULT_ERROR_CORRUPTED_DATA},
        {"version 1", {0x01, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00},
         RESULT_ERROR_UNSUPPORTED_VERSION},
        {"width 3 before version", {0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, RESULT_ERROR_CORRUPTED_DATA},
        {"6291457 bytes announced", {0x18, 0x01, 0x00, 0x60, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         RESULT_ERROR_BUFFER_TOO_SMALL},
        {"block size beyond the data", {0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00},
         RESULT_ERROR_BUFFER_TOO_SMALL},
        {"block size below its header", {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00},
         RESULT_ERROR_CORRUPTED_DATA},
        {"stored size beyond the payload", {0x80, 0x03, 0x05, 'a', 'b'}, RESULT_ERROR_CORRUPTED_DATA},
        {"output never filled", {0x00, 0x10, 0x0B, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00},
         RESULT_ERROR_CORRUPTED_DATA},
    };
    // The empty vector may hand over a null data pointer, so the length has to be tested before
    // the first byte is read. The output holds 64 bytes, so the block announcing 6291457 must be
    // refused before anything is decoded.
    for (const Case& c : cases) {
        std::uint8_t output[64] = {};
        EXPECT_EQ(decompress(c.block.data(), c.block.size(), output), c.result) << c.what;
    }
}

// All codes here are the one-byte form, so each match is 3 bytes long. With four bytes written,
// offset 5 points one byte before the output and offset 0 points at the byte not yet written.
// Offset 4 is legal and brings the output to 7, but 9 more literals are needed and just 6 bytes
// remain ahead of the four closing ones.
TEST(LzCodec, MatchesOutsideTheOutputAreRefused)
{
    // 16 output bytes: 4 literals then a match; the control word's bit 4 marks the match.
    auto block = [](std::uint8_t code) {
        return Bytes{0x00, 16, 22, 0x10, 0x00, 0x00, 0x80, 'a', 'b', 'c', 'd', code, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    };
    struct Case
    {
        const char* what;
        std::uint8_t code;
        Result result;
    };
    const Case cases[] = {
        {"offset reaching before the start", 5 << 2, RESULT_ERROR_CORRUPTED_DATA},
        {"offset 0", 0 << 2, RESULT_ERROR_CORRUPTED_DATA},
        {"offset 4, then too few literals", 4 << 2, RESULT_ERROR_CORRUPTED_DATA},
    };
    for (const Case& c : cases) {
        const Bytes b = block(c.code);
        std::uint8_t output[16];
        EXPECT_EQ(decompress(b.data(), b.size(), output), c.result) << c.what;
    }
    // A match running past the fast limit (output end - 8).
    const Bytes longMatch = {0x00, 12, 16, 0x02, 0x00, 0x00, 0x80, 'a', 0x7E, 0x00, 0, 0, 0, 0, 0, 0};
    std::uint8_t output[12];
    EXPECT_EQ(decompress(longMatch.data(), longMatch.size(), output), RESULT_ERROR_CORRUPTED_DATA);
}

TEST(LzCodec, FaultsFarFromBothEndsAreRefused)
{
    // 20000 output bytes from a payload of 2000 bytes: far from both ends, whole control words
    // are decoded with only the offsets checked, so each fault must still be caught there.
    auto block = [](std::initializer_list<std::uint8_t> payload) {
        Bytes b = {0x08, 0x20, 0x4E, 0, 0}; // two-byte sizes: 20000 out; block size set below
        b.insert(b.end(), payload);
        // The padding must come before the size field is filled in, since that field holds the
        // final length: 2000 = 0x07D0, stored as D0 07.
        b.resize(2000, 0);
        b[3] = std::uint8_t(b.size() & 0xFF);
        b[4] = std::uint8_t(b.size() >> 8);
        return b;
    };
    struct Case
    {
        const char* what;
        Bytes block;
    };
    const Case cases[] = {
        {"a match first", block({0x01, 0x00, 0x00, 0x80, 1 << 2})},
        {"offset 0 after four literals", block({0x10, 0x00, 0x00, 0x80, 'a', 'b', 'c', 'd', 0 << 2})},
        {"offset past the start after four literals", block({0x10, 0x00, 0x00, 0x80, 'a', 'b', 'c', 'd', 5 << 2})},
        {"control words without an end marker, then too little input", block({0x00, 0x00, 0x00, 0x00})},
    };
    for (const Case& c : cases) {
        Bytes output;
        EXPECT_EQ(decoded(c.block, output, 20000), RESULT_ERROR_CORRUPTED_DATA) << c.what;
    }
}

TEST(LzCodec, RoundTripsVariedInputs)
{
    MatchFinder finder;
    struct Case
    {
        const char* what;
        Bytes input;
    };
    // The values repeat every 7 bytes, but the base rises by one every 1000 bytes, so a run of
    // matches breaks at each step.
    Bytes periodic(5000);
    for (std::size_t i = 0; i < periodic.size(); ++i)
        periodic[i] = std::uint8_t(i % 7 + (i / 1000));
    // The noise lands inside the text, giving one block that has to handle compressible data, then
    // incompressible data, then compressible data again.
    Bytes mixed = testsupport::textSample(20000, 5);
    const Bytes noise = testsupport::randomBytes(3000, 9);
    mixed.insert(mixed.begin() + 7000, noise.begin(), noise.end());
    const Case cases[] = {
        {"one byte", {42}},
        {"eleven bytes", repeated(11, 1)},
        {"twelve bytes", repeated(12, 1)},
        {"twenty zeros", repeated(20, 0)},
        {"zeros 100 KB", repeated(100000, 0)},
        {"zeros 1 MB", repeated(1000000, 0)},
        {"text 1 KB", testsupport::textSample(1024, 1)},
        {"text 200 KB", testsupport::textSample(200000, 2)},
        {"random 64 KB", testsupport::randomBytes(65536, 3)},
        {"frame 1 KB", testsupport::frameLikeRecords(1024, 4)},
        {"frame 16 KB", testsupport::frameLikeRecords(16384, 5)},
        {"frame 64 KB", testsupport::frameLikeRecords(65536, 6)},
        {"frame 700 KB", testsupport::frameLikeRecords(700000, 7)},
        {"periodic", periodic},
        {"text with noise", mixed},
    };
    for (const Case& c : cases) {
        const Bytes block = compressed(finder, c.input);
        // No block may exceed the input plus its header. For 65536 random bytes the worst case
        // needs 4-byte size fields, so the bound is 65536 + 1 + 2 * 4 = 65545.
        ASSERT_LE(block.size(), c.input.size() + 1 + 2 * sizeFieldWidth(worstCaseBlockSize(c.input.size()))) << c.what;
        Bytes output;
        ASSERT_EQ(decoded(block, output, c.input.size()), RESULT_OK) << c.what;
        EXPECT_EQ(output, c.input) << c.what;
    }
}

// Positions left in the finder by an earlier input would yield other matches, or matches into data
// that isn't part of this block. Comparing with a fresh finder catches that even when the block
// would still decode. The large inputs stand between small ones so that each small one follows a
// table full of foreign positions.
TEST(LzCodec, ReusedFinderGivesTheSameBlocksAsAFreshOne)
{
    MatchFinder reused;
    // The random input enters more positions than the finder notes heads for: it then
    // empties every head, and the input after it must not see its positions.
    const Bytes inputs[] = {testsupport::frameLikeRecords(30000, 11), testsupport::textSample(5000, 12),
                            testsupport::frameLikeRecords(400000, 13), testsupport::frameLikeRecords(30000, 11),
                            testsupport::randomBytes(300000, 15), testsupport::textSample(3000, 14)};
    for (const Bytes& input : inputs) {
        MatchFinder fresh;
        EXPECT_EQ(compressed(reused, input), compressed(fresh, input)) << input.size();
    }
    EXPECT_TRUE(reused.holdsTables());
    // Releasing gives up the tables but not the finder: the next compression must set them up
    // again and produce the same block.
    reused.release();
    EXPECT_FALSE(reused.holdsTables());
    MatchFinder fresh;
    EXPECT_EQ(compressed(reused, inputs[1]), compressed(fresh, inputs[1]));
}

TEST(LzCodec, FrameLikeRecordsShrink)
{
    MatchFinder finder;
    const Bytes input = testsupport::frameLikeRecords(65536, 21);
    const Bytes block = compressed(finder, input);
    EXPECT_EQ(block[0] & 0x80, 0) << "compressed, not stored";
    // The limit is three quarters of the input, 49152 bytes, so a search that finds few matches
    // fails here although its round trip would pass.
    EXPECT_LT(block.size(), input.size() * 3 / 4);
}

// Frames of a 32-agent runtime repeat most of their records: the search must still find
// those matches although it leaves the positions inside each match out.
TEST(LzCodec, SimulatorFramesShrinkSixfoldAndRoundTrip)
{
    runtimesim::SimOptions options;
    options.scene.agents = 32;
    options.scene.seed = 4;
    runtimesim::SimStream stream(options);
    Bytes zero;
    stream.appendZeroFrame(zero);
    MatchFinder finder;
    // The finder is shared across the frames but each block is decoded alone, so the sixfold gain
    // must come from repetition within one frame, not from the frame before.
    for (std::uint32_t frame = 1; frame <= 3; ++frame) {
        Bytes input;
        stream.appendFrame(frame, input);
        const Bytes block = compressed(finder, input);
        EXPECT_LT(block.size() * 6, input.size()) << "frame " << frame;
        Bytes output;
        ASSERT_EQ(decoded(block, output, input.size()), RESULT_OK);
        EXPECT_EQ(output, input);
    }
}

TEST(LzCodec, ResultNames)
{
    EXPECT_STREQ(resultName(RESULT_OK), "RESULT_OK");
    EXPECT_STREQ(resultName(RESULT_ERROR_BUFFER_TOO_SMALL), "RESULT_ERROR_BUFFER_TOO_SMALL");
    EXPECT_STREQ(resultName(RESULT_ERROR_CORRUPTED_DATA), "RESULT_ERROR_CORRUPTED_DATA");
    EXPECT_STREQ(resultName(RESULT_ERROR_UNSUPPORTED_VERSION), "RESULT_ERROR_UNSUPPORTED_VERSION");
}
