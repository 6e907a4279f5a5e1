/*
 * Checks the value tree from its path hash up to the root registry. Values are created through a
 * root or a parent value, then read back by lookup, query or text. Where the tree has a fast path
 * of its own, as for hashes, number texts and plain name formats, the expected result comes from a
 * slower independent route: a reference hash or the general formatter. The fixture sets up the
 * registry before a test makes its roots and removes it after they are gone; the hash tests need
 * no registry, and the rename test manages its own. Creating a path twice gives null, so loops
 * number their names or clear the root between passes.
 */
#include "app/capture/qStore.h"

#include "app/capture/PacketVar.h"
#include "app/capture/StringCache.h"

#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace qStore;

namespace {

class qStoreTest : public testing::Test
{
protected:
    void SetUp() override { createRegistry(); }
    void TearDown() override { destroyRegistry(); }

    // The bare flag leaves out the brackets, and for a matrix the rotation as well.
    static std::wstring text(const Value* value, bool bare = false)
    {
        KVutils::StringBuilder out;
        value->toString(out, bare);
        return out.string();
    }
};

} // namespace

namespace {

// The path hash written straight from its definition, over UTF-16LE bytes.
std::uint64_t referenceHash(const std::u16string& units)
{
    // Each UTF-16 unit is split low byte first, so the result doesn't depend on the byte order or
    // the wchar_t width of the machine.
    const std::uint64_t m = 0xC6A4A7935BD1E995ull;
    std::vector<std::uint8_t> bytes;
    for (char16_t u : units) {
        bytes.push_back(std::uint8_t(u));
        bytes.push_back(std::uint8_t(u >> 8));
    }
    const std::uint64_t length = bytes.size();
    // The seed takes in the length in bytes, not characters: "abc" counts as 6.
    std::uint64_t h = length + 0x8A970BE7488FDA55ull;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t k = 0;
        // Reads eight bytes as a little-endian number: the last byte is shifted in first, so byte
        // 0 ends up lowest.
        for (int b = 7; b >= 0; --b)
            k = (k << 8) | bytes[i + std::size_t(b)];
        k *= m;
        k ^= k >> 47;
        k *= m;
        h = (h * m) ^ k;
    }
    const std::size_t rest = length % 8;
    // One to three units can be left over, and i already points at the first of them. The extra
    // multiplication belongs to the tail alone: "abcd" is exactly one block of 8 bytes and skips
    // it, while "a" is all tail.
    if (rest != 0) {
        for (std::size_t b = rest; b-- > 0;)
            h ^= std::uint64_t(bytes[i + b]) << (8 * b);
        h *= m;
    }
    h ^= h >> 47;
    h *= m;
    h ^= h >> 47;
    return h;
}

} // namespace

TEST(qStoreHash, PathHashMatchesItsDefinition)
{
    // The lengths cover a tail without a block, a block without a tail, and several blocks with a
    // tail: "Agent-00/Speed" has 14 units or 28 bytes, which is three blocks and 4 bytes. The last
    // two cases bring in characters beyond ASCII and beyond one UTF-16 unit.
    const std::pair<const wchar_t*, std::u16string> cases[] = {
        {L"a", u"a"},
        {L"abcd", u"abcd"},
        {L"Agent-00/Speed", u"Agent-00/Speed"},
        {L"Asset-03/Parts/Part-17/WorldTM", u"Asset-03/Parts/Part-17/WorldTM"},
        {L"café/中文/x", u"café/中文/x"},
        {L"emoji/😀/tail-of-it", u"emoji/😀/tail-of-it"},
    };
    for (const auto& [text, units] : cases)
        EXPECT_EQ(hashPath(text, std::wcslen(text)), referenceHash(units)) << std::string(units.begin(), units.end());
}

TEST(qStoreHash, PathHashValues)
{
    // Fixed results catch a change made to hashPath() and the reference alike. The empty path has
    // neither block nor tail, so it is the seed after the final mixing.
    EXPECT_EQ(hashPath(L"abc", 3), 0xB0F2C88F7A1421B5ull);
    EXPECT_EQ(hashPath(L"", 0), 0xF282CFA052615092ull);
    // Only the given length counts; a character beyond U+FFFF is its two UTF-16 units.
    EXPECT_EQ(hashPath(L"abcdef", 3), hashPath(L"abc", 3));
    // The length is counted in wchar_t: 2 where the character is a single 32-bit one, 3 where its
    // surrogates are spelled out. Both must hash the same.
    EXPECT_EQ(hashPath(L"x\U0001F600", 2), hashPath(L"x\xD83D\xDE00", 3));
    EXPECT_NE(hashPath(L"Agent-00/Speed", 14), hashPath(L"Agent-01/Speed", 14));
}

TEST_F(qStoreTest, ChildPathsStampsAndLookups)
{
    Root root(L"Frame");
    Value* agent = createBranch(&root, nullptr, L"Agent-%02i", 0);
    ASSERT_NE(agent, nullptr);
    // The counter moves up by one with each value made here: agent gets 2, speed 3 and inner 4. A
    // new child passes its stamp on to the values above it, so one comparison at the top shows
    // that something below has changed.
    EXPECT_EQ(agent->changeStamp, 2) << "a top-level value takes the value counter";
    Value* speed = agent->createFloat(1.5f, L"Speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_STREQ(speed->path, L"Agent-00/Speed");
    EXPECT_EQ(speed->parent, agent);
    EXPECT_EQ(agent->changeStamp, 3);
    EXPECT_EQ(speed->changeStamp, 3);
    Value* inner = speed->createInt(4, L"Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(agent->changeStamp, 4) << "every ancestor is raised";
    EXPECT_EQ(speed->changeStamp, 4);

    EXPECT_EQ(agent->findChild(L"Speed"), speed);
    EXPECT_EQ(agent->findChild(L"Missing"), nullptr);
    EXPECT_EQ(root.lookup(L"Agent-00/Speed/Inner"), inner);
    // lookup() takes a path and findEntry() the hash of one; both lead to the same value.
    EXPECT_EQ(root.findEntry(hashPath(L"Agent-00", 8)), agent);
    EXPECT_EQ(root.lookup(L"Agent-01"), nullptr);
    EXPECT_EQ(root.valueCounter, 4);
    EXPECT_EQ(speed->generation, root.generation);
}

TEST_F(qStoreTest, DuplicatePathsGiveNullAndStayListed)
{
    Root root(L"Session");
    Value* first = createInt(&root, nullptr, 1, L"Count");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(createInt(&root, nullptr, 2, L"Count"), nullptr);
    // The second value has been made and listed although the caller gets null, so a null result
    // doesn't mean the container is unchanged. The path keeps leading to the first value, as the
    // next two lines check.
    EXPECT_EQ(root.topLevelValues().size(), 2u);
    EXPECT_EQ(root.lookup(L"Count"), first);
    EXPECT_EQ(root.lookup(L"Count")->intValue, 1);

    Value* branch = createBranch(&root, nullptr, L"B");
    ASSERT_NE(branch->createBool(1, L"x"), nullptr);
    EXPECT_EQ(branch->createBool(0, L"x"), nullptr);
    EXPECT_EQ(branch->children.size(), 2u);
    // Without a root there is nowhere to create a value, and the call gives null.
    EXPECT_EQ(createBool(nullptr, nullptr, 1, L"no root"), nullptr);
}

TEST_F(qStoreTest, ClearRaisesTheGenerationAndForgetsValues)
{
    Root root(L"Frame");
    Value* old = createFloat(&root, nullptr, 1.0f, L"A");
    ASSERT_NE(old, nullptr);
    // Copied out before the clear, since the value's storage goes back to the root's pools and old
    // must not be read afterwards.
    const std::int32_t oldGeneration = old->generation;
    root.clear();
    EXPECT_EQ(root.generation, oldGeneration + 1);
    EXPECT_EQ(root.valueCounter, 1);
    EXPECT_TRUE(root.topLevelValues().empty());
    EXPECT_EQ(root.lookup(L"A"), nullptr);
    Value* again = createFloat(&root, nullptr, 2.0f, L"A");
    ASSERT_NE(again, nullptr) << "the path is free again";
    EXPECT_EQ(again->generation, root.generation);
}

TEST_F(qStoreTest, Queries)
{
    Root root(L"Frame");
    for (int i = 0; i < 3; ++i) {
        Value* agent = createBranch(&root, nullptr, L"Agent-%02i", i);
        agent->createFloat(float(i), L"Speed");
        agent->createFloat(0.0f, L"Spin");
        // Agent 1 goes without this child, so a pattern over all agents has to step over a parent
        // that lacks the name.
        if (i != 1)
            agent->createFloat(0.0f, L"Stiffness");
    }
    createBranch(&root, nullptr, L"Agents")->createFloat(9.0f, L"Speed");
    createBranch(&root, nullptr, L"Other")->createFloat(9.0f, L"Speed");

    auto run = [&](const wchar_t* pattern) {
        kvtl::pod_vector<Value*> results;
        query(&root, pattern, results);
        std::wstring paths;
        // Joining the paths makes the comparison cover the order of the results as well as their
        // number. They are expected in creation order.
        for (Value* v : results)
            paths += std::wstring(v->path) + L";";
        return paths;
    };
    EXPECT_EQ(run(L"Agent-*/Speed"), L"Agent-00/Speed;Agent-01/Speed;Agent-02/Speed;");
    EXPECT_EQ(run(L"Agent-00/Sp*"), L"Agent-00/Speed;Agent-00/Spin;");
    EXPECT_EQ(run(L"Agent-*/Stiffness"), L"Agent-00/Stiffness;Agent-02/Stiffness;");
    EXPECT_EQ(run(L"*s"), L"Agents;");
    // The star stays within one level of the path: the agents' children begin with the same
    // letters but are not listed.
    EXPECT_EQ(run(L"Agent*"), L"Agent-00;Agent-01;Agent-02;Agents;");
    // Text after the star must match the end of the name, so of the three agents just number 1
    // remains.
    EXPECT_EQ(run(L"Agent-0*1"), L"Agent-01;");
    EXPECT_EQ(run(L"Agent-01/*"), L"Agent-01/Speed;Agent-01/Spin;");
    EXPECT_EQ(run(L"Missing/Sp*"), L"");
    EXPECT_EQ(run(L"Agent-00/Speed"), L"") << "no star, no results";
    EXPECT_EQ(run(L"*/Sp*"), L"") << "a second star is an ordinary character";
}

TEST_F(qStoreTest, TextFormsAndIcons)
{
    Root root(L"Frame");
    // The translation sits in elements 12 to 14, as the last row of a row-vector matrix.
    const float identityAt123[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    // A vector stores four components but its text shows three, so the 9 must not appear.
    const float vector[4] = {0.5f, -2.0f, 1e-7f, 9.0f};
    Value* matrix = createMatrix(&root, nullptr, identityAt123, L"M");
    // The minus of "-0.0" is part of the expected text: a negative zero keeps its sign, as "%.1f"
    // would print it.
    EXPECT_EQ(text(matrix), L"t:[1, 2, 3] rot:[0.0, -0.0, 0.0]");
    EXPECT_EQ(text(matrix, true), L"1, 2, 3");
    Value* v = createVector(&root, nullptr, vector, L"V");
    EXPECT_EQ(text(v), L"[0.5, -2, 1e-07]");
    EXPECT_EQ(text(v, true), L"0.5, -2, 1e-07");
    EXPECT_EQ(text(createBool(&root, nullptr, 5, L"B")), L"true");
    EXPECT_EQ(text(createFloat(&root, nullptr, 0.25f, L"F")), L"0.25");
    EXPECT_EQ(text(createInt(&root, nullptr, -7, L"I")), L"-7");
    // This number doesn't fit a signed 32-bit integer, so reading it as signed would print a
    // negative one.
    EXPECT_EQ(text(createUnsigned(&root, nullptr, 4000000000u, L"U")), L"4000000000");
    // Stored text is copied out as it is. If it were used as a format, "%s" would ask for an
    // argument that isn't there.
    EXPECT_EQ(text(createString(&root, nullptr, L"100% %s", L"S")), L"100% %s");
    Value* branch = createBranch(&root, nullptr, L"Br");
    KVutils::StringBuilder out;
    // A branch has no value of its own to write, which toString() reports by returning false.
    EXPECT_FALSE(branch->toString(out, false));
    EXPECT_TRUE(matrix->toString(out, false));

    EXPECT_EQ(root.lookup(L"B")->getImageIndex(), 35);
    EXPECT_EQ(root.lookup(L"F")->getImageIndex(), 83);
    EXPECT_EQ(root.lookup(L"I")->getImageIndex(), 118);
    EXPECT_EQ(root.lookup(L"U")->getImageIndex(), 118);
    EXPECT_EQ(root.lookup(L"S")->getImageIndex(), 165);
    EXPECT_EQ(v->getImageIndex(), 180);
    EXPECT_EQ(matrix->getImageIndex(), 130);
    // A branch changes its icon once it has a child, from 142 to 113. An imageIndex set by hand
    // goes before both.
    EXPECT_EQ(branch->getImageIndex(), 142);
    branch->createBool(0, L"child");
    EXPECT_EQ(branch->getImageIndex(), 113);
    branch->imageIndex = 27;
    EXPECT_EQ(branch->getImageIndex(), 27);
}

// Value texts write their numbers without the formatter but exactly as its "%g", "%.1f",
// "%i" and "%u" do: over edge cases and a spread of float bit patterns.
TEST_F(qStoreTest, NumberTextsAreTheFormattersOwn)
{
    Root root(L"Frame");
    // "%g" keeps six digits, and many of these values sit where its form changes: 123456 prints as
    // it is, 1234567 as 1.23457e+06, 1e-4 as 0.0001 and 1e-5 as 1e-05. The smallest denormal, the
    // infinities and both signs of NaN are included.
    std::vector<float> floats = {0.0f, -0.0f, 1.0f, -1.5f, 0.1f, 1e-5f, 1e-4f, 123456.0f, 1234567.0f, 999999.5f,
                                 9.9999995e5f, 1e30f, -3.4028235e38f, 1.4e-45f, 1.1754944e-38f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                                 0.05f, 0.25f, 2.5f, 0.15f, -0.05f, 179.95f};
    // A fixed start makes the sequence the same on every run, and the unsigned arithmetic wraps by
    // definition. Each step gives two floats: the raw bits, which reach extreme exponents and NaN,
    // and a scaled integer between -32768 and 32768, which looks more like ordinary data.
    std::uint32_t bits = 12345u;
    for (int i = 0; i < 4000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        floats.push_back(std::bit_cast<float>(bits));
        floats.push_back(float(std::int32_t(bits)) / 65536.0f);
    }
    int n = 0;
    for (const float f : floats) {
        const float v[4] = {f, -f, f * 0.5f, 0.0f};
        EXPECT_EQ(text(createFloat(&root, nullptr, f, L"f%i", n)), KVutils::formatString(L"%g", double(f)));
        EXPECT_EQ(text(createVector(&root, nullptr, v, L"v%i", n)),
                  KVutils::formatString(L"[%g, %g, %g]", double(v[0]), double(v[1]), double(v[2])));
        // fmod() of an infinity or a NaN is NaN, which would spoil the rotation. Angle 0 is used
        // there instead, while f itself still reaches the translation.
        const float angle = std::isfinite(f) ? std::fmod(f, 3.1415926f) : 0.0f;
        const float c = std::cos(angle), s = std::sin(angle);
        const float m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, f, -f, 1.0f, 1};
        Value* matrix = createMatrix(&root, nullptr, m, L"m%i", n);
        float angles[3];
        // The expected angles come from the tree's own toEulerAngles(), so this compares just how
        // they are written; the EulerAngles test checks the angles themselves. The conversion to
        // degrees is done in float and widened afterwards, since a product taken in double could
        // round to another digit.
        matrix->toEulerAngles(angles);
        EXPECT_EQ(text(matrix), KVutils::formatString(L"t:[%g, %g, %g] rot:[%.1f, %.1f, %.1f]", double(f), double(-f),
                                                      1.0, double(angles[0] * 57.295776f),
                                                      double(angles[1] * 57.295776f), double(angles[2] * 57.295776f)));
        // The same 32 bits are printed both ways: -0.0 has just the top bit set, so it gives
        // -2147483648 as signed and 2147483648 as unsigned.
        const auto i = std::int32_t(std::bit_cast<std::uint32_t>(f));
        EXPECT_EQ(text(createInt(&root, nullptr, i, L"i%i", n)), KVutils::formatString(L"%i", i));
        EXPECT_EQ(text(createUnsigned(&root, nullptr, std::uint32_t(i), L"u%i", n)),
                  KVutils::formatString(L"%u", std::uint32_t(i)));
        // The number keeps the names apart. A repeated path would give null, and text() reads
        // through the pointer without a check.
        ++n;
    }
}

TEST_F(qStoreTest, EulerAngles)
{
    Root root(L"Frame");
    // 90 degrees about z (row vectors: the x axis row is (0, 1, 0)).
    const float aboutZ[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float angles[3];
    // The x axis row holds cosine 0 and sine 1 for the turn about z, which makes 90 degrees.
    createMatrix(&root, nullptr, aboutZ, L"Z")->toEulerAngles(angles);
    EXPECT_NEAR(angles[0], 0.0f, 1e-6f);
    EXPECT_NEAR(angles[1], 0.0f, 1e-6f);
    EXPECT_NEAR(angles[2], 1.5707963f, 1e-6f);
    // Gimbal lock: the first row is (0, 0, -1): x comes from elements 9 and 5, z is 0.
    const float pitched[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    // Elements 9 and 5 are 0 and 1 here, so x comes out as 0, and the whole turn of 90 degrees is
    // in y.
    createMatrix(&root, nullptr, pitched, L"P")->toEulerAngles(angles);
    EXPECT_NEAR(angles[0], 0.0f, 1e-6f);
    EXPECT_NEAR(angles[1], 1.5707963f, 1e-6f);
    EXPECT_EQ(angles[2], 0.0f);
}

// A child's hash is carried on from its parent's path: every depth, every alignment of the
// parent's length and characters of two UTF-16 units at any place must give the hash of the
// whole path, also after a clear reused the pools.
TEST_F(qStoreTest, ChildHashesMatchTheirWholePaths)
{
    Root root(L"Frame");
    // A hash block holds four UTF-16 units, so names of one to four units and more move the
    // parent's end to different places within a block. The emoji names can also put a surrogate
    // pair across a block boundary.
    const wchar_t* const names[] = {L"a", L"bc", L"def", L"ghij", L"klmno", L"Stiffness", L"x\U0001F600y", L"\U0001F600",
                                    L"WorldTM", L"Linear Velocity", L"caf\u00e9", L"zz"};
    // The second round runs on pools that clear() has emptied, and its chain starts one name
    // further along, so the same storage receives different paths.
    for (int round = 0; round < 2; ++round) {
        std::vector<Value*> made;
        for (const wchar_t* top : {L"Agent-00", L"e\U0001F600", L"Q"}) {
            Value* parent = createBranch(&root, nullptr, L"%s", top);
            ASSERT_NE(parent, nullptr);
            made.push_back(parent);
            // A chain five deep under each top, with every name as a leaf at every depth.
            for (int depth = 0; depth < 5; ++depth) {
                for (const wchar_t* name : names)
                    made.push_back(parent->createFloat(1.0f, L"%s", name));
                // The depth suffix keeps the branch apart from the leaf of the same name: in round
                // 0 the first branch is "a-0" beside the leaf "a". Without it the branch would be
                // a duplicate and come back null.
                parent = parent->createBranch(L"%s-%i", names[std::size_t(depth * 5 + round) % std::size(names)], depth);
                ASSERT_NE(parent, nullptr);
                made.push_back(parent);
            }
        }
        // Checked once the whole tree stands, so damage done to an earlier value by a later one
        // shows up too.
        for (const Value* value : made) {
            ASSERT_NE(value, nullptr);
            SCOPED_TRACE(testing::Message() << std::wcslen(value->path));
            EXPECT_EQ(value->pathHash, hashPath(value->path, value->pathLength));
            EXPECT_EQ(root.lookup(value->path), value);
        }
        root.clear();
    }
}

// A value may be made in another root than its parent's: what the parent keeps for its
// children's hashes must live as long as the parent, not as long as that other root's values.
TEST_F(qStoreTest, ChildHashesHoldWhenTheChildsRootIsCleared)
{
    Root session(L"Session");
    Root frame(L"Frame");
    Value* parent = createBranch(&session, nullptr, L"Asset-00/Parts/Part-with-a-long-name");
    ASSERT_NE(parent, nullptr);
    // The first child makes the parent keep its hash data, while the root at work is frame and not
    // the parent's own session.
    ASSERT_NE(createFloat(&frame, parent, 1.0f, L"First"), nullptr);
    frame.clear();
    // The fillers take up the storage that frame has just given back. Anything the parent had left
    // there would be overwritten before the second child needs it.
    for (int i = 0; i < 50; ++i) {
        Value* filler = createBranch(&frame, nullptr, L"Filler-%i/with/a/path/long/enough", i);
        ASSERT_NE(filler, nullptr);
        ASSERT_NE(filler->createInt(i, L"x"), nullptr);
    }
    Value* later = createFloat(&frame, parent, 2.0f, L"Second");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->pathHash, hashPath(later->path, later->pathLength));
    // The path is entered in the root passed to the call, so it is found in frame although the
    // parent belongs to session.
    EXPECT_EQ(frame.lookup(L"Asset-00/Parts/Part-with-a-long-name/Second"), later);
}

// After a clear a root finds most paths of the round before still in place and keeps them.
// Each round below must still give every value its own path, name and hash: renames of the
// same length, shifted pools, a parent from another root, and a round with fewer values
// whose longer path overwrote the start of a path the round before it left.
TEST_F(qStoreTest, PathsAfterAClearAreTheirOwn)
{
    struct Node
    {
        // An index must point to an earlier entry, because parents are made before their children.
        int parent; // index into the round, -1 at the top, -2 and -3 under values of another root
        const wchar_t* name;
    };
    using Round = std::vector<Node>;
    // In paths: A, A/b, A/b/c, A/d, E, E/f and S/g.
    const Round tree = {{-1, L"A"}, {0, L"b"}, {1, L"c"}, {0, L"d"}, {-1, L"E"}, {4, L"f"}, {-2, L"g"}};
    // Single changes between rounds aim at single mistakes. X for A and q for b keep all lengths
    // equal, so comparing lengths alone would keep a stale path. "A/bbb" follows a round with
    // "A/b" and "A/c" and runs over the start of the latter, which the next round asks for again.
    const std::vector<Round> rounds = {
        tree,
        tree,
        {{-1, L"X"}, {0, L"b"}, {1, L"c"}, {0, L"d"}, {-1, L"E"}, {4, L"f"}, {-2, L"g"}},
        {{-1, L"X"}, {0, L"q"}, {1, L"c"}, {0, L"d"}, {-1, L"E"}, {4, L"f"}, {-2, L"g"}},
        {{-1, L"X"}, {0, L"q"}, {1, L"c"}, {0, L"d"}, {-1, L"E"}, {4, L"f"}, {-3, L"g"}},
        {{-1, L"Longer"}, {-1, L"A"}, {1, L"b"}, {2, L"c"}},
        tree,
        tree,
        {{-1, L"A"}, {0, L"b"}, {0, L"c"}},
        {{-1, L"A"}, {0, L"bbb"}},
        {{-1, L"A"}, {0, L"b"}, {0, L"c"}},
        tree,
    };
    Root session(L"Session");
    // The two names have the same length, so going from -2 to -3 swaps the parent while the
    // child's path length stays the same.
    Value* const others[] = {createBranch(&session, nullptr, L"S"), createBranch(&session, nullptr, L"T")};
    Root root(L"Frame");
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "round " << r);
        std::vector<Value*> made;
        std::vector<std::wstring> paths;
        for (const Node& node : rounds[r]) {
            // -2 and -3 map to others[0] and others[1], -1 to no parent, and the rest to a value
            // made earlier in this round.
            Value* parent = node.parent < -1 ? others[-2 - node.parent] : node.parent >= 0 ? made[std::size_t(node.parent)] : nullptr;
            made.push_back(createInt(&root, parent, 1, L"%s", node.name));
            ASSERT_NE(made.back(), nullptr);
            // The expected path is put together from the node names and not from the parent's
            // stored path, so a wrong parent path can't hide a wrong child path.
            paths.push_back(node.parent < -1 ? std::wstring(others[-2 - node.parent]->path) + L"/" + node.name
                            : node.parent >= 0 ? paths[std::size_t(node.parent)] + L"/" + node.name
                                               : std::wstring(node.name));
        }
        // A separate pass after the round is complete: a value made later might have written over
        // the path of an earlier one.
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(std::wstring(made[i]->path), paths[i]);
            EXPECT_STREQ(made[i]->name, rounds[r][i].name);
            EXPECT_EQ(made[i]->pathLength, paths[i].size());
            EXPECT_EQ(made[i]->pathHash, hashPath(paths[i].c_str(), paths[i].size()));
            EXPECT_EQ(root.lookup(paths[i].c_str()), made[i]);
        }
        // Ends the life of the values in made, which is why both vectors are started anew in each
        // round.
        root.clear();
    }
}

// Formats are scanned for their first conversion in whole aligned blocks: a format starting
// and ending at every place in a block, with or without a conversion, names as it reads.
TEST_F(qStoreTest, FormatsAtEveryAlignment)
{
    Root root(L"Frame");
    Value* parent = createBranch(&root, nullptr, L"P");
    ASSERT_NE(parent, nullptr);
    // With a 32-bit wchar_t a 16-byte block holds four characters, hence the four offsets. The
    // longest format takes offset 3, nine letters, "%i" and the terminator: 15 of the 24 places.
    alignas(16) wchar_t buffer[24];
    for (std::size_t offset = 0; offset < 4; ++offset) {
        for (std::size_t length = 0; length < 10; ++length) {
            // At length 0 without a conversion the format is empty; a value with an empty name
            // must still be made.
            for (const bool conversion : {false, true}) {
                wchar_t* format = buffer + offset;
                for (std::size_t i = 0; i < length; ++i)
                    format[i] = wchar_t(L'a' + i);
                std::wstring expected(format, length);
                if (conversion) {
                    format[length] = L'%';
                    format[length + 1] = L'i';
                    format[length + 2] = 0;
                    // The argument is the offset, so the number appears in the name. In the other
                    // case the argument is still passed but nothing in the format asks for it.
                    expected += std::to_wstring(offset);
                } else {
                    format[length] = 0;
                }
                SCOPED_TRACE(testing::Message() << offset << " " << length << " " << conversion);
                // The same names come up again at the next offset and would be refused as
                // duplicates. The clear also takes the parent away, so it has to be made again.
                root.clear();
                parent = createBranch(&root, nullptr, L"P");
                Value* value = parent->createInt(0, format, int(offset));
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(std::wstring(value->name), expected);
            }
        }
    }
}

TEST_F(qStoreTest, LongNamesAreCutAndNeverReusedAsFormats)
{
    Root root(L"Frame");
    const std::wstring longName(3000, L'n');
    Value* value = createInt(&root, nullptr, 1, L"%s", longName.c_str());
    ASSERT_NE(value, nullptr);
    // A name that is too long is shortened to 2047 characters; the value itself is not refused.
    EXPECT_EQ(std::wstring(value->name), longName.substr(0, 2047));
    Value* parent = createBranch(&root, nullptr, L"P");
    // The finished name contains "%s". Building the path must treat it as text, since a second
    // pass through a formatter would look for an argument that doesn't exist.
    Value* child = parent->createInt(1, L"%s", L"50%s done");
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->name, L"50%s done");
}

// Names of the decoder's plain formats are written without the general formatter: each must
// read as the formatter writes it, and its path and hash must follow from it.
TEST_F(qStoreTest, PlainFormatsNameAsTheFormatterDoes)
{
    Root root(L"Frame");
    Value* parent = createBranch(&root, nullptr, L"Agent");
    ASSERT_NE(parent, nullptr);
    int made = 0;
    // The arguments are used twice, first by the general formatter for the expected name and then
    // by the tree. A failed ASSERT leaves just this lambda, so the checks after it still run.
    auto check = [&](const wchar_t* format, auto... args) {
        wchar_t expected[maxNameLength + 1];
        KVutils::format(expected, maxNameLength + 1, format, args...);
        SCOPED_TRACE(expected);
        Value* value = parent->createInt(made++, format, args...);
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value->name, expected);
        const std::wstring path = std::wstring(L"Agent/") + expected;
        EXPECT_EQ(std::wstring(value->path), path);
        EXPECT_EQ(value->pathLength, path.size());
        EXPECT_EQ(value->pathHash, hashPath(path.c_str(), path.size()));
        EXPECT_EQ(root.lookup(path.c_str()), value);
    };
    // A width is a minimum and counts the sign: 7 becomes "07", while 123 and -5 stay as they are.
    check(L"%02i: %s", 7, L"Walk");
    check(L"%02i: %s", 123, L"Walk");
    check(L"%02i: %s", -5, L"Walk");
    check(L"[%03i] %s", 0, L"Pelvis");
    check(L"[%03i] %s", -12, L"x");
    check(L"%s-%i", L"Balance", 3);
    // The lowest int has no positive counterpart, so a writer that simply negates it would
    // overflow. It is spelled as a difference because 2147483648 is not an int literal.
    check(L"%s {%i}", L"Profile", -2147483647 - 1);
    check(L"%s (%u)", L"Param", 4000000000u);
    check(L"(%i:%02i) %s", 12, 9, L"Tag");
    // Three conversions in a row without text between them: "50%done".
    check(L"%d%%%s", 50, L"done");
    check(L"%S", "Contact");
    // An empty name leaves the path "Agent/", slash included, and it must be found under that.
    check(L"%s", L"");
    check(L"Plain");
    // A plain format's name is cut to the longest name, as the formatter cuts it.
    const std::wstring longText(3000, L't');
    Value* cut = parent->createInt(1, L"%02i-%s", 4, longText.c_str());
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::wstring(cut->name), (L"04-" + longText).substr(0, maxNameLength));
    // The limit applies to the name and not to the path: the 6 characters of "Agent/" come on top.
    EXPECT_EQ(cut->pathLength, 6 + maxNameLength);
    // So is a format without conversions.
    Value* literal = parent->createInt(1, longText.c_str());
    ASSERT_NE(literal, nullptr);
    EXPECT_EQ(std::wstring(literal->name), longText.substr(0, maxNameLength));
}

// Arguments are read once: a format is known plain or not before any is taken, and what
// only the arguments tell (a null text, 8-bit text beyond ASCII) is written as the formatter
// writes it.
TEST_F(qStoreTest, NamesReadTheirArgumentsOnce)
{
    Root root(L"Frame");
    Value* parent = createBranch(&root, nullptr, L"Agent");
    ASSERT_NE(parent, nullptr);
    int made = 0;
    // The plain writer's paths and hashes are covered above: the name is what differs here.
    auto check = [&](const wchar_t* format, auto... args) {
        wchar_t expected[maxNameLength + 1];
        KVutils::format(expected, maxNameLength + 1, format, args...);
        const Value* value = parent->createInt(made++, format, args...);
        ASSERT_NE(value, nullptr) << expected;
        EXPECT_STREQ(value->name, expected);
    };
    // Typed variables are needed because a bare nullptr would be deduced as std::nullptr_t and not
    // as a pointer to text.
    const wchar_t* const noText = nullptr;
    const char* const noNarrow = nullptr;
    check(L"%s", noText);
    check(L"%s-%i", noText, 4);
    // The prefix keeps this name different from that of the first null text. Should both read
    // alike, the second would be a duplicate and give null.
    check(L"8-bit %S", noNarrow);
    // The two bytes after "Caf" are one character in UTF-8, so copying byte by byte could differ
    // from what the formatter makes of them.
    check(L"%S", "Caf\xc3\xa9");
    check(L"[%02i] %S", 3, "\xe2\x82\xac sign");
    check(L"%i then %x", 12, 255u);     // the general formatter after a plain conversion
    check(L"%s %.2f", L"Mass", 1.5);
    // A zero flag on text, and below it one without a width, are outside the plain forms. Whatever
    // the formatter writes for them is the expected name.
    check(L"%05s|%i", L"ab", 6);
    check(L"%0i", 5);
    check(L"100%% %s", L"done");
}

TEST_F(qStoreTest, RegistryNamesAndRenames)
{
    Root frame(L"Frame");
    EXPECT_EQ(findRoot(L"Frame"), &frame);
    EXPECT_EQ(findRoot(L"Nothing"), nullptr);
    {
        // A second root may carry a name already taken: it is listed in roots() in creation order,
        // but the name keeps leading to the first.
        Root twin(L"Frame");
        EXPECT_EQ(findRoot(L"Frame"), &frame) << "the first root keeps the name";
        ASSERT_EQ(roots().size(), 2u);
        EXPECT_EQ(roots()[1], &twin);
        twin.rename(L"Twin");
        EXPECT_EQ(findRoot(L"Frame"), &frame) << "renaming the twin leaves the other root's entry";
        EXPECT_EQ(findRoot(L"Twin"), &twin);
    }
    // The twin was destroyed at the end of its block, which took both its name and its place in
    // the list out of the registry.
    EXPECT_EQ(findRoot(L"Twin"), nullptr);
    EXPECT_EQ(roots().size(), 1u);
    frame.rename(L"Asset-00");
    EXPECT_EQ(findRoot(L"Frame"), nullptr);
    EXPECT_EQ(findRoot(L"Asset-00"), &frame);
    EXPECT_STREQ(frame.name(), L"Asset-00");
}

namespace {

// Remembers the largest block asked for, to see how far a map has grown.
class LargestBlockAllocator : public kvtl::allocator
{
public:
    void* alloc(std::uint64_t size) override
    {
        largest = std::max(largest, size);
        return std::malloc(size);
    }
    void* calloc(std::uint64_t size) override
    {
        largest = std::max(largest, size);
        return std::calloc(1, size);
    }
    void free(void* block) override { std::free(block); }
    std::uint64_t largest = 0;
};

} // namespace

// Agents are renamed at every assignment during playback: the name map must not grow with the
// number of renames, and every name must stay found.
TEST(qStoreRegistry, RenameChurnKeepsTheNameMapSmall)
{
    // Must outlive the registry, whose blocks go back to it in destroyRegistry().
    LargestBlockAllocator source;
    kvtl::allocator* former = kvtl::KVTLGetDefaultAllocator();
    kvtl::KVTLSetDefaultAllocator(&source);
    createRegistry();
    // The default allocator is exchanged just while the registry is created, so that roots and
    // strings made later don't count towards the largest block.
    kvtl::KVTLSetDefaultAllocator(former);
    const std::uint64_t initial = source.largest;
    {
        // The inner block destroys the roots before destroyRegistry() is called.
        std::vector<std::unique_ptr<Root>> agents;
        for (int i = 0; i < 32; ++i)
            agents.push_back(std::make_unique<Root>((L"Agent-" + std::to_wstring(i)).c_str()));
        for (int round = 0; round < 5000; ++round) {
            for (int i = 0; i < 32; ++i) {
                agents[i]->rename((L"Agent-" + std::to_wstring(i)).c_str()); // the name it has
                // After the first round these four change names twice per round, for example from
                // "Agent-0b" to "Agent-0" and on to "Agent-0a", about 40000 changes in all. If
                // each left a used slot behind, the map would have to grow. The other roots are
                // given the name they already have.
                if (i < 4)
                    agents[i]->rename((L"Agent-" + std::to_wstring(i) + (round % 2 ? L"b" : L"a")).c_str());
            }
        }
        EXPECT_EQ(source.largest, initial) << "the name map climbed the bucket ladder";
        EXPECT_EQ(findRoot(L"Agent-31"), agents[31].get());
        EXPECT_EQ(findRoot(L"Agent-3b"), agents[3].get()); // the last round is odd
        EXPECT_EQ(findRoot(L"Agent-3"), nullptr);
    }
    destroyRegistry();
}

TEST_F(qStoreTest, ValuesAndContainersComeFromTheRootsPools)
{
    Root root(L"Frame");
    Value* branch = createBranch(&root, nullptr, L"Many");
    for (int i = 0; i < 2000; ++i)
        ASSERT_NE(branch->createInt(i, L"v%04i", i), nullptr);
    // The root is itself the allocator of its values' child lists, so a list that grows draws on
    // the root's pools.
    EXPECT_EQ(branch->children.get_allocator(), &root);
    // The 2000 children and the branch.
    EXPECT_EQ(root.valueCount(), 2001u);
    EXPECT_EQ(root.lookup(L"Many/v1999")->intValue, 1999);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(branch) % 16, 0u);
    // Zeroing is part of what calloc() promises, whatever the pool memory held before.
    auto* zeroed = static_cast<std::uint8_t*>(root.calloc(64));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(zeroed[i], 0);
}

TEST_F(qStoreTest, ValuesFromPacketVariables)
{
    StringCache cache;
    const std::uint8_t name[] = {'W', 'a', 'l', 'k'};
    // Token 300 needs more than one byte, so a conversion that read just the low byte of it would
    // look up 44 and miss the text.
    cache.insertWireText(300, name, sizeof name);
    Root root(L"Frame");
    Value* task = createBranch(&root, nullptr, L"Task");

    // Variables in host order: type byte, pad, name token, then the value.
    auto variable = [](PacketVarType type, auto value) {
        PacketVar v;
        v.bytes[0] = type;
        std::memcpy(&v.bytes[4], &value, sizeof value);
        return v;
    };
    const float components[3] = {1.0f, 2.0f, 3.0f};
    // Filled by hand because an array passed to the lambda would turn into a pointer, and the
    // pointer's bytes would be copied instead of the floats.
    PacketVar vec3;
    vec3.bytes[0] = ePacketVarVec3;
    std::memcpy(&vec3.bytes[4], components, sizeof components);

    Value* f = task->createFromPacketVar(variable(ePacketVarFloat, 2.5f), L"f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, TypeFloat);
    EXPECT_EQ(f->floatValue, 2.5f);
    Value* b = task->createFromPacketVar(variable(ePacketVarBool, std::uint8_t(7)), L"b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, TypeBool);
    // Any nonzero byte is stored as 1, so 7 doesn't survive as a number.
    EXPECT_EQ(b->boolValue, 1u);
    Value* i = task->createFromPacketVar(variable(ePacketVarInt, std::int32_t(-3)), L"i");
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->intValue, -3);
    Value* bits = task->createFromPacketVar(variable(ePacketVarBitfield32, 0x80000005u), L"bits");
    ASSERT_NE(bits, nullptr);
    // 0x80000005 sets bits 0, 2 and 31. Bit 31 comes last, after 28 underscores.
    EXPECT_EQ(text(bits), L"[O_O____________________________O]");
    Value* token = task->createFromPacketVar(variable(ePacketVarString, std::uint16_t(300)), L"s");
    ASSERT_NE(token, nullptr);
    EXPECT_STREQ(token->text, L"Walk");
    EXPECT_NE(token->text, cache.lookup(300)) << "the text is copied into the tree";
    Value* missing = task->createFromPacketVar(variable(ePacketVarString, std::uint16_t(301)), L"m");
    EXPECT_STREQ(missing->text, L"-- error: no cache entry --");
    Value* v = task->createFromPacketVar(vec3, L"v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, TypeVector);
    // A packet vector has three components; the fourth of the stored value is set to zero.
    EXPECT_EQ(v->vector[3], 0.0f);
    EXPECT_EQ(text(v), L"[1, 2, 3]");
    EXPECT_EQ(task->createFromPacketVar(variable(ePacketVarAddr, std::uint64_t(1)), L"a"), nullptr);
    EXPECT_EQ(task->createFromPacketVar(variable(PacketVarType(9), 0), L"x"), nullptr);
    // The two refused variables are not listed, unlike a duplicate path, which would have been
    // counted.
    EXPECT_EQ(task->children.size(), 7u);
    // With no parent the value is created at the top level of the root.
    EXPECT_EQ(createFromPacketVar(&root, nullptr, variable(ePacketVarInt, 1), L"Top")->intValue, 1);
}
