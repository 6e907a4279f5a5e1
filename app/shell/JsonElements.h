#pragma once

// The in-memory JSON document: a tree of six kinds of value behind one value handle.
// Names and strings are 8-bit byte strings with no encoding imposed; numbers are doubles.
// This model and the reader report failures by throwing json::Exception (the watch-file
// loader catches and shows them); nothing else in the program throws its own exceptions.

#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>

namespace json {

class Object;
class Array;
class Null;
template <typename T> class TrivialType_T;
using Number = TrivialType_T<double>;
using Boolean = TrivialType_T<bool>;
using String = TrivialType_T<std::string>;

/// A failure of the model or the reader; what() is the message.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

/// Mutable access to the value an element holds, one visit per kind.
class Visitor
{
public:
    virtual ~Visitor() = default;
    virtual void visit(Null& value) = 0;
    virtual void visit(Boolean& value) = 0;
    virtual void visit(String& value) = 0;
    virtual void visit(Number& value) = 0;
    virtual void visit(Object& value) = 0;
    virtual void visit(Array& value) = 0;
};

/// Read-only access to the value an element holds, one visit per kind.
class ConstVisitor
{
public:
    virtual ~ConstVisitor() = default;
    virtual void visit(const Null& value) = 0;
    virtual void visit(const Boolean& value) = 0;
    virtual void visit(const String& value) = 0;
    virtual void visit(const Number& value) = 0;
    virtual void visit(const Object& value) = 0;
    virtual void visit(const Array& value) = 0;
};

/// A number, boolean or string value.
template <typename T>
class TrivialType_T
{
public:
    TrivialType_T(const T& value = T()) : m_value(value) {}
    operator T&() { return m_value; }
    operator const T&() const { return m_value; }
    T& value() { return m_value; }
    const T& value() const { return m_value; }
    bool operator==(const TrivialType_T& other) const { return m_value == other.m_value; }

private:
    T m_value;
};

/// The null value.
class Null
{
public:
    bool operator==(const Null&) const { return true; }
};

/// One JSON value of any kind; a default element is null. Copies are deep.
class UnknownElement
{
public:
    UnknownElement();
    UnknownElement(const UnknownElement& other);
    UnknownElement(const Object& value);
    UnknownElement(const Array& value);
    UnknownElement(const Number& value);
    UnknownElement(const Boolean& value);
    UnknownElement(const String& value);
    UnknownElement(const Null& value);
    ~UnknownElement();

    /// Clones the source before dropping the old value, so self-assignment is harmless.
    UnknownElement& operator=(const UnknownElement& other);

    /// The held value of kind T; another kind is first replaced by an empty T. Never fails.
    template <typename T> T& convertTo();

    /// The held value when it is of kind T, else null.
    template <typename T> const T* cast() const;

    void accept(Visitor& visitor);
    void accept(ConstVisitor& visitor) const;

    /// Exchanges the two values without copying either tree.
    void swap(UnknownElement& other) noexcept { m_imp.swap(other.m_imp); }

    /// Equal only when the kinds match and the values compare equal (members in order).
    bool operator==(const UnknownElement& other) const;
    bool operator!=(const UnknownElement& other) const { return !(*this == other); }

    class Imp;
    template <typename T> class Imp_T;
    class CastVisitor;
    template <typename T> class CastVisitor_T;
    class ConstCastVisitor;
    template <typename T> class ConstCastVisitor_T;

private:
    std::unique_ptr<Imp> m_imp;
};

/// A named member of an object.
struct ObjectMember
{
    ObjectMember(const std::string& memberName = std::string(), const UnknownElement& memberElement = UnknownElement())
        : name(memberName), element(memberElement)
    {
    }
    bool operator==(const ObjectMember& other) const { return name == other.name && element == other.element; }

    std::string name;
    UnknownElement element;
};

/// Members in insertion order with unique names, found by a linear search.
class Object
{
public:
    using Member = ObjectMember;
    using Members = std::list<Member>;
    using iterator = Members::iterator;
    using const_iterator = Members::const_iterator;

    iterator begin() { return m_members.begin(); }
    iterator end() { return m_members.end(); }
    const_iterator begin() const { return m_members.begin(); }
    const_iterator end() const { return m_members.end(); }
    std::size_t size() const { return m_members.size(); }
    bool empty() const { return m_members.empty(); }

    /// The first member with exactly this name (byte for byte), or end().
    iterator find(const std::string& name);
    const_iterator find(const std::string& name) const;

    /// Appends the member; a name already present throws json::Exception and changes nothing.
    iterator insert(const Member& member);
    /// As above, taking the member's tree over instead of copying it.
    iterator insert(Member&& member);

    /// The member's element; a missing name is appended holding null.
    UnknownElement& operator[](const std::string& name);

    void clear() { m_members.clear(); }
    bool operator==(const Object& other) const { return m_members == other.m_members; }

private:
    // The reader appends members itself: it finds duplicates of large objects in a name set.
    friend class Reader;
    Members m_members;
};

/// Elements in order.
class Array
{
public:
    using Elements = std::deque<UnknownElement>;
    using iterator = Elements::iterator;
    using const_iterator = Elements::const_iterator;

    iterator begin() { return m_elements.begin(); }
    iterator end() { return m_elements.end(); }
    const_iterator begin() const { return m_elements.begin(); }
    const_iterator end() const { return m_elements.end(); }
    std::size_t size() const { return m_elements.size(); }
    bool empty() const { return m_elements.empty(); }

    /// Copies the element to the end and returns the copy.
    UnknownElement& append(const UnknownElement& element);

    UnknownElement& operator[](std::size_t index) { return m_elements[index]; }
    const UnknownElement& operator[](std::size_t index) const { return m_elements[index]; }

    void clear() { m_elements.clear(); }
    bool operator==(const Array& other) const { return m_elements == other.m_elements; }

private:
    // The reader makes each element in place, of its kind.
    friend class Reader;
    Elements m_elements;
};

// --- the polymorphic holder behind an element -------------------------------------------

class UnknownElement::Imp
{
public:
    virtual ~Imp() = default;
    virtual std::unique_ptr<Imp> clone() const = 0;
    virtual bool compare(const Imp& other) const = 0;
    virtual void accept(ConstVisitor& visitor) const = 0;
    virtual void accept(Visitor& visitor) = 0;
};

class UnknownElement::CastVisitor : public Visitor
{
public:
    void visit(Null&) override {}
    void visit(Boolean&) override {}
    void visit(String&) override {}
    void visit(Number&) override {}
    void visit(Object&) override {}
    void visit(Array&) override {}
};

template <typename T>
class UnknownElement::CastVisitor_T : public UnknownElement::CastVisitor
{
public:
    using CastVisitor::visit;
    void visit(T& value) override { found = &value; }
    T* found = nullptr;
};

class UnknownElement::ConstCastVisitor : public ConstVisitor
{
public:
    void visit(const Null&) override {}
    void visit(const Boolean&) override {}
    void visit(const String&) override {}
    void visit(const Number&) override {}
    void visit(const Object&) override {}
    void visit(const Array&) override {}
};

template <typename T>
class UnknownElement::ConstCastVisitor_T : public UnknownElement::ConstCastVisitor
{
public:
    using ConstCastVisitor::visit;
    void visit(const T& value) override { found = &value; }
    const T* found = nullptr;
};

template <typename T>
class UnknownElement::Imp_T : public UnknownElement::Imp
{
public:
    explicit Imp_T(const T& value) : m_value(value) {}
    std::unique_ptr<Imp> clone() const override { return std::make_unique<Imp_T<T>>(m_value); }
    bool compare(const Imp& other) const override
    {
        ConstCastVisitor_T<T> castVisitor;
        other.accept(castVisitor);
        return castVisitor.found != nullptr && m_value == *castVisitor.found;
    }
    void accept(ConstVisitor& visitor) const override { visitor.visit(m_value); }
    void accept(Visitor& visitor) override { visitor.visit(m_value); }

private:
    T m_value;
};

template <typename T>
T& UnknownElement::convertTo()
{
    CastVisitor_T<T> castVisitor;
    m_imp->accept(castVisitor);
    if (castVisitor.found == nullptr) {
        *this = UnknownElement(T());
        m_imp->accept(castVisitor);
    }
    return *castVisitor.found;
}

template <typename T>
const T* UnknownElement::cast() const
{
    ConstCastVisitor_T<T> castVisitor;
    m_imp->accept(castVisitor);
    return castVisitor.found;
}

} // namespace json
