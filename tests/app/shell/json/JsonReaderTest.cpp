/*
 * Feeds text to the reader and checks the resulting tree, the text the writer makes of it, or the
 * exception. Reading reports two kinds of failure: a ScanException for characters that form no
 * token, with one position, and a ParseException for a token in the wrong place, with a start and
 * an end. Scan errors win even when a parse error comes earlier in the text. Round trips through
 * the writer serve as the check on values, and the later tests cover the nesting limit, number
 * conversion and large objects.
 */
#include "app/shell/JsonReader.h"
#include "app/shell/JsonWriter.h"

#include "tests/app/shell/json/JsonTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

using namespace json;

// Exceptions from the reader pass through to the caller, but the partly filled object is lost with
// them. Tests that need it call the reader themselves.
Object readText(const std::string& text)
{
    std::istringstream stream(text);
    Object object;
    Reader::read(object, stream);
    return object;
}

std::string writeText(const Object& object)
{
    std::ostringstream stream;
    Writer::write(object, stream);
    return stream.str();
}

TEST(JsonReader, ReadsTheGoldenFilesBackToTheSameBytes)
{
    for (const char* name : {"basic.json", "watch.wson", "empty-array.json", "values.json"}) {
        const std::string text = jsontest::readFixture(name);
        ASSERT_FALSE(text.empty()) << name;
        // Comparing bytes rather than trees also covers member order, spacing and number format.
        EXPECT_EQ(writeText(readText(text)), text) << name;
    }
    const Object watch = readText(jsontest::readFixture("watch.wson"));
    // The lookups are not checked for a missing member, so the fixture must keep a "Basic" array
    // whose first entry is an object.
    const Object& row = *watch.find("Basic")->element.cast<Array>()->begin()->cast<Object>();
    EXPECT_EQ(row.find("BranchImage")->element.cast<Number>()->value(), 159.0);
    EXPECT_EQ(row.find("Root")->element.cast<String>()->value(), "Session");
}

TEST(JsonReader, WriteReadWriteKeepsEveryValueKind)
{
    Object inner;
    inner["deep"].convertTo<Array>().append(Array());
    inner["e"] = Object();
    Object document;
    document["n"] = Number(-1234.5678e-9);
    // This and the next value are the largest finite double and the smallest one above zero, so
    // lost digits or a rounded exponent would show up.
    document["max"] = Number(1.7976931348623157e308);
    document["tiny"] = Number(4.9406564584124654e-324);
    document["t"] = Boolean(true);
    document["f"] = Boolean(false);
    document["z"] = Null();
    // Mixes the short escapes with a control byte and 0xff, which is never valid in UTF-8 and must
    // still survive.
    document["s"] = String("\b\f\n\r\t\"\\/u\x01\xff");
    document["o"] = inner;
    Array mixed;
    mixed.append(Number(0));
    mixed.append(String(""));
    mixed.append(Null());
    mixed.append(inner);
    document["a"] = mixed;

    const std::string first = writeText(document);
    const Object read = readText(first);
    EXPECT_EQ(read, document);
    // Writing what was read gives the same text again, so repeated saving does not alter a file.
    EXPECT_EQ(writeText(read), first);
}

TEST(JsonReader, AcceptsAllWhitespaceAndCrlfAndTheSpecialEscapes)
{
    EXPECT_TRUE(readText("{}").empty());
    // Vertical tab and form feed count as whitespace here, which is more than the JSON standard
    // allows.
    EXPECT_TRUE(readText(" \t\n\v\f\r{ \r\n}\r\n").empty());

    // The doubled backslashes reach the reader as single ones, so it sees real escapes. Member "d"
    // holds a raw line break inside its string, which is accepted and kept.
    const Object object = readText("{\"a\" : \"\\u0041\", \"b\":\"Val\\u0075eImage\",\r\n\"c\":-0.5e1,\"d\":\"x\ny\",\"e\":\"\\/\"}");
    EXPECT_EQ(object.find("a")->element.cast<String>()->value(), "A");
    EXPECT_EQ(object.find("b")->element.cast<String>()->value(), "ValueImage");
    EXPECT_EQ(object.find("c")->element.cast<Number>()->value(), -5.0);
    EXPECT_EQ(object.find("d")->element.cast<String>()->value(), "x\ny");
    EXPECT_EQ(object.find("e")->element.cast<String>()->value(), "/");
}

TEST(JsonReader, UnicodeEscapesDecodeToUtf8)
{
    // A surrogate pair is joined before encoding: d83d and de00 give 0x10000 + 0x3d * 0x400 +
    // 0x200 = 0x1f600, written as the four bytes f0 9f 98 80. In the reverse order each half
    // stands alone and becomes its own replacement character.
    const struct { const char* json; std::string value; } cases[] = {
        {"foo\\u0000bar", std::string("foo\0bar", 7)},
        {"\\u00e9\\u00C9", "\xc3\xa9\xc3\x89"},
        {"\\u20ac", "\xe2\x82\xac"},
        {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},  // a surrogate pair is one character
        {"\\uDBFF\\uDFFF", "\xf4\x8f\xbf\xbf"},
        {"\\ud83dx", "\xef\xbf\xbdx"},             // lone surrogates become U+FFFD
        {"\\ude00\\ud83d", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"\\ud83d\\\\ude00", "\xef\xbf\xbd\\ude00"},  // an escaped backslash is no partner
        {"\\\\u0041", "\\u0041"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.json);
        const Object object = readText(std::string("{\"s\":\"") + testCase.json + "\"}");
        EXPECT_EQ(object.find("s")->element.cast<String>()->value(), testCase.value);
    }
}

TEST(JsonReader, EveryByteTheWriterWritesReadsBackUnchanged)
{
    // The writer escapes no "u" of its own, so a written backslash before a u reads back as one.
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(char(byte));
    Object document;
    document["all"] = String(all);
    // These are backslashes held in memory, not escapes. The last one sits just before the closing
    // quote and would swallow it if written unescaped.
    document["escape-like"] = String("\\u0041\\\\u00e9\\ud83d\\");
    const std::string text = writeText(document);
    EXPECT_EQ(readText(text), document);
}

// All three count from 0, and the offset runs on across line breaks.
struct Position { int line, column, offset; };

// One row of the error table; scanError selects which exception is expected and therefore which
// positions are compared.
struct ErrorCase
{
    const char* text;
    bool scanError;
    std::string message;
    Position start; // the scan position, or the token's start
    Position end;   // parse errors only
};

TEST(JsonReader, MalformedInputsReportMessageAndPosition)
{
    // The end lies one past the token and the quotes belong to it: in the case with a line break,
    // "b" starts at offset 7, just after the break at 6, and ends at 10. A malformed number such
    // as 1.2.3 is scanned as one token from 5 to 10 and refused afterwards, so it is a parse
    // error. For a misspelt word the position is past the character that failed to match: in tru}
    // the brace is at 8 and 9 is reported.
    const ErrorCase cases[] = {
        {"[1]", false, "Unexpected token: [", {0, 0, 0}, {0, 1, 1}},
        {"{", false, "Unexpected end of token stream", {0, 0, 0}, {0, 1, 1}},
        {"{\"a\":1,}", false, "Unexpected token: }", {0, 7, 7}, {0, 8, 8}},
        {"{\"a\" 1}", false, "Unexpected token: 1", {0, 5, 5}, {0, 6, 6}},
        {"{\"a\":}", false, "Unexpected token: }", {0, 5, 5}, {0, 6, 6}},
        {"{\"a\":1\n\"b\":2}", false, "Unexpected token: b", {1, 0, 7}, {1, 3, 10}},
        {"{\"a\":1,\"a\":2}", false, "Duplicate object member token: a", {0, 7, 7}, {0, 10, 10}},
        {"{}{}", false, "Expected End of token stream; found {", {0, 2, 2}, {0, 3, 3}},
        {"{\"a\":1.2.3}", false, "Unexpected character in NUMBER token: .", {0, 5, 5}, {0, 10, 10}},
        {"{\"a\":1+2}", false, "Unexpected character in NUMBER token: +", {0, 5, 5}, {0, 8, 8}},
        {"{\"a\":[1,]}", false, "Unexpected token: ]", {0, 8, 8}, {0, 9, 9}},
        {"{\"a\":[1 2]}", false, "Unexpected token: 2", {0, 8, 8}, {0, 9, 9}},
        {"", false, "Unexpected end of token stream", {0, 0, 0}, {0, 0, 0}},
        {"{} x", true, "Unexpected character in stream: x", {0, 3, 3}, {}},
        {"{\"a\":tru}", true, "Expected string: true", {0, 9, 9}, {}},
        {"{\"a\":nul", true, "Expected string: null", {0, 8, 8}, {}},
        {"{\"a\":\"\\q\"}", true, "Unrecognized escape sequence found in string: \\q", {0, 8, 8}, {}},
        {"{\"a\":\"open", true, "Expected string: \"", {0, 10, 10}, {}},
        {"{\"a\":\"\\u12g4\"}", true, "Unrecognized escape sequence found in string: \\u12g4", {0, 12, 12}, {}},
        {"{\"a\":\"\\u12", true, "Unrecognized escape sequence found in string: \\u12", {0, 10, 10}, {}},
        {"{\"a\":.5}", true, "Unexpected character in stream: .", {0, 5, 5}, {}},
        // A bad character is found by the scanner even behind an earlier parse error.
        {"[\n\t@", true, "Unexpected character in stream: @", {1, 1, 3}, {}},
    };
    for (const ErrorCase& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        std::istringstream stream(testCase.text);
        Object object;
        // The clause that catches the exception shows its kind, and the first check in each
        // compares that with the table.
        try {
            Reader::read(object, stream);
            ADD_FAILURE() << "no exception";
        } catch (const Reader::ScanException& error) {
            EXPECT_TRUE(testCase.scanError);
            EXPECT_EQ(error.what(), testCase.message);
            EXPECT_EQ(error.position().line, testCase.start.line);
            EXPECT_EQ(error.position().column, testCase.start.column);
            EXPECT_EQ(error.position().offset, testCase.start.offset);
        } catch (const Reader::ParseException& error) {
            EXPECT_FALSE(testCase.scanError);
            EXPECT_EQ(error.what(), testCase.message);
            EXPECT_EQ(error.start().line, testCase.start.line);
            EXPECT_EQ(error.start().column, testCase.start.column);
            EXPECT_EQ(error.start().offset, testCase.start.offset);
            EXPECT_EQ(error.end().line, testCase.end.line);
            EXPECT_EQ(error.end().column, testCase.end.column);
            EXPECT_EQ(error.end().offset, testCase.end.offset);
        }
    }
}

TEST(JsonReader, MembersBeforeAnErrorStay)
{
    std::istringstream stream("{\"a\":1,\"b\":[x");
    Object object;
    EXPECT_THROW(Reader::read(object, stream), Reader::ScanException);

    std::istringstream parseFailure("{\"a\":1,\"b\":}");
    EXPECT_THROW(Reader::read(object, parseFailure), Reader::ParseException);
    // The failing "b" had its name and colon but no value, so it is not kept, while the finished
    // "a" is.
    ASSERT_EQ(object.size(), 1u);
    EXPECT_EQ(object.begin()->name, "a");
}

TEST(JsonReader, NestingBeyondTheLimitIsRefusedWithItsPosition)
{
    // The outer object counts as the first level, so depth - 1 brackets follow: nested(3) gives
    // {"a":[[null]]}.
    auto nested = [](int depth) {
        std::string text = "{\"a\":";
        for (int i = 1; i < depth; ++i)
            text += '[';
        text += "null";
        for (int i = 1; i < depth; ++i)
            text += ']';
        return text + "}";
    };
    EXPECT_NO_THROW(readText(nested(Reader::maxNesting)));
    try {
        readText(nested(Reader::maxNesting + 1));
        FAIL() << "no exception";
    } catch (const Reader::ParseException& error) {
        EXPECT_STREQ(error.what(), "Nesting too deep: more than 256 levels");
        // The brackets start at offset 5, after {"a":. One level over the limit of 256 takes 256
        // brackets, and the last, at 5 + 255 = 260, is the one refused.
        EXPECT_EQ(error.start().offset, 5 + Reader::maxNesting - 1);
    }
    // Far deeper input than any stack would hold is refused the same way.
    EXPECT_THROW(readText("{\"a\":" + std::string(1000000, '[')), Reader::ParseException);
}

TEST(JsonReader, NumbersReadAsTheCLibraryReadsThem)
{
    // Includes an integer with more digits than a double can hold, a value near the lower end of
    // the range, and "1.", which the JSON grammar does not allow but the reader accepts.
    const char* const numbers[] = {"0", "-0", "7", "-0.25", "1.5e3", "2E-2", "1e+5", "0.1",
                                   "12345678901234567890", "3.141592653589793238", "4.9e-324", "1."};
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        const Object object = readText(std::string("{\"n\":") + number + "}");
        const Number* read = object.begin()->element.cast<Number>();
        ASSERT_NE(read, nullptr);
        // The comparison has no tolerance, so a result one rounding step away fails. It cannot
        // tell -0 from 0, as the two compare equal.
        EXPECT_EQ(read->value(), std::strtod(number, nullptr));
    }
}

// Large objects find duplicates through a name set: the refusal, its place and the members
// before it must be those a linear search gives.
TEST(JsonReader, LargeObjectsKeepOrderAndRefuseADuplicateMember)
{
    // The closing brace is left off so that the same text can be finished as a valid object or
    // continued with a duplicate.
    std::string text = "{";
    for (int i = 0; i < 300; ++i)
        text += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":" + std::to_string(i);
    const Object object = readText(text + "}");
    ASSERT_EQ(object.size(), 300u);
    int expected = 0;
    for (const Object::Member& member : object) {
        // Each value equals its place, so a member that was moved or paired with the wrong value
        // is noticed.
        EXPECT_EQ(member.name, "m" + std::to_string(expected));
        EXPECT_EQ(member.element.cast<Number>()->value(), double(expected));
        ++expected;
    }

    // Repeats a name from the middle with a value of another kind, long after its first use.
    const std::string duplicate = text + ",\"m17\":[1,2]}";
    std::istringstream stream(duplicate);
    Object partial;
    try {
        Reader::read(partial, stream);
        FAIL() << "no exception";
    } catch (const Reader::ParseException& error) {
        EXPECT_STREQ(error.what(), "Duplicate object member token: m17");
        // The comma sits at text.size(), so the name's opening quote is one further on. "m17" with
        // its quotes is five bytes long, which puts the end at size + 6.
        EXPECT_EQ(error.start().offset, std::int32_t(text.size() + 1));
        EXPECT_EQ(error.end().offset, std::int32_t(text.size() + 6));
    }
    // All 300 members read before the duplicate remain, and the refused one adds none.
    EXPECT_EQ(partial.size(), 300u);
    EXPECT_EQ(partial.find("m299")->element.cast<Number>()->value(), 299.0);
}

} // namespace
