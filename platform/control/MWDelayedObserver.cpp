// MWDelayedObserver.cpp - an observer told once, later, that its objects changed.
#include "control/MWDelayedObserver.h"

#include "control/MWDelayedObserverQueue.h"
#include "control/MWObserverProxy.h"
#include "control/MWRequestConcreteImplementation.h"

#include "plinth/BXMethod.h"

BX_DEFINE_CLASS(MWDelayedObserver, BXObject)

MWDelayedObserverQueue* MWDelayedObserver::observerQueue() const { return MWDelayedObserverQueue::defaultObserverQueue(); }

void MWDelayedObserver::subjectChanged() {
    internal::MWRequestConcreteImplementation(this, "subjectChanged", MWDelayedObserver::staticClass());
}

void MWDelayedObserver::objectWillChange(BXObject*) { observerQueue()->enqueueObserver(this); }

void MWDelayedObserver::discardPendingNotification() { observerQueue()->dequeueObserver(this); }

void MWDelayedObserver::registerOperations() {
    BXClass* observer = staticClass();
    observer->addMethod("objectWillChange:", BXMethod(&MWDelayedObserver::objectWillChange));
    observer->addMethod("priority", BXMethod(&MWDelayedObserver::priority));
    observer->addMethod("observerQueue", BXMethod(&MWDelayedObserver::observerQueue));
    observer->addMethod("subjectChanged", BXMethod(&MWDelayedObserver::subjectChanged));
    observer->addMethod("discardPendingNotification", BXMethod(&MWDelayedObserver::discardPendingNotification));

    using Q = MWDelayedObserverQueue;
    BXClass* queue = Q::staticClass();
    queue->addClassMethod(BXSelectorFromString("defaultObserverQueue"), BXClassFunction(&Q::defaultObserverQueue));
    queue->addMethod("enqueueObserver:", BXMethod(&Q::enqueueObserver));
    queue->addMethod("dequeueObserver:", BXMethod(&Q::dequeueObserver));
    queue->addMethod("notifyObserversUpToPriority:", BXMethod(&Q::notifyObserversUpToPriority));

    MWObserverProxy::staticClass()->addMethod("initWithTarget:action:priority:", BXMethod(&MWObserverProxy::initWithTarget));
}
