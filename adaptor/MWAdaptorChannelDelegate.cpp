// MWAdaptorChannelDelegate.cpp - the delegate operations a concrete channel sends around its
// selects, fetches and evaluations, each sent only when the delegate implements it.
#include "adaptor/MWAdaptorChannel.h"

#include "control/MWFetchSpecification.h"
#include "model/MWEntity.h"
#include "plinth/BXNumber.h"
#include "sql/MWSQLExpression.h"

namespace {

// The delegate's answer to a should- operation: yes unless it answered NO.
bool allowed(BXObject* answer) {
    // Only a number that reads as false refuses. An answer that does not cast to a number counts
    // as yes, so a delegate has to say no explicitly.
    auto number = BXCast<BXNumber>(answer);
    return !number || number->boolValue();
}

}  // namespace

bool MWAdaptorChannel::delegateShouldSelectAttributes(BXArray* attributes, MWFetchSpecification* fetchSpecification,
                                                      bool lock, MWEntity* entity) {
    // The local reference keeps the delegate alive while it is being asked.
    Ref<BXObject> delegate = delegateFor(MWAdaptorChannelDelegateShouldSelectAttributes);
    // With no delegate for this operation the test stops at the first half and the select may go
    // ahead. The lock flag is boxed because the arguments of a selector are passed as objects.
    return !delegate || allowed(delegate->performSelector(
                            BXSelectorFromString("adaptorChannel:shouldSelectAttributes:fetchSpecification:lock:entity:"),
                            {this, attributes, fetchSpecification, BXNumber::numberWithBool(lock), entity}));
}

void MWAdaptorChannel::delegateDidSelectAttributes(BXArray* attributes, MWFetchSpecification* fetchSpecification, bool lock,
                                                   MWEntity* entity) {
    // Takes the same arguments in the same order as the should- operation, so a delegate can match
    // the two calls. Whatever the delegate answers is ignored.
    if (Ref<BXObject> delegate = delegateFor(MWAdaptorChannelDelegateDidSelectAttributes))
        delegate->performSelector(BXSelectorFromString("adaptorChannel:didSelectAttributes:fetchSpecification:lock:entity:"),
                                  {this, attributes, fetchSpecification, BXNumber::numberWithBool(lock), entity});
}

// A notice only: the delegate has no way to refuse the row through its answer, unlike with selects
// and expressions.
void MWAdaptorChannel::delegateWillFetchRow() {
    if (Ref<BXObject> delegate = delegateFor(MWAdaptorChannelDelegateWillFetchRow))
        delegate->performSelector(BXSelectorFromString("adaptorChannelWillFetchRow:"), {this});
}

// The delegate is handed the row itself in the message, along with the channel.
void MWAdaptorChannel::delegateDidFetchRow(BXDictionary* row) {
    if (Ref<BXObject> delegate = delegateFor(MWAdaptorChannelDelegateDidFetchRow))
        delegate->performSelector(BXSelectorFromString("adaptorChannel:didFetchRow:"), {this, row});
}

// Carries only the channel, so a delegate that wants details of the new result set has to ask the
// channel for them.
void MWAdaptorChannel::delegateDidChangeResultSet() {
    if (Ref<BXObject> delegate = delegateFor(MWAdaptorChannelDelegateDidChangeResultSet))
        delegate->performSelector(BXSelectorFromString("adaptorChannelDidChangeResultSet:"), {this});
}

void MWAdaptorChannel::delegateDidFinishFetching() {
    if (Ref<BXObject> delegate = delegateFor(MWAdaptorChannelDelegateDidFinishFetching))
        delegate->performSelector(BXSelectorFromString("adaptorChannelDidFinishFetching:"), {this});
}

bool MWAdaptorChannel::delegateShouldEvaluateExpression(MWSQLExpression* expression) {
    Ref<BXObject> delegate = delegateFor(MWAdaptorChannelDelegateShouldEvaluateExpression);
    // Follows the same rule as selects: an absent delegate, or an answer that is not a number,
    // lets the expression be evaluated.
    return !delegate ||
           allowed(delegate->performSelector(BXSelectorFromString("adaptorChannel:shouldEvaluateExpression:"), {this, expression}));
}

// Sent with the same expression object as the caller passes, and its answer is dropped.
void MWAdaptorChannel::delegateDidEvaluateExpression(MWSQLExpression* expression) {
    if (Ref<BXObject> delegate = delegateFor(MWAdaptorChannelDelegateDidEvaluateExpression))
        delegate->performSelector(BXSelectorFromString("adaptorChannel:didEvaluateExpression:"), {this, expression});
}
