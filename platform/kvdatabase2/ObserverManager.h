/*
 * Keeps a list of observer pointers it does not own and calls each live one in the order it was
 * added. While a notification runs, the list neither grows nor shifts, so the running index stays
 * valid although callbacks add and remove observers. The end of the notification then brings the
 * list up to date.
 */
#pragma once

// An observer list that may be changed while it notifies: additions wait until the
// notification ends, removals blank the slot and the gaps close afterwards.

#include "platform/kvdatabase2/Library.h"

#include <algorithm>
#include <vector>

namespace db2 {

template <typename Observer>
class ObserverManager
{
public:
    void add(Observer* observer)
    {
        auto queuedRemoval = std::find(m_pendingRemove.begin(), m_pendingRemove.end(), observer);
        if (queuedRemoval != m_pendingRemove.end()) {
            m_pendingRemove.erase(queuedRemoval);
            return;
        }
        if (m_notifying) {
            // An observer that is already live may be queued too; the check at the end of the
            // notification keeps it from being listed twice.
            if (std::find(m_pendingAdd.begin(), m_pendingAdd.end(), observer) == m_pendingAdd.end())
                m_pendingAdd.push_back(observer);
            return;
        }
        if (std::find(m_live.begin(), m_live.end(), observer) == m_live.end())
            m_live.push_back(observer);
    }

    void remove(Observer* observer)
    {
        // An addition still waiting is simply cancelled, so that observer is not called.
        auto queuedAdd = std::find(m_pendingAdd.begin(), m_pendingAdd.end(), observer);
        if (queuedAdd != m_pendingAdd.end()) {
            m_pendingAdd.erase(queuedAdd);
            return;
        }
        auto live = std::find(m_live.begin(), m_live.end(), observer);
        if (live == m_live.end()) {
            if (m_warn)
                logMessage(1, L"Observer not found in ObserverManager::remove()");
            return;
        }
        // Erasing here would move later observers down one slot and make the running loop skip
        // one.
        if (m_notifying)
            *live = nullptr;
        else
            m_live.erase(live);
    }

    template <typename Call>
    void notify(Call call)
    {
        m_notifying = true;
        // With A, B and C live, if B removes A and adds D, slot 0 goes blank, C is still called at
        // index 2, and the list ends as B, C, D.
        for (std::size_t i = 0; i < m_live.size(); ++i)
            if (m_live[i] != nullptr)
                call(m_live[i]);
        m_notifying = false;
        m_live.erase(std::remove(m_live.begin(), m_live.end(), nullptr), m_live.end());
        for (Observer* removed : m_pendingRemove)
            m_live.erase(std::remove(m_live.begin(), m_live.end(), removed), m_live.end());
        for (Observer* added : m_pendingAdd)
            if (std::find(m_live.begin(), m_live.end(), added) == m_live.end())
                m_live.push_back(added);
        m_pendingAdd.clear();
        m_pendingRemove.clear();
    }

    // During a notification, a queued observer that is not yet live is not found.
    bool contains(const Observer* observer) const
    {
        return std::find(m_live.begin(), m_live.end(), observer) != m_live.end();
    }
    // Counts blanked slots too until the notification ends.
    std::size_t size() const { return m_live.size(); }
    void setWarnings(bool warn) { m_warn = warn; }

private:
    // Holds null only while a notification runs.
    std::vector<Observer*> m_live;
    std::vector<Observer*> m_pendingAdd;
    std::vector<Observer*> m_pendingRemove;
    bool m_notifying = false;
    bool m_warn = true;
};

} // namespace db2
