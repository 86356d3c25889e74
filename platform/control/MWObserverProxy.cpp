// MWObserverProxy.cpp - a delayed observer that sends an operation to a target when told.
#include "control/MWObserverProxy.h"

#include "plinth/BXException.h"

// Checks target and action once, at initialization, so that a later change notice only has to load
// the weakly held target and send the action.
BX_DEFINE_CLASS(MWObserverProxy, MWDelayedObserver)

MWObserverProxy::MWObserverProxy() = default;
MWObserverProxy::~MWObserverProxy() = default;

MWObserverProxy* MWObserverProxy::initWithTarget(BXObject* target, BXSelector action, MWObserverPriority priority) {
    if (!target) BXException::raise(BXInvalidArgumentException, "no target given for observer action \"%s\"", action);
    // An action with two or more arguments is refused because subjectChanged has only the proxy to
    // pass.
    if (!action || action.argumentCount() > 1 || !target->respondsToSelector(action))
        BXException::raise(BXInvalidArgumentException, "target of class \"%s\" does not answer \"%s\" with at most one argument",
                           target->className(), action);
    _target = target;
    _action = action;
    _priority = priority;
    return this;
}

void MWObserverProxy::subjectChanged() {
    // The counted reference keeps the target alive until the action returns.
    Ref<BXObject> target = _target.load();
    if (!target) return;
    if (_action.argumentCount() == 1) (void)target->performSelector(_action, {this});
    else (void)target->performSelector(_action);
}
