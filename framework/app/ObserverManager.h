/*
 * Holds raw pointers to observers and calls a chosen method on them in list order. While
 * m_notifying is set the vector keeps its length: add and remove work on the pending lists or
 * blank a slot, so the index loop in notify stays valid even when an observer notifies again. The
 * outermost notify then applies the changes through finishNotification. Observers are not owned,
 * so each must be removed before it is deleted.
 */
#pragma once

// The observer list of one interface: stable while it notifies. Observers may join or leave
// from inside a notification; the list applies those changes when the notification ends.

#include "platform/kvutils/BasicLogger.h"

#include <algorithm>
#include <vector>

namespace ORV {

template <typename Observer>
class ObserverManager
{
public:
    /// How a removal made during a notification is carried out.
    enum RemoveMode { NullSlot = 1, QueueRemoval = 2 };

    explicit ObserverManager(KVutils::BasicLogger* logger = nullptr) : m_logger(logger) {}
    ObserverManager(const ObserverManager&) = delete;
    ObserverManager& operator=(const ObserverManager&) = delete;

    /// Cancels a pending removal of observer; otherwise appends it unless present (queued
    /// while a notification runs).
    void add(Observer* observer)
    {
        if (observer == nullptr)
            return;
        // An observer removed with QueueRemoval and added again in the same notification keeps its
        // old place in the order.
        if (erase(m_pendingRemovals, observer))
            return;
        if (m_notifying) {
            // An observer whose slot was blanked is no longer in m_observers, so it is queued here
            // and rejoins at the end.
            if (!contains(m_pendingAdditions, observer) && !contains(m_observers, observer))
                m_pendingAdditions.push_back(observer);
            return;
        }
        if (!contains(m_observers, observer))
            m_observers.push_back(observer);
    }

    void remove(Observer* observer, RemoveMode mode = QueueRemoval)
    {
        // Added and removed within one notification, the observer never enters the list.
        if (erase(m_pendingAdditions, observer))
            return;
        auto slot = std::find(m_observers.begin(), m_observers.end(), observer);
        // The null test is needed because a slot blanked by NullSlot would match a null observer.
        if (observer == nullptr || slot == m_observers.end()) {
            if (m_logger != nullptr)
                m_logger->log(KVutils::BasicLogger::Warning, L"Observer not found in ObserverManager::remove()");
            return;
        }
        // NullSlot drops the pointer at once; QueueRemoval leaves it in the list until the
        // notification ends, though notify skips it from now on.
        if (!m_notifying)
            m_observers.erase(slot);
        else if (mode == NullSlot)
            *slot = nullptr;
        else if (!contains(m_pendingRemovals, observer))
            m_pendingRemovals.push_back(observer);
    }

    /// Calls (observer->*operation)(args...) on every observer in order.
    template <typename... Params, typename... Args>
    void notify(void (Observer::*operation)(Params...), Args&&... args)
    {
        // A nested call finds the flag already set and leaves the clean-up to the outer one, whose
        // loop still relies on its index.
        const bool outermost = !m_notifying;
        m_notifying = true;
        for (std::size_t i = 0; i < m_observers.size(); ++i) {
            Observer* observer = m_observers[i];
            // Tested just before each call, so an observer removed by an earlier one in this pass
            // is not called. The arguments are not forwarded, since a value moved into the first
            // call would be spent for the second.
            if (observer != nullptr && !contains(m_pendingRemovals, observer))
                (observer->*operation)(args...);
        }
        if (outermost)
            finishNotification();
    }

    // During a notification this is still true for an observer queued for removal and false for
    // one waiting to join.
    bool contains(const Observer* observer) const { return contains(m_observers, observer); }
    std::size_t size() const { return m_observers.size(); }
    bool notifying() const { return m_notifying; }

private:
    void finishNotification()
    {
        m_notifying = false;
        // Blanked slots go first, then queued removals, then additions: [A, null, B, C] with B
        // leaving and D joining becomes [A, C, D].
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), nullptr), m_observers.end());
        for (Observer* observer : m_pendingRemovals)
            erase(m_observers, observer);
        m_pendingRemovals.clear();
        for (Observer* observer : m_pendingAdditions)
            if (!contains(m_observers, observer))
                m_observers.push_back(observer);
        m_pendingAdditions.clear();
    }

    static bool contains(const std::vector<Observer*>& list, const Observer* observer)
    {
        return std::find(list.begin(), list.end(), observer) != list.end();
    }

    static bool erase(std::vector<Observer*>& list, Observer* observer)
    {
        auto it = std::find(list.begin(), list.end(), observer);
        if (it == list.end())
            return false;
        list.erase(it);
        return true;
    }

    std::vector<Observer*> m_observers;
    std::vector<Observer*> m_pendingAdditions;
    std::vector<Observer*> m_pendingRemovals;
    bool m_notifying = false;
    KVutils::BasicLogger* m_logger;
};

} // namespace ORV
