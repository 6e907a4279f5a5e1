#include "app/capture/ObserverHub.h"

ObserverHub* g_observerHub = nullptr;

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
} // namespace

ObserverHub::ObserverHub() { g_observerHub = this; }

ObserverHub::~ObserverHub()
{
    if (g_observerHub == this)
        g_observerHub = nullptr;
}

void ObserverHub::addConnectionObserver(qScopeConnectionObserver* observer)
{
    Guard guard(connectionLock);
    connectionObservers.add(observer);
}

void ObserverHub::removeConnectionObserver(qScopeConnectionObserver* observer)
{
    Guard guard(connectionLock);
    connectionObservers.remove(observer);
}

void ObserverHub::addNetBufferObserver(qScopeNetBufferObserver* observer)
{
    Guard guard(netBufferLock);
    netBufferObservers.add(observer);
}

void ObserverHub::removeNetBufferObserver(qScopeNetBufferObserver* observer)
{
    Guard guard(netBufferLock);
    netBufferObservers.remove(observer);
}

void ObserverHub::addPlaybackObserver(qScopePlaybackObserver* observer)
{
    Guard guard(playbackLock);
    playbackObservers.add(observer);
}

void ObserverHub::removePlaybackObserver(qScopePlaybackObserver* observer)
{
    Guard guard(playbackLock);
    playbackObservers.remove(observer);
}

void ObserverHub::addTimelineObserver(qScopeTimelineObserver* observer)
{
    Guard guard(timelineLock);
    timelineObservers.add(observer);
}

void ObserverHub::removeTimelineObserver(qScopeTimelineObserver* observer)
{
    Guard guard(timelineLock);
    timelineObservers.remove(observer);
}

void ObserverHub::addScenegraphObserver(qScopeScenegraphObserver* observer)
{
    Guard guard(scenegraphLock);
    scenegraphObservers.add(observer);
}

void ObserverHub::removeScenegraphObserver(qScopeScenegraphObserver* observer)
{
    Guard guard(scenegraphLock);
    scenegraphObservers.remove(observer);
}

void ObserverHub::notifyConnection(void (qScopeConnectionObserver::*operation)())
{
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
