/*
 * Collects the kind, default, limits, unit, flags and callbacks of one attribute in a
 * heap-allocated db2::AttributeDefinition. The concrete class fixes the kind on construction; each
 * setting then writes straight into the definition and returns the concrete builder, so calls
 * chain across its base classes. Typed defaults and setters come from ValueOptions, while limits
 * and units are stateless mixins that reach the same definition through CommonOptions. The
 * definition dies with its builder, so it must be read or copied while the builder lives.
 */
#pragma once

// Options builders: chained settings of one attribute definition, handed by const reference
// to a node template or a node, which copy the definition.

#include "kvx2/src/Status.h"
#include "platform/kvdatabase2/Definition.h"

namespace kvx {

// Declarations are enough here, because the function types below use these classes just by pointer
// or reference.
class ConstAttribute;
class Node;

// The values are separate bits, but unitType() assigns rather than combines, so a definition holds
// the last one given.
enum UnitType : unsigned { kUnitNone = 0, kUnitAngle = 1, kUnitDistance = 2, kUnitTime = 4 };

// The last parameter is a mutable reference, so a setter can write the stored value through it.
// The scalar aliases below take the new value by copy, and strings arrive as a wide character
// pointer.
template <typename T>
using ValueSetter = void (*)(Node* node, const T& value, T& stored);
using IntSetter = void (*)(Node* node, int value, int& stored);
using BoolSetter = void (*)(Node* node, bool value, bool& stored);
using FloatSetter = void (*)(Node* node, float value, float& stored);
using DoubleSetter = void (*)(Node* node, double value, double& stored);
using StringSetter = void (*)(Node* node, const wchar_t* value, String& stored);
using ColourSetter = ValueSetter<Colour>;
using Vector3Setter = ValueSetter<Vector3>;
using MatrixSetter = ValueSetter<Matrix>;
using QuatSetter = ValueSetter<Quat>;
using IntArraySetter = ValueSetter<IntArray>;
using BoolArraySetter = ValueSetter<BoolArray>;
using ColourArraySetter = ValueSetter<ColourArray>;
using FloatArraySetter = ValueSetter<FloatArray>;
using DoubleArraySetter = ValueSetter<DoubleArray>;
using StringArraySetter = ValueSetter<StringArray>;
using Vector3ArraySetter = ValueSetter<Vector3Array>;
using MatrixArraySetter = ValueSetter<MatrixArray>;
using QuatArraySetter = ValueSetter<QuatArray>;
/// Called by connect with the current input and the proposed source, which it may replace.
using ConnectionSetter = Status (*)(Node* node, const ConstAttribute& currentInput, ConstAttribute& proposed);

// Declared ahead so that CommonOptions can name both templates as friends.
template <typename Derived, typename T> class LimitOptions;
template <typename Derived> class UnitOptions;

/// Owns the one definition of a builder.
class KVX2_API CommonOptions
{
public:
    // A copy would share m_definition and both destructors would delete it, so builders can be
    // neither copied nor moved.
    CommonOptions(const CommonOptions&) = delete;
    CommonOptions& operator=(const CommonOptions&) = delete;
    // The reference is valid for as long as the builder exists; a temporary builder lasts to the
    // end of the full expression that creates it.
    const db2::AttributeDefinition& definition() const { return *m_definition; }

protected:
    // The mixins do not derive from CommonOptions, so they need friendship to call the protected
    // definitionOf.
    template <typename, typename> friend class LimitOptions;
    template <typename> friend class UnitOptions;
    static db2::AttributeDefinition& definitionOf(CommonOptions& options) { return *options.m_definition; }

    // The kind is given once, here, and no setting below changes it.
    explicit CommonOptions(db2::Kind kind) : m_definition(new db2::AttributeDefinition(kind)) {}
    // Protected and not virtual: a builder cannot be deleted through a CommonOptions pointer by
    // outside code, so the class needs no virtual table.
    ~CommonOptions() { delete m_definition; }

    // Owned, and not null from construction to destruction; the settings dereference it without a
    // check.
    db2::AttributeDefinition* m_definition;
};

/// The settings every builder has, returning the builder itself so calls chain.
template <typename Derived>
class OptionsBase : public CommonOptions
{
public:
    /// The text is copied, so it need not outlive the builder.
    Derived& docString(const wchar_t* text)
    {
        // Null is stored as empty text.
        m_definition->docString = text != nullptr ? text : L"";
        return self();
    }
    Derived& displayName(const wchar_t* text)
    {
        // The flag tells "no display name" from an empty one: null clears it, while L"" sets it
        // and stores empty text.
        m_definition->hasDisplayName = text != nullptr;
        m_definition->displayName = text != nullptr ? text : L"";
        return self();
    }
    /// Replaces the metadata flags.
    Derived& flags(unsigned bits)
    {
        // A second call drops the bits of the first: flags(1).flags(2) leaves 2, not 3. Combine
        // the bits in one call.
        m_definition->metaDataFlags = bits;
        return self();
    }
    // Sets a flag and leaves the kind alone: IntOptions with array(true) is still kInt, whereas
    // IntArrayOptions has the kind kIntArray, one value that is itself an array.
    Derived& array(bool isArray)
    {
        m_definition->isArray = isArray;
        return self();
    }
    Derived& connectionSetter(ConnectionSetter function)
    {
        // The signature is erased for storage. Whoever calls the function must first cast it back
        // to exactly ConnectionSetter, since calling through another function type is undefined.
        m_definition->connectionSetter = reinterpret_cast<db2::OpaqueFunction>(function);
        return self();
    }

protected:
    using CommonOptions::CommonOptions;
    // The cast is unchecked and holds only if Derived is the class that inherits from
    // OptionsBase<Derived>; passing another class as the argument would give a wrong reference.
    Derived& self() { return static_cast<Derived&>(*this); }
};

/// Default value and setter of a value kind.
template <typename Derived, typename T, typename Setter, db2::Kind K>
class ValueOptions : public OptionsBase<Derived>
{
public:
    // K, T and Setter are chosen together in the class declaration, so a builder's kind, default
    // type and callback signature agree, as in int, IntSetter and kInt.
    ValueOptions() : OptionsBase<Derived>(K) {}
    Derived& defaultValue(const T& value)
    {
        // The base depends on a template parameter, so inherited names are found only through
        // this->.
        this->m_definition->defaultValue.data = value;
        return this->self();
    }
    Derived& setter(Setter function)
    {
        // Stored without its signature; it must be cast back to this builder's Setter type before
        // a call.
        this->m_definition->setter = reinterpret_cast<db2::OpaqueFunction>(function);
        return this->self();
    }
};

// Holds no data of its own. Derived must inherit both from this and from CommonOptions, because
// the methods cast to Derived and write into its definition.
template <typename Derived, typename T>
class LimitOptions
{
public:
    Derived& min(T value)
    {
        auto& d = static_cast<Derived&>(*this);
        // Limits are kept as double whatever T is. An int converts exactly, while a float keeps
        // its rounded value: 0.1f becomes about 0.100000001.
        CommonOptions::definitionOf(d).minimum = double(value);
        // Bit 1 marks the minimum as given and max() adds bit 2, so a limit of 0 can be told from
        // no limit. Setting both adds 3; setting one leaves the other bit as it was.
        CommonOptions::definitionOf(d).limitFlags |= 1u;
        return d;
    }
    Derived& max(T value)
    {
        auto& d = static_cast<Derived&>(*this);
        CommonOptions::definitionOf(d).maximum = double(value);
        CommonOptions::definitionOf(d).limitFlags |= 2u;
        return d;
    }
};

// Works like LimitOptions: a cast to Derived, then a write into the shared definition.
template <typename Derived>
class UnitOptions
{
public:
    Derived& unitType(UnitType type)
    {
        auto& d = static_cast<Derived&>(*this);
        CommonOptions::definitionOf(d).unitType = type;
        return d;
    }
};

class KVX2_API IntOptions : public ValueOptions<IntOptions, int, IntSetter, db2::kInt>,
                            public LimitOptions<IntOptions, int>
{
};

class KVX2_API BoolOptions : public ValueOptions<BoolOptions, bool, BoolSetter, db2::kBool>
{
};

class KVX2_API ColourOptions : public ValueOptions<ColourOptions, Colour, ColourSetter, db2::kColour>
{
};

class KVX2_API FloatOptions : public ValueOptions<FloatOptions, float, FloatSetter, db2::kFloat>,
                              public LimitOptions<FloatOptions, float>,
                              public UnitOptions<FloatOptions>
{
};

class KVX2_API DoubleOptions : public ValueOptions<DoubleOptions, double, DoubleSetter, db2::kDouble>,
                               public LimitOptions<DoubleOptions, double>,
                               public UnitOptions<DoubleOptions>
{
};

// Does not use ValueOptions, because the default may come as a pointer or a String and the setter
// takes a pointer instead of a const String&.
class KVX2_API StringOptions : public OptionsBase<StringOptions>
{
public:
    StringOptions() : OptionsBase<StringOptions>(db2::kString) {}
    StringOptions& defaultValue(const wchar_t* value)
    {
        // Wrapped in a String so that the definition holds the text and not the caller's pointer;
        // null becomes empty text.
        m_definition->defaultValue.data = String(value != nullptr ? value : L"");
        return *this;
    }
    StringOptions& defaultValue(const String& value)
    {
        m_definition->defaultValue.data = value;
        return *this;
    }
    StringOptions& setter(StringSetter function)
    {
        m_definition->setter = reinterpret_cast<db2::OpaqueFunction>(function);
        return *this;
    }
};

// The value is an int index into the choices, so the setter has the same type as that of
// IntOptions.
class KVX2_API EnumOptions : public OptionsBase<EnumOptions>
{
public:
    EnumOptions() : OptionsBase<EnumOptions>(db2::kEnum) {}
    /// Appends a choice; the index argument is not used (choices take 0, 1, 2... in call order).
    EnumOptions& choice(unsigned index, const wchar_t* name)
    {
        (void)index;
        // A null name still takes a slot, so later indices do not shift. choice(5, L"A") followed
        // by choice(9, L"B") gives A index 0 and B index 1.
        m_definition->choices.push_back(name != nullptr ? name : L"");
        return *this;
    }
    /// The default choice index.
    EnumOptions& defaultValue(int index)
    {
        // Stored as an int and not compared with the choices, so it may be set before they are
        // appended.
        m_definition->defaultValue.data = index;
        return *this;
    }
    EnumOptions& setter(IntSetter function)
    {
        m_definition->setter = reinterpret_cast<db2::OpaqueFunction>(function);
        return *this;
    }
};

class KVX2_API Vector3Options : public ValueOptions<Vector3Options, Vector3, Vector3Setter, db2::kVector3>,
                                public UnitOptions<Vector3Options>
{
};

class KVX2_API MatrixOptions : public ValueOptions<MatrixOptions, Matrix, MatrixSetter, db2::kMatrix>
{
};

class KVX2_API QuatOptions : public ValueOptions<QuatOptions, Quat, QuatSetter, db2::kQuat>
{
};

// Offers just the shared settings: this kind has no typed default or setter here.
class KVX2_API VertexBufferOptions : public OptionsBase<VertexBufferOptions>
{
public:
    VertexBufferOptions() : OptionsBase<VertexBufferOptions>(db2::kVertexBuffer) {}
};

class KVX2_API IntArrayOptions : public ValueOptions<IntArrayOptions, IntArray, IntArraySetter, db2::kIntArray>
{
};

class KVX2_API BoolArrayOptions : public ValueOptions<BoolArrayOptions, BoolArray, BoolArraySetter, db2::kBoolArray>
{
};

class KVX2_API ColourArrayOptions
    : public ValueOptions<ColourArrayOptions, ColourArray, ColourArraySetter, db2::kColourArray>
{
};

// Default and setter deal with the whole array as one value, and the unit type is held once for
// the definition.
class KVX2_API FloatArrayOptions
    : public ValueOptions<FloatArrayOptions, FloatArray, FloatArraySetter, db2::kFloatArray>,
      public UnitOptions<FloatArrayOptions>
{
};

class KVX2_API DoubleArrayOptions
    : public ValueOptions<DoubleArrayOptions, DoubleArray, DoubleArraySetter, db2::kDoubleArray>,
      public UnitOptions<DoubleArrayOptions>
{
};

class KVX2_API StringArrayOptions
    : public ValueOptions<StringArrayOptions, StringArray, StringArraySetter, db2::kStringArray>
{
};

class KVX2_API Vector3ArrayOptions
    : public ValueOptions<Vector3ArrayOptions, Vector3Array, Vector3ArraySetter, db2::kVector3Array>,
      public UnitOptions<Vector3ArrayOptions>
{
};

class KVX2_API MatrixArrayOptions
    : public ValueOptions<MatrixArrayOptions, MatrixArray, MatrixArraySetter, db2::kMatrixArray>
{
};

class KVX2_API QuatArrayOptions : public ValueOptions<QuatArrayOptions, QuatArray, QuatArraySetter, db2::kQuatArray>
{
};

class KVX2_API NullOptions : public OptionsBase<NullOptions>
{
public:
    NullOptions() : OptionsBase<NullOptions>(db2::kNull) {}
};

} // namespace kvx
