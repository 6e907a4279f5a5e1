#include "kvx2/src/NodeTemplate.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Node.h"

#include <vector>

namespace kvx {

namespace {

bool computeTrampoline(void* userData, db2::Node* node, db2::Element** elements)
{
    const ComputeFunction function = *static_cast<const ComputeFunction*>(userData);
    const Node* object = InternalUtilities::getNode(node);
    if (object == nullptr)
        return false;
    if (!function(*object, reinterpret_cast<void**>(elements))) {
        Application::logWarning(L"Compute function failed on node %s of type %s.", object->getName().c_str(),
                                object->getTypeString().c_str());
        return false;
    }
    return true;
}

template <typename F>
db2::OpaqueFunction opaque(F function)
{
    return reinterpret_cast<db2::OpaqueFunction>(function);
}

template <typename T>
T castSetter(db2::OpaqueFunction function)
{
    return reinterpret_cast<T>(function);
}

} // namespace

unsigned NodeTemplate::typeId() const
{
    return m_template->typeId();
}

String NodeTemplate::typeName() const
{
    return m_template->typeName();
}

String NodeTemplate::docString() const
{
    return m_template->docString();
}

std::size_t NodeTemplate::getNumAttributes() const
{
    return m_template->attributeCount();
}

std::size_t NodeTemplate::findAttribute(const String& name) const
{
    return m_template->findAttribute(name);
}

unsigned NodeTemplate::getAttributeTypeId(std::size_t id) const
{
    const db2::AttributeDefinition* d = m_template->definition(id);
    return d != nullptr ? unsigned(d->kind) : unsigned(db2::kInvalid);
}

bool NodeTemplate::isAttributeArray(std::size_t id) const
{
    const db2::AttributeDefinition* d = m_template->definition(id);
    return d != nullptr && d->isArray;
}

bool NodeTemplate::isArray(std::size_t id) const
{
    const db2::AttributeDefinition* d = m_template->definition(id);
    return d != nullptr && db2::isArrayKind(d->kind);
}

bool NodeTemplate::isDerivedFrom(unsigned id) const
{
    unsigned steps = 0;
    return isDerivedFrom(id, steps);
}

bool NodeTemplate::isDerivedFrom(unsigned id, unsigned& steps) const
{
    steps = 0;
    for (const NodeTemplate* t = this; t != nullptr; t = t->m_base, ++steps)
        if (t->typeId() == id)
            return true;
    return false;
}

void NodeTemplate::setFlag(unsigned bits, bool on)
{
    m_template->setFlags(on ? (m_template->flags() | bits) : (m_template->flags() & ~bits));
}

bool NodeTemplate::hasFlag(unsigned bits) const
{
    return (m_template->flags() & bits) == bits;
}

std::size_t NodeTemplate::getComputeSetCount() const
{
    return m_template->computeSetCount();
}

std::size_t NodeTemplate::getComputeSetInputs(std::size_t set, const std::size_t** ids) const
{
    if (set >= m_template->computeSetCount())
        return 0;
    const auto& inputs = m_template->computeSet(set).inputs;
    if (ids != nullptr)
        *ids = inputs.data();
    return inputs.size();
}

std::size_t NodeTemplate::getComputeSetOutputs(std::size_t set, const std::size_t** ids) const
{
    if (set >= m_template->computeSetCount())
        return 0;
    const auto& outputs = m_template->computeSet(set).outputs;
    if (ids != nullptr)
        *ids = outputs.data();
    return outputs.size();
}

unsigned NodeTemplate::findCommonBase(unsigned a, unsigned b)
{
    if (a == b)
        return a;
    const NodeTemplate* ta = nullptr;
    const NodeTemplate* tb = nullptr;
    if (!Application::lookupNodeTemplate(a, ta) || !Application::lookupNodeTemplate(b, tb))
        return kNoTypeId;
    // The nearest ancestor of a that b derives from: a walk along base links, which ends at
    // the root whatever the attribute counts.
    for (const NodeTemplate* t = ta; t != nullptr; t = t->m_base)
        if (tb->isDerivedFrom(t->typeId()))
            return t->typeId();
    return kNoTypeId;
}

Status NodeTemplate::addAttribute(const wchar_t* name, const CommonOptions& options)
{
    if (m_template->addAttribute(options.definition(), name != nullptr ? name : L"") == db2::kNoId) {
        Application::logError(L"Failed to register attribute '%s' in node template '%s'", name != nullptr ? name : L"",
                              typeName().c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status NodeTemplate::addIntAttribute(unsigned, const wchar_t* name, const IntOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addBoolAttribute(unsigned, const wchar_t* name, const BoolOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addFloatAttribute(unsigned, const wchar_t* name, const FloatOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addDoubleAttribute(unsigned, const wchar_t* name, const DoubleOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addStringAttribute(unsigned, const wchar_t* name, const StringOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addEnumAttribute(unsigned, const wchar_t* name, const EnumOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addVector3Attribute(unsigned, const wchar_t* name, const Vector3Options& o) { return addAttribute(name, o); }
Status NodeTemplate::addMatrixAttribute(unsigned, const wchar_t* name, const MatrixOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addQuatAttribute(unsigned, const wchar_t* name, const QuatOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addColourAttribute(unsigned, const wchar_t* name, const ColourOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addNullAttribute(unsigned, const wchar_t* name, const NullOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addIntArrayAttribute(unsigned, const wchar_t* name, const IntArrayOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addBoolArrayAttribute(unsigned, const wchar_t* name, const BoolArrayOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addFloatArrayAttribute(unsigned, const wchar_t* name, const FloatArrayOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addDoubleArrayAttribute(unsigned, const wchar_t* name, const DoubleArrayOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addStringArrayAttribute(unsigned, const wchar_t* name, const StringArrayOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addVector3ArrayAttribute(unsigned, const wchar_t* name, const Vector3ArrayOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addMatrixArrayAttribute(unsigned, const wchar_t* name, const MatrixArrayOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addQuatArrayAttribute(unsigned, const wchar_t* name, const QuatArrayOptions& o) { return addAttribute(name, o); }
Status NodeTemplate::addColourArrayAttribute(unsigned, const wchar_t* name, const ColourArrayOptions& o) { return addAttribute(name, o); }

std::size_t NodeTemplate::addVertexBufferAttribute(unsigned, const wchar_t* name, const VertexBufferOptions& o)
{
    return addAttribute(name, o) ? 1 : 0;
}

Status NodeTemplate::addComputeSet(const std::size_t* inputs, const std::size_t* outputs, ComputeFunction function)
{
    if (function == nullptr)
        return Status::kFail;
    m_computeFunctions.push_back(function);
    if (m_template->addComputeSet(inputs, outputs, computeTrampoline, &m_computeFunctions.back()) != 0) {
        m_computeFunctions.pop_back();
        return Status::kFail;
    }
    return Status::kSuccess;
}

db2::AttributeDefinition* NodeTemplate::definitionOfKind(std::size_t id, db2::Kind kind, db2::Kind alsoKind) const
{
    db2::AttributeDefinition* d = m_template->definition(id);
    if (d == nullptr || (d->kind != kind && d->kind != alsoKind))
        return nullptr;
    return d;
}

db2::OpaqueFunction NodeTemplate::setterOf(std::size_t id, db2::Kind kind, db2::Kind alsoKind) const
{
    const db2::AttributeDefinition* d = definitionOfKind(id, kind, alsoKind);
    return d != nullptr ? d->setter : nullptr;
}

bool NodeTemplate::replaceSetter(std::size_t id, db2::OpaqueFunction setter, db2::Kind kind, db2::Kind alsoKind)
{
    db2::AttributeDefinition* d = definitionOfKind(id, kind, alsoKind);
    if (d == nullptr)
        return false;
    d->setter = setter;
    return true;
}

template <typename T>
bool NodeTemplate::replaceDefault(std::size_t id, const T& value, db2::Kind kind, db2::Kind alsoKind)
{
    db2::AttributeDefinition* d = definitionOfKind(id, kind, alsoKind);
    if (d == nullptr)
        return false;
    d->defaultValue.data = value;
    return true;
}

IntSetter NodeTemplate::getIntAttributeSetter(std::size_t id) const
{
    return castSetter<IntSetter>(setterOf(id, db2::kInt, db2::kEnum));
}
IntSetter NodeTemplate::getEnumAttributeSetter(std::size_t id) const { return castSetter<IntSetter>(setterOf(id, db2::kEnum)); }
BoolSetter NodeTemplate::getBoolAttributeSetter(std::size_t id) const { return castSetter<BoolSetter>(setterOf(id, db2::kBool)); }
FloatSetter NodeTemplate::getFloatAttributeSetter(std::size_t id) const { return castSetter<FloatSetter>(setterOf(id, db2::kFloat)); }
DoubleSetter NodeTemplate::getDoubleAttributeSetter(std::size_t id) const { return castSetter<DoubleSetter>(setterOf(id, db2::kDouble)); }
StringSetter NodeTemplate::getStringAttributeSetter(std::size_t id) const { return castSetter<StringSetter>(setterOf(id, db2::kString)); }
Vector3Setter NodeTemplate::getVector3AttributeSetter(std::size_t id) const { return castSetter<Vector3Setter>(setterOf(id, db2::kVector3)); }
MatrixSetter NodeTemplate::getMatrixAttributeSetter(std::size_t id) const { return castSetter<MatrixSetter>(setterOf(id, db2::kMatrix)); }
QuatSetter NodeTemplate::getQuatAttributeSetter(std::size_t id) const { return castSetter<QuatSetter>(setterOf(id, db2::kQuat)); }
ColourSetter NodeTemplate::getColourAttributeSetter(std::size_t id) const { return castSetter<ColourSetter>(setterOf(id, db2::kColour)); }
IntArraySetter NodeTemplate::getIntArrayAttributeSetter(std::size_t id) const { return castSetter<IntArraySetter>(setterOf(id, db2::kIntArray)); }
BoolArraySetter NodeTemplate::getBoolArrayAttributeSetter(std::size_t id) const { return castSetter<BoolArraySetter>(setterOf(id, db2::kBoolArray)); }
FloatArraySetter NodeTemplate::getFloatArrayAttributeSetter(std::size_t id) const { return castSetter<FloatArraySetter>(setterOf(id, db2::kFloatArray)); }
DoubleArraySetter NodeTemplate::getDoubleArrayAttributeSetter(std::size_t id) const { return castSetter<DoubleArraySetter>(setterOf(id, db2::kDoubleArray)); }
StringArraySetter NodeTemplate::getStringArrayAttributeSetter(std::size_t id) const { return castSetter<StringArraySetter>(setterOf(id, db2::kStringArray)); }
Vector3ArraySetter NodeTemplate::getVector3ArrayAttributeSetter(std::size_t id) const { return castSetter<Vector3ArraySetter>(setterOf(id, db2::kVector3Array)); }
MatrixArraySetter NodeTemplate::getMatrixArrayAttributeSetter(std::size_t id) const { return castSetter<MatrixArraySetter>(setterOf(id, db2::kMatrixArray)); }
QuatArraySetter NodeTemplate::getQuatArrayAttributeSetter(std::size_t id) const { return castSetter<QuatArraySetter>(setterOf(id, db2::kQuatArray)); }
ColourArraySetter NodeTemplate::getColourArrayAttributeSetter(std::size_t id) const { return castSetter<ColourArraySetter>(setterOf(id, db2::kColourArray)); }

bool NodeTemplate::overrideAttributeSetter(std::size_t id, IntSetter s) { return replaceSetter(id, opaque(s), db2::kInt, db2::kEnum); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, BoolSetter s) { return replaceSetter(id, opaque(s), db2::kBool); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, FloatSetter s) { return replaceSetter(id, opaque(s), db2::kFloat); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, DoubleSetter s) { return replaceSetter(id, opaque(s), db2::kDouble); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, StringSetter s) { return replaceSetter(id, opaque(s), db2::kString); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, Vector3Setter s) { return replaceSetter(id, opaque(s), db2::kVector3); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, MatrixSetter s) { return replaceSetter(id, opaque(s), db2::kMatrix); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, QuatSetter s) { return replaceSetter(id, opaque(s), db2::kQuat); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, ColourSetter s) { return replaceSetter(id, opaque(s), db2::kColour); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, IntArraySetter s) { return replaceSetter(id, opaque(s), db2::kIntArray); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, BoolArraySetter s) { return replaceSetter(id, opaque(s), db2::kBoolArray); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, FloatArraySetter s) { return replaceSetter(id, opaque(s), db2::kFloatArray); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, DoubleArraySetter s) { return replaceSetter(id, opaque(s), db2::kDoubleArray); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, StringArraySetter s) { return replaceSetter(id, opaque(s), db2::kStringArray); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, Vector3ArraySetter s) { return replaceSetter(id, opaque(s), db2::kVector3Array); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, MatrixArraySetter s) { return replaceSetter(id, opaque(s), db2::kMatrixArray); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, QuatArraySetter s) { return replaceSetter(id, opaque(s), db2::kQuatArray); }
bool NodeTemplate::overrideAttributeSetter(std::size_t id, ColourArraySetter s) { return replaceSetter(id, opaque(s), db2::kColourArray); }

ConnectionSetter NodeTemplate::getAttributeConnectionSetter(std::size_t id) const
{
    const db2::AttributeDefinition* d = m_template->definition(id);
    return d != nullptr ? castSetter<ConnectionSetter>(d->connectionSetter) : nullptr;
}

bool NodeTemplate::overrideAttributeConnectionSetter(std::size_t id, ConnectionSetter setter)
{
    db2::AttributeDefinition* d = m_template->definition(id);
    if (d == nullptr)
        return false;
    d->connectionSetter = opaque(setter);
    return true;
}

bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, int v) { return replaceDefault(id, v, db2::kInt, db2::kEnum); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, bool v) { return replaceDefault(id, v, db2::kBool); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, float v) { return replaceDefault(id, v, db2::kFloat); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, double v) { return replaceDefault(id, v, db2::kDouble); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const wchar_t* v)
{
    return replaceDefault(id, String(v != nullptr ? v : L""), db2::kString);
}
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const String& v) { return replaceDefault(id, v, db2::kString); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const Vector3& v) { return replaceDefault(id, v, db2::kVector3); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const Matrix& v) { return replaceDefault(id, v, db2::kMatrix); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const Quat& v) { return replaceDefault(id, v, db2::kQuat); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const Colour& v) { return replaceDefault(id, v, db2::kColour); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const IntArray& v) { return replaceDefault(id, v, db2::kIntArray); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const BoolArray& v) { return replaceDefault(id, v, db2::kBoolArray); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const FloatArray& v) { return replaceDefault(id, v, db2::kFloatArray); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const DoubleArray& v) { return replaceDefault(id, v, db2::kDoubleArray); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const StringArray& v) { return replaceDefault(id, v, db2::kStringArray); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const Vector3Array& v) { return replaceDefault(id, v, db2::kVector3Array); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const MatrixArray& v) { return replaceDefault(id, v, db2::kMatrixArray); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const QuatArray& v) { return replaceDefault(id, v, db2::kQuatArray); }
bool NodeTemplate::overrideAttributeDefaultValue(std::size_t id, const ColourArray& v) { return replaceDefault(id, v, db2::kColourArray); }

} // namespace kvx
