/*
 * Runs values through the JSON writer into a string and compares the bytes with fixtures or
 * literals, so spacing, line ends and key order all count. Larger layouts go through written() and
 * readFixture(), while string escaping calls the writer's string routine directly. The locale test
 * changes process-wide state and puts it back before it asserts, so a failing comparison can't
 * leak a decimal comma into later tests.
 */
#include "app/shell/JsonWriter.h"

#include "tests/app/shell/json/JsonTestFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <sstream>

namespace {

using namespace json;

std::string written(const Object& object)
{
    std::ostringstream stream;
    Writer::write(object, stream);
    return stream.str();
}

TEST(JsonWriter, NestedLayoutMatchesTheGoldenFiles)
{
    Object basic;
    Object row;
    row["Root"] = String("Frame");
    // The key is created by the lookup and turned into an array in place, so the row lands inside
    // the object itself.
    basic["Basic"].convertTo<Array>().append(row);
    EXPECT_EQ(written(basic), jsontest::readFixture("basic.json"));

    Object watch;
    Object watchRow;
    watchRow["Root"] = String("Session");
    watchRow["Path"] = String("HvGameIsYUp");
    watchRow["Name"] = String("HvGameIsYUp");
    watchRow["BranchImage"] = Number(159);
    watchRow["ValueImage"] = Number(35);
    watch["Basic"].convertTo<Array>().append(watchRow);
    EXPECT_EQ(written(watch), jsontest::readFixture("watch.wson"));
}

TEST(JsonWriter, EmptyContainersAndEveryValueKind)
{
    EXPECT_EQ(written(Object()), "{}");

    Object emptyArray;
    emptyArray["a"] = Array();
    EXPECT_EQ(written(emptyArray), jsontest::readFixture("empty-array.json"));

    Object values;
    values["quote"] = String("a\"b\\c");
    values["slash"] = String("a/b");
    values["plain"] = String("Value");
    values["control"] = String("\t\r\x01");
    values["two"] = Number(2);
    values["minus"] = Number(-1);
    values["quarter"] = Number(0.25);
    // Tab and carriage return have short escapes, but 0x01 has none and goes out as a raw byte.
    values["tenth"] = Number(static_cast<double>(0.1f));
    values["big"] = Number(1e30);
    values["yes"] = Boolean(true);
    values["no"] = Boolean(false);
    values["nothing"] = Null();
    values["empty"] = Object();
    EXPECT_EQ(written(values), jsontest::readFixture("values.json"));
}

TEST(JsonWriter, StringEscapesOnlyTheSevenBytes)
{
    // The explicit lengths carry the embedded NUL: without them both strings would end at it.
    // Three bytes of text plus two quotes give the expected five.
    const struct { std::string text, expected; } cases[] = {
        {"\b\f\n\r\t\"\\", "\"\\b\\f\\n\\r\\t\\\"\\\\\""},
        {"u/\x01\x1f\x7f\xc3\xa9", "\"u/\x01\x1f\x7f\xc3\xa9\""},
        {std::string("a\0b", 3), std::string("\"a\0b\"", 5)},
        {"", "\"\""},
    };
    for (const auto& testCase : cases) {
        std::ostringstream stream;
        Writer::writeString(testCase.text, stream);
        EXPECT_EQ(stream.str(), testCase.expected);
    }
}

TEST(JsonWriter, NumbersIgnoreTheLocaleAndNonFiniteBecomesNull)
{
    // A decimal comma in the user's locale must not reach the files.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the text the pointer refers to.
    const std::string saved = previous ? previous : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // Constructing a named locale throws when the system lacks it, so the result of setlocale
    // decides. Without the German locale the test still runs, only with the classic decimal point.
    std::locale::global(std::locale(std::locale::classic(), german ? std::locale("de_DE.UTF-8") : std::locale::classic(), std::locale::numeric));

    Object object;
    object["half"] = Number(0.5);
    object["nan"] = Number(std::numeric_limits<double>::quiet_NaN());
    object["inf"] = Number(-std::numeric_limits<double>::infinity());
    std::ostringstream stream;
    stream.imbue(std::locale());
    Writer::write(object, stream);

    // This has to come before the setlocale call: making the named classic locale global also
    // resets the C locale, which would undo the restored numeric setting.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(stream.str(), "{\r\n\t\"half\" : 0.5,\r\n\t\"nan\" : null,\r\n\t\"inf\" : null\r\n}");
}

} // namespace
