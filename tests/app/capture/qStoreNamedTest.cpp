#include "app/capture/qStore.h"

#include "app/capture/PacketVar.h"
#include "platform/kvutils/StringBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qStore;

namespace {

class qStoreNamedTest : public testing::Test
{
protected:
    void SetUp() override { createRegistry(); }
    void TearDown() override { destroyRegistry(); }
};

std::wstring textOf(const Value* value)
{
    KVutils::StringBuilder out;
    value->toString(out, false);
    return out.string();
}

} // namespace

// A value made from a finished name is the value a "%s" format of that name makes: same
// name, path, hash, stamps and datum, under parents of every path alignment, for names that
// are cut, empty or hold characters of two UTF-16 units.
TEST_F(qStoreNamedTest, FinishedNamesMakeTheValuesFormatsMake)
{
    Root formatted(L"Formatted");
    Root finished(L"Finished");
    const std::wstring names[] = {L"Stiffness", L"", L"a", L"Desired Lean1", std::wstring(3000, L'x'),
                                  std::wstring(L"T\U0001F600il")};
    for (const wchar_t* top : {L"A", L"Ag", L"Age", L"Agen", L"Agent-00"}) {
        Value* a = createBranch(&formatted, nullptr, L"%s", top);
        Value* b = createBranch(&finished, nullptr, NameText{top, std::wcslen(top)});
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        for (const std::wstring& name : names) {
            const float v[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
            // One name per type, told apart at the front so that cut names stay apart.
            const std::wstring n[5] = {L"b" + name, L"f" + name, L"s" + name, L"v" + name, L"m" + name};
            const std::pair<Value*, Value*> made[] = {
                {createBool(&formatted, a, 1, L"%s", n[0].c_str()), createBool(&finished, b, 1, NameText{n[0].c_str(), n[0].size()})},
                {createFloat(&formatted, a, 2.5f, L"%s", n[1].c_str()), createFloat(&finished, b, 2.5f, NameText{n[1].c_str(), n[1].size()})},
                {createString(&formatted, a, L"Loco", L"%s", n[2].c_str()),
                 createString(&finished, b, L"Loco and more", 4, NameText{n[2].c_str(), n[2].size()})},
                {createVector(&formatted, a, v, L"%s", n[3].c_str()), createVector(&finished, b, v, NameText{n[3].c_str(), n[3].size()})},
                {createMatrix(&formatted, a, v, L"%s", n[4].c_str()), createMatrix(&finished, b, v, NameText{n[4].c_str(), n[4].size()})},
            };
            for (const auto& [x, y] : made) {
                ASSERT_NE(x, nullptr) << name.size();
                ASSERT_NE(y, nullptr) << name.size();
                EXPECT_EQ(std::wstring(x->name), std::wstring(y->name));
                EXPECT_EQ(std::wstring(x->path), std::wstring(y->path));
                EXPECT_EQ(x->pathHash, y->pathHash) << x->path;
                EXPECT_EQ(x->type, y->type);
                EXPECT_EQ(x->changeStamp, y->changeStamp);
                EXPECT_EQ(textOf(x), textOf(y));
                EXPECT_EQ(y, finished.findEntry(y->pathHash));
                EXPECT_EQ(nameOf(y).length, std::wcslen(y->name));
                EXPECT_EQ(nameOf(y).text, y->name);
            }
        }
        EXPECT_EQ(formatted.valueCounter, finished.valueCounter);
        EXPECT_EQ(std::wstring(b->children[2]->text), L"Loco");
        EXPECT_EQ(std::wcslen(b->children[20]->name), maxNameLength);
    }
}

TEST_F(qStoreNamedTest, FinishedNamesRefuseWhatFormatsRefuse)
{
    Root root(L"Root");
    EXPECT_EQ(createBranch(nullptr, nullptr, literalName(L"Top")), nullptr);
    Value* top = createBranch(&root, nullptr, literalName(L"Top"));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->parent, nullptr);
    EXPECT_EQ(root.topLevelValues().size(), 1u);
    ASSERT_NE(createFloat(&root, top, 1.0f, literalName(L"Speed")), nullptr);
    // A taken path: null, and the second value stays among the children.
    EXPECT_EQ(createFloat(&root, top, 2.0f, literalName(L"Speed")), nullptr);
    EXPECT_EQ(top->children.size(), 2u);
    EXPECT_EQ(top->findChild(L"Speed")->floatValue, 1.0f);
    // No text is an empty name, no datum an empty string.
    Value* empty = createString(&root, top, nullptr, 5, NameText{nullptr, 7});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(std::wstring(empty->path), L"Top/");
    EXPECT_EQ(std::wstring(empty->text), L"");
}

// A child is found by a name of known length as by its terminated name, under parents of
// every path alignment and for names with characters of two UTF-16 units; a variable made
// from a finished name is the one a "%s" format makes.
TEST_F(qStoreNamedTest, FinishedNamesFindAndFileWhatFormatsDo)
{
    Root root(L"Root");
    const std::wstring names[] = {L"Speed", L"", L"Desired Lean1", std::wstring(L"T\U0001F600il"), L"x"};
    for (const wchar_t* top : {L"A", L"Ag", L"Age", L"Agen", L"Agent-00"}) {
        Value* parent = createBranch(&root, nullptr, NameText{top, std::wcslen(top)});
        ASSERT_NE(parent, nullptr);
        for (const std::wstring& name : names) {
            const NameText text{name.c_str(), name.size()};
            EXPECT_EQ(findChild(parent, text), nullptr) << top;
            PacketVar variable;
            variable.bytes[0] = ePacketVarFloat;
            const float datum = 1.5f;
            std::memcpy(&variable.bytes[4], &datum, sizeof datum);
            Value* made = createFromPacketVar(&root, parent, variable, text);
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(findChild(parent, text), made) << top;
            EXPECT_EQ(parent->findChild(name.c_str()), made);
            EXPECT_EQ(made->floatValue, 1.5f);
            // The same variable under a formatted name takes the same path, so it is refused.
            EXPECT_EQ(createFromPacketVar(&root, parent, variable, L"%s", name.c_str()), nullptr);
        }
        // A name is taken whole: a prefix of a child's name finds nothing.
        EXPECT_EQ(findChild(parent, NameText{L"Spee", 4}), nullptr);
    }
    EXPECT_EQ(findChild(nullptr, literalName(L"Speed")), nullptr);
    EXPECT_EQ(findChild(root.topLevelValues()[0], NameText{nullptr, 3}), nullptr);
}
