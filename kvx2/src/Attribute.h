/*
 * Wraps a db2::Element pointer in small value types through which an attribute is read, written,
 * compared and connected. ConstAttribute holds the pointer, and the inline code that reaches into
 * the element tests it for null first, so an invalid handle gives a neutral answer. Attribute adds
 * setters, locks and connection changes over the same pointer and hides a few inherited methods to
 * hand out writable results; ComputeAttribute in turn hides the array setters. LegacyAttribute
 * stands apart, with its own pointer and raw value access. No method is virtual, so the static
 * type of a handle decides which version runs.
 */
#pragma once

// Attribute handles: one non-owning reference to an attribute of a node, or none. Reads never
// fail; writes pass the database's dispatcher and so need an open change block.

#include "kvx2/src/AttributeOptions.h"
#include "kvx2/src/Units.h"
#include "platform/kvdatabase2/Store.h"

namespace kvx {

// Forward declarations are enough here: a function may be declared to return an incomplete class
// by value, but code that calls it needs the full definition.
class ConstReverseOutputIterator;
class ReverseOutputIterator;

class AttributeArray;
class ConstAttributeArray;
class LegacyAttributeArray;
class Database;
class Node;

// ConstAttributeArray::getTypeId() casts the database's kind straight to this enum, so the numbers
// must stay equal to those of db2::Kind. The values are not contiguous (10 and 21 are absent), so
// a loop or table over them has to allow for the gaps.
enum AttributeTypeId : unsigned {
    kAttributeInt = 0, kAttributeBool = 1, kAttributeColour = 2, kAttributeFloat = 3, kAttributeDouble = 4,
    kAttributeString = 5, kAttributeEnum = 6, kAttributeVector3 = 7, kAttributeMatrix = 8, kAttributeQuat = 9,
    kAttributeVertexBuffer = 11, kAttributeIntArray = 12, kAttributeBoolArray = 13, kAttributeColourArray = 14,
    kAttributeFloatArray = 15, kAttributeDoubleArray = 16, kAttributeStringArray = 17,
    kAttributeVector3Array = 18, kAttributeMatrixArray = 19, kAttributeQuatArray = 20, kAttributeInvalid = 22,
};

// Copying a handle copies one pointer, and both copies then refer to the same element. Validity is
// only a null test: a handle kept after its element is destroyed still reports itself valid, so it
// must not outlive the element.
class KVX2_API ConstAttribute
{
public:
    /// The shared anchor of invalid handles.
    static const Anchor EmptyAttributeAnchor;

    ConstAttribute() = default;
    // Explicit, so that a raw element pointer does not silently turn into a handle in a call or
    // comparison. Null is accepted and gives an invalid handle.
    explicit ConstAttribute(db2::Element* element) : m_element(element) {}

    bool isValid() const { return m_element != nullptr; }
    /// All ones for an invalid handle.
    std::size_t getId() const { return m_element != nullptr ? m_element->id() : ~std::size_t(0); }
    // An invalid handle matches no id, not even the all-ones value that getId() returns for it.
    // Ids are not compared across nodes or arrays: an array element's id is its index, so element
    // 2 of one array and element 2 of another both equal 2.
    bool operator==(std::size_t id) const { return m_element != nullptr && m_element->id() == id; }
    bool operator!=(std::size_t id) const { return !(*this == id); }
    // Tests identity, not value: two attributes holding the same number are different, while two
    // invalid handles are equal.
    bool operator==(const ConstAttribute& other) const { return m_element == other.m_element; }
    bool operator!=(const ConstAttribute& other) const { return m_element != other.m_element; }

    const Node* getNode() const;
    const Database* getDatabase() const;
    String getName() const;
    String getDisplayName() const;
    String getDocString() const;
    AttributeTypeId getTypeId() const;
    UnitType getUnitType() const;
    void getMinMaxData(bool& hasMin, bool& hasMax, float& min, float& max) const;
    std::size_t getSize() const;
    bool isDynamic() const;
    bool isArrayElement() const;
    std::size_t elementIndex() const;
    ConstAttributeArray getAttributeArray() const;
    bool isComputed() const;
    bool isOutput() const;
    const Anchor& getAnchor() const;
    Status buildPath(String& path, const Node* relativeTo) const;
    bool compare(const ConstAttribute& other) const;
    bool compare(const ConstAttribute& other, float tolerance) const;

    bool asBool() const;
    int asInt() const;
    float asFloat() const;
    double asDouble() const;
    /// For an enum: the clamped choice's name in one string shared by every enum read.
    const String& asString() const;
    StringArray getChoices() const;
    // The larger types come back by reference, so copy the result if it has to be kept while the
    // attribute may change.
    const Vector3& asVector3() const;
    const Matrix& asMatrix() const;
    const Quat& asQuat() const;
    const Colour& asColour() const;
    const VertexBuffer& asVertexBuffer() const;
    const IntArray& asIntArray() const;
    const BoolArray& asBoolArray() const;
    const ColourArray& asColourArray() const;
    const FloatArray& asFloatArray() const;
    const DoubleArray& asDoubleArray() const;
    const StringArray& asStringArray() const;
    const Vector3Array& asVector3Array() const;
    const MatrixArray& asMatrixArray() const;
    const QuatArray& asQuatArray() const;

    // These tests match one type id exactly, with no grouping of related types: an enum attribute
    // answers true to isEnum() and false to isInt().
    bool isInt() const { return getTypeId() == kAttributeInt; }
    bool isBool() const { return getTypeId() == kAttributeBool; }
    bool isFloat() const { return getTypeId() == kAttributeFloat; }
    bool isDouble() const { return getTypeId() == kAttributeDouble; }
    bool isString() const { return getTypeId() == kAttributeString; }
    bool isEnum() const { return getTypeId() == kAttributeEnum; }
    bool isVector3() const { return getTypeId() == kAttributeVector3; }
    bool isMatrix() const { return getTypeId() == kAttributeMatrix; }
    bool isQuat() const { return getTypeId() == kAttributeQuat; }
    bool isColour() const { return getTypeId() == kAttributeColour; }
    bool isVertexBuffer() const { return getTypeId() == kAttributeVertexBuffer; }
    bool isIntArray() const { return getTypeId() == kAttributeIntArray; }
    bool isBoolArray() const { return getTypeId() == kAttributeBoolArray; }
    bool isFloatArray() const { return getTypeId() == kAttributeFloatArray; }
    bool isDoubleArray() const { return getTypeId() == kAttributeDoubleArray; }
    bool isStringArray() const { return getTypeId() == kAttributeStringArray; }
    bool isVector3Array() const { return getTypeId() == kAttributeVector3Array; }
    bool isMatrixArray() const { return getTypeId() == kAttributeMatrixArray; }
    bool isQuatArray() const { return getTypeId() == kAttributeQuatArray; }
    bool isColourArray() const { return getTypeId() == kAttributeColourArray; }
    bool isArray() const;

    float asFloatAngle(Angle::Unit unit) const;
    float asFloatDistance(Distance::Unit unit) const;
    float asFloatTime(Time::Unit unit) const;
    double asDoubleAngle(Angle::Unit unit) const;
    double asDoubleDistance(Distance::Unit unit) const;
    double asDoubleTime(Time::Unit unit) const;

    bool hasFlag(unsigned bits) const;
    bool metaDataHasFlag(unsigned bits) const;
    bool isEditable() const;
    bool isSettable() const;
    bool hasInput() const { return m_element != nullptr && m_element->input() != nullptr; }

    // Connections: at most one input; outputs are visited from the last backwards.
    bool hasInputConnection() const { return hasInput(); }
    bool hasOutputConnections() const { return m_element != nullptr && !m_element->outputs().empty(); }
    // The input is tested before hasSingleInput() is asked, so an attribute with no input answers
    // false whatever the element says about exclusiveness.
    bool hasSingleInputConnection() const { return m_element != nullptr && m_element->input() != nullptr && m_element->hasSingleInput(); }
    bool hasSingleOutputConnection() const { return m_element != nullptr && m_element->hasSingleOutput(); }
    // With no input the result is an invalid handle, which can be asked again:
    // a.getInput().getInput() ends invalid as soon as one link is absent.
    ConstAttribute getInput() const { return ConstAttribute(m_element != nullptr ? m_element->input() : nullptr); }
    ConstReverseOutputIterator getOutputs() const;
    bool hasSingleInputChainSource() const;
    /// Follows single input connections back to the attribute that drives the chain.
    Status findSingleInputChainSource(ConstAttribute& source) const;

    // The pointer is non-const even from a read-only handle, so the read-only rule covers the
    // handle's own interface and not the element behind it.
    db2::Element* element() const { return m_element; }

protected:
    // Protected so that the writable handles work on this same pointer. They add no data, so
    // converting one to a ConstAttribute loses nothing but the write methods.
    db2::Element* m_element = nullptr;
};

class KVX2_API Attribute : public ConstAttribute
{
public:
    Attribute() = default;
    explicit Attribute(db2::Element* element) : ConstAttribute(element) {}

    using ConstAttribute::getNode;
    // Declaring this overload hides the inherited one, hence the using line above. A const handle
    // gets a const Node, a non-const handle a writable one.
    Node* getNode();

    bool setInt(int value);
    bool setBool(bool value);
    bool setColour(const Colour& value);
    bool setFloat(float value);
    bool setDouble(double value);
    bool setString(const wchar_t* value);
    bool setString(const String& value);
    bool setVector3(const Vector3& value);
    bool setMatrix(const Matrix& value);
    bool setQuat(const Quat& value);
    bool setVertexBuffer(const VertexBuffer& value);
    bool setIntArray(const IntArray& value);
    bool setBoolArray(const BoolArray& value);
    bool setColourArray(const ColourArray& value);
    bool setFloatArray(const FloatArray& value);
    bool setDoubleArray(const DoubleArray& value);
    bool setStringArray(const StringArray& value);
    bool setVector3Array(const Vector3Array& value);
    bool setMatrixArray(const MatrixArray& value);
    bool setQuatArray(const QuatArray& value);

    bool setFloatAngle(float value, Angle::Unit unit);
    bool setFloatDistance(float value, Distance::Unit unit);
    bool setFloatTime(float value, Time::Unit unit);
    bool setDoubleAngle(double value, Angle::Unit unit);
    bool setDoubleDistance(double value, Distance::Unit unit);
    bool setDoubleTime(double value, Time::Unit unit);

    // The lock calls give a pointer for editing the array in place instead of replacing it whole;
    // end the edit with unlock() on the same attribute.
    IntArray* lockIntArray();
    BoolArray* lockBoolArray();
    FloatArray* lockFloatArray();
    DoubleArray* lockDoubleArray();
    StringArray* lockStringArray();
    Vector3Array* lockVector3Array();
    MatrixArray* lockMatrixArray();
    QuatArray* lockQuatArray();
    ColourArray* lockColourArray();
    VertexBuffer* lockVertexBuffer();
    void unlock();
    void resize(std::size_t count);
    bool assignFrom(const ConstAttribute& source);

    void setFlag(unsigned bits);
    void clearFlag(unsigned bits);
    void setEditable(bool editable);

    // Hides the base version to return a writable handle, even from a const Attribute. Through a
    // ConstAttribute reference the base version runs and the result is read-only.
    Attribute getInput() const { return Attribute(m_element != nullptr ? m_element->input() : nullptr); }
    ReverseOutputIterator getOutputs() const;
    Attribute getLastOutput() const;
    Status findSingleInputChainSource(Attribute& source) const;
    /// Makes source drive this attribute; replace first removes an existing input. single is
    /// handed to the database: the connection is exclusive on both sides.
    Status connect(const Attribute& source, bool replace, bool single);
    Status disconnect(bool keepValue);
    Status transferConnections(Attribute& other);

private:
    // A writable handle is never made from a read-only one.
    Attribute(const ConstAttribute&) {}
    // Being private, this and the constructor above make such a conversion fail to compile for
    // outside callers. Inside this class or its friend it would compile but carry nothing over:
    // the constructor gives an invalid handle, and the assignment leaves the target as it was.
    // Copying one Attribute to another still uses the implicit copy operations.
    Attribute& operator=(const ConstAttribute&) { return *this; }

    // Deriving from Attribute does not open its private members, so ComputeAttribute needs
    // friendship to reach the write helpers below.
    friend class ComputeAttribute;
    db2::Value* lockForWrite(db2::Kind kind, db2::Kind alsoKind = db2::kInvalid);
    void finishWrite();
    template <typename T> bool write(db2::Kind kind, const T& value, bool callSetter);
    template <typename T> bool writeScalar(db2::Kind kind, T value);
    bool writeInt(int value);
    bool writeString(const wchar_t* value);
    // T appears only in the return type and cannot be deduced, so callers must name it, as in
    // lockArray<IntArray>().
    template <typename T> T* lockArray();
};

/// Output handle given to compute functions.
class KVX2_API ComputeAttribute : public Attribute
{
public:
    ComputeAttribute() = default;
    explicit ComputeAttribute(db2::Element* element) : Attribute(element) {}

    // Arrays written by a compute function never pass a setter.
    bool setIntArray(const IntArray& value);
    // These setters hide the ones in Attribute instead of overriding them, so passing the handle
    // on as an Attribute brings back the Attribute versions. Scalar setters and setVertexBuffer()
    // are not redeclared and run as inherited.
    bool setBoolArray(const BoolArray& value);
    bool setColourArray(const ColourArray& value);
    bool setFloatArray(const FloatArray& value);
    bool setDoubleArray(const DoubleArray& value);
    bool setStringArray(const StringArray& value);
    bool setVector3Array(const Vector3Array& value);
    bool setMatrixArray(const MatrixArray& value);
    bool setQuatArray(const QuatArray& value);
    Status markAsChanged();
};

/// Attribute data read from an older file that no current attribute claims.
class KVX2_API LegacyAttribute
{
public:
    // Not derived from ConstAttribute, so a legacy handle cannot be passed where a current
    // attribute is expected and has no typed reads.
    LegacyAttribute() = default;
    explicit LegacyAttribute(db2::Element* element) : m_element(element) {}
    bool isValid() const { return m_element != nullptr; }
    void setHandled(bool handled);
    bool isHandled() const;
    Node* getNode() const;
    /// The legacy array that holds this element; invalid when it is no array element.
    LegacyAttributeArray getAttributeArray() const;
    // An invalid handle yields the text "invalid", which a real element could also be called, so
    // test isValid() and not the name.
    String getName() const { return m_element != nullptr ? m_element->name() : String(L"invalid"); }
    // Points at the element's own value, so the caller must not delete it or keep it longer than
    // the element. Null for an invalid handle.
    const db2::Value* value() const { return m_element != nullptr ? &m_element->value() : nullptr; }

private:
    db2::Element* m_element = nullptr;
};

using Attributes = pod_vector<Attribute>;
using ConstAttributes = pod_vector<ConstAttribute>;

} // namespace kvx
