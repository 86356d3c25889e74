// MWDelayedObserver.cpp - an observer told once, later, that its objects changed.
#include "control/MWDelayedObserver.h"

#include "control/MWDelayedObserverQueue.h"
#include "control/MWObserverProxy.h"
#include "control/MWRequestConcreteImplementation.h"

#include "plinth/BXMethod.h"

// Turns the message sent before a change into an entry on a queue and leaves the later reaction to
// subclasses. Queuing and discarding both go through observerQueue(), so it must keep answering
// the same queue while an entry waits, or discarding misses that entry.
BX_DEFINE_CLASS(MWDelayedObserver, BXObject)

MWDelayedObserverQueue* MWDelayedObserver::observerQueue() const { return MWDelayedObserverQueue::defaultObserverQueue(); }

void MWDelayedObserver::subjectChanged() {
    internal::MWRequestConcreteImplementation(this, "subjectChanged", MWDelayedObserver::staticClass());
}

// The changed object is not passed on, and subjectChanged takes no argument.
void MWDelayedObserver::objectWillChange(BXObject*) { observerQueue()->enqueueObserver(this); }

void MWDelayedObserver::discardPendingNotification() { observerQueue()->dequeueObserver(this); }

void MWDelayedObserver::registerOperations() {
    staticClass();
    MWDelayedObserverQueue::staticClass();
    MWObserverProxy::staticClass();
}
