/*
 * Wraps one database template in a typed interface for the rest of the framework. A type is
 * described by adding attributes and compute sets; afterwards its setters, connection setters and
 * defaults are read or replaced by attribute id. The public calls are typed by value, while the
 * private helpers work on type-erased setters and a database kind. Besides the database's own
 * data, an object holds a link to its base type, an abstract flag and the list of compute
 * functions.
 */
#pragma once

// The framework's view of one node type: identity, attribute definitions, compute sets,
// flags, and the override operations for derived types.

#include "kvx2/src/AttributeOptions.h"
#include "platform/kvdatabase2/Store.h"

#include <list>

namespace kvx {

constexpr unsigned kNoTypeId = 67535;

/// Runs one compute set of a node; false reports a failure (logged as a warning).
using ComputeFunction = bool (*)(const Node& node, void** elements);

// The constructor and destructor are private, so outside code works through pointers: it can
// neither declare a local NodeTemplate nor delete one.
class KVX2_API NodeTemplate
{
public:
    unsigned typeId() const;
    String typeName() const;
    String docString() const;
    bool isAbstract() const { return m_abstract; }
    // Hands out the pointer received at construction. Ownership does not pass to the caller, nor
    // does this object own its base.
    const NodeTemplate* getBase() const { return m_base; }
    std::size_t getNumAttributes() const;
    /// The id of the definition of that name; the database's no-id value when absent.
    std::size_t findAttribute(const String& name) const;
    /// The value type code; 22 for an id out of range.
    unsigned getAttributeTypeId(std::size_t id) const;
    bool isAttributeArray(std::size_t id) const;
    bool isArray(std::size_t id) const;
    // For a chain C to B to A, asking C about B follows one link and asking about A follows two.
    // The overload with steps fills that number in even without a match, so test the returned bool
    // before using it.
    bool isDerivedFrom(unsigned typeId) const;
    /// steps: base links followed before the match, or the chain length when none matches.
    bool isDerivedFrom(unsigned typeId, unsigned& steps) const;
    void setFlag(unsigned bits, bool on);
    bool hasFlag(unsigned bits) const;

    std::size_t getComputeSetCount() const;
    // The ids come back as a pointer to const data, to be read in place and neither changed nor
    // freed by the caller.
    std::size_t getComputeSetInputs(std::size_t set, const std::size_t** ids) const;
    std::size_t getComputeSetOutputs(std::size_t set, const std::size_t** ids) const;
    /// The nearest common base of two types; 67535 when they share none or one is unknown.
    static unsigned findCommonBase(unsigned a, unsigned b);

    // Attribute definitions: the id argument documents the expected id; the database assigns it.
    Status addIntAttribute(unsigned id, const wchar_t* name, const IntOptions& options);
    // Later calls find a definition by id, so the id that counts is the one the database assigned,
    // not the one passed here.
    Status addBoolAttribute(unsigned id, const wchar_t* name, const BoolOptions& options);
    Status addFloatAttribute(unsigned id, const wchar_t* name, const FloatOptions& options);
    Status addDoubleAttribute(unsigned id, const wchar_t* name, const DoubleOptions& options);
    Status addStringAttribute(unsigned id, const wchar_t* name, const StringOptions& options);
    Status addEnumAttribute(unsigned id, const wchar_t* name, const EnumOptions& options);
    Status addVector3Attribute(unsigned id, const wchar_t* name, const Vector3Options& options);
    Status addMatrixAttribute(unsigned id, const wchar_t* name, const MatrixOptions& options);
    Status addQuatAttribute(unsigned id, const wchar_t* name, const QuatOptions& options);
    Status addColourAttribute(unsigned id, const wchar_t* name, const ColourOptions& options);
    // Null attributes have no typed setter getter and no setter or default override in this class;
    // the same holds for vertex buffers.
    Status addNullAttribute(unsigned id, const wchar_t* name, const NullOptions& options);
    // The array forms cover nine element types. Enum has none, so its values exist only as single
    // attributes here.
    Status addIntArrayAttribute(unsigned id, const wchar_t* name, const IntArrayOptions& options);
    Status addBoolArrayAttribute(unsigned id, const wchar_t* name, const BoolArrayOptions& options);
    Status addFloatArrayAttribute(unsigned id, const wchar_t* name, const FloatArrayOptions& options);
    Status addDoubleArrayAttribute(unsigned id, const wchar_t* name, const DoubleArrayOptions& options);
    Status addStringArrayAttribute(unsigned id, const wchar_t* name, const StringArrayOptions& options);
    Status addVector3ArrayAttribute(unsigned id, const wchar_t* name, const Vector3ArrayOptions& options);
    Status addMatrixArrayAttribute(unsigned id, const wchar_t* name, const MatrixArrayOptions& options);
    Status addQuatArrayAttribute(unsigned id, const wchar_t* name, const QuatArrayOptions& options);
    Status addColourArrayAttribute(unsigned id, const wchar_t* name, const ColourArrayOptions& options);
    /// 1 when added, 0 when refused.
    std::size_t addVertexBufferAttribute(unsigned id, const wchar_t* name, const VertexBufferOptions& options);

    /// Input and output id lists end with the all-ones value.
    Status addComputeSet(const std::size_t* inputs, const std::size_t* outputs, ComputeFunction function);

    // Getters carry the value type in their names because C++ cannot overload on the return type
    // alone.
    IntSetter getIntAttributeSetter(std::size_t id) const; // int and enum
    // Enum values travel as int, which is why this returns an IntSetter and has no setter type of
    // its own.
    IntSetter getEnumAttributeSetter(std::size_t id) const;
    BoolSetter getBoolAttributeSetter(std::size_t id) const;
    FloatSetter getFloatAttributeSetter(std::size_t id) const;
    DoubleSetter getDoubleAttributeSetter(std::size_t id) const;
    StringSetter getStringAttributeSetter(std::size_t id) const;
    Vector3Setter getVector3AttributeSetter(std::size_t id) const;
    MatrixSetter getMatrixAttributeSetter(std::size_t id) const;
    QuatSetter getQuatAttributeSetter(std::size_t id) const;
    ColourSetter getColourAttributeSetter(std::size_t id) const;
    IntArraySetter getIntArrayAttributeSetter(std::size_t id) const;
    BoolArraySetter getBoolArrayAttributeSetter(std::size_t id) const;
    FloatArraySetter getFloatArrayAttributeSetter(std::size_t id) const;
    DoubleArraySetter getDoubleArrayAttributeSetter(std::size_t id) const;
    StringArraySetter getStringArrayAttributeSetter(std::size_t id) const;
    Vector3ArraySetter getVector3ArrayAttributeSetter(std::size_t id) const;
    MatrixArraySetter getMatrixArrayAttributeSetter(std::size_t id) const;
    QuatArraySetter getQuatArrayAttributeSetter(std::size_t id) const;
    ColourArraySetter getColourArrayAttributeSetter(std::size_t id) const;

    // Here the setter's own type selects the overload, so the names need no type. The IntSetter
    // form serves two kinds, and the bool result tells whether the override took place.
    bool overrideAttributeSetter(std::size_t id, IntSetter setter); // int and enum
    bool overrideAttributeSetter(std::size_t id, BoolSetter setter);
    bool overrideAttributeSetter(std::size_t id, FloatSetter setter);
    bool overrideAttributeSetter(std::size_t id, DoubleSetter setter);
    bool overrideAttributeSetter(std::size_t id, StringSetter setter);
    bool overrideAttributeSetter(std::size_t id, Vector3Setter setter);
    bool overrideAttributeSetter(std::size_t id, MatrixSetter setter);
    bool overrideAttributeSetter(std::size_t id, QuatSetter setter);
    bool overrideAttributeSetter(std::size_t id, ColourSetter setter);
    bool overrideAttributeSetter(std::size_t id, IntArraySetter setter);
    bool overrideAttributeSetter(std::size_t id, BoolArraySetter setter);
    bool overrideAttributeSetter(std::size_t id, FloatArraySetter setter);
    bool overrideAttributeSetter(std::size_t id, DoubleArraySetter setter);
    bool overrideAttributeSetter(std::size_t id, StringArraySetter setter);
    bool overrideAttributeSetter(std::size_t id, Vector3ArraySetter setter);
    bool overrideAttributeSetter(std::size_t id, MatrixArraySetter setter);
    bool overrideAttributeSetter(std::size_t id, QuatArraySetter setter);
    bool overrideAttributeSetter(std::size_t id, ColourArraySetter setter);
    // One ConnectionSetter type serves attributes of every kind, so this pair needs no typed
    // variants.
    ConnectionSetter getAttributeConnectionSetter(std::size_t id) const;
    bool overrideAttributeConnectionSetter(std::size_t id, ConnectionSetter setter);

    // The argument's static type picks the overload: 1 goes to int, 1.0f to float and 1.0 to
    // double. Write the f suffix for a float attribute. An unsigned argument fits int, bool, float
    // and double equally well and will not compile without a cast.
    bool overrideAttributeDefaultValue(std::size_t id, int value); // int and enum
    bool overrideAttributeDefaultValue(std::size_t id, bool value);
    bool overrideAttributeDefaultValue(std::size_t id, float value);
    bool overrideAttributeDefaultValue(std::size_t id, double value);
    // Needed beside the String form: a wide literal converts to bool by a standard conversion,
    // which beats a user-defined conversion to String. Without this overload, L"x" would select
    // the bool version.
    bool overrideAttributeDefaultValue(std::size_t id, const wchar_t* value);
    bool overrideAttributeDefaultValue(std::size_t id, const String& value);
    bool overrideAttributeDefaultValue(std::size_t id, const Vector3& value);
    bool overrideAttributeDefaultValue(std::size_t id, const Matrix& value);
    bool overrideAttributeDefaultValue(std::size_t id, const Quat& value);
    bool overrideAttributeDefaultValue(std::size_t id, const Colour& value);
    bool overrideAttributeDefaultValue(std::size_t id, const IntArray& value);
    bool overrideAttributeDefaultValue(std::size_t id, const BoolArray& value);
    bool overrideAttributeDefaultValue(std::size_t id, const FloatArray& value);
    bool overrideAttributeDefaultValue(std::size_t id, const DoubleArray& value);
    bool overrideAttributeDefaultValue(std::size_t id, const StringArray& value);
    bool overrideAttributeDefaultValue(std::size_t id, const Vector3Array& value);
    bool overrideAttributeDefaultValue(std::size_t id, const MatrixArray& value);
    bool overrideAttributeDefaultValue(std::size_t id, const QuatArray& value);
    bool overrideAttributeDefaultValue(std::size_t id, const ColourArray& value);

    // A const NodeTemplate still gives out a mutable database template, so constness here does not
    // protect the underlying data.
    db2::NodeTemplate* getDatabaseTemplate() const { return m_template; }

private:
    friend class InternalUtilities;
    NodeTemplate(db2::NodeTemplate* databaseTemplate, const NodeTemplate* base, bool isAbstract)
        : m_template(databaseTemplate), m_base(base), m_abstract(isAbstract)
    {
    }
    // Frees the list of compute functions but neither m_template nor m_base. Database user data
    // pointing into that list must not be used after this.
    ~NodeTemplate() = default;

    // Takes no id, so the expected id given to the public add calls goes no further than those
    // calls.
    Status addAttribute(const wchar_t* name, const CommonOptions& options);
    // alsoKind admits a second kind for value types that serve two, as int does for int and enum;
    // its default leaves a single accepted kind.
    db2::AttributeDefinition* definitionOfKind(std::size_t id, db2::Kind kind, db2::Kind alsoKind = db2::kInvalid) const;
    // The result is type-erased and must be cast back to its exact setter type before it is
    // called, since calling through another function type is undefined. The kind arguments tie the
    // id to that type.
    db2::OpaqueFunction setterOf(std::size_t id, db2::Kind kind, db2::Kind alsoKind = db2::kInvalid) const;
    bool replaceSetter(std::size_t id, db2::OpaqueFunction setter, db2::Kind kind, db2::Kind alsoKind = db2::kInvalid);
    // Has no body here, so calls to it must be compiled where its definition is visible.
    template <typename T>
    bool replaceDefault(std::size_t id, const T& value, db2::Kind kind, db2::Kind alsoKind = db2::kInvalid);

    db2::NodeTemplate* m_template;
    const NodeTemplate* m_base;
    bool m_abstract;
    // A list never moves its elements when it grows, whereas a vector would reallocate and leave
    // the database with dangling pointers. Erasing an entry would do the same to that entry's user
    // data.
    std::list<ComputeFunction> m_computeFunctions; // stable addresses for the database's user data
};

} // namespace kvx
