/*
 * Turns typed attribute values into locale-independent text and back, and compares them. A Value
 * pairs a kind code with a variant, and its methods branch on the kind and then dereference
 * get<T>() unchecked, so the two must stay in step as the constructor sets them. Writing goes from
 * text() or itemTexts() through the join helpers to numberText(). Reading goes from parse() or
 * parseItems() through the per-type parsers to parseNumber(), and each stage works on a local copy
 * first, so a bad text leaves the target as it was.
 */
#include "platform/kvdatabase2/Value.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace db2 {

namespace {

struct KindInfo
{
    Kind kind;
    const wchar_t* name;
};

// Both name lookups read this one table, so the two directions can't drift apart. The names are
// the saved form, so changing one makes data saved under the old name read as kInvalid. Entries
// are found by comparison, so their order is free. kInvalid has no entry.
constexpr KindInfo kKinds[] = {
    {kInt, L"int"},           {kBool, L"bool"},           {kColour, L"colour"},
    {kFloat, L"float"},       {kDouble, L"double"},       {kString, L"string"},
    {kEnum, L"enum"},         {kVector3, L"vector3"},     {kMatrix, L"matrix"},
    {kQuat, L"quat"},         {kVertexBuffer, L"vertexbuffer"}, {kIntArray, L"intarray"},
    {kBoolArray, L"boolarray"}, {kColourArray, L"colourarray"}, {kFloatArray, L"floatarray"},
    {kDoubleArray, L"doublearray"}, {kStringArray, L"stringarray"}, {kVector3Array, L"vector3array"},
    {kMatrixArray, L"matrixarray"}, {kQuatArray, L"quatarray"}, {kNull, L"null"},
};

// Widens each char to one wide character with no decoding, which is right only for ASCII such as
// to_chars produces.
String ascii(const char* begin, const char* end)
{
    return String(begin, end);
}

// Narrows ASCII number text; anything else makes the text unparsable.
bool narrow(const String& text, std::string& out)
{
    // On failure out keeps the characters copied so far, so callers must use it only when the
    // result is true.
    out.clear();
    for (wchar_t c : text) {
        if (c < 0x20 || c > 0x7e)
            return false;
        out.push_back(char(c));
    }
    return true;
}

// Splits on blanks; empty pieces are dropped.
kvx::StringArray splitBlanks(const String& text)
{
    kvx::StringArray parts;
    String current;
    for (wchar_t c : text) {
        if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r') {
            if (!current.empty())
                parts.push_back(std::move(current));
            // A moved-from string has an unspecified content, so it is cleared before the next
            // word is collected.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // The last word has no blank after it and would be lost without this step.
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

// Puts single blanks between the numbers and none at the ends; a count of 0 gives an empty text.
String joinFloats(const float* values, std::size_t count)
{
    String text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0)
            text.push_back(L' ');
        text += numberText(values[i]);
    }
    return text;
}

// Needs exactly count numbers, at most 16 because of the local buffer. For a colour, "1 0 0" fails
// with three parts instead of four.
bool parseFloats(const String& text, float* values, std::size_t count)
{
    const kvx::StringArray parts = splitBlanks(text);
    if (parts.size() != count)
        return false;
    // Numbers collect here first: if the third of four is bad, the two already read never reach
    // the caller's values.
    float parsed[16] = {};
    for (std::size_t i = 0; i < count; ++i)
        if (!parseNumber(parts[i], parsed[i]))
            return false;
    std::memcpy(values, parsed, count * sizeof(float));
    return true;
}

String colourText(const kvx::Colour& c)
{
    const float v[4] = {c.r, c.g, c.b, c.a};
    return joinFloats(v, 4);
}
String vectorText(const kvx::Vector3& c)
{
    const float v[3] = {c.x, c.y, c.z};
    return joinFloats(v, 3);
}
String quatText(const kvx::Quat& c)
{
    const float v[4] = {c.x, c.y, c.z, c.w};
    return joinFloats(v, 4);
}
String matrixText(const kvx::Matrix& c)
{
    return joinFloats(c.m, 16);
}

// The order r, g, b, a matches colourText(), and alpha can't be left out.
bool parseColour(const String& t, kvx::Colour& c)
{
    float v[4] = {};
    if (!parseFloats(t, v, 4))
        return false;
    c = {v[0], v[1], v[2], v[3]};
    return true;
}
bool parseVector(const String& t, kvx::Vector3& c)
{
    float v[3] = {};
    if (!parseFloats(t, v, 3))
        return false;
    c = {v[0], v[1], v[2]};
    return true;
}
bool parseQuat(const String& t, kvx::Quat& c)
{
    float v[4] = {};
    if (!parseFloats(t, v, 4))
        return false;
    c = {v[0], v[1], v[2], v[3]};
    return true;
}
// Can parse straight into the matrix, since parseFloats() writes nothing unless all 16 numbers are
// good.
bool parseMatrix(const String& t, kvx::Matrix& c)
{
    return parseFloats(t, c.m, 16);
}

// Reads as long long so that a number just outside int is still seen whole and refused:
// "2147483648" fails instead of wrapping to a negative value.
bool parseInt(const String& t, int& v)
{
    long long n = 0;
    if (!parseNumber(t, n) || n < -2147483648LL || n > 2147483647LL)
        return false;
    v = int(n);
    return true;
}

// Accepts exactly these four spellings, case-sensitively; other numbers such as "2" are refused.
// Writing produces only the words.
bool parseBool(const String& t, bool& v)
{
    if (t == L"true" || t == L"1") {
        v = true;
        return true;
    }
    if (t == L"false" || t == L"0") {
        v = false;
        return true;
    }
    return false;
}

} // namespace

// Relies on the array codes being contiguous, 12 to 20. A new array kind must fall inside that
// range; kVertexBuffer, at 11, stays outside and counts as no array.
bool isArrayKind(Kind kind)
{
    return kind >= kIntArray && kind <= kQuatArray;
}

const wchar_t* kindName(Kind kind)
{
    for (const KindInfo& info : kKinds)
        if (info.kind == kind)
            return info.name;
    return L"";
}

Kind kindFromName(const String& name)
{
    for (const KindInfo& info : kKinds)
        if (name == info.name)
            return info.kind;
    return kInvalid;
}

// The type of each assigned value selects the variant alternative, so 0, false, 0.0f and 0.0 are
// not interchangeable: with 0.0 under kFloat, get<float>() would return null. Codes without a
// case, kInvalid included, become kNull with an empty variant.
Value::Value(Kind k) : kind(k)
{
    switch (k) {
    case kInt:
    case kEnum: data = 0; break;
    case kBool: data = false; break;
    case kColour: data = kvx::Colour::kBlack; break;
    case kFloat: data = 0.0f; break;
    case kDouble: data = 0.0; break;
    case kString: data = String(); break;
    case kVector3: data = kvx::Vector3(); break;
    case kMatrix: data = kvx::Matrix(); break;
    case kQuat: data = kvx::Quat(); break;
    case kVertexBuffer: data = kvx::VertexBuffer(); break;
    case kIntArray: data = kvx::IntArray(); break;
    case kBoolArray: data = kvx::BoolArray(); break;
    case kColourArray: data = kvx::ColourArray(); break;
    case kFloatArray: data = kvx::FloatArray(); break;
    case kDoubleArray: data = kvx::DoubleArray(); break;
    case kStringArray: data = kvx::StringArray(); break;
    case kVector3Array: data = kvx::Vector3Array(); break;
    case kMatrixArray: data = kvx::MatrixArray(); break;
    case kQuatArray: data = kvx::QuatArray(); break;
    default: kind = kNull; break;
    }
}

// A string has size() too but is one item, hence its exclusion. A vertex buffer counts its stored
// numbers here, while itemTexts() gives it as a single item.
std::size_t Value::itemCount() const
{
    return std::visit(
        [](const auto& v) -> std::size_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return 0;
            else if constexpr (std::is_same_v<T, kvx::VertexBuffer>)
                return v.data.size();
            else if constexpr (requires { v.size(); } && !std::is_same_v<T, String>)
                return v.size();
            else
                return 1;
        },
        data);
}

// Picks the branch by the stored type, not by kind. Scalars fall through to text(), whose own
// default case calls back here for arrays; the recursion ends because each side handles what the
// other passes on.
kvx::StringArray Value::itemTexts() const
{
    kvx::StringArray items;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, kvx::IntArray>) {
                for (int i : v)
                    items.push_back(numberText((long long)i));
            } else if constexpr (std::is_same_v<T, kvx::BoolArray>) {
                for (bool b : v)
                    items.push_back(b ? L"true" : L"false");
            } else if constexpr (std::is_same_v<T, kvx::ColourArray>) {
                for (const auto& c : v)
                    items.push_back(colourText(c));
            } else if constexpr (std::is_same_v<T, kvx::FloatArray>) {
                for (float f : v)
                    items.push_back(numberText(f));
            } else if constexpr (std::is_same_v<T, kvx::DoubleArray>) {
                for (double d : v)
                    items.push_back(numberText(d));
            } else if constexpr (std::is_same_v<T, kvx::StringArray>) {
                items = v;
            } else if constexpr (std::is_same_v<T, kvx::Vector3Array>) {
                for (const auto& c : v)
                    items.push_back(vectorText(c));
            } else if constexpr (std::is_same_v<T, kvx::MatrixArray>) {
                for (const auto& c : v)
                    items.push_back(matrixText(c));
            } else if constexpr (std::is_same_v<T, kvx::QuatArray>) {
                for (const auto& c : v)
                    items.push_back(quatText(c));
            } else if constexpr (!std::is_same_v<T, std::monostate>) {
                items.push_back(text());
            }
        },
        data);
    return items;
}

// Fills a separate vector and moves it over only when every item has parsed, so one bad item keeps
// the old array. An empty list succeeds and empties the array.
template <typename Item, typename Parse>
static bool parseList(const kvx::StringArray& items, std::vector<Item>& out, Parse parse)
{
    std::vector<Item> parsed;
    parsed.reserve(items.size());
    for (const String& item : items) {
        Item value{};
        if (!parse(item, value))
            return false;
        parsed.push_back(value);
    }
    out = std::move(parsed);
    return true;
}

bool Value::parseItems(const kvx::StringArray& items)
{
    switch (kind) {
    case kIntArray: return parseList(items, *get<kvx::IntArray>(), parseInt);
    case kBoolArray: {
        kvx::BoolArray parsed;
        for (const String& item : items) {
            bool b = false;
            if (!parseBool(item, b))
                return false;
            parsed.push_back(b);
        }
        *get<kvx::BoolArray>() = std::move(parsed);
        return true;
    }
    case kColourArray: return parseList(items, *get<kvx::ColourArray>(), parseColour);
    // parseNumber is overloaded and can't be passed by name to a deduced parameter; the lambda's
    // reference type picks the overload.
    case kFloatArray: return parseList(items, *get<kvx::FloatArray>(), [](const String& t, float& f) { return parseNumber(t, f); });
    case kDoubleArray: return parseList(items, *get<kvx::DoubleArray>(), [](const String& t, double& d) { return parseNumber(t, d); });
    case kStringArray: *get<kvx::StringArray>() = items; return true;
    case kVector3Array: return parseList(items, *get<kvx::Vector3Array>(), parseVector);
    case kMatrixArray: return parseList(items, *get<kvx::MatrixArray>(), parseMatrix);
    case kQuatArray: return parseList(items, *get<kvx::QuatArray>(), parseQuat);
    default: return items.size() == 1 && parse(items[0]);
    }
}

String Value::text() const
{
    switch (kind) {
    case kInt:
    case kEnum: return numberText((long long)*get<int>());
    case kBool: return *get<bool>() ? L"true" : L"false";
    case kColour: return colourText(*get<kvx::Colour>());
    case kFloat: return numberText(*get<float>());
    case kDouble: return numberText(*get<double>());
    case kString: return *get<String>();
    case kVector3: return vectorText(*get<kvx::Vector3>());
    case kMatrix: return matrixText(*get<kvx::Matrix>());
    case kQuat: return quatText(*get<kvx::Quat>());
    case kVertexBuffer: {
        const auto& v = get<kvx::VertexBuffer>()->data;
        return joinFloats(v.data(), v.size());
    }
    case kNull:
    case kInvalid: return String();
    // Items run together with blanks, so boundaries vanish: the vectors (1, 2, 3) and (4, 5, 6)
    // give "1 2 3 4 5 6". Use itemTexts() where they matter.
    default: {
        String joined;
        for (const String& item : itemTexts()) {
            if (!joined.empty())
                joined.push_back(L' ');
            joined += item;
        }
        return joined;
    }
    }
}

// The scalar parsers may write directly into the stored value because they assign only on success.
bool Value::parse(const String& t)
{
    switch (kind) {
    case kInt:
    case kEnum: return parseInt(t, *get<int>());
    case kBool: return parseBool(t, *get<bool>());
    case kColour: return parseColour(t, *get<kvx::Colour>());
    case kFloat: return parseNumber(t, *get<float>());
    case kDouble: return parseNumber(t, *get<double>());
    case kString: *get<String>() = t; return true;
    case kVector3: return parseVector(t, *get<kvx::Vector3>());
    case kMatrix: return parseMatrix(t, *get<kvx::Matrix>());
    case kQuat: return parseQuat(t, *get<kvx::Quat>());
    case kVertexBuffer: return true; // never saved; nothing to read
    case kNull: return t.empty();
    // Each blank-separated word becomes one item, so "1 2 3" gives an int array three items and an
    // empty text gives none. Items that contain blanks themselves, such as vectors, need
    // parseItems(). kInvalid ends here too and fails.
    default: return isArrayKind(kind) && parseItems(splitBlanks(t));
    }
}

double Value::asNumber() const
{
    switch (kind) {
    case kInt:
    case kEnum: return *get<int>();
    case kBool: return *get<bool>() ? 1.0 : 0.0;
    case kFloat: return double(*get<float>());
    case kDouble: return *get<double>();
    default: return 0.0;
    }
}

// Exact comparison: a float or double NaN is unequal even to itself, and an int 1 never equals a
// float 1.
bool Value::equals(const Value& other) const
{
    return kind == other.kind && data == other.data;
}

bool Value::equals(const Value& other, float tolerance) const
{
    if (kind != other.kind)
        return false;
    // The tolerance is absolute and inclusive: with 0.5, the values 1.0 and 1.5 match.
    auto near = [tolerance](float a, float b) { return std::fabs(a - b) <= tolerance; };
    switch (kind) {
    case kFloat: return near(*get<float>(), *other.get<float>());
    case kDouble: return std::fabs(*get<double>() - *other.get<double>()) <= double(tolerance);
    case kVector3: return get<kvx::Vector3>()->equals(*other.get<kvx::Vector3>(), tolerance);
    case kMatrix: return get<kvx::Matrix>()->equals(*other.get<kvx::Matrix>(), tolerance);
    // Compared component by component, so a quaternion and its negation differ although they
    // describe the same rotation.
    case kQuat: {
        const auto &a = *get<kvx::Quat>(), &b = *other.get<kvx::Quat>();
        return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z) && near(a.w, b.w);
    }
    case kColour: {
        const auto &a = *get<kvx::Colour>(), &b = *other.get<kvx::Colour>();
        return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
    }
    // Kinds without a case, arrays among them, ignore the tolerance and must match exactly.
    default: return equals(other);
    }
}

const Value& defaultValue(Kind kind)
{
    // Indexed by kind code, so the order must follow the enum. The kNull after kQuat fills the
    // unused code 10, and the last two serve kNull and kInvalid. Built once, on first use, so the
    // returned reference stays valid after the call.
    static const Value defaults[] = {
        Value(kInt),       Value(kBool),         Value(kColour),     Value(kFloat),      Value(kDouble),
        Value(kString),    Value(kEnum),         Value(kVector3),    Value(kMatrix),     Value(kQuat),
        Value(kNull),      Value(kVertexBuffer), Value(kIntArray),   Value(kBoolArray),  Value(kColourArray),
        Value(kFloatArray), Value(kDoubleArray), Value(kStringArray), Value(kVector3Array), Value(kMatrixArray),
        Value(kQuatArray), Value(kNull),         Value(kNull)};
    return kind >= 0 && kind <= kInvalid ? defaults[kind] : defaults[kNull];
}

String numberText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ascii(buffer, result.ptr);
}

// Kept apart from the double overload because the shortest text depends on the type: 0.1f gives
// "0.1" here but would give "0.10000000149011612" once widened.
String numberText(float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ascii(buffer, result.ptr);
}

String numberText(long long value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ascii(buffer, result.ptr);
}

// Shared by the parseNumber() overloads; T decides the accepted syntax and range. value is
// assigned only after the whole text has been accepted.
template <typename T>
static bool parseWith(const String& text, T& value)
{
    std::string narrowText;
    if (!narrow(text, narrowText) || narrowText.empty())
        return false;
    const char* begin = narrowText.data();
    const char* end = begin + narrowText.size();
    if (*begin == '+')
        ++begin; // from_chars takes no plus sign
    T parsed{};
    const auto result = std::from_chars(begin, end, parsed);
    // Requiring the end to be reached refuses trailing text: "1,5" stops at the comma and fails in
    // any locale, as does "5 " with its blank. A number out of T's range sets ec and fails too.
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    value = parsed;
    return true;
}

bool parseNumber(const String& text, double& value)
{
    return parseWith(text, value);
}

bool parseNumber(const String& text, float& value)
{
    return parseWith(text, value);
}

bool parseNumber(const String& text, long long& value)
{
    return parseWith(text, value);
}

} // namespace db2
