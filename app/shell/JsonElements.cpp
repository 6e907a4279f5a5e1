/*
 * Builds, copies, compares and searches the JSON tree. An element delegates to a heap-held holder
 * of its kind, so visiting and comparing are virtual calls, and copying clones the whole subtree
 * below. Constructors and assignment leave a holder in place, which is why no method tests the
 * pointer. Objects check for a taken name before they append, and this keeps names unique.
 */
#include "app/shell/JsonElements.h"

namespace json {

UnknownElement::UnknownElement() : m_imp(std::make_unique<Imp_T<Null>>(Null())) {}
// Rvalue elements bind here too, as the class has no move constructor; swap() is the way to avoid
// the deep copy.
UnknownElement::UnknownElement(const UnknownElement& other) : m_imp(other.m_imp->clone()) {}
UnknownElement::UnknownElement(const Object& value) : m_imp(std::make_unique<Imp_T<Object>>(value)) {}
UnknownElement::UnknownElement(const Array& value) : m_imp(std::make_unique<Imp_T<Array>>(value)) {}
UnknownElement::UnknownElement(const Number& value) : m_imp(std::make_unique<Imp_T<Number>>(value)) {}
UnknownElement::UnknownElement(const Boolean& value) : m_imp(std::make_unique<Imp_T<Boolean>>(value)) {}
UnknownElement::UnknownElement(const String& value) : m_imp(std::make_unique<Imp_T<String>>(value)) {}
UnknownElement::UnknownElement(const Null& value) : m_imp(std::make_unique<Imp_T<Null>>(value)) {}
UnknownElement::~UnknownElement() = default;

UnknownElement& UnknownElement::operator=(const UnknownElement& other)
{
    if (this != &other) {
        std::unique_ptr<Imp> copy = other.m_imp->clone(); // may throw: the old value stays
        // The old tree dies with copy, after the clone is made, so assigning an element one of its
        // own descendants works.
        m_imp.swap(copy);
    }
    return *this;
}

void UnknownElement::accept(Visitor& visitor)
{
    m_imp->accept(visitor);
}

void UnknownElement::accept(ConstVisitor& visitor) const
{
    m_imp->accept(visitor);
}

bool UnknownElement::operator==(const UnknownElement& other) const
{
    // The other holder is visited by a cast for this one's kind, which finds nothing on a
    // mismatch: number 1 never equals boolean true.
    return m_imp->compare(*other.m_imp);
}

Object::iterator Object::find(const std::string& name)
{
    for (auto it = m_members.begin(); it != m_members.end(); ++it)
        if (it->name == name)
            return it;
    return m_members.end();
}

Object::const_iterator Object::find(const std::string& name) const
{
    for (auto it = m_members.begin(); it != m_members.end(); ++it)
        if (it->name == name)
            return it;
    return m_members.end();
}

Object::iterator Object::insert(const Member& member)
{
    if (find(member.name) != m_members.end())
        throw Exception("Object member already exists: " + member.name);
    return m_members.insert(m_members.end(), member);
}

Object::iterator Object::insert(Member&& member)
{
    // Checked before anything is taken, so a throw leaves the caller's member intact.
    if (find(member.name) != m_members.end())
        throw Exception("Object member already exists: " + member.name);
    auto it = m_members.insert(m_members.end(), Member(std::move(member.name)));
    // The caller's element ends up holding the new member's null.
    it->element.swap(member.element);
    return it;
}

// Even a mere lookup adds a missing name; use find() to test for one. The reference survives later
// insertions, since list nodes stay put.
UnknownElement& Object::operator[](const std::string& name)
{
    auto it = find(name);
    if (it == m_members.end())
        it = m_members.insert(m_members.end(), Member(name));
    return it->element;
}

UnknownElement& Array::append(const UnknownElement& element)
{
    m_elements.push_back(element);
    // Later appends keep this reference valid, though they invalidate the deque's iterators.
    return m_elements.back();
}

} // namespace json
