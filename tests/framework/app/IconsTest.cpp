// The framework's pictures and the XPM helpers: every picture decodes at its fixed size,
// and Lua-made data is checked against its header before anything reads it.

#include "framework/app/Icons.h"
#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "platform/luaplus/LuaObject.h"
#include "tests/framework/app/EnvTestSupport.h"
#include "tests/framework/app/IconPictureList.h"
#include "tests/framework/app/WxBase.h"

#include <gtest/gtest.h>

#include <wx/icon.h>
#include <wx/image.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// Turns the pointers into strings, so that two pictures compare by their text and not by address.
// The array has no end mark, so the caller has to work out the line count from the header first.
std::vector<std::string> linesOf(const char* const* picture, std::size_t count)
{
    return std::vector<std::string>(picture, picture + count);
}

TEST(Icons, EveryPictureDecodesAtItsSize)
{
    // Pictures that are not in this map are expected to be 16 by 16. A picture of another size
    // needs an entry here under its list name.
    const std::map<std::string, wxSize> special = {{"orv32", {32, 32}},
                                                   {"ScriptIncreaseFontSize_xpm", {16, 15}},
                                                   {"table16", {17, 16}},
                                                   {"cyclictable16", {17, 16}}};
    for (const icontest::Picture& picture : icontest::pictures) {
        const auto found = special.find(picture.name);
        const wxSize expected = found != special.end() ? found->second : wxSize(16, 16);
        const wxImage image(picture.lines);
        ASSERT_TRUE(image.IsOk()) << picture.name;
        EXPECT_EQ(image.GetSize(), expected) << picture.name;
    }
}

// Points the global logger at one that writes into a temporary folder, and clears it again before
// the members go. The folder is declared first, so it is destroyed last, after the logger whose
// file lies in it.
class LuaXpmTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_logger.setFilename(wxString((m_folder.path() / "log.txt").wstring()));
        m_logger.enableLogging(ORV::Logger::LogToFile);
        ORV::gORV.logger = &m_logger;
    }
    void TearDown() override { ORV::gORV.logger = nullptr; }

    LuaPlus::LuaObject table(const wchar_t* code)
    {
        // The code becomes the value of the Lua global t, so a further call replaces the table of
        // the one before.
        m_state->DoString((std::wstring(L"t = ") + code).c_str());
        return m_state->GetGlobal(L"t");
    }
    std::string log()
    {
        // The file is closed before it is read. Later cases log again after this close and still
        // expect to find their message.
        m_logger.closeExistingLogFile();
        return envtest::readFile(m_folder.path() / "log.txt");
    }

    testsupport::TempDir m_folder{"xpm"};
    ORV::Logger m_logger;
    LuaPlus::LuaStateOwner m_state;
};

TEST_F(LuaXpmTest, BadTablesGiveNoData)
{
    // A header gives width, height, colours and characters per pixel, and the table needs 1 +
    // colours + height lines. '2 2 1 1' asks for 1 + 1 + 2 = 4 lines. A pixel line needs width
    // times characters per pixel: '3 2 1 2' asks for 3 * 2 = 6, and its fourth line has 4.
    const struct
    {
        const wchar_t* table;
        const char* logged; // the refusal's message, when there is one
    } cases[] = {
        {L"5", nullptr},
        {L"{ '1 1 1 1', '. c None' }", nullptr}, // two entries are not enough
        {L"{ '1 1 1 1', 7, '.' }", nullptr},
        {L"{ '1 1 1 1', '. c None', {} }", nullptr},
        {L"{ 'one by one', '. c None', '.' }", nullptr},
        {L"{ '2 2 1 1', '. c None', '..' }", "Icons:: XPM data from Lua has 3 lines, its header asks for 4"},
        {L"{ '1 1 1 1', '. c None', '.', '.' }", "Icons:: XPM data from Lua has 4 lines, its header asks for 3"},
        {L"{ '4000000 1 1 1', '. c None', '....' }", "Icons:: XPM line 3 from Lua is shorter than the 4000000 characters"},
        {L"{ '3 2 1 2', '.. c None', '......', '....' }", "Icons:: XPM line 4 from Lua is shorter than the 6 characters"},
    };
    for (const auto& c : cases) {
        LuaPlus::LuaObject t = table(c.table);
        EXPECT_EQ(ORV::Icons::createXPMdataFromLua(t), nullptr) << wxString(c.table);
        wxIcon icon;
        EXPECT_FALSE(ORV::Icons::createIconFromLuaXPM(t, icon));
        if (c.logged != nullptr) {
            EXPECT_NE(log().find(c.logged), std::string::npos) << log();
        }
    }
}

TEST_F(LuaXpmTest, PicturesGoToLuaAndBack)
{
    const char* const* picture = ORV::Icons::AddItem_xpm;
    unsigned w = 0, h = 0, colours = 0, cpp = 0;
    ASSERT_EQ(std::sscanf(picture[0], "%u %u %u %u", &w, &h, &colours, &cpp), 4);
    // One header line, then a line for each colour and one for each pixel row.
    const std::size_t count = colours + h + 1;

    LuaPlus::LuaObject lines;
    EXPECT_FALSE(ORV::Icons::assignXPMdataToLuaTable(nullptr, lines, m_state));
    EXPECT_FALSE(ORV::Icons::assignXPMdataToLuaTable(picture, lines, nullptr));
    ASSERT_TRUE(ORV::Icons::assignXPMdataToLuaTable(picture, lines, m_state));
    ASSERT_EQ(lines.GetCount(), int(count));
    EXPECT_EQ(lines[1].GetUtf8String(), picture[0]);

    char** made = ORV::Icons::createXPMdataFromLua(lines);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(linesOf(made, count), linesOf(picture, count));
    EXPECT_TRUE(ORV::Icons::freeXPMdata(made));

    // Wide characters are narrowed to their low byte.
    LuaPlus::LuaObject wide = table(L"{ '1 1 1 1', '\u0141 c #FF0000', 'A' }");
    // U+0141 has the low byte 0x41, which is 'A', so the narrowed colour key matches the pixel
    // line.
    made = ORV::Icons::createXPMdataFromLua(wide);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made[1], "A c #FF0000");
    EXPECT_TRUE(ORV::Icons::freeXPMdata(made));

    // Building the icon itself needs a display; the conversions above are checked without one.
    if (wxbase::haveGui()) {
        wxIcon icon;
        ASSERT_TRUE(ORV::Icons::createIconFromLuaXPM(lines, icon));
        EXPECT_EQ(icon.GetWidth(), 16);
        EXPECT_EQ(icon.GetHeight(), 16);
    }
}

TEST(Icons, CopiesNeedAValidHeader)
{
    const char* const noColours[] = {"16 16 0 1"};
    const char* const threeNumbers[] = {"16 16 2"};
    EXPECT_EQ(ORV::Icons::copyXPMdata(nullptr), nullptr);
    EXPECT_EQ(ORV::Icons::copyXPMdata(noColours), nullptr);
    EXPECT_EQ(ORV::Icons::copyXPMdata(threeNumbers), nullptr);
    // A header with a zero width is refused, so nothing tries to release this array of literals.
    char* const invalid[] = {const_cast<char*>("0 16 1 1")};
    EXPECT_FALSE(ORV::Icons::freeXPMdata(const_cast<char**>(invalid)));
    EXPECT_FALSE(ORV::Icons::freeXPMdata(nullptr));

    char** copy = ORV::Icons::copyXPMdata(ORV::Icons::orv32);
    ASSERT_NE(copy, nullptr);
    unsigned w = 0, h = 0, colours = 0, cpp = 0;
    ASSERT_EQ(std::sscanf(copy[0], "%u %u %u %u", &w, &h, &colours, &cpp), 4);
    EXPECT_EQ(linesOf(copy, colours + h + 1), linesOf(ORV::Icons::orv32, colours + h + 1));
    // Compares addresses: equal text at another place shows that the lines were copied, not
    // shared.
    EXPECT_NE(copy[1], ORV::Icons::orv32[1]); // its own lines
    EXPECT_TRUE(ORV::Icons::freeXPMdata(copy));
}

} // namespace
