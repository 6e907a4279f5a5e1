#pragma once

// Named, typed properties of a class, read and written on its objects, and the observers
// told when one changes. Input devices publish their buttons, keys and pointer this way.

#include "platform/scenix/Math.h"
#include "platform/scenix/RCObject.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nvutil {

class Reflection;
class Subject;

/// Value type codes of properties.
enum PropertyType : unsigned
{
    PROPERTY_TYPE_INT = 4,
    PROPERTY_TYPE_VEC2I = 5,
    PROPERTY_TYPE_BOOL = 18
};

/// A property of a class; counted, shared by every object of the class.
class SCENIX_API Property : public RCObject
{
public:
    virtual unsigned getType() const = 0;
    /// Further descriptions a property may carry; none here.
    virtual unsigned getSemantic() const { return 0; }
    virtual std::string getAnnotation() const { return {}; }

protected:
    Property() = default;
};

template <typename T>
struct PropertyTypeOf;
template <>
struct PropertyTypeOf<bool>
{
    static constexpr unsigned value = PROPERTY_TYPE_BOOL;
};
template <>
struct PropertyTypeOf<int>
{
    static constexpr unsigned value = PROPERTY_TYPE_INT;
};
template <>
struct PropertyTypeOf<nvmath::Vec2i>
{
    static constexpr unsigned value = PROPERTY_TYPE_VEC2I;
};

/// A property holding values of type T.
template <typename T>
class TypedProperty : public Property
{
public:
    unsigned getType() const override { return PropertyTypeOf<T>::value; }
    virtual T getValue(const Reflection& object) const = 0;
    /// Writes the value; notifies nobody.
    virtual void setValue(Reflection& object, const T& value) const = 0;
};

/// A property bound to a data member of Owner (a class derived from Reflection).
template <typename Owner, typename T>
class MemberProperty final : public TypedProperty<T>
{
public:
    static SmartPtr<Property> create(T Owner::*member) { return SmartPtr<Property>(new MemberProperty(member)); }

    T getValue(const Reflection& object) const override { return static_cast<const Owner&>(object).*m_member; }
    void setValue(Reflection& object, const T& value) const override { static_cast<Owner&>(object).*m_member = value; }

private:
    explicit MemberProperty(T Owner::*member) : m_member(member) {}

    T Owner::*m_member;
};

/// Properties by name, in the order they were added.
class SCENIX_API PropertyListImpl
{
public:
    /// Adds property under name (taking a reference); false when the name is taken or the
    /// property is null.
    bool addProperty(const std::string& name, Property* property);
    /// The property of that name, or null.
    Property* getProperty(const std::string& name) const;
    bool hasProperty(const Property* property) const;
    unsigned getPropertyCount() const { return unsigned(m_order.size()); }
    const std::string& getPropertyName(unsigned i) const { return m_order[i]; }

private:
    std::map<std::string, SmartPtr<Property>> m_byName;
    std::vector<std::string> m_order;
};

/// The reflection description of one class: its name and properties.
class SCENIX_API ReflectionInfo : public PropertyListImpl
{
public:
    const std::string& getClassName() const { return m_className; }
    void setClassName(const std::string& name) { m_className = name; }

private:
    std::string m_className;
};

/// A new description filled by build (called with the description).
template <typename Builder>
std::unique_ptr<ReflectionInfo> createReflectionInfo(Builder build)
{
    auto info = std::make_unique<ReflectionInfo>();
    build(*info);
    return info;
}

/// Told by a subject that one of its properties (or none) changed.
class SCENIX_API Observer
{
public:
    virtual ~Observer() = default;
    virtual void onNotify(const Subject& subject, Property* property) = 0;
    /// A change described by flags only.
    virtual void onNotifyFlags(const Subject&, unsigned) {}
};

/// Keeps observers and tells them of changes, in attachment order.
class SCENIX_API Subject
{
public:
    virtual ~Subject() = default;

    /// False when the observer is null or already attached.
    bool attach(Observer* observer);
    /// False when it was not attached.
    bool detach(Observer* observer);
    void notify(Property* property) const;
    void notify(const Subject& subject, unsigned flags) const;

private:
    std::vector<Observer*> m_observers;
};

/// A subject whose class publishes properties through its reflection description.
class SCENIX_API Reflection : public Subject
{
public:
    /// The description of the object's class; the base class has an empty one.
    virtual const ReflectionInfo& getReflectionInfo() const;
    /// The property of that name, or null.
    Property* getProperty(const std::string& name) const { return getReflectionInfo().getProperty(name); }
    bool hasProperty(const std::string& name) const { return getProperty(name) != nullptr; }
    bool hasProperty(const Property* property) const { return getReflectionInfo().hasProperty(property); }

    /// Reads property on this object into value; false when it is null or of another type.
    template <typename T>
    bool getValue(const Property* property, T& value) const
    {
        if (property == nullptr || property->getType() != PropertyTypeOf<T>::value)
            return false;
        value = static_cast<const TypedProperty<T>*>(property)->getValue(*this);
        return true;
    }
    /// Writes value through property (notifying nobody); false as for getValue.
    template <typename T>
    bool setValue(const Property* property, const T& value)
    {
        if (property == nullptr || property->getType() != PropertyTypeOf<T>::value)
            return false;
        static_cast<const TypedProperty<T>*>(property)->setValue(*this, value);
        return true;
    }
};

} // namespace nvutil
