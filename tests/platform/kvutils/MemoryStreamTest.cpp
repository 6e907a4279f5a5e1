/*
 * The tests cover reading and writing typed values in a byte stream. Integers are little-endian,
 * and text and arrays are preceded by a four-byte count. The reader moves its position only when a
 * read succeeds, so a caller can retry with a larger buffer or stop without losing its place.
 */
#include "platform/kvutils/MemoryStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MemoryStreamReader, ReadsLittleEndianValuesInOrder)
{
    // Laid out as a four-byte integer, one character, a count of 3 with "ab" and its zero, then
    // four 0xff bytes that read as -1.
    const unsigned char bytes[] = {0x78, 0x56, 0x34, 0x12, 'Q', 3, 0, 0, 0, 'a', 'b', 0, 0xff, 0xff, 0xff, 0xff};
    const KVutils::MemoryStream stream(bytes, sizeof bytes);
    KVutils::MemoryStreamReader reader(stream);
    std::int32_t number = 0;
    char letter = 0;
    std::string text;
    ASSERT_TRUE(reader.readInt(number));
    EXPECT_EQ(number, 0x12345678);
    ASSERT_TRUE(reader.readChar(letter));
    EXPECT_EQ(letter, 'Q');
    ASSERT_TRUE(reader.readString(text));
    EXPECT_EQ(text, "ab"); // the counted terminating zero is not part of the text
    ASSERT_TRUE(reader.readInt(number));
    EXPECT_EQ(number, -1);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_FALSE(reader.readChar(letter));
}

// A read that does not fit consumes nothing, so no read can pass the end.
TEST(MemoryStreamReader, ShortReadsFailWithoutConsuming)
{
    // The count promises five bytes but three follow. The reader must step back over the count
    // too, leaving position 0.
    const unsigned char bytes[] = {5, 0, 0, 0, 'a', 'b', 'c'};
    const KVutils::MemoryStream stream(bytes, sizeof bytes);
    KVutils::MemoryStreamReader reader(stream);
    std::string text = "kept";
    EXPECT_FALSE(reader.readString(text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(reader.position(), 0u);

    // Starting at 5 of 7 bytes leaves two, too few for a four-byte integer.
    KVutils::MemoryStreamReader late(stream, 5);
    std::int32_t number = 7;
    EXPECT_FALSE(late.readInt(number));
    EXPECT_EQ(number, 7);
    EXPECT_EQ(late.position(), 5u);

    // A start past the end must report nothing left; a plain unsigned 7 - 100 would wrap to a huge
    // size.
    KVutils::MemoryStreamReader beyond(stream, 100);
    EXPECT_EQ(beyond.remaining(), 0u);
}

} // namespace

TEST(MemoryStreamWriter, PrimitivesReadBackAndArraysAreBounded)
{
    KVutils::MemoryStream stream;
    KVutils::MemoryStreamWriter writer(stream);
    ASSERT_TRUE(writer.writeInt(-30));
    ASSERT_TRUE(writer.writeBool(true));
    ASSERT_TRUE(writer.writeUInt(0xdeadbeefu));
    ASSERT_TRUE(writer.writeCharArray("abcde", 5));
    ASSERT_TRUE(writer.writeCharArray(nullptr, 0));
    // Each array costs four bytes for its count plus its data, so "abcde" takes 9 and the empty
    // one 4.
    EXPECT_EQ(stream.size(), 4u + 1 + 4 + 9 + 4);

    KVutils::MemoryStreamReader reader(stream);
    std::int32_t i = 0;
    bool b = false;
    std::uint32_t u = 0;
    ASSERT_TRUE(reader.readInt(i));
    ASSERT_TRUE(reader.readBool(b));
    ASSERT_TRUE(reader.readUInt(u));
    EXPECT_EQ(i, -30);
    EXPECT_TRUE(b);
    EXPECT_EQ(u, 0xdeadbeefu);
    char small[4];
    EXPECT_EQ(reader.readCharArray(small, sizeof small), 0u); // too long for the room given
    std::uint32_t size = 0;
    ASSERT_TRUE(reader.peekCharArraySize(size));
    EXPECT_EQ(size, 5u);
    char room[8] = {};
    EXPECT_EQ(reader.readCharArray(room, sizeof room), 5u);
    EXPECT_STREQ(room, "abcde");
    // Zero is also the result for an empty array, but here the count is consumed, as the remaining
    // size shows.
    EXPECT_EQ(reader.readCharArray(room, sizeof room), 0u);
    EXPECT_EQ(reader.remaining(), 0u);

    // A count that claims more bytes than the stream holds is refused.
    const unsigned char lying[] = {0xff, 0, 0, 0, 'x'};
    KVutils::MemoryStream view(lying, sizeof lying);
    KVutils::MemoryStreamReader liar(view);
    // The room claimed is huge, so the refusal can only come from the stream's length: 255 bytes
    // are announced and one is present.
    EXPECT_EQ(liar.readCharArray(room, 0xffffffffu), 0u);
    EXPECT_EQ(liar.position(), 0u);
}
