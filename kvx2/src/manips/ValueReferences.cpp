/*
 * Keeps a list of attribute handles and passes a scalar through to them. No value is cached: each
 * read or write goes to the attributes, so changes made elsewhere show up at once. connect filters
 * by type, which lets the float and bool methods use their typed accessors without further checks.
 */
#include "kvx2/src/manips/ValueReferences.h"

#include "kvx2/src/Node.h"

namespace kvx::manips {

AttributeReferenceList::AttributeReferenceList(const AttributeReferenceList& other)
    : m_type(other.m_type), m_attributes(other.m_attributes)
{
}

AttributeReferenceList& AttributeReferenceList::operator=(const AttributeReferenceList& other)
{
    if (this == &other)
        return *this;
    // m_type is not assigned; two float or two bool references already share the type set by their
    // constructors.
    m_attributes.clear();
    m_attributes.reserve(other.m_attributes.size());
    for (const Attribute& a : other.m_attributes)
        m_attributes.push_back(a);
    return *this;
}

Status AttributeReferenceList::connect(const Attribute& attribute)
{
    // Duplicates are not filtered, so an attribute connected twice needs two disconnect calls.
    if (attribute.isValid() && attribute.getTypeId() == m_type)
        m_attributes.push_back(attribute);
    return Status::kSuccess;
}

Status AttributeReferenceList::disconnect(const ConstAttribute& attribute)
{
    for (auto it = m_attributes.begin(); it != m_attributes.end(); ++it)
        if (*it == attribute) {
            m_attributes.erase(it);
            return Status::kSuccess;
        }
    return Status::kFail;
}

void FloatReference::setValue(float value)
{
    for (Attribute& a : m_attributes)
        a.setFloat(value);
}

float FloatReference::getAverageValue() const
{
    float sum = 0.0f;
    for (const Attribute& a : m_attributes)
        sum += a.asFloat();
    return sum / float(m_attributes.size());
}

void BoolReference::setValue(bool value)
{
    for (Attribute& a : m_attributes)
        a.setBool(value);
}

void BoolReference::toggleValue()
{
    // Mixed values stay mixed: true, false, true becomes false, true, false, and the majority
    // turns from true to false.
    for (Attribute& a : m_attributes)
        a.setBool(!a.asBool());
}

bool BoolReference::getValue() const
{
    std::size_t on = 0, off = 0;
    for (const Attribute& a : m_attributes)
        (a.asBool() ? on : off) += 1;
    return on > off;
}

Status BoolReference::disconnect(const Node* node)
{
    // A null node matches nothing and gives kFail.
    for (auto it = m_attributes.begin(); it != m_attributes.end(); ++it)
        if (node != nullptr && it->getNode() == node) {
            m_attributes.erase(it);
            return Status::kSuccess;
        }
    return Status::kFail;
}

Status BoolReference::disconnectAll()
{
    m_attributes.clear();
    return Status::kSuccess;
}

} // namespace kvx::manips
