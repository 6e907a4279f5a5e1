#pragma once

// Attribute values: one kind code and the stored value of that kind, with a canonical
// text form that is independent of the C locale.

#include "platform/kvdatabase2/KVDatabase2Export.h"
#include "platform/kvx2foundation/Maths.h"
#include "platform/kvx2foundation/Types.h"

#include <variant>

namespace db2 {

using kvx::String;

/// Value kinds; the numbers are the framework's attribute type codes.
enum Kind : int {
    kInt = 0, kBool = 1, kColour = 2, kFloat = 3, kDouble = 4, kString = 5, kEnum = 6,
    kVector3 = 7, kMatrix = 8, kQuat = 9, kVertexBuffer = 11,
    kIntArray = 12, kBoolArray = 13, kColourArray = 14, kFloatArray = 15, kDoubleArray = 16,
    kStringArray = 17, kVector3Array = 18, kMatrixArray = 19, kQuatArray = 20,
    kNull = 21,    // the value-less kind
    kInvalid = 22, // no attribute
};

KVDATABASE2_API bool isArrayKind(Kind kind);
/// The kind's name as saved in files ("int", "stringarray", ...); "" for kInvalid.
KVDATABASE2_API const wchar_t* kindName(Kind kind);
/// The kind of a saved name; kInvalid when unknown.
KVDATABASE2_API Kind kindFromName(const String& name);

using ValueData = std::variant<std::monostate, int, bool, kvx::Colour, float, double, String, kvx::Vector3,
                               kvx::Matrix, kvx::Quat, kvx::VertexBuffer, kvx::IntArray, kvx::BoolArray,
                               kvx::ColourArray, kvx::FloatArray, kvx::DoubleArray, kvx::StringArray,
                               kvx::Vector3Array, kvx::MatrixArray, kvx::QuatArray>;

/// A stored value. Enums hold their index as an int.
struct KVDATABASE2_API Value
{
    Kind kind = kNull;
    ValueData data;

    Value() = default;
    /// The default value of a kind: 0, false, "", zero vector, identity, opaque black, empty.
    explicit Value(Kind k);

    template <typename T> T* get() { return std::get_if<T>(&data); }
    template <typename T> const T* get() const { return std::get_if<T>(&data); }

    /// Item count: the length of an array, 1 for a scalar, 0 for the null kind.
    std::size_t itemCount() const;
    /// Canonical text: numbers in shortest round-trip form, vectors as blank-separated numbers.
    String text() const;
    /// Parses canonical text of this value's kind; false (value unchanged) on a bad text.
    bool parse(const String& text);
    /// Array values item by item (a scalar gives one item), in canonical text.
    kvx::StringArray itemTexts() const;
    /// Replaces an array value from item texts; false (unchanged) on a bad item.
    bool parseItems(const kvx::StringArray& items);
    /// Numeric view for cross-kind reads (int, bool, enum, float, double); 0 for other kinds.
    double asNumber() const;
    bool equals(const Value& other) const;
    bool equals(const Value& other, float tolerance) const;
};

/// The default value shared for reads of invalid handles.
KVDATABASE2_API const Value& defaultValue(Kind kind);

/// Number text in the "C" form whatever the process locale.
KVDATABASE2_API String numberText(double value);
KVDATABASE2_API String numberText(float value);
KVDATABASE2_API String numberText(long long value);
KVDATABASE2_API bool parseNumber(const String& text, double& value);
KVDATABASE2_API bool parseNumber(const String& text, float& value);
KVDATABASE2_API bool parseNumber(const String& text, long long& value);

} // namespace db2
