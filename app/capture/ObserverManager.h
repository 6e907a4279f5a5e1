#pragma once

// A list of observers of one interface that stays stable while it notifies: observers may
// add and remove observers (themselves included) from inside a notification. Removals then
// leave a null slot, additions wait until the notification ends. The caller holds the
// list's lock around every operation.

#include "kvtl/pod_vector.h"
#include "platform/kvutils/BasicLogger.h"

#include <algorithm>
#include <cstddef>

template <typename Observer>
class ObserverManager
{
public:
    explicit ObserverManager(KVutils::BasicLogger* logger = nullptr) : m_logger(logger) {}
    ObserverManager(const ObserverManager&) = delete;
    ObserverManager& operator=(const ObserverManager&) = delete;

    void add(Observer* observer)
    {
        if (observer == nullptr)
            return;
        if (notifyingFlag) {
            if (!contains(m_pendingAdditions, observer) && !contains(m_observers, observer))
                m_pendingAdditions.push_back(observer);
            return;
        }
        if (!contains(m_observers, observer))
            m_observers.push_back(observer);
    }

    void remove(Observer* observer)
    {
        if (observer == nullptr)
            return;
        if (Observer** pending = find(m_pendingAdditions, observer); pending != nullptr) {
            m_pendingAdditions.erase(pending);
            return;
        }
        if (Observer** slot = find(m_observers, observer); slot != nullptr) {
            if (notifyingFlag)
                *slot = nullptr; // closed when the notification ends
            else
                m_observers.erase(slot);
            return;
        }
        if (m_logger != nullptr)
            m_logger->log(KVutils::BasicLogger::Warning, L"Observer not found in ObserverManager::remove()");
    }

    /// Calls (observer->*operation)(args...) on every observer, in registration order.
    template <typename... Params, typename... Args>
    void notifyAll(void (Observer::*operation)(Params...), Args&&... args)
    {
        beginNotification();
        callEach(operation, args...);
        endNotification();
    }

    void beginNotification()
    {
        notifyingFlag = true;
        ++m_depth;
    }

    /// Closes the gaps and appends the pending additions once the outermost notification
    /// ends: an observer may notify its own list again from inside a call.
    void endNotification()
    {
        if (m_depth > 0 && --m_depth > 0)
            return;
        notifyingFlag = false;
        Observer** kept = std::remove(m_observers.begin(), m_observers.end(), nullptr);
        while (m_observers.end() != kept)
            m_observers.pop_back();
        for (Observer* observer : m_pendingAdditions)
            if (!contains(m_observers, observer))
                m_observers.push_back(observer);
        m_pendingAdditions.clear();
    }

    std::size_t size() const { return m_observers.size(); }
    /// The observer in slot index (null for one removed during a notification).
    Observer* at(std::size_t index) const { return index < m_observers.size() ? m_observers[index] : nullptr; }
    bool contains(const Observer* observer) const { return contains(m_observers, observer); }

    /// Set while the observers are being called.
    bool notifyingFlag = false;

private:
    template <typename... Params, typename... Args>
    void callEach(void (Observer::*operation)(Params...), Args&... args)
    {
        // The length is read again at every step; removed observers leave null slots.
        for (std::size_t i = 0; i < m_observers.size(); ++i)
            if (Observer* observer = m_observers[i]; observer != nullptr)
                (observer->*operation)(args...);
    }

    static Observer** find(kvtl::pod_vector<Observer*>& list, const Observer* observer)
    {
        for (Observer*& entry : list)
            if (entry == observer)
                return &entry;
        return nullptr;
    }

    static bool contains(const kvtl::pod_vector<Observer*>& list, const Observer* observer)
    {
        return std::find(list.begin(), list.end(), observer) != list.end();
    }

    kvtl::pod_vector<Observer*> m_observers;
    kvtl::pod_vector<Observer*> m_pendingAdditions;
    KVutils::BasicLogger* m_logger;
    unsigned m_depth = 0;
};
