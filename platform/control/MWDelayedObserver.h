// MWDelayedObserver.h - an observer told once, later, that its objects changed.
//
// An ordinary observer of the observer center hears `objectWillChange:` before every change,
// often many times for one edit, and before the change is made. A delayed observer instead
// queues itself on its observer queue when told, and the queue calls `subjectChanged` once,
// after the changes, when its owner asks it to notify (`MWDelayedObserverQueue.h`). Interface
// code that redisplays after edits observes this way.
//
// Observers are notified in the order of their priority, first to last; an observer of priority
// `MWObserverPriorityImmediate` is not queued but told at once. A subclass supplies
// `subjectChanged` and may answer another priority (the base answers third) or another queue
// (the base answers the default queue). It registers itself with `MWObserverCenter` for the
// objects it watches, and removes itself before it goes away.
#ifndef CONTROL_MWDELAYEDOBSERVER_H
#define CONTROL_MWDELAYEDOBSERVER_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"

enum MWObserverPriority : unsigned {
    MWObserverPriorityImmediate = 0,
    MWObserverPriorityFirst,
    MWObserverPrioritySecond,
    MWObserverPriorityThird,
    MWObserverPriorityFourth,
    MWObserverPriorityFifth,
    MWObserverPrioritySixth,
    MWObserverPriorityLater,
};
inline constexpr unsigned MWObserverNumberOfPriorities = MWObserverPriorityLater + 1;

class MWDelayedObserverQueue;

class MWCONTROL_EXPORT MWDelayedObserver : public BXObject {
    BX_CLASS(MWDelayedObserver, BXObject)

    virtual MWObserverPriority priority() const { return MWObserverPriorityThird; }
    virtual MWDelayedObserverQueue* observerQueue() const;
    // Called by the queue once for the changes since the observer was queued. Raises
    // BXInternalInconsistencyException here: subclasses supply it.
    virtual void subjectChanged();

    // What the observer center sends: queues this observer on its queue.
    void objectWillChange(BXObject* object);
    // Takes this observer off its queue: the changes so far will not be announced.
    void discardPendingNotification();

    // Registers delayed observers, their queues and proxies by name (from the library's
    // registration function); the Java binding table registers their operations.
    static void registerOperations();
};

#endif
