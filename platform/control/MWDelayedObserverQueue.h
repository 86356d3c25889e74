// MWDelayedObserverQueue.h - delayed observers waiting to be told, by priority.
//
// `enqueueObserver` queues an observer once (queuing it again while it waits changes nothing);
// an observer of immediate priority is told at once instead. `notifyObserversUpToPriority` then
// tells the waiting observers of that priority and the ones before it, first priority first and
// in the order they were queued within a priority, each taken off the queue before it is told.
// Observers queued while others are told are told in the same pass when their priority is within
// the bound, before any of a later priority. There is no event loop in this system: the owner of
// an event (an application, an interface after an edit) asks the queue to notify at its end,
// usually up to `MWObserverPrioritySixth`, leaving `MWObserverPriorityLater` for an explicit call.
//
// A queue does not own its observers: one that goes away while queued is dropped. A queue may be
// used from several threads; observers are told outside its lock, on the thread that asks.
#ifndef CONTROL_MWDELAYEDOBSERVERQUEUE_H
#define CONTROL_MWDELAYEDOBSERVERQUEUE_H

#include "control/MWControlExport.h"
#include "control/MWDelayedObserver.h"
#include "plinth/BXArray.h"
#include "plinth/BXWeak.h"

#include <array>
#include <deque>
#include <mutex>

class MWCONTROL_EXPORT MWDelayedObserverQueue : public BXObject {
    BX_CLASS(MWDelayedObserverQueue, BXObject)

    MWDelayedObserverQueue();
    ~MWDelayedObserverQueue() override;

    // The process's queue; it lives until the process ends.
    static MWDelayedObserverQueue* defaultObserverQueue();

    // Raises BXInvalidArgumentException for none.
    void enqueueObserver(MWDelayedObserver* observer);
    void dequeueObserver(MWDelayedObserver* observer);
    void notifyObserversUpToPriority(MWObserverPriority priority);

    // The modes of an event loop in which the queue would be notified. With no event loop here
    // they are kept and answered only (none at first).
    Ref<BXArray> runLoopModes();
    void setRunLoopModes(BXArray* modes);

private:
    // The next observer to tell within the bound, taken off the queue; none when there is none.
    Ref<MWDelayedObserver> takeNext(MWObserverPriority priority);

    std::mutex _lock;
    std::array<std::deque<BXWeak<MWDelayedObserver>>, MWObserverNumberOfPriorities> _waiting;
    Ref<BXArray> _runLoopModes;
};

#endif
