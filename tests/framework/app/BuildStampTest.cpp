/*
 * Checks how a build stamp, a header followed by tagged fields, is turned into a BuildStampInfo.
 * The tests assemble a block in memory with a small builder, whose finish call writes the size
 * last, and hand the bytes to a parser that fills an info object passed by reference. The parser's
 * return value tells success from failure, while the info keeps its defaults or whatever was read
 * up to that point. The last test runs the same parser over the block that buildStampBlock()
 * returns.
 */
#include "framework/app/BuildStampBlock.h"
#include "framework/app/BuildStampParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds a block: size, 0, stamp version, then whatever the test appends.
class Block
{
public:
    explicit Block(std::int32_t version)
    {
        // The size is not known yet, so this word only holds the place that finish fills in. The
        // three words together make a 12-byte header.
        integer(0);
        integer(0);
        integer(version);
    }
    Block& integer(std::int32_t value)
    {
        // Writes the lowest byte first whatever the host's byte order, so 1234 (0x4D2) becomes D2
        // 04 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> shift));
        return *this;
    }
    Block& tag(char letter)
    {
        m_bytes.push_back(static_cast<unsigned char>(letter));
        return *this;
    }
    Block& text(const std::string& value)
    {
        // The length counts the closing zero byte, so "id" is stored as 3, 'i', 'd', 0.
        integer(static_cast<std::int32_t>(value.size() + 1));
        m_bytes.insert(m_bytes.end(), value.begin(), value.end());
        m_bytes.push_back(0);
        return *this;
    }
    // The size field counts what is there now, or a chosen value.
    void* finish(std::int32_t size = -1)
    {
        const std::int32_t value = size < 0 ? static_cast<std::int32_t>(m_bytes.size()) : size;
        for (int i = 0; i < 4; ++i)
            m_bytes[i] = static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> (8 * i));
        // The pointer leads into m_bytes, so the block must outlive the parser, and appending
        // after this call could leave the pointer dangling.
        return m_bytes.data();
    }

private:
    std::vector<unsigned char> m_bytes;
};

TEST(BuildStampInfo, DefaultsAreInvalid)
{
    const ORV::BuildStampInfo info;
    EXPECT_EQ(info.getBuildDate(), L"Unknown date");
    EXPECT_EQ(info.getBuildTime(), L"Unknown time");
    EXPECT_EQ(info.getCodeline(), L"Unknown codeline");
    EXPECT_EQ(info.getBuildHost(), L"Unknown build host");
    EXPECT_EQ(info.getBuildSpec(), L"Untyped");
    EXPECT_EQ(info.getBuildID(), L"");
    EXPECT_EQ(info.getBuildStampVersion(), -1);
    EXPECT_EQ(info.getRevisionNumber(), -1);
    EXPECT_EQ(info.getBuildNumber(), -1);
    EXPECT_FALSE(info.isValid());
}

// The block is complete apart from its size, so the defaults survive only if a size of zero stops
// the parser before the fields.
TEST(BuildStampParser, ZeroSizeKeepsDefaults)
{
    Block block(3);
    block.tag('K').text("id").tag('E');
    ORV::BuildStampInfo info;
    ORV::BuildStampParser parser(block.finish(0), info);
    EXPECT_EQ(parser.getBuildStampSize(), 0);
    EXPECT_FALSE(parser.parse());
    EXPECT_EQ(info.getBuildID(), L"");
    EXPECT_FALSE(info.isValid());
}

TEST(BuildStampParser, EachFieldReachesItsMember)
{
    Block block(3);
    block.tag('H').text("builder").tag('D').text("2026-12-16").tag('T').text("05:40:00");
    block.tag('S').integer(1234).text("trunk").tag('N').integer(6).tag('I').text("RC");
    block.tag('K').text("qScope_3.0.61_x64").tag('E');
    ORV::BuildStampInfo info;
    ASSERT_TRUE(ORV::BuildStampParser(block.finish(), info).parse());
    EXPECT_EQ(info.getBuildHost(), L"builder");
    EXPECT_EQ(info.getBuildDate(), L"2026-12-16");
    EXPECT_EQ(info.getBuildTime(), L"05:40:00");
    EXPECT_EQ(info.getRevisionNumber(), 1234);
    EXPECT_EQ(info.getCodeline(), L"trunk");
    EXPECT_EQ(info.getBuildNumber(), 6);
    EXPECT_EQ(info.getBuildSpec(), L"RC");
    EXPECT_EQ(info.getBuildID(), L"qScope_3.0.61_x64");
    EXPECT_EQ(info.getBuildStampVersion(), 3);
    EXPECT_TRUE(info.isValid());
}

// The revision field's shape depends on the stamp version.
TEST(BuildStampParser, RevisionFieldFollowsTheStampVersion)
{
    struct Case
    {
        std::int32_t version;
        bool leadingString;
        bool codeline;
    };
    // Version 1 holds a string and the number, version 2 adds the codeline, and version 3 drops
    // the leading string. Read as version 3, the older blocks would give the string's length, 8
    // for "dropped", as the revision.
    for (const Case& c : {Case{1, true, false}, Case{2, true, true}, Case{3, false, true}}) {
        Block block(c.version);
        block.tag('S');
        if (c.leadingString)
            block.text("dropped");
        block.integer(77);
        if (c.codeline)
            block.text("main");
        block.tag('E');
        ORV::BuildStampInfo info;
        EXPECT_TRUE(ORV::BuildStampParser(block.finish(), info).parse()) << c.version;
        EXPECT_EQ(info.getRevisionNumber(), 77) << c.version;
        EXPECT_EQ(info.getCodeline(), c.codeline ? L"main" : L"Unknown codeline") << c.version;
    }
}

TEST(BuildStampParser, UnknownBytesAreSkippedAndEmptyStringsKeepDefaults)
{
    Block block(3);
    // No length follows 'x' or '?', so the parser must step over exactly one byte for each to find
    // 'I'. integer(0) then gives that field a length of zero, without even a closing zero byte.
    block.tag('D').text("today").tag('x').tag('?').tag('I').integer(0).tag('E');
    ORV::BuildStampInfo info;
    EXPECT_TRUE(ORV::BuildStampParser(block.finish(), info).parse());
    EXPECT_EQ(info.getBuildDate(), L"today");
    EXPECT_EQ(info.getBuildSpec(), L"Untyped");
}

// A block whose size runs out before 'E' fails and keeps what was read; bytes past the
// size are never read, even when they would complete the block.
TEST(BuildStampParser, ReadsStrictlyWithinTheSize)
{
    Block block(3);
    block.tag('K').text("first").tag('D').text("later").tag('E');
    // Header, tag 'K', length and the six bytes of "first" with its zero make 23. The 3 added
    // below let in the tag 'D' and two of its four length bytes, so the cut falls inside an
    // integer.
    const std::int32_t sizeBeforeDate = 12 + 1 + 4 + 6;
    ORV::BuildStampInfo info;
    EXPECT_FALSE(ORV::BuildStampParser(block.finish(sizeBeforeDate + 3), info).parse());
    EXPECT_EQ(info.getBuildID(), L"first");
    EXPECT_EQ(info.getBuildDate(), L"Unknown date");

    Block noEnd(3);
    noEnd.tag('N').integer(9);
    ORV::BuildStampInfo partial;
    EXPECT_FALSE(ORV::BuildStampParser(noEnd.finish(), partial).parse());
    EXPECT_EQ(partial.getBuildNumber(), 9);
}

TEST(BuildStampParser, HostBlockCarriesTheReleaseIdentity)
{
    ORV::BuildStampInfo info;
    ORV::BuildStampParser parser(buildStampBlock(), info);
    // Twelve bytes are the header alone, so a larger size means that fields follow.
    EXPECT_GT(parser.getBuildStampSize(), 12);
    ASSERT_TRUE(parser.parse());
    EXPECT_EQ(info.getBuildID(), L"qScope_3.0.61_x64");
    EXPECT_EQ(info.getBuildSpec(), L"RELEASE");
    EXPECT_EQ(info.getCodeline(), L"trunk");
    EXPECT_GE(info.getBuildStampVersion(), 3);
    EXPECT_TRUE(info.isValid());
    EXPECT_NE(info.getBuildHost(), L"Unknown build host");
    EXPECT_EQ(info.getBuildDate().size(), 10u);

    const char* marker = "6B56842B-CBBB-4008-BBB6-A261D517110C";
    // The marker ends directly before the size field, so its length is given explicitly instead of
    // relying on a closing zero.
    EXPECT_EQ(std::string(static_cast<const char*>(buildStampBlock()) - 36, 36), marker);
}

} // namespace
