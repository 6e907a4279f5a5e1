/*
 * Builds packet variables by hand and checks which tree value each type turns into, and how the
 * value's name is formed. The var() helpers lay out the bytes; the result goes through
 * createFromPacketVar(), either as a free function taking root and parent or as a method of the
 * parent. String variables carry a token, so their text depends on a StringCache that is filled
 * before the conversion.
 */
#include "app/capture/PacketVar.h"
#include "app/capture/StringCache.h"
#include "app/capture/qStore.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

using namespace qStore;

namespace {

// A variable already in host order.
PacketVar var(std::uint8_t type, std::uint16_t name, const void* value, std::size_t size)
{
    // The type goes in byte 0, the name token in bytes 2 and 3, the value from byte 4 on. Byte 1
    // is left as PacketVar sets it up.
    PacketVar v;
    v.bytes[0] = type;
    std::memcpy(&v.bytes[2], &name, 2);
    std::memcpy(&v.bytes[4], value, size);
    return v;
}

template <typename T>
PacketVar var(std::uint8_t type, T value)
{
    return var(type, 0, &value, sizeof value);
}

// Roots are locals of the test bodies, so they are destroyed before TearDown() takes the registry
// away.
class qStorePacketVarTest : public testing::Test
{
protected:
    void SetUp() override { createRegistry(); }
    void TearDown() override { destroyRegistry(); }
};

} // namespace

TEST_F(qStorePacketVarTest, EachTypeBecomesItsValue)
{
    StringCache cache;
    const char gait[] = "Walk";
    ASSERT_EQ(cache.insertWireText(7, reinterpret_cast<const std::uint8_t*>(gait), 4), kvtl::insert_result::inserted);
    Root root(L"Frame");
    Value* parent = createBranch(&root, nullptr, L"Character");
    ASSERT_NE(parent, nullptr);

    Value* f = createFromPacketVar(&root, parent, var(ePacketVarFloat, 2.5f), L"Speed");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, TypeFloat);
    EXPECT_EQ(f->floatValue, 2.5f);

    Value* b = parent->createFromPacketVar(var(ePacketVarBool, std::uint8_t{2}), L"OnGround");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, TypeBool);
    EXPECT_NE(b->boolValue, 0u);

    Value* i = createFromPacketVar(&root, parent, var(ePacketVarInt, std::int32_t{-12}), L"Steps");
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->type, TypeInt);
    EXPECT_EQ(i->intValue, -12);

    // Bits are written lowest first: 5 sets bits 0 and 2, giving "O_O" and then 29 underscores for
    // the other bits.
    Value* bits = createFromPacketVar(&root, parent, var(ePacketVarBitfield32, std::uint32_t{5}), L"Mask");
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits->type, TypeString);
    EXPECT_EQ(std::wstring(bits->text), L"[O_O" + std::wstring(29, L'_') + L"]");

    Value* s = createFromPacketVar(&root, parent, var(ePacketVarString, std::uint16_t{7}), L"Gait");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::wstring(s->text), L"Walk");
    // Token 8 was not inserted. The value is still created, with the cache's error text in place
    // of a string.
    Value* missing = createFromPacketVar(&root, parent, var(ePacketVarString, std::uint16_t{8}), L"Other");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(std::wstring(missing->text), StringCache::missingEntryText);

    const float xyz[3] = {1, -2, 3};
    Value* v = createFromPacketVar(&root, parent, var(ePacketVarVec3, 0, xyz, sizeof xyz), L"Heading");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, TypeVector);
    EXPECT_EQ(v->vector[0], 1);
    EXPECT_EQ(v->vector[1], -2);
    EXPECT_EQ(v->vector[2], 3);
    EXPECT_EQ(v->vector[3], 0);

    // An address or an unknown type gives null and adds no child, so the parent holds just the
    // seven values made above.
    EXPECT_EQ(createFromPacketVar(&root, parent, var(ePacketVarAddr, std::uint64_t{0x1234}), L"Handle"), nullptr);
    EXPECT_EQ(createFromPacketVar(&root, parent, var(9, std::uint32_t{1}), L"Odd"), nullptr);
    EXPECT_EQ(parent->children.size(), 7u);
    EXPECT_EQ(root.lookup(L"Character/Gait"), s);
}

TEST_F(qStorePacketVarTest, NameIsFormattedOnceAndDuplicatesRefused)
{
    Root root(L"Session");
    // runtime text goes in as an argument, so its % signs stay literal
    Value* first = createFromPacketVar(&root, nullptr, var(ePacketVarInt, std::int32_t{1}), L"(%i:%02i) %s", 3, 4, L"100%s");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::wstring(first->name), L"(3:04) 100%s");
    // "%%" formats to "%", so this name comes out equal to the first one, and the taken path is
    // refused.
    EXPECT_EQ(createFromPacketVar(&root, nullptr, var(ePacketVarInt, std::int32_t{2}), L"(3:04) 100%%s"), nullptr);
}
