/*
 * Reads, writes, locks and connects node attributes through light handles that hold a pointer to a
 * database element. Typed reads take the element's value directly, while writes check flag and
 * kind, lock the element through its database's DataInterfaceDispatcher, run the attribute's
 * setter or store the value, and unlock. In-place access splits that pair: the caller locks, edits
 * and must then unlock. Array edits and connections go through the same dispatcher and build on
 * the single-attribute methods. A handle without an element answers reads with defaults and
 * refuses writes.
 */
#include "kvx2/src/Attribute.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/AttributeArray.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/DataInterfaceDispatcher.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/Node.h"
#include "platform/kvdatabase2/Utilities.h"

#include <cmath>

namespace kvx {

// Gives getAnchor something to return by reference when the attribute has no node or the node has
// no database.
const Anchor ConstAttribute::EmptyAttributeAnchor;

namespace {

// Enum text is handed out in one shared string, as callers expect (see asString).
String g_enumText;
// Text of non-string kinds, likewise shared.
String g_valueText;

// Bit 1 of limitFlags switches the minimum on and bit 2 the maximum; a limit whose bit is clear is
// ignored. NaN fails both comparisons and comes out unchanged, so the float and double setters
// reject it beforehand.
template <typename T>
T clampToLimits(T value, const db2::AttributeDefinition& d)
{
    // The maximum first: with the minimum above the maximum the minimum wins.
    if ((d.limitFlags & 2u) != 0 && double(value) > d.maximum)
        value = T(d.maximum);
    // With a minimum of 10 and a maximum of 5, a value of 7 first becomes 5 and then 10.
    if ((d.limitFlags & 1u) != 0 && double(value) < d.minimum)
        value = T(d.minimum);
    return value;
}

// Brings an enum index into the range of the choices: with three choices, -4 gives 0 and 7 gives
// 2. With no choices the result is -1, which callers must test before indexing.
int enumClamp(int index, const db2::AttributeDefinition& d)
{
    const int count = int(d.choices.size());
    if (count == 0)
        return -1;
    if (index < 0)
        return 0;
    if (index >= count)
        return count - 1;
    return index;
}

// A zero flag counts as not set. Without that test (word & 0) == 0 would be true, and an undefined
// dynamic flag would make everything non-editable.
bool flagSet(unsigned word, unsigned flag)
{
    return flag != 0 && (word & flag) == flag;
}

// The element is dereferenced at once, so callers test it for null first. The result can be null,
// for instance when no framework node belongs to the element.
DataInterfaceDispatcher* dispatcherOf(const db2::Element* element)
{
    const Node* node = InternalUtilities::getNode(element->node());
    return node != nullptr ? InternalUtilities::getDataInterfaceDispatcher(node->getDatabase()) : nullptr;
}

// Strict read by reference: a null element or another kind gives the shared default for the asked
// kind, with no conversion. The reference points at the stored value itself, so a later write to
// the attribute shows through it. T has to be the type that belongs to kind.
template <typename T>
const T& readAs(const db2::Element* element, db2::Kind kind)
{
    if (element != nullptr && element->kind() == kind)
        if (const T* value = element->value().get<T>())
            return *value;
    return *db2::defaultValue(kind).get<T>();
}

} // namespace

// ---- identity and metadata

const Node* ConstAttribute::getNode() const
{
    return m_element != nullptr ? InternalUtilities::getNode(m_element->node()) : nullptr;
}

// A node may exist without a database, so null here does not mean that the handle is invalid.
const Database* ConstAttribute::getDatabase() const
{
    const Node* node = getNode();
    return node != nullptr ? node->getDatabase() : nullptr;
}

String ConstAttribute::getName() const
{
    return m_element != nullptr ? m_element->name() : String(L"invalid");
}

String ConstAttribute::getDisplayName() const
{
    if (m_element == nullptr)
        return L"invalid";
    const db2::AttributeDefinition& d = m_element->definition();
    // The separate flag decides, not the text, so a display name set to an empty string is
    // returned as empty.
    return d.hasDisplayName ? d.displayName : m_element->name();
}

String ConstAttribute::getDocString() const
{
    return m_element != nullptr ? m_element->definition().docString : String();
}

// The kind is cast without a table, so the values of AttributeTypeId must stay equal to those of
// db2::Kind.
AttributeTypeId ConstAttribute::getTypeId() const
{
    return m_element != nullptr ? AttributeTypeId(m_element->kind()) : kAttributeInvalid;
}

// Quaternions are angles whatever their definition says. For float, double and vector kinds the
// definition decides, and other kinds, int among them, have no unit even if a unit is defined.
UnitType ConstAttribute::getUnitType() const
{
    if (m_element == nullptr)
        return kUnitNone;
    switch (m_element->kind()) {
    case db2::kQuat:
    case db2::kQuatArray: return kUnitAngle;
    case db2::kFloat:
    case db2::kDouble:
    case db2::kVector3:
    case db2::kFloatArray:
    case db2::kDoubleArray:
    case db2::kVector3Array: return UnitType(m_element->definition().unitType);
    default: return kUnitNone;
    }
}

void ConstAttribute::getMinMaxData(bool& hasMin, bool& hasMax, float& min, float& max) const
{
    hasMin = hasMax = false;
    min = max = 0.0f;
    // Limits are reported for the float kind alone. A double attribute gives false for both here,
    // although asDouble still clamps to its limits.
    if (m_element == nullptr || m_element->kind() != db2::kFloat)
        return;
    const db2::AttributeDefinition& d = m_element->definition();
    hasMin = (d.limitFlags & 1u) != 0;
    hasMax = (d.limitFlags & 2u) != 0;
    // Copied even when the matching bit is clear, so min and max mean something only together with
    // hasMin and hasMax.
    min = float(d.minimum);
    max = float(d.maximum);
}

std::size_t ConstAttribute::getSize() const
{
    return m_element != nullptr ? m_element->value().itemCount() : 0;
}

// For an array element the answer comes from the array that holds it, not from the element.
bool ConstAttribute::isDynamic() const
{
    const db2::Element* e = m_element;
    if (e != nullptr && e->isArrayElement())
        e = e->arrayParent();
    return e != nullptr && e->isDynamic();
}

bool ConstAttribute::isArrayElement() const
{
    return m_element != nullptr && m_element->isArrayElement();
}

// Zero is both the first index and the answer for an attribute outside an array; call
// isArrayElement to tell them apart.
std::size_t ConstAttribute::elementIndex() const
{
    return isArrayElement() ? m_element->id() : 0;
}

ConstAttributeArray ConstAttribute::getAttributeArray() const
{
    return ConstAttributeArray(isArrayElement() ? m_element->arrayParent() : nullptr);
}

// A negative compute set index marks an attribute that no compute set produces; 0 is a valid
// index.
bool ConstAttribute::isComputed() const
{
    return m_element != nullptr && m_element->definition().computeSetIndex >= 0;
}

bool ConstAttribute::isOutput() const
{
    return m_element != nullptr && m_element->isOutput();
}

// The element needs no test of its own at the end, because getNode gives null for a null element.
const Anchor& ConstAttribute::getAnchor() const
{
    const Node* node = getNode();
    if (node == nullptr || node->getDatabase() == nullptr)
        return EmptyAttributeAnchor;
    return m_element->anchor();
}

// With relativeTo null, a null base goes to the path builder, whose zero return means success.
Status ConstAttribute::buildPath(String& path, const Node* relativeTo) const
{
    if (m_element == nullptr)
        return Status::kFail;
    const db2::Node* base = relativeTo != nullptr ? InternalUtilities::getNode(relativeTo) : nullptr;
    return db2::dbu_attributeToPath(m_element, base, path) == 0 ? Status::kSuccess : Status::kFail;
}

// Two invalid handles do not compare equal: both sides need an element.
bool ConstAttribute::compare(const ConstAttribute& other) const
{
    return m_element != nullptr && other.m_element != nullptr && m_element->value().equals(other.m_element->value());
}

bool ConstAttribute::compare(const ConstAttribute& other, float tolerance) const
{
    return m_element != nullptr && other.m_element != nullptr &&
           m_element->value().equals(other.m_element->value(), tolerance);
}

// ---- typed reads

bool ConstAttribute::asBool() const
{
    if (m_element == nullptr)
        return false;
    if (const bool* b = m_element->value().get<bool>())
        return *b;
    // For kinds other than bool anything but zero is true, so a float of 0.25 reads as true
    // although asInt would give 0.
    return m_element->value().asNumber() != 0.0;
}

// Limits are applied on reading too, without changing the stored value. This matters for values
// that arrived through a lock or assignFrom, which do not clamp.
int ConstAttribute::asInt() const
{
    if (m_element == nullptr)
        return 0;
    const db2::AttributeDefinition& d = m_element->definition();
    switch (m_element->kind()) {
    case db2::kInt: return clampToLimits(*m_element->value().get<int>(), d);
    case db2::kEnum: return enumClamp(*m_element->value().get<int>(), d);
    // Other kinds are converted without limits and cut toward zero, so 2.9 reads as 2 and -2.9 as
    // -2.
    default: return int(m_element->value().asNumber());
    }
}

// The limits are used when the attribute really is a float; a double read through here is narrowed
// but not clamped.
float ConstAttribute::asFloat() const
{
    if (m_element == nullptr)
        return 0.0f;
    if (m_element->kind() == db2::kFloat)
        return clampToLimits(*m_element->value().get<float>(), m_element->definition());
    return float(m_element->value().asNumber());
}

double ConstAttribute::asDouble() const
{
    if (m_element == nullptr)
        return 0.0;
    if (m_element->kind() == db2::kDouble)
        return clampToLimits(*m_element->value().get<double>(), m_element->definition());
    return m_element->value().asNumber();
}

// A string attribute returns a reference to its own storage. Enum and other kinds return a
// reference to one of two shared strings, which the next such call on any attribute overwrites.
// Copy the result before reading a second attribute: two enum references held together show the
// same text.
const String& ConstAttribute::asString() const
{
    if (m_element == nullptr)
        return *db2::defaultValue(db2::kString).get<String>();
    if (m_element->kind() == db2::kString)
        return *m_element->value().get<String>();
    if (m_element->kind() == db2::kEnum) {
        const db2::AttributeDefinition& d = m_element->definition();
        const int index = enumClamp(*m_element->value().get<int>(), d);
        // An enum without choices has index -1 and reads as empty text; the test comes before the
        // cast to an unsigned index.
        g_enumText = index < 0 ? String() : d.choices[std::size_t(index)];
        return g_enumText;
    }
    g_valueText = m_element->value().text();
    return g_valueText;
}

StringArray ConstAttribute::getChoices() const
{
    if (m_element == nullptr || m_element->kind() != db2::kEnum)
        return {};
    return m_element->definition().choices;
}

// These typed reads accept exactly one kind each, unlike asInt or asFloat, which convert. A
// mismatch gives the default silently, so check getTypeId when the difference matters.
const Vector3& ConstAttribute::asVector3() const { return readAs<Vector3>(m_element, db2::kVector3); }
const Matrix& ConstAttribute::asMatrix() const { return readAs<Matrix>(m_element, db2::kMatrix); }
const Quat& ConstAttribute::asQuat() const { return readAs<Quat>(m_element, db2::kQuat); }
const Colour& ConstAttribute::asColour() const { return readAs<Colour>(m_element, db2::kColour); }
const VertexBuffer& ConstAttribute::asVertexBuffer() const { return readAs<VertexBuffer>(m_element, db2::kVertexBuffer); }
const IntArray& ConstAttribute::asIntArray() const { return readAs<IntArray>(m_element, db2::kIntArray); }
const BoolArray& ConstAttribute::asBoolArray() const { return readAs<BoolArray>(m_element, db2::kBoolArray); }
const ColourArray& ConstAttribute::asColourArray() const { return readAs<ColourArray>(m_element, db2::kColourArray); }
const FloatArray& ConstAttribute::asFloatArray() const { return readAs<FloatArray>(m_element, db2::kFloatArray); }
const DoubleArray& ConstAttribute::asDoubleArray() const { return readAs<DoubleArray>(m_element, db2::kDoubleArray); }
const StringArray& ConstAttribute::asStringArray() const { return readAs<StringArray>(m_element, db2::kStringArray); }
const Vector3Array& ConstAttribute::asVector3Array() const { return readAs<Vector3Array>(m_element, db2::kVector3Array); }
const MatrixArray& ConstAttribute::asMatrixArray() const { return readAs<MatrixArray>(m_element, db2::kMatrixArray); }
const QuatArray& ConstAttribute::asQuatArray() const { return readAs<QuatArray>(m_element, db2::kQuatArray); }

bool ConstAttribute::isArray() const
{
    return m_element != nullptr && db2::isArrayKind(m_element->kind());
}

// ---- unit-aware reads

float ConstAttribute::asFloatAngle(Angle::Unit unit) const
{
    // A wrong unit is logged but still answered with the unconverted number, so a caller that
    // needs certainty checks getUnitType first.
    if (getUnitType() != kUnitAngle) {
        Application::logWarning(L"Attribute '%s' is not an angle, returning the raw attribute value.", getName().c_str());
        return asFloat();
    }
    // Storage is in radians: a stored 3.14159 asked for in degrees gives about 180.
    return Angle(asFloat(), Angle::kRadians).as(unit);
}

float ConstAttribute::asFloatDistance(Distance::Unit unit) const
{
    if (getUnitType() != kUnitDistance) {
        Application::logWarning(L"Attribute '%s' is not a distance, returning the raw attribute value.", getName().c_str());
        return asFloat();
    }
    // Storage is in metres, so a stored 2.5 asked for in centimetres gives 250.
    return Distance(asFloat(), Distance::kMetres).as(unit);
}

float ConstAttribute::asFloatTime(Time::Unit unit) const
{
    if (getUnitType() != kUnitTime) {
        Application::logWarning(L"Attribute '%s' is not a time, returning the raw attribute value.", getName().c_str());
        return asFloat();
    }
    // Storage counts frames at 24 per second, so a stored 48 asked for in seconds gives 2.
    return Time(asFloat(), Time::k24FPS).as(unit);
}

double ConstAttribute::asDoubleAngle(Angle::Unit unit) const
{
    if (getUnitType() != kUnitAngle) {
        Application::logWarning(L"Attribute '%s' is not an angle, returning the raw attribute value.", getName().c_str());
        return asDouble();
    }
    // The unit class works in float, so just the factor for one radian passes through it and the
    // value stays double. A value like 16777217 would otherwise be rounded to a float before
    // scaling. This works because the conversion is a plain factor without an offset.
    return asDouble() * double(Angle(1.0f, Angle::kRadians).as(unit));
}

double ConstAttribute::asDoubleDistance(Distance::Unit unit) const
{
    if (getUnitType() != kUnitDistance) {
        Application::logWarning(L"Attribute '%s' is not a distance, returning the raw attribute value.", getName().c_str());
        return asDouble();
    }
    return asDouble() * double(Distance(1.0f, Distance::kMetres).as(unit));
}

double ConstAttribute::asDoubleTime(Time::Unit unit) const
{
    if (getUnitType() != kUnitTime) {
        Application::logWarning(L"Attribute '%s' is not a time, returning the raw attribute value.", getName().c_str());
        return asDouble();
    }
    // The factor is that of one frame at 24 per second, so 36 frames asked for in seconds give
    // about 1.5.
    return asDouble() * double(Time(1.0f, Time::k24FPS).as(unit));
}

// ---- flags

bool ConstAttribute::hasFlag(unsigned bits) const
{
    // All the bits asked for must be set: asking for 6 when the flags hold 2 is false. Asking for
    // 0 is true on a valid element, unlike in flagSet.
    return m_element != nullptr && (m_element->flags() & bits) == bits;
}

// Tests the flags of the definition, which are separate from the element's own flags that setFlag
// changes.
bool ConstAttribute::metaDataHasFlag(unsigned bits) const
{
    return m_element != nullptr && (m_element->definition().metaDataFlags & bits) == bits;
}

// Either flag is enough to forbid editing: one on the attribute or one on its node. Both bit
// patterns come from the host's dynamic flags.
bool ConstAttribute::isEditable() const
{
    if (m_element == nullptr)
        return false;
    const DynamicFlags& flags = HostApplication::getDynamicFlags();
    if (flagSet(m_element->flags(), flags.nonEditableAttribute))
        return false;
    return !flagSet(m_element->node()->flags(), flags.nonEditableNode);
}

bool ConstAttribute::isSettable() const
{
    // isEditable goes first because it also rejects a null element, which the next two tests
    // dereference. A lock or an incoming connection makes an editable attribute not settable.
    return isEditable() && !m_element->isLocked() && m_element->input() == nullptr;
}

void Attribute::setFlag(unsigned bits)
{
    if (m_element != nullptr)
        m_element->setFlags(m_element->flags() | bits);
}

void Attribute::clearFlag(unsigned bits)
{
    if (m_element != nullptr)
        m_element->setFlags(m_element->flags() & ~bits);
}

// The flag has the opposite sense, so allowing edits clears it. The node's own flag is untouched,
// and isEditable can still be false afterwards.
void Attribute::setEditable(bool editable)
{
    const unsigned flag = HostApplication::getDynamicFlags().nonEditableAttribute;
    if (editable)
        clearFlag(flag);
    else
        setFlag(flag);
}

Node* Attribute::getNode()
{
    return m_element != nullptr ? InternalUtilities::getNode(m_element->node()) : nullptr;
}

// ---- typed writes

db2::Value* Attribute::lockForWrite(db2::Kind kind, db2::Kind alsoKind)
{
    // Begins a write. A non-null result means that the element is locked and finishWrite must
    // follow on every path; null means that nothing is held. alsoKind lets one writer serve two
    // kinds with the same storage, as writeInt does for int and enum.
    if (m_element == nullptr)
        return nullptr;
    // The node's non-editable flag is not tested here; isEditable reports it.
    if (flagSet(m_element->flags(), HostApplication::getDynamicFlags().nonEditableAttribute))
        return nullptr;
    // Tested before locking, so a wrong kind needs no unlock, and the later get<T>() on the stored
    // value finds its type.
    if (m_element->kind() != kind && m_element->kind() != alsoKind)
        return nullptr;
    DataInterfaceDispatcher* dispatcher = dispatcherOf(m_element);
    db2::Value* stored = nullptr;
    if (dispatcher == nullptr || !dispatcher->lockAttribute(m_element, stored))
        return nullptr;
    return stored;
}

// Ends a write begun by lockForWrite. The dispatcher isn't tested again, because that call
// returned storage only after finding one.
void Attribute::finishWrite()
{
    dispatcherOf(m_element)->unlockAttribute(m_element);
}

template <typename T>
bool Attribute::write(db2::Kind kind, const T& value, bool callSetter)
{
    // No limits are applied on this path; it serves the kinds passed by reference, such as vectors
    // and arrays.
    db2::Value* stored = lockForWrite(kind);
    if (stored == nullptr)
        return false;
    const db2::AttributeDefinition& d = m_element->definition();
    // The setter is kept as an untyped function pointer, so it must really have the ValueSetter<T>
    // signature. It takes the place of the plain assignment: it gets the new value and a reference
    // to the storage, and nothing is stored unless it does so.
    if (callSetter && d.setter != nullptr)
        reinterpret_cast<ValueSetter<T>>(d.setter)(getNode(), value, *stored->get<T>());
    else
        *stored->get<T>() = value;
    finishWrite();
    return true;
}

// Scalars whose setters take the value itself rather than a reference.
template <typename T>
bool Attribute::writeScalar(db2::Kind kind, T value)
{
    db2::Value* stored = lockForWrite(kind);
    if (stored == nullptr)
        return false;
    const db2::AttributeDefinition& d = m_element->definition();
    // Clamped before the setter runs, so the setter sees a value within the limits. What it stores
    // is its own choice and is not clamped again here.
    const T clamped = clampToLimits(value, d);
    if (d.setter != nullptr)
        reinterpret_cast<void (*)(Node*, T, T&)>(d.setter)(getNode(), clamped, *stored->get<T>());
    else
        *stored->get<T>() = clamped;
    finishWrite();
    return true;
}

// Int and enum share int storage, so one writer covers both, and a caller may set an enum by its
// index.
bool Attribute::writeInt(int value)
{
    db2::Value* stored = lockForWrite(db2::kInt, db2::kEnum);
    if (stored == nullptr)
        return false;
    const db2::AttributeDefinition& d = m_element->definition();
    // The kind picks the rule: on an enum with three choices 9 is stored as 2, while on an int the
    // numeric limits apply. An enum without choices stores -1.
    const int clamped = d.kind == db2::kEnum ? enumClamp(value, d) : clampToLimits(value, d);
    if (d.setter != nullptr)
        reinterpret_cast<IntSetter>(d.setter)(getNode(), clamped, *stored->get<int>());
    else
        *stored->get<int>() = clamped;
    finishWrite();
    return true;
}

bool Attribute::writeString(const wchar_t* value)
{
    db2::Value* stored = lockForWrite(db2::kString);
    if (stored == nullptr)
        return false;
    // Null is written as an empty string, so the setter gets a usable pointer.
    const wchar_t* text = value != nullptr ? value : L"";
    const db2::AttributeDefinition& d = m_element->definition();
    if (d.setter != nullptr)
        reinterpret_cast<StringSetter>(d.setter)(getNode(), text, *stored->get<String>());
    else
        *stored->get<String>() = text;
    finishWrite();
    return true;
}

bool Attribute::setInt(int value) { return writeInt(value); }
bool Attribute::setBool(bool value) { return writeScalar(db2::kBool, value); }
// The validity test comes before the lock, so a colour with NaN leaves the attribute untouched and
// unlocked.
bool Attribute::setColour(const Colour& value) { return !value.hasNaN() && write(db2::kColour, value, true); }
// NaN has to be stopped here because clamping lets it through. Infinity passes this test and is
// cut to a limit if one is set.
bool Attribute::setFloat(float value) { return !std::isnan(value) && writeScalar(db2::kFloat, value); }
bool Attribute::setDouble(double value) { return !std::isnan(value) && writeScalar(db2::kDouble, value); }
bool Attribute::setString(const wchar_t* value) { return writeString(value); }
// Passes through a plain character pointer, so text after an embedded null character is not
// stored.
bool Attribute::setString(const String& value) { return writeString(value.c_str()); }
bool Attribute::setVector3(const Vector3& value) { return value.isValid() && write(db2::kVector3, value, true); }
bool Attribute::setMatrix(const Matrix& value) { return value.isValidFloats() && write(db2::kMatrix, value, true); }
bool Attribute::setQuat(const Quat& value) { return !value.hasNaN() && write(db2::kQuat, value, true); }
// Passes false, so a setter on a vertex buffer attribute is not run and the buffer is stored
// directly.
bool Attribute::setVertexBuffer(const VertexBuffer& value) { return write(db2::kVertexBuffer, value, false); }
// The array setters do not look for NaN among the items, unlike the single-value setters for
// float, vector and matrix.
bool Attribute::setIntArray(const IntArray& value) { return write(db2::kIntArray, value, true); }
bool Attribute::setBoolArray(const BoolArray& value) { return write(db2::kBoolArray, value, true); }
bool Attribute::setColourArray(const ColourArray& value) { return write(db2::kColourArray, value, true); }
bool Attribute::setFloatArray(const FloatArray& value) { return write(db2::kFloatArray, value, true); }
bool Attribute::setDoubleArray(const DoubleArray& value) { return write(db2::kDoubleArray, value, true); }
bool Attribute::setStringArray(const StringArray& value) { return write(db2::kStringArray, value, true); }
bool Attribute::setVector3Array(const Vector3Array& value) { return write(db2::kVector3Array, value, true); }
bool Attribute::setMatrixArray(const MatrixArray& value) { return write(db2::kMatrixArray, value, true); }
bool Attribute::setQuatArray(const QuatArray& value) { return write(db2::kQuatArray, value, true); }

// Hides the setters of the same names in Attribute and passes false, so the array is stored
// without running the attribute's setter. Flag and kind are still checked in lockForWrite.
bool ComputeAttribute::setIntArray(const IntArray& value) { return write(db2::kIntArray, value, false); }
bool ComputeAttribute::setBoolArray(const BoolArray& value) { return write(db2::kBoolArray, value, false); }
bool ComputeAttribute::setColourArray(const ColourArray& value) { return write(db2::kColourArray, value, false); }
bool ComputeAttribute::setFloatArray(const FloatArray& value) { return write(db2::kFloatArray, value, false); }
bool ComputeAttribute::setDoubleArray(const DoubleArray& value) { return write(db2::kDoubleArray, value, false); }
bool ComputeAttribute::setStringArray(const StringArray& value) { return write(db2::kStringArray, value, false); }
bool ComputeAttribute::setVector3Array(const Vector3Array& value) { return write(db2::kVector3Array, value, false); }
bool ComputeAttribute::setMatrixArray(const MatrixArray& value) { return write(db2::kMatrixArray, value, false); }
bool ComputeAttribute::setQuatArray(const QuatArray& value) { return write(db2::kQuatArray, value, false); }

// Locks and unlocks without writing, so that the dispatcher handles the element as after a write.
// The stored pointer is needed just for the call. The non-editable flag is not looked at here.
Status ComputeAttribute::markAsChanged()
{
    if (m_element == nullptr)
        return Status::kFail;
    DataInterfaceDispatcher* dispatcher = dispatcherOf(m_element);
    db2::Value* stored = nullptr;
    if (dispatcher == nullptr || !dispatcher->lockAttribute(m_element, stored))
        return Status::kFail;
    return dispatcher->unlockAttribute(m_element);
}

// ---- unit-aware writes

bool Attribute::setFloatAngle(float value, Angle::Unit unit)
{
    // Unlike the reads, a wrong unit is refused without a log message. A quaternion also counts as
    // an angle, but setFloat then refuses its kind.
    if (std::isnan(value) || getUnitType() != kUnitAngle)
        return false;
    // Converted before setFloat clamps, so limits are in radians: 180 degrees is compared with
    // them as about 3.14159.
    return setFloat(Angle(value, unit).as(Angle::kRadians));
}

bool Attribute::setFloatDistance(float value, Distance::Unit unit)
{
    if (std::isnan(value) || getUnitType() != kUnitDistance)
        return false;
    // 250 centimetres are stored as 2.5.
    return setFloat(Distance(value, unit).as(Distance::kMetres));
}

bool Attribute::setFloatTime(float value, Time::Unit unit)
{
    if (std::isnan(value) || getUnitType() != kUnitTime)
        return false;
    return setFloat(Time(value, unit).as(Time::k24FPS));
}

bool Attribute::setDoubleAngle(double value, Angle::Unit unit)
{
    if (std::isnan(value) || getUnitType() != kUnitAngle)
        return false;
    // Scales by the radians in one unit, which keeps the value in double as asDoubleAngle does on
    // reading.
    return setDouble(value * double(Angle(1.0f, unit).as(Angle::kRadians)));
}

bool Attribute::setDoubleDistance(double value, Distance::Unit unit)
{
    if (std::isnan(value) || getUnitType() != kUnitDistance)
        return false;
    return setDouble(value * double(Distance(1.0f, unit).as(Distance::kMetres)));
}

bool Attribute::setDoubleTime(double value, Time::Unit unit)
{
    if (std::isnan(value) || getUnitType() != kUnitTime)
        return false;
    // Two seconds become 48 frames; the factor for one second is 24.
    return setDouble(value * double(Time(1.0f, unit).as(Time::k24FPS)));
}

// ---- in-place access

template <typename T>
T* Attribute::lockArray()
{
    // Hands out the stored array for editing in place. A non-null result leaves the element locked
    // until the caller calls unlock; after null there is nothing to unlock.
    if (m_element == nullptr)
        return nullptr;
    // Edits through the pointer could not pass through the setter, so such attributes have to be
    // changed with the set methods.
    if (m_element->definition().setter != nullptr) {
        Application::logError(L"Failed to lock attribute.  Can't lock an attribute that has a setter function.");
        return nullptr;
    }
    if (flagSet(m_element->flags(), HostApplication::getDynamicFlags().nonEditableAttribute))
        return nullptr;
    DataInterfaceDispatcher* dispatcher = dispatcherOf(m_element);
    db2::Value* stored = nullptr;
    if (dispatcher == nullptr || !dispatcher->lockAttribute(m_element, stored))
        return nullptr;
    T* value = stored->get<T>();
    if (value == nullptr)
        dispatcher->unlockAttribute(m_element); // asked for another kind than it holds
    return value;
}

// The element type in the name must match the stored kind exactly; a mismatch gives null, with the
// lock already released.
IntArray* Attribute::lockIntArray() { return lockArray<IntArray>(); }
BoolArray* Attribute::lockBoolArray() { return lockArray<BoolArray>(); }
FloatArray* Attribute::lockFloatArray() { return lockArray<FloatArray>(); }
DoubleArray* Attribute::lockDoubleArray() { return lockArray<DoubleArray>(); }
StringArray* Attribute::lockStringArray() { return lockArray<StringArray>(); }
Vector3Array* Attribute::lockVector3Array() { return lockArray<Vector3Array>(); }
MatrixArray* Attribute::lockMatrixArray() { return lockArray<MatrixArray>(); }
QuatArray* Attribute::lockQuatArray() { return lockArray<QuatArray>(); }
ColourArray* Attribute::lockColourArray() { return lockArray<ColourArray>(); }

// Written out apart from lockArray because its tests differ: neither a setter nor the non-editable
// flag prevents this lock. The caller still owes an unlock after a non-null result.
VertexBuffer* Attribute::lockVertexBuffer()
{
    if (m_element == nullptr)
        return nullptr;
    DataInterfaceDispatcher* dispatcher = dispatcherOf(m_element);
    db2::Value* stored = nullptr;
    if (dispatcher == nullptr || !dispatcher->lockAttribute(m_element, stored))
        return nullptr;
    VertexBuffer* value = stored->get<VertexBuffer>();
    // The kind was not tested before locking, so the lock has to be given back here, or it would
    // stay held with the caller unaware of it.
    if (value == nullptr)
        dispatcher->unlockAttribute(m_element);
    return value;
}

// Call once for each successful lock. This method can't tell whether the caller holds one and
// passes the request on for any valid element.
void Attribute::unlock()
{
    if (m_element == nullptr)
        return;
    if (DataInterfaceDispatcher* dispatcher = dispatcherOf(m_element))
        dispatcher->unlockAttribute(m_element);
}

void Attribute::resize(std::size_t count)
{
    if (m_element == nullptr)
        return;
    DataInterfaceDispatcher* dispatcher = dispatcherOf(m_element);
    db2::Value* stored = nullptr;
    if (dispatcher == nullptr || !dispatcher->lockAttribute(m_element, stored))
        return;
    // Picks the action from the type held in the variant at run time. Vertex buffers resize their
    // inner data, containers with a resize method resize themselves, and other values stay as they
    // are. String is excluded by name because it has a resize method too but counts as a single
    // value.
    std::visit(
        [count](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, VertexBuffer>)
                v.data.resize(count);
            else if constexpr (requires { v.resize(count); } && !std::is_same_v<T, String>)
                v.resize(count);
        },
        stored->data);
    dispatcher->unlockAttribute(m_element);
}

// Copies the raw value between attributes of the same kind. The setter is not run and limits are
// not applied. A target with an input is refused, since its value comes from that connection.
bool Attribute::assignFrom(const ConstAttribute& source)
{
    if (m_element == nullptr || !source.isValid() || m_element->kind() != source.element()->kind() ||
        m_element->input() != nullptr)
        return false;
    DataInterfaceDispatcher* dispatcher = dispatcherOf(m_element);
    db2::Value* stored = nullptr;
    if (dispatcher == nullptr || !dispatcher->lockAttribute(m_element, stored))
        return false;
    // The kinds are equal, so the variant keeps the type it held before.
    stored->data = source.element()->value().data;
    dispatcher->unlockAttribute(m_element);
    return true;
}

// ---- legacy data and arrays

void LegacyAttribute::setHandled(bool handled)
{
    if (m_element != nullptr)
        m_element->setHandled(handled);
}

bool LegacyAttribute::isHandled() const
{
    return m_element != nullptr && m_element->isHandled();
}

Node* LegacyAttribute::getNode() const
{
    return m_element != nullptr ? InternalUtilities::getNode(m_element->node()) : nullptr;
}

LegacyAttributeArray LegacyAttribute::getAttributeArray() const
{
    // A null parent gives an array handle without an element, the same result as for an invalid
    // attribute.
    return LegacyAttributeArray(m_element != nullptr ? m_element->arrayParent() : nullptr);
}

// Any step that fails, be it the node, the element or the test for an array, leaves the handle
// empty instead of pointing at a plain attribute.
ConstAttributeArray::ConstAttributeArray(const Node* node, std::size_t id)
{
    const db2::Node* raw = InternalUtilities::getNode(node);
    db2::Element* element = raw != nullptr ? raw->element(id) : nullptr;
    m_array = element != nullptr && element->isAttributeArray() ? element : nullptr;
}

const Node* ConstAttributeArray::getNode() const
{
    // The cast to const picks the getNode overload that returns a const Node, as this handle must
    // not give write access.
    return m_array != nullptr ? InternalUtilities::getNode(static_cast<const db2::Node*>(m_array->node())) : nullptr;
}

const Database* ConstAttributeArray::getDatabase() const
{
    const Node* node = getNode();
    return node != nullptr ? node->getDatabase() : nullptr;
}

Node* AttributeArray::getNode() const
{
    return m_array != nullptr ? InternalUtilities::getNode(m_array->node()) : nullptr;
}

void AttributeArray::setFlag(unsigned bits)
{
    if (m_array != nullptr)
        m_array->setFlags(m_array->flags() | bits);
}

void AttributeArray::clearFlag(unsigned bits)
{
    if (m_array != nullptr)
        m_array->setFlags(m_array->flags() & ~bits);
}

namespace {

const wchar_t* const kInvalidArray = L"Request to resize array attribute ignored. The attribute is invalid";

// Every output of from is driven by to instead.
void moveOutputs(const Attribute& from, const Attribute& to)
{
    // Reads the connections of from, which is the source side; each output found is an attribute
    // driven by it.
    ReverseOutputIterator outputs(from);
    while (outputs.next()) {
        Attribute output = outputs.getAttribute();
        // The old link has to go first, because connect is called without replace and would leave
        // it in place. Passing false drops the link without copying the driven value.
        output.disconnect(false);
        output.connect(to, false, false);
    }
}

void dropOutputs(const Attribute& from)
{
    ReverseOutputIterator outputs(from);
    while (outputs.next())
        outputs.getAttribute().disconnect(false);
}

} // namespace

Status AttributeArray::assignFrom(const ConstAttributeArray& source)
{
    if (m_array == nullptr) {
        Application::logWarning(kInvalidArray);
        return Status::kSuccess;
    }
    // Sizes match before the loop, so index i exists on both sides. Elements are then copied one
    // by one under the rules of Attribute::assignFrom, so one that has an input keeps its value.
    resize(source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
        (*this)[i].assignFrom(source[i]);
    return Status::kSuccess;
}

Status AttributeArray::insertIndex(std::size_t index, bool moveValues)
{
    // An index equal to the size is allowed and appends.
    if (index > size())
        return Status::kFail_invalidArgument;
    if (m_array == nullptr) {
        Application::logWarning(kInvalidArray);
        return Status::kFail;
    }
    if (const Status resized = resize(size() + 1); resized != Status::kSuccess)
        return resized;
    // Runs from the end down, so a value is copied before it is overwritten. Inserting at 1 in a,
    // b, c grows the array to four and gives a, b, b, c: the new slot still holds the old b.
    // Without moveValues the connections shift and the values stay.
    for (std::size_t n = size() - 1; n > index; --n) {
        if (moveValues)
            (*this)[n].assignFrom((*this)[n - 1]);
        moveOutputs((*this)[n - 1], (*this)[n]);
    }
    // The new slot must drive nothing; whatever still hangs on it after the shift is cut here.
    dropOutputs((*this)[index]);
    return Status::kSuccess;
}

Status AttributeArray::deleteIndex(std::size_t index, bool moveValues)
{
    if (m_array == nullptr || index >= size())
        return Status::kFail_invalidArgument;
    // Runs upward, pulling each later element down one place: deleting 1 from a, b, c, d gives a,
    // c, d, d, and the resize below removes the last. Writing a + 1 < size() avoids subtracting
    // from an unsigned size.
    for (std::size_t a = index; a + 1 < size(); ++a) {
        if (moveValues)
            (*this)[a].assignFrom((*this)[a + 1]);
        // Cut first, so attributes driven by the deleted element do not mix with those moved in
        // from the next one. Only outputs travel; inputs of the elements stay at their index.
        dropOutputs((*this)[a]);
        moveOutputs((*this)[a + 1], (*this)[a]);
    }
    return resize(size() - 1);
}

Status AttributeArray::resize(std::size_t size)
{
    if (m_array == nullptr) {
        Application::logWarning(kInvalidArray);
        return Status::kFail;
    }
    // The array element takes the same route to its dispatcher as a single attribute, so the
    // resize is done by the database that owns it.
    DataInterfaceDispatcher* dispatcher = dispatcherOf(m_array);
    return dispatcher != nullptr ? dispatcher->resizeAttributeArray(m_array, size) : Status::kFail;
}

// ---- connections

ConstReverseOutputIterator ConstAttribute::getOutputs() const
{
    return ConstReverseOutputIterator(*this);
}

bool ConstAttribute::hasSingleInputChainSource() const
{
    // Needed because the search below also succeeds on an attribute without an input and then
    // returns that attribute itself.
    if (!hasInput())
        return false;
    ConstAttribute source;
    return findSingleInputChainSource(source) == Status::kSuccess;
}

// Follows inputs upstream until one has none: if A drives B and B drives C, starting at C gives A.
// A link with more than one input ends the search with kFail and leaves source unchanged.
Status ConstAttribute::findSingleInputChainSource(ConstAttribute& source) const
{
    const db2::Element* at = m_element;
    // A loop is refused by the database, so the walk ends; the bound is only a guard.
    for (std::size_t steps = 0; at != nullptr && at->input() != nullptr; ++steps) {
        if (!at->hasSingleInput() || steps > 100000)
            return Status::kFail;
        at = at->input();
    }
    // Handles store a non-const pointer; the cast fits that and the ConstAttribute returned still
    // offers reads only.
    source = ConstAttribute(const_cast<db2::Element*>(at));
    return Status::kSuccess;
}

ReverseOutputIterator Attribute::getOutputs() const
{
    return ReverseOutputIterator(*this);
}

// The iterator runs in reverse, so its first step already gives the last output; with no outputs
// the result is an invalid attribute.
Attribute Attribute::getLastOutput() const
{
    ReverseOutputIterator outputs(*this);
    return outputs.next() ? outputs.getAttribute() : Attribute();
}

// Runs the const search and wraps the element it found in a writable handle, touching source on
// success only.
Status Attribute::findSingleInputChainSource(Attribute& source) const
{
    ConstAttribute found;
    const Status result = ConstAttribute::findSingleInputChainSource(found);
    if (result)
        source = Attribute(found.element());
    return result;
}

Status Attribute::connect(const Attribute& source, bool replace, bool single)
{
    // The tests run from cheap to specific, and both ends are known to be valid before their
    // databases are compared. Up to this stage nothing has been changed.
    if (m_element == nullptr) {
        Application::logError(L"Failed to connect. Attribute is invalid.");
        return Status::kFail;
    }
    if (!source.isValid()) {
        Application::logError(L"Failed to connect to invalid source attribute.");
        return Status::kFail;
    }
    if (isOutput()) {
        Application::logError(L"Attempt to connect to an output attribute failed.");
        return Status::kFail;
    }
    if (source.hasSingleOutputConnection()) {
        Application::logError(L"Source attribute already has a single output connection.");
        return Status::kFail;
    }
    if (source.getDatabase() != getDatabase()) {
        Application::logError(L"Attributes must be in the same database to connect them.");
        return Status::kFail;
    }
    // A copy, because the connection setter may put another source in its place; the link is made
    // from the copy.
    ConstAttribute proposed = source;
    if (const auto setter = reinterpret_cast<ConnectionSetter>(m_element->definition().connectionSetter)) {
        // Runs while the old input is still connected, so the setter can see it, and a refusal
        // leaves the existing connection as it was.
        const Status result = setter(getNode(), getInput(), proposed);
        if (result != Status::kSuccess)
            return result;
        if (!proposed.isValid()) {
            Application::logError(L"Setting new input to null in a connection setter is not valid.");
            return Status::kFail;
        }
    }
    // Without replace an existing input stays and the new reference is added beside it or refused
    // by the dispatcher. With replace, a failed disconnect stops here, before the new link is
    // made.
    if (replace && hasInput())
        if (const Status removed = disconnect(false); !removed)
            return removed;
    return dispatcherOf(m_element)->createReference(proposed.element(), m_element, single);
}

Status Attribute::disconnect(bool keepValue)
{
    if (m_element == nullptr) {
        Application::logError(L"Failed to disconnect. Attribute is invalid.");
        return Status::kFail;
    }
    if (isOutput()) {
        Application::logError(L"Attempt to disconnect an output attribute failed.");
        return Status::kFail;
    }
    if (!hasInput()) {
        Application::logError(L"Attempt to disconnect an attribute without an input.");
        return Status::kFail;
    }
    DataInterfaceDispatcher* dispatcher = dispatcherOf(m_element);
    // keepValue picks the call that copies before the link is destroyed; otherwise the link is
    // just removed.
    return keepValue ? dispatcher->copyAndDestroyReference(m_element) : dispatcher->destroyReference(m_element);
}

// Both handles must be valid, and the dispatcher used is that of this attribute's database. This
// element is passed first and the other second, so the order of the two matters.
Status Attribute::transferConnections(Attribute& other)
{
    if (m_element == nullptr || !other.isValid())
        return Status::kFail;
    return dispatcherOf(m_element)->transferReferences(m_element, other.element());
}

} // namespace kvx
