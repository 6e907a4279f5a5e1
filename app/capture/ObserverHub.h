#pragma once

// The one place the capture side tells the rest of the program what happened: five
// observer lists, each under its own recursive lock (an observer may register or
// unregister inside a notification of its own list). No code holds two of the locks.

#include "app/capture/ObserverManager.h"
#include "app/capture/qScopeConnectionObserver.h"
#include "app/capture/qScopeNetBufferObserver.h"
#include "app/capture/qScopePlaybackObserver.h"
#include "app/capture/qScopeScenegraphObserver.h"
#include "app/capture/qScopeTimelineObserver.h"

#include <cstdint>
#include <mutex>

class ObserverHub
{
public:
    /// Publishes itself in g_observerHub.
    ObserverHub();
    ObserverHub(const ObserverHub&) = delete;
    ObserverHub& operator=(const ObserverHub&) = delete;
    ~ObserverHub();

    void addConnectionObserver(qScopeConnectionObserver* observer);
    void removeConnectionObserver(qScopeConnectionObserver* observer);
    void addNetBufferObserver(qScopeNetBufferObserver* observer);
    void removeNetBufferObserver(qScopeNetBufferObserver* observer);
    void addPlaybackObserver(qScopePlaybackObserver* observer);
    void removePlaybackObserver(qScopePlaybackObserver* observer);
    void addTimelineObserver(qScopeTimelineObserver* observer);
    void removeTimelineObserver(qScopeTimelineObserver* observer);
    void addScenegraphObserver(qScopeScenegraphObserver* observer);
    void removeScenegraphObserver(qScopeScenegraphObserver* observer);

    /// The connection notifies its list with a chosen operation (onConnecting, ...).
    void notifyConnection(void (qScopeConnectionObserver::*operation)());

    void notifyNetBufferReset(qScopeNetBuffer* buffer);
    void notifyNetBufferLoaded(qScopeNetBuffer* buffer);
    void notifyNetBufferChanged(qScopeNetBuffer* buffer);
    void notifyFrameBegin(std::uint32_t frame);
    /// onFrameDecoded of every observer, then onFrameDecodedLate of every observer.
    void notifyFrameDecoded(std::uint32_t frame);
    void notifyTimelineFrame(std::uint32_t frame);
    void notifySelection(const nvsg::Path* picked, bool shiftDown, bool controlDown, bool altDown);
    void notifyTrackingTarget(const nvsg::Path* target);
    void notifySceneChanged(nvsg::Node* changed);

    // The lists and their locks, for code that notifies a list itself (the caller holds
    // the list's lock around every use of the list).
    ObserverManager<qScopeConnectionObserver> connectionObservers;
    ObserverManager<qScopeNetBufferObserver> netBufferObservers;
    ObserverManager<qScopePlaybackObserver> playbackObservers;
    ObserverManager<qScopeTimelineObserver> timelineObservers;
    ObserverManager<qScopeScenegraphObserver> scenegraphObservers;

    std::recursive_mutex connectionLock;
    std::recursive_mutex netBufferLock;
    std::recursive_mutex playbackLock;
    std::recursive_mutex timelineLock;
    std::recursive_mutex scenegraphLock;
};

/// The hub of the running program; null outside its lifetime.
extern ObserverHub* g_observerHub;
