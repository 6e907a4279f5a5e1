/*
 * Checks saving to XML, loading current and older files, and the replacement of a file on close.
 * Round trips compare memory snapshots and file contents, so a lost attribute or an altered number
 * shows up. Loads from disk go through the backwards compatible loader, which reads the current
 * format and hands the elements of older files to overridable hooks; LegacyLoader implements those
 * hooks. Files are written to a temporary directory belonging to the test.
 */
#include "platform/kvdatabase/XmlIO.h"
#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/platform/kvdatabase/TestSchema.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <string>

using testschema::Item;
using testschema::TestDB;

namespace {

// Takes the narrow form of the path to be UTF-8.
std::wstring widePath(const std::filesystem::path& path)
{
    return KVutils::utf8ToWide(path.string());
}

bool saveTo(const db::Attribute& root, const std::filesystem::path& path)
{
    KVutils::FileOutputStream stream(widePath(path));
    // The root tag and version 5 chosen here match the hand-written files further down.
    db::SaverXML saver(stream, L"Tests", 1, 5);
    const bool saved = saver.save(root);
    // The saver closes before the stream, so anything it still writes finds the stream open.
    // Calling stream.close() ahead of the test of saved makes it run even when the save failed.
    saver.close();
    return stream.close() && saved;
}

bool loadFrom(db::Attribute& target, const std::filesystem::path& path)
{
    KVutils::FileInputStream stream(widePath(path));
    db::ORVdb1BackwardsCompatibleLoader loader(stream, 0, nullptr);
    return loader.load(target);
}

// Picks content that is hard on a text format: accents, markup characters, quotes, a character
// beyond 16 bits, an empty name, and numbers without an exact binary form. The block makes it all
// one undo step.
void fill(TestDB& database)
{
    db::ChangeBlock block(database, 1, L"fill");
    auto* item = new Item(L"caf\u00e9 <&>");
    item->label() = L"\"quoted\" \U0001F600";
    database.items().add(item);
    database.items().add(new Item(L""));
    database.count() = 7;
    database.gain() = 1.1f;
    database.title() = L"Title";
    database.flag() = true;
    database.colours().addAs<testschema::Rgb>()->red() = 0.1;
    // Far below what a float can hold, so a detour through float would turn it into 0.
    database.colours().addAs<testschema::Rgb>()->blue() = 1e-300;
    database.tint().green() = -2.5;
    database.addDynamicFloat(L"pane0Sash", 0.33f, 0.0f, 1.0f);
    database.addDynamicBool(L"pane0Collapse", true);
    database.addDynamicString(L"note", L"default");
}

// The locale is shared by the whole process. Resetting it in a destructor also covers the early
// return of a failed ASSERT, so later tests are not affected.
class ClassicLocaleGuard
{
public:
    ~ClassicLocaleGuard() { std::setlocale(LC_ALL, "C"); }
};

} // namespace

TEST(KvDatabaseXml, SaveThenLoadGivesTheSameContentInAnyLocale)
{
    ClassicLocaleGuard guard;
    testsupport::TempDir dir;
    TestDB original(L"saved");
    fill(original);
    // Where this locale is not installed, setlocale returns null and changes nothing, and the
    // round trip runs in the current locale.
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // a decimal comma must not reach the file
    ASSERT_TRUE(saveTo(original, dir.path() / "db.xml"));

    TestDB loaded;
    ASSERT_TRUE(loadFrom(loaded, dir.path() / "db.xml"));
    EXPECT_EQ(loaded.saveToMemoryBlock(), original.saveToMemoryBlock());
    // The target was created under another name, so this one was taken from the file.
    EXPECT_EQ(loaded.getName(), L"saved");
    EXPECT_FLOAT_EQ(loaded.gain().get(), 1.1f);

    // Saving what was loaded writes the same bytes.
    ASSERT_TRUE(saveTo(loaded, dir.path() / "again.xml"));
    std::ifstream a(dir.path() / "db.xml"), b(dir.path() / "again.xml");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
}

TEST(KvDatabaseXml, ALoadIsOneUndoableChange)
{
    testsupport::TempDir dir;
    TestDB source;
    fill(source);
    ASSERT_TRUE(saveTo(source, dir.path() / "db.xml"));

    TestDB target;
    target.count() = 9;
    // Clears the step left by writing 9, so the undo below can only belong to the load. Count then
    // goes from 9 to 7 and back to 9.
    target.clearUndoHistory();
    ASSERT_TRUE(loadFrom(target, dir.path() / "db.xml"));
    EXPECT_EQ(target.count().get(), 7);
    ASSERT_TRUE(target.undo());
    EXPECT_EQ(target.count().get(), 9);
    EXPECT_EQ(target.items().size(), 0u);
}

TEST(KvDatabaseXml, BadFilesAreRefusedAndChangeNothing)
{
    testsupport::TempDir dir;
    // The last two cases are well-formed XML and fail on content alone: "7,5" is not an integer,
    // and Matrix is not a known attribute tag.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not xml", "this is not xml"},
        {"truncated", "<Tests format=\"kvdatabase\" version=\"5\"><Node ns=\"Test\" class=\"TestDB\" name=\"x\"><Int"},
        {"bad number", "<Tests format=\"kvdatabase\" version=\"5\"><Node ns=\"Test\" class=\"TestDB\" name=\"x\">"
                       "<Int name=\"Count\" value=\"7,5\"/></Node></Tests>"},
        {"unknown tag", "<Tests format=\"kvdatabase\" version=\"5\"><Node ns=\"Test\" class=\"TestDB\" name=\"x\">"
                        "<Matrix name=\"Count\"/></Node></Tests>"},
    };
    for (const auto& [name, text] : cases) {
        // The temporary stream is destroyed at the end of this statement, which flushes the text
        // before the load reads it.
        std::ofstream(dir.path() / "bad.xml") << text;
        TestDB target(L"keep");
        // 8 is not the default of 3, so a reset to defaults would be noticed as well as a partial
        // load.
        target.count() = 8;
        EXPECT_FALSE(loadFrom(target, dir.path() / "bad.xml")) << name;
        EXPECT_EQ(target.count().get(), 8) << name;
        EXPECT_EQ(target.getName(), L"keep") << name;
    }
    TestDB target;
    // A file that cannot be opened is reported through the same false result as a malformed one.
    EXPECT_FALSE(loadFrom(target, dir.path() / "missing.xml"));
}

TEST(KvDatabaseXml, OutOfRangeValuesInAFileAreClamped)
{
    TestDB target;
    // Takes the XML text directly, without a file. Unlike an unreadable number, a readable one
    // outside the range does not fail the load: 0 becomes 0.7 and 99 becomes 10.
    db::Loader loader("<Tests format=\"kvdatabase\" version=\"5\"><Node ns=\"Test\" class=\"TestDB\" name=\"x\">"
                      "<Float name=\"Gain\" value=\"0\"/><Int name=\"Count\" value=\"99\"/></Node></Tests>",
                      0, nullptr);
    ASSERT_TRUE(loader.load(target));
    EXPECT_FLOAT_EQ(target.gain().get(), 0.7f);
    EXPECT_EQ(target.count().get(), 10);
}

namespace {

// Reads an older file: <items><item name=".."><label>..</label><tint>r g b</tint></item></items>
class LegacyLoader : public db::ORVdb1BackwardsCompatibleLoader
{
public:
    // The target is kept by reference and must outlive the loader.
    LegacyLoader(std::string text, TestDB& target) : ORVdb1BackwardsCompatibleLoader(std::move(text), 0, nullptr), m_target(target) {}

protected:
    bool handleLegacyElementEnter(db::XMLElement& element) override
    {
        // Returning false here does not suppress the exit hook: label, tint, count and flag are
        // all handled there.
        if (!element.is(L"item"))
            return false;
        auto* item = new Item(element.getAttributeText(L"name"));
        // Remembers the node on its element so that a nested label can find its item; the
        // container is what owns it.
        element.setNode(item);
        return m_target.items().add(item);
    }

    void handleLegacyElementExit(db::XMLElement& element) override
    {
        if (element.is(L"label")) {
            // The cast holds because this loader stores nothing but Items on elements. The null
            // check below covers a label outside an item.
            auto* item = static_cast<Item*>(element.getParentElement().getNode());
            std::wstring text;
            if (item != nullptr && readStringORVdb1(element, text))
                item->label() = text;
        } else if (element.is(L"tint")) {
            double rgb[3];
            // The array is uninitialised until the read succeeds, so a malformed tint must leave
            // the database untouched. The values go to the database's single tint, as an Item has
            // none.
            if (readVector3ORVdb1(element, rgb)) {
                m_target.tint().red() = rgb[0];
                m_target.tint().green() = rgb[1];
                m_target.tint().blue() = rgb[2];
            }
        } else if (element.is(L"count")) {
            int count = 0;
            // The result is tested first so that unreadable text does not overwrite the count with
            // 0.
            if (readIntORVdb1(element, count))
                m_target.count() = count;
        } else if (element.is(L"flag")) {
            bool flag = false;
            if (readBoolORVdb1(element, flag))
                m_target.flag() = flag;
        }
    }

private:
    TestDB& m_target;
};

} // namespace

TEST(KvDatabaseXml, OlderFilesGoThroughTheHooksAsOneChange)
{
    TestDB target;

    target.items().add(new Item(L"existing"));
    // Drops the step for "existing", leaving the load as the only thing that can be undone.
    target.clearUndoHistory();
    // Covers the tolerance of the older format: tag case is ignored, commas and blanks both
    // separate numbers, blanks around 4 are accepted, and TRUE may be upper case. The final "bad"
    // tint is skipped without failing the load, so green stays 0.25.
    LegacyLoader loader("<Items><ITEM name=\"a\"><label>first</label></ITEM><item name=\"b\"/>"
                        "<tint>0.5, 0.25 1</tint><count> 4 </count><flag>TRUE</flag><tint>bad</tint></Items>",
                        target);
    ASSERT_TRUE(loader.load(target));
    ASSERT_EQ(target.items().size(), 3u); // the hooks append
    EXPECT_EQ(target.items()[1].getName(), L"a");
    EXPECT_EQ(target.items().nodeAs<Item>(1).label().get(), L"first");
    EXPECT_EQ(target.items().nodeAs<Item>(2).label().get(), L"unnamed");
    EXPECT_DOUBLE_EQ(target.tint().green().get(), 0.25);
    EXPECT_EQ(target.count().get(), 4);
    EXPECT_TRUE(target.flag().get());
    ASSERT_TRUE(target.undo());
    // No step remains after one undo, although the hooks made several separate writes.
    EXPECT_FALSE(target.canUndo());
    EXPECT_EQ(target.items().size(), 1u);
}

// An older file's walk follows the nesting: a crafted file nested deeper than any tree of
// ours is refused before the walk, which would otherwise run out of stack, and changes nothing.
TEST(KvDatabaseXml, OlderFilesNestedTooDeepAreRefusedUnwalked)
{
    // Builds depth items inside one another under a single root, with a count after them that is
    // reached only if the walk gets through the nesting.
    auto nested = [](int depth) {
        std::string text = "<Items>";
        for (int i = 0; i < depth; ++i)
            text += "<item name=\"n\">";
        for (int i = 0; i < depth; ++i)
            text += "</item>";
        return text + "<count>3</count></Items>";
    };
    // 255 lies just inside the accepted depth and 257 just outside; 300000 stands for the nesting
    // that a recursive walk could not survive.
    for (const int depth : {255, 257, 300000}) {
        SCOPED_TRACE(depth);
        TestDB target;
        LegacyLoader loader(nested(depth), target);
        const bool accepted = depth < 256;
        EXPECT_EQ(loader.load(target), accepted);
        EXPECT_EQ(target.count().get(), accepted ? 3 : TestDB().count().get());
        EXPECT_EQ(target.items().size(), accepted ? std::size_t(depth) : 0u); // the hooks add every item
    }
}

TEST(FileOutputStream, TheTargetChangesOnlyOnASuccessfulClose)
{
    testsupport::TempDir dir;
    const auto path = dir.path() / "file.txt";
    std::ofstream(path) << "old";
    {
        // Goes out of scope without close(), so "half" is discarded and the target keeps "old".
        KVutils::FileOutputStream abandoned(widePath(path));
        ASSERT_TRUE(abandoned.write(std::string("half")));
    }
    std::ifstream kept(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");

    KVutils::FileOutputStream stream(widePath(path));
    ASSERT_TRUE(stream.write(std::string("new")));
    ASSERT_TRUE(stream.close());
    std::ifstream written(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "new");
    // The directory holds file.txt alone, so neither the abandoned nor the completed write left
    // anything beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no temporary left

    // The parent directory does not exist. The failure shows right after construction, and close()
    // reports it again instead of succeeding with nothing written.
    KVutils::FileOutputStream nowhere(widePath(dir.path() / "missing" / "file.txt"));
    EXPECT_FALSE(nowhere.isOk());
    EXPECT_FALSE(nowhere.close());
    EXPECT_FALSE(nowhere.errorText().empty());
}
