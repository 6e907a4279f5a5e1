/*
 * Checks the in-memory JSON tree that reading and writing work on. An UnknownElement holds a value
 * of one kind at a time: cast looks at it as a given kind, while convertTo switches the kind if
 * needed and returns a reference to the value held. Objects keep their members in insertion order,
 * and that order counts when two are compared. The tests also pin down that copies share nothing
 * with their source.
 */
#include "app/shell/JsonElements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

namespace {

using namespace json;

Array numbers(std::initializer_list<double> values)
{
    Array array;
    for (double value : values)
        array.append(Number(value));
    return array;
}

TEST(JsonElements, DefaultIsNullAndConvertingReplacesTheKind)
{
    UnknownElement element;
    EXPECT_NE(element.cast<Null>(), nullptr);

    Object& object = element.convertTo<Object>();
    EXPECT_TRUE(object.empty());
    // The reference from convertTo is the stored value itself, not a copy, so writing through it
    // changes the element.
    EXPECT_EQ(element.cast<Object>(), &object);

    // A number converted to a string becomes an empty string; back again gives 0.
    UnknownElement number = Number(5);
    EXPECT_EQ(number.convertTo<String>().value(), "");
    EXPECT_EQ(number.convertTo<Number>().value(), 0.0);
    // Converting to the kind already held keeps the value.
    number.convertTo<Number>() = 7.0;
    EXPECT_EQ(number.convertTo<Number>().value(), 7.0);
}

TEST(JsonElements, MemberAccessAppendsOnceAndLookupIsByteExact)
{
    Object object;
    object.insert(Object::Member("name", String("x")));
    UnknownElement& a = object["a"];
    EXPECT_NE(a.cast<Null>(), nullptr);
    // The second access finds the member that the first one appended, so the size stays at 2.
    EXPECT_EQ(&object["a"], &a);
    ASSERT_EQ(object.size(), 2u);
    EXPECT_EQ(std::prev(object.end())->name, "a");

    EXPECT_EQ(object.find("Name"), object.end());
    EXPECT_NE(object.find("name"), object.end());
    // This name is two bytes long, an "a" and a zero byte. A comparison that stopped at the zero
    // would wrongly find "a".
    EXPECT_EQ(object.find(std::string("a\0", 2)), object.end());
}

TEST(JsonElements, DuplicateInsertThrowsAndLeavesTheObject)
{
    Object object;
    object.insert(Object::Member("a", Number(1)));
    // A copy taken before the failing insert shows that neither the value 1 nor the member count
    // changes.
    const Object before = object;
    try {
        object.insert(Object::Member("a", Number(2)));
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Object member already exists: a");
    }
    EXPECT_EQ(object, before);
}

TEST(JsonElements, EqualityIsKindExactAndOrderSensitive)
{
    Object ab, ba;
    ab.insert(Object::Member("a", Number(1)));
    ab.insert(Object::Member("b", Number(2)));
    ba.insert(Object::Member("b", Number(2)));
    ba.insert(Object::Member("a", Number(1)));

    struct Case { UnknownElement left, right; bool equal; };
    // Each pair differs in one respect, such as order, length or kind. NaN is unequal even to
    // itself, as usual for floating point.
    const Case cases[] = {
        {ab, ab, true},
        {ab, ba, false},
        {numbers({1, 2}), numbers({1, 2}), true},
        {numbers({1, 2}), numbers({1, 2, 3}), false},
        {Number(1), String("1"), false},
        {Null(), Null(), true},
        {Boolean(true), Boolean(true), true},
        {Boolean(true), Number(1), false},
        {String(std::string("a\0b", 3)), String("a"), false},
        {Number(std::nan("")), Number(std::nan("")), false},
        {Object(), Array(), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].left == cases[i].right, cases[i].equal) << "case " << i;
}

TEST(JsonElements, CopiesAreDeepAndSelfAssignmentIsHarmless)
{
    Object source;
    // Indexing appends "list" as null, and the conversion then makes it an array that can be
    // appended to.
    source["list"].convertTo<Array>().append(String("x"));
    Object copy = source;
    copy["list"].convertTo<Array>()[0].convertTo<String>() = std::string("changed");
    // Access alone adds a null member, here to the copy; the source must still have one.
    copy["extra"];
    EXPECT_EQ(source.size(), 1u);
    EXPECT_EQ(source["list"].convertTo<Array>()[0].convertTo<String>().value(), "x");

    UnknownElement element = source;
    UnknownElement& alias = element;
    // Both sides are the same object. An assignment that released its old value before copying
    // would read what it had just destroyed.
    element = alias;
    EXPECT_EQ(element, UnknownElement(source));
}

} // namespace
