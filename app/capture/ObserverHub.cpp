/*
 * Passes capture events to registered observers, one list per kind of event. Registration, removal
 * and notification each take the lock that belongs to their list and then leave the work to
 * ObserverManager, which does no locking itself. The lock stays held while the observers run, so a
 * slow observer holds up other threads that use the same list, but not those using the other
 * lists. The constructor and destructor maintain the global pointer through which the hub is
 * reached.
 */
#include "app/capture/ObserverHub.h"

ObserverHub* g_observerHub = nullptr;

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
} // namespace

ObserverHub::ObserverHub() { g_observerHub = this; }

ObserverHub::~ObserverHub()
{
    // A hub created later replaces the pointer, so destroying the earlier one must not clear it.
    if (g_observerHub == this)
        g_observerHub = nullptr;
}

namespace {

template <typename Observer>
void addUnderLock(ObserverManager<Observer>& list, std::recursive_mutex& lock, Observer* observer)
{
    Guard guard(lock);
    list.add(observer);
}

template <typename Observer>
void removeUnderLock(ObserverManager<Observer>& list, std::recursive_mutex& lock, Observer* observer)
{
    // A removal from another thread waits here for a running notification to finish, so no new
    // call on this list reaches the observer once this returns. From inside a notification the
    // recursive lock lets it through, and the slot is set to null instead.
    Guard guard(lock);
    list.remove(observer);
}

} // namespace

// clang-format off
void ObserverHub::addConnectionObserver(qScopeConnectionObserver* o) { addUnderLock(connectionObservers, connectionLock, o); }
void ObserverHub::removeConnectionObserver(qScopeConnectionObserver* o) { removeUnderLock(connectionObservers, connectionLock, o); }
void ObserverHub::addNetBufferObserver(qScopeNetBufferObserver* o) { addUnderLock(netBufferObservers, netBufferLock, o); }
void ObserverHub::removeNetBufferObserver(qScopeNetBufferObserver* o) { removeUnderLock(netBufferObservers, netBufferLock, o); }
void ObserverHub::addPlaybackObserver(qScopePlaybackObserver* o) { addUnderLock(playbackObservers, playbackLock, o); }
void ObserverHub::removePlaybackObserver(qScopePlaybackObserver* o) { removeUnderLock(playbackObservers, playbackLock, o); }
void ObserverHub::addTimelineObserver(qScopeTimelineObserver* o) { addUnderLock(timelineObservers, timelineLock, o); }
void ObserverHub::removeTimelineObserver(qScopeTimelineObserver* o) { removeUnderLock(timelineObservers, timelineLock, o); }
void ObserverHub::addScenegraphObserver(qScopeScenegraphObserver* o) { addUnderLock(scenegraphObservers, scenegraphLock, o); }
void ObserverHub::removeScenegraphObserver(qScopeScenegraphObserver* o) { removeUnderLock(scenegraphObservers, scenegraphLock, o); }
// clang-format on

void ObserverHub::notifyConnection(void (qScopeConnectionObserver::*operation)())
{
    // The lock covers the whole pass because the loop indexes the list between calls, and another
    // thread's change could move its entries.
    Guard guard(connectionLock);
    connectionObservers.notifyAll(operation);
}

void ObserverHub::notifyNetBufferReset(qScopeNetBuffer* buffer)
{
    Guard guard(netBufferLock);
    netBufferObservers.notifyAll(&qScopeNetBufferObserver::onBufferReset, buffer);
}

void ObserverHub::notifyNetBufferLoaded(qScopeNetBuffer* buffer)
{
    Guard guard(netBufferLock);
    netBufferObservers.notifyAll(&qScopeNetBufferObserver::onBufferLoaded, buffer);
}

void ObserverHub::notifyNetBufferChanged(qScopeNetBuffer* buffer)
{
    Guard guard(netBufferLock);
    netBufferObservers.notifyAll(&qScopeNetBufferObserver::onBufferChanged, buffer);
}

void ObserverHub::notifyFrameBegin(std::uint32_t frame)
{
    Guard guard(playbackLock);
    playbackObservers.notifyAll(&qScopePlaybackObserver::onFrameBegin, frame);
}

void ObserverHub::notifyFrameDecoded(std::uint32_t frame)
{
    Guard guard(playbackLock);
    // Two whole passes under one lock: every first pass ends before any second pass starts.
    playbackObservers.notifyAll(&qScopePlaybackObserver::onFrameDecoded, frame);
    // An observer added during the first pass joins the list when that pass ends, so it gets this
    // call without onFrameDecoded for the same frame, unless an outer notification of the list is
    // still running.
    playbackObservers.notifyAll(&qScopePlaybackObserver::onFrameDecodedLate, frame);
}

void ObserverHub::notifyTimelineFrame(std::uint32_t frame)
{
    Guard guard(timelineLock);
    timelineObservers.notifyAll(&qScopeTimelineObserver::onFrameSelected, frame);
}

void ObserverHub::notifySelection(const nvsg::Path* picked, bool shiftDown, bool controlDown, bool altDown)
{
    Guard guard(scenegraphLock);
    scenegraphObservers.notifyAll(&qScopeScenegraphObserver::onSelection, picked, shiftDown, controlDown, altDown);
}

void ObserverHub::notifyTrackingTarget(const nvsg::Path* target)
{
    Guard guard(scenegraphLock);
    scenegraphObservers.notifyAll(&qScopeScenegraphObserver::onTrackingTarget, target);
}

void ObserverHub::notifySceneChanged(nvsg::Node* changed)
{
    Guard guard(scenegraphLock);
    scenegraphObservers.notifyAll(&qScopeScenegraphObserver::onSceneChanged, changed);
}
