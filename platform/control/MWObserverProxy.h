// MWObserverProxy.h - a delayed observer that sends an operation to a target when told.
//
// Lets an object that is no delayed observer itself hear about changes once, later: the proxy
// is registered with the observer center for the objects, and its `subjectChanged` sends the
// action, by name, to the target, with the proxy as argument when the action takes one. The
// target is not owned: a proxy whose target went away sends nothing.
#ifndef CONTROL_MWOBSERVERPROXY_H
#define CONTROL_MWOBSERVERPROXY_H

#include "control/MWControlExport.h"
#include "control/MWDelayedObserver.h"
#include "plinth/BXWeak.h"

class MWCONTROL_EXPORT MWObserverProxy : public MWDelayedObserver {
    BX_CLASS(MWObserverProxy, MWDelayedObserver)

    MWObserverProxy();
    ~MWObserverProxy() override;
    // Raises BXInvalidArgumentException when the target does not answer the action.
    MWObserverProxy* initWithTarget(BXObject* target, BXSelector action, MWObserverPriority priority);

    MWObserverPriority priority() const override { return _priority; }
    void subjectChanged() override;

private:
    BXWeak<BXObject> _target;
    BXSelector _action{};
    MWObserverPriority _priority = MWObserverPriorityThird;
};

#endif
