// MWDatabaseContextInvalidation.cpp - a database context's invalidation, change notices, locks and delegate.
#include "database/MWDatabaseContext.h"

#include "database/MWDatabase.h"
#include "model/internal/MWDelegateBits.h"

#include "control/MWKeyGlobalID.h"
#include "control/MWObjectStore.h"
#include "plinth/BXNotification.h"
#include "plinth/BXNotificationCenter.h"

namespace {

// Drops what a database context keeps for given identifiers, passes on change notices, tracks
// locked identifiers and holds the delegate. Invalidating everything goes through the same path as
// invalidating a list: the delegate may veto single identifiers, then the snapshots and the locks
// of the rest are forgotten. The lock set is null until the first lock is registered, so the
// methods that use it test for that. The table below pairs each selector a delegate may implement
// with its bit, and setDelegate turns it into the stored bits.
constexpr internal::MWDelegateOperation delegateOperations[] = {
    {"databaseContext:willRunLoginPanelToOpenDatabaseChannel:", MWDatabaseContextDelegateWillRunLoginPanel},
    {"databaseContext:newPrimaryKeyForObject:entity:", MWDatabaseContextDelegateNewPrimaryKey},
    {"databaseContext:willPerformAdaptorOperations:adaptorChannel:", MWDatabaseContextDelegateWillPerformAdaptorOperations},
    {"databaseContext:shouldInvalidateObjectWithGlobalID:snapshot:", MWDatabaseContextDelegateShouldInvalidateObject},
    {"databaseContext:willOrderAdaptorOperationsFromDatabaseOperations:",
     MWDatabaseContextDelegateWillOrderAdaptorOperations},
    {"databaseContext:shouldLockObjectWithGlobalID:snapshot:", MWDatabaseContextDelegateShouldLockObject},
    {"databaseContext:shouldRaiseExceptionForLockFailure:", MWDatabaseContextDelegateShouldRaiseForLockFailure},
    {"databaseContext:shouldFetchObjectsWithFetchSpecification:editingContext:",
     MWDatabaseContextDelegateShouldFetchObjects},
    {"databaseContext:didFetchObjects:fetchSpecification:editingContext:", MWDatabaseContextDelegateDidFetchObjects},
    {"databaseContext:shouldFetchObjectFault:", MWDatabaseContextDelegateShouldFetchObjectFault},
    {"databaseContext:shouldFetchArrayFault:", MWDatabaseContextDelegateShouldFetchArrayFault},
};

}  // namespace

// --- Invalidation -----------------------------------------------------------------------------

void MWDatabaseContext::invalidateObjectsWithGlobalIDs(BXArray* globalIDs) {
    if (!globalIDs) return;
    Ref<BXArray> invalidated(globalIDs);
    // Without a delegate for this question, the whole list is invalidated unasked.
    if (Ref<BXObject> delegate = delegateFor(MWDatabaseContextDelegateShouldInvalidateObject)) {
        BXSelector asked = BXSelectorFromString("databaseContext:shouldInvalidateObjectWithGlobalID:snapshot:");
        BXArray::Storage allowed;
        // The test comes before the decrement, so an empty array runs no pass and the unsigned
        // index is not used after it wraps. The allowed list comes out reversed: A, B, C gives C,
        // B, A.
        for (size_t i = globalIDs->count(); i-- > 0;) {
            auto globalID = BXCast<MWGlobalID>(globalIDs->objectAtIndex(i));
            Ref<BXDictionary> snapshot = snapshotForGlobalID(globalID);
            // An identifier without a snapshot is neither asked about nor added, so in this branch
            // a lock on it stays.
            if (snapshot &&
                internal::MWDelegateAnswersYes(delegate->performSelector(asked, {this, globalID, snapshot})))
                allowed.emplace_back(globalID);
        }
        if (allowed.empty()) return;
        invalidated = make<BXArray>(std::move(allowed));
    }
    forgetSnapshotsForGlobalIDs(invalidated);
    forgetLocksForObjectsWithGlobalIDs(invalidated);
}

void MWDatabaseContext::invalidateAllObjects() {
    // Cached results go first and the notice is posted last, once the snapshots are forgotten. The
    // notice is posted even when the delegate refused every identifier.
    _database->invalidateResultCache();
    invalidateObjectsWithGlobalIDs(_database->snapshots()->allKeys());
    BXNotificationCenter::defaultCenter()->postNotificationName(MWInvalidatedAllObjectsInStoreNotification, this);
}

void MWDatabaseContext::_snapshotsChangedInDatabase(BXNotification* notification) {
    // The context is named as the sender and the change lists are handed on as they came, so
    // observers of this context hear of changes in its database.
    BXNotificationCenter::defaultCenter()->postNotificationName(MWObjectsChangedInStoreNotification, this,
                                                                notification->userInfo());
}

void MWDatabaseContext::_objectsChanged(BXNotification* notification) {
    BXDictionary* userInfo = notification->userInfo();
    if (!userInfo) return;
    // The result cache is dropped per entity, not per row: one changed row is enough to drop its
    // entity's results. Identifiers that are not key global IDs carry no entity name here and are
    // skipped.
    for (const BXConstant* key : {&MWUpdatedKey, &MWInsertedKey, &MWDeletedKey, &MWInvalidatedKey})
        for (BXObject* globalID : BXEach<BXObject>(userInfo->arrayForKey(key->view())))
            if (auto keyGlobalID = BXCast<MWKeyGlobalID>(globalID))
                _database->invalidateResultCacheForEntityNamed(keyGlobalID->entityName());
}

// --- Locks ------------------------------------------------------------------------------------

void MWDatabaseContext::registerLockedObjectWithGlobalID(MWGlobalID* globalID) {
    if (!globalID) return;
    // A set keeps one entry per identifier, so locks are not counted: after two registrations, a
    // single forget releases the object.
    if (!_lockedObjects) _lockedObjects = make<BXMutableSet>();
    _lockedObjects->addObject(globalID);
}

bool MWDatabaseContext::isObjectLockedWithGlobalID(const MWGlobalID* globalID) const {
    return _lockedObjects && globalID && _lockedObjects->containsObject(globalID);
}

void MWDatabaseContext::forgetLocksForObjectsWithGlobalIDs(BXArray* globalIDs) {
    if (!_lockedObjects) return;
    for (BXObject* globalID : BXEach<BXObject>(globalIDs)) _lockedObjects->removeObject(globalID);
}

void MWDatabaseContext::forgetAllLocks() {
    if (!_lockedObjects) return;
    // A set of 1000 identifiers is emptied and kept for reuse; one of 1001 is let go, and the next
    // registration makes a new one.
    if (_lockedObjects->count() > 1000) _lockedObjects = nullptr;
    else _lockedObjects->removeAllObjects();
}

// --- Delegate ---------------------------------------------------------------------------------

void MWDatabaseContext::setDelegate(BXObject* delegate) {
    _delegate = delegate;
    // The bits must change together with the delegate, since bits left from an earlier one would
    // claim selectors the new one may not answer.
    _delegateRespondsTo = internal::MWDelegateBits(delegate, delegateOperations);
}
