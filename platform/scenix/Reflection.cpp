/*
 * Keeps properties by name and passes change notices from a subject to its observers. Observers
 * are held as plain pointers without a reference, so one must detach before it is destroyed.
 */
#include "platform/scenix/Reflection.h"

#include <algorithm>

namespace nvutil {

bool PropertyListImpl::addProperty(const std::string& name, Property* property)
{
    // Refusing comes before the SmartPtr is built, so a refused property's count is not touched.
    if (property == nullptr || m_byName.count(name) != 0)
        return false;
    m_byName.emplace(name, SmartPtr<Property>(property));
    // The map sorts by name; this list keeps the order of adding for access by index.
    m_order.push_back(name);
    return true;
}

Property* PropertyListImpl::getProperty(const std::string& name) const
{
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second.get();
}

bool PropertyListImpl::hasProperty(const Property* property) const
{
    return property != nullptr && std::any_of(m_byName.begin(), m_byName.end(),
                                              [&](const auto& entry) { return entry.second.get() == property; });
}

bool Subject::attach(Observer* observer)
{
    if (observer == nullptr || std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        return false;
    m_observers.push_back(observer);
    return true;
}

bool Subject::detach(Observer* observer)
{
    const auto it = std::find(m_observers.begin(), m_observers.end(), observer);
    if (it == m_observers.end())
        return false;
    m_observers.erase(it);
    return true;
}

void Subject::notify(Property* property) const
{
    // A copy: an observer may detach itself while it is told.
    const std::vector<Observer*> observers = m_observers;
    for (Observer* o : observers)
        o->onNotify(*this, property);
}

void Subject::notify(const Subject& subject, unsigned flags) const
{
    // Copied here too, so a callback may attach or detach; an observer detached midway is still
    // told in this round.
    const std::vector<Observer*> observers = m_observers;
    for (Observer* o : observers)
        o->onNotifyFlags(subject, flags);
}

const ReflectionInfo& Reflection::getReflectionInfo() const
{
    // One empty description serves all objects whose class does not override this.
    static const ReflectionInfo empty;
    return empty;
}

} // namespace nvutil
