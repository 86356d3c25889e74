// MWAdaptorChannelOperations.cpp - the row operations every channel shares: single rows, locks, batches.
//
// Each is built on the must-implement operations of the concrete channel, so that every adaptor
// reports the same failures the same way: saving tells an optimistic-locking failure by
// MWAdaptorFailureKey, and finds the operation that failed a batch under
// MWFailedAdaptorOperationKey.
#include "adaptor/MWAdaptorChannel.h"

#include "adaptor/MWAdaptorContext.h"
#include "adaptor/MWAdaptorException.h"
#include "adaptor/MWAdaptorOperation.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"

#include "control/MWFetchSpecification.h"
#include "plinth/BXDeferredReleasePool.h"

namespace {

// Adds checks and batching on top of the concrete channel's many-row operations. Single-row
// updates and deletes run the many-row form and then judge its count, while a lock selects with
// locking and compares the fetched row with a snapshot. A batch sends its operations one by one
// through performAdaptorOperation and stops at the first adaptor failure. Locks and batched
// operations begin a transaction when none is open, but nothing here commits or rolls back, so
// ending it is up to the caller.
void beginTransactionUnlessOpen(MWAdaptorContext* context) {
    if (context && context->transactionNestingLevel() == 0) context->beginTransaction();
}

}  // namespace

void MWAdaptorChannel::_raiseOptimisticLockingExceptionWithReason(const BXString* reason) const {
    // The entry under MWAdaptorFailureKey is what sets this failure apart, since other failures
    // here are raised under the same exception name. A null reason becomes an empty string.
    auto userInfo = BXDictionary::dictionaryWithPairs({{MWAdaptorFailureKey, MWAdaptorOptimisticLockingFailure}});
    BXException::raiseWithReason(MWGeneralAdaptorException, reason ? reason->utf8() : std::string(), userInfo);
}

// --- Single rows -------------------------------------------------------------------------------

namespace {

// A single-row operation changed exactly one row, or raises: more than one row with the count, no
// row as an optimistic-locking failure (the row changed or vanished since it was fetched).
void requireOneRow(const MWAdaptorChannel* channel, unsigned count, std::string_view operation, const char* done,
                   const char* failed) {
    // The count is known only after the statement has run, so raising does not undo the change;
    // the caller has to roll back. A count of 3 from an update reads "updated 3 rows", a count of
    // 0 "failed to update row".
    if (count > 1)
        BXException::raise(MWGeneralAdaptorException, "%@ -- %@ 0x%x: method %s %d rows, it is only permitted to update 1 row",
                           operation, channel->className(), channel, done, count);
    if (count == 0)
        channel->_raiseOptimisticLockingExceptionWithReason(BXString::stringWithFormat(
            "%@ -- %@ 0x%x: method failed to %s row in database", operation, channel->className(), channel, failed));
}

// Runs a single-row change and its count check. With no transaction open they run inside one of
// their own, so that a change of the wrong number of rows is undone instead of left committed;
// inside the caller's transaction the caller decides.
template <class Change>
void inTransactionOfItsOwnUnlessOpen(MWAdaptorContext* context, Change change) {
    if (!context || context->transactionNestingLevel() != 0) return change();
    MWAdaptorContext::Transaction transaction(context);
    change();
    transaction.commit();
}

}  // namespace

void MWAdaptorChannel::updateValuesInRowDescribedByQualifier(BXDictionary* values, MWQualifier* qualifier, MWEntity* entity) {
    inTransactionOfItsOwnUnlessOpen(adaptorContext(), [&] {
        requireOneRow(this, updateValuesInRowsDescribedByQualifier(values, qualifier, entity),
                      "updateValues:inRowDescribedByQualifier:entity:", "updated", "update");
    });
}

void MWAdaptorChannel::deleteRowDescribedByQualifier(MWQualifier* qualifier, MWEntity* entity) {
    inTransactionOfItsOwnUnlessOpen(adaptorContext(), [&] {
        requireOneRow(this, deleteRowsDescribedByQualifier(qualifier, entity), "deleteRowDescribedByQualifier:entity:",
                      "deleted", "delete");
    });
}

// --- Locking -----------------------------------------------------------------------------------

void MWAdaptorChannel::lockRowComparingAttributes(BXArray* attributes, MWEntity* entity, MWQualifier* qualifier,
                                                  BXDictionary* snapshot) {
    static constexpr std::string_view operation = "lockRowComparingAttributes:entity:qualifier:snapshot:";
    // Row locks last no longer than the transaction that took them, so one has to be open before
    // the select.
    beginTransactionUnlessOpen(adaptorContext());
    Ref<MWFetchSpecification> specification =
        MWFetchSpecification::fetchSpecificationWithEntityName(entity->name(), qualifier, nullptr);
    // Without a list of attributes, the primary key alone is selected and compared.
    Ref<BXArray> compared = attributes ? Ref<BXArray>(attributes) : entity->primaryKeyAttributes();
    selectAttributes(compared, specification, true, entity);
    Ref<BXMutableDictionary> row = fetchRowWithZone();
    if (!row)
        _raiseOptimisticLockingExceptionWithReason(BXString::stringWithFormat(
            "%@ -- %@ 0x%x: lock operation failed to select any rows", operation, className(), this));
    // This second fetch both detects an extra row and, in the normal case, runs the select to its
    // end. When there is an extra row the fetch is cancelled before raising, so the channel is not
    // left in the middle of it.
    if (fetchRowWithZone()) {
        cancelFetch();
        BXException::raise(MWGeneralAdaptorException, "%@ -- %@ 0x%x: lock operation locked more than one row", operation,
                           className(), this);
    }
    // Counts down without wrapping the unsigned index: three attributes are visited as 2, 1, 0,
    // and an empty or missing list skips the loop.
    for (size_t i = compared ? compared->count() : 0; i-- > 0;) {
        BXString* name = static_cast<MWAttribute*>(compared->objectAtIndex(i))->name();
        BXObject* fetched = row->objectForKey(name);
        // The fetched row is keyed by attribute name, but the snapshot may use another key, so the
        // entity is asked for it.
        Ref<BXString> snapshotKey = entity->snapshotKeyForAttributeName(name);
        BXObject* expected = snapshot && snapshotKey ? snapshot->objectForKey(snapshotKey) : nullptr;
        // A value missing from the row is a mismatch even when the snapshot lacks it too.
        if (!fetched || !fetched->isEqual(expected))
            _raiseOptimisticLockingExceptionWithReason(BXString::stringWithFormat(
                "%@ -- %@ 0x%x: lock operation fetched row with different values than snapshot", operation, className(),
                this));
    }
}

// --- Adaptor operations ------------------------------------------------------------------------

void MWAdaptorChannel::performAdaptorOperation(MWAdaptorOperation* operation) {
    // In a batch the first operation opens the transaction; later ones find the nesting level
    // above 0 and join it.
    beginTransactionUnlessOpen(adaptorContext());
    MWEntity* entity = operation->entity();
    // Each known case returns, so only an unrecognized operator reaches the raise below.
    switch (operation->adaptorOperator()) {
    case MWAdaptorLockOperator:
        // The changed values have a different role for each operator: here they are the snapshot
        // to compare with, for an insert the new row, and for a stored procedure its arguments.
        lockRowComparingAttributes(operation->attributes(), entity, operation->qualifier(), operation->changedValues());
        return;
    case MWAdaptorInsertOperator:
        insertRow(operation->changedValues(), entity);
        return;
    case MWAdaptorUpdateOperator:
        updateValuesInRowDescribedByQualifier(operation->changedValues(), operation->qualifier(), entity);
        return;
    case MWAdaptorDeleteOperator:
        deleteRowDescribedByQualifier(operation->qualifier(), entity);
        return;
    case MWAdaptorStoredProcedureOperator:
        executeStoredProcedure(operation->storedProcedure(), operation->changedValues());
        // The procedure's return values are fetched to finish its run; nothing here needs them.
        returnValuesForLastStoredProcedureInvocation();
        return;
    }
    // Not counted as done: the batch report names the operation that could not be performed.
    BXException::raise(MWGeneralAdaptorException, "unrecognized adaptor operator %d in an operation on entity \"%@\"",
                       operation->adaptorOperator(), entity ? entity->name() : nullptr);
}

void MWAdaptorChannel::performAdaptorOperations(BXArray* operations) {
    Ref<BXArray> performed = operations;
    if (Ref<BXObject> delegate = delegateFor(MWAdaptorChannelDelegateWillPerformOperations))
        performed = BXCast<BXArray>(
            delegate->performSelector(BXSelectorFromString("adaptorChannel:willPerformOperations:"), {this, performed}));

    Ref<BXException> failure;
    MWAdaptorOperation* failed = nullptr;
    for (MWAdaptorOperation* operation : BXEach<MWAdaptorOperation>(performed)) {
        // What one operation leaves for later release goes before the next one starts.
        BXDeferredReleasePool pool;
        try {
            performAdaptorOperation(operation);
        } catch (const BXException& e) {
            // Other exceptions leave at once, without a failure report and without the
            // didPerformOperations message.
            if (!e.hasName(MWGeneralAdaptorException)) throw;
            // Copied because the caught exception does not outlive this handler, while the failure
            // is stored on the operation and used after the loop.
            failure = e.copyException();
            operation->setException(failure);
            failed = operation;
        }
        // Later operations are not attempted; earlier ones stay done within the open transaction.
        if (failed) break;
    }

    Ref<BXException> raised;
    if (failure) {
        auto report = make<BXMutableDictionary>();
        // The report lists the whole batch, not just the part that ran: if the second of three
        // operations fails, all three are here and the second is under
        // MWFailedAdaptorOperationKey.
        report->setObject(performed, MWAdaptorOperationsKey);
        report->setObject(failed, MWFailedAdaptorOperationKey);
        raised = failure->exceptionByAddingUserInfo(report);
    }
    // Sent after success as well, with no exception. The answer decides what is raised: returning
    // nothing suppresses a failure, and returning an exception raises that one, even after a batch
    // that succeeded.
    if (Ref<BXObject> delegate = delegateFor(MWAdaptorChannelDelegateDidPerformOperations))
        raised = BXCast<BXException>(delegate->performSelector(
            BXSelectorFromString("adaptorChannel:didPerformOperations:exception:"), {this, performed, raised}));
    if (raised) raised->raise();
}
