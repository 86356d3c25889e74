// MWDatabaseContextSnapshots.cpp - a database context's transactions and the snapshots kept in them.
#include "database/MWDatabaseContext.h"

#include "database/MWDatabase.h"

#include "adaptor/MWAdaptorContext.h"

#include "control/MWGlobalID.h"
#include "control/MWNull.h"
#include "plinth/BXException.h"
#include "plinth/BXSet.h"

// --- Transactions -----------------------------------------------------------------------------

void MWDatabaseContext::beginTransaction() { _adaptorContext->beginTransaction(); }

void MWDatabaseContext::commitTransaction() {
    // With no transaction open, a commit does nothing and does not reach the adaptor context;
    // rollbackTransaction keeps the same rule.
    if (_adaptorContext->transactionNestingLevel() > 0) _adaptorContext->commitTransaction();
}

void MWDatabaseContext::rollbackTransaction() {
    if (_adaptorContext->transactionNestingLevel() > 0) _adaptorContext->rollbackTransaction();
}

unsigned MWDatabaseContext::transactionNestingLevel() const { return _adaptorContext->transactionNestingLevel(); }

bool MWDatabaseContext::canNestTransactions() const { return _adaptorContext->canNestTransactions(); }

void MWDatabaseContext::transactionDidBegin() { _adaptorContext->transactionDidBegin(); }

void MWDatabaseContext::transactionDidCommit() { _adaptorContext->transactionDidCommit(); }

void MWDatabaseContext::transactionDidRollback() { _adaptorContext->transactionDidRollback(); }

bool MWDatabaseContext::hasBusyChannels() const { return _adaptorContext->hasBusyChannels(); }

void MWDatabaseContext::_beginTransaction(BXNotification*) {
    // One level is pushed per begin notice, and the last one is the innermost. With to-many
    // caching off the level has no to-many dictionary, so code that reads a level must test that
    // pointer.
    _levels.push_back({make<BXMutableDictionary>(), _cachesToMany ? make<BXMutableDictionary>() : nullptr,
                       make<BXMutableSet>()});
}

void MWDatabaseContext::_commitTransaction(BXNotification*) {
    if (_levels.empty()) return;
    // The level is moved out and popped before merging, because the record and forget methods
    // write to the last level, which must by then be the enclosing one.
    Level committed = std::move(_levels.back());
    _levels.pop_back();
    // Forgotten first, so that a snapshot recorded again after it was forgotten in the same level
    // survives the commit.
    if (!_levels.empty()) {
        // Say the outer level holds snapshot 1 for A, and the inner one forgot A and then recorded
        // 2. The forget removes 1 and marks A as forgotten in the outer level, then recording puts
        // 2 there. The reverse order would lose 2.
        for (BXObject* globalID : *committed.forgotten) forgetSnapshotForGlobalID(BXCast<MWGlobalID>(globalID));
        recordSnapshots(committed.snapshots);
        if (committed.toManySnapshots) recordToManySnapshots(committed.toManySnapshots);
        return;
    }
    // The database releases the locks when the outermost transaction ends.
    forgetAllLocks();
    // The outermost commit is where the database first sees the transaction's changes, in the same
    // order: forget, then record.
    for (BXObject* globalID : *committed.forgotten) _database->forgetSnapshotForGlobalID(BXCast<MWGlobalID>(globalID));
    _database->recordSnapshots(committed.snapshots);
    if (committed.toManySnapshots) _database->recordToManySnapshots(committed.toManySnapshots);
}

void MWDatabaseContext::_rollbackTransaction(BXNotification*) {
    if (_levels.empty()) return;
    // Everything the level recorded or marked as forgotten goes with it, and the enclosing levels
    // stay as they were. Locks last until the outermost level ends, so an inner rollback keeps
    // them.
    _levels.pop_back();
    if (_levels.empty()) forgetAllLocks();
}

// --- Recording and forgetting inside a transaction --------------------------------------------

MWDatabaseContext::Level& MWDatabaseContext::openLevel(const char* operation, bool forgetting) {
    // The flag only picks the wording; without a level both cases raise, so the last line is
    // reached with at least one level open.
    if (_levels.empty() && forgetting)
        BXException::raise(BXInvalidArgumentException,
                           "%s: cannot forget objects in a context when no transaction is in progress\n", operation);
    if (_levels.empty())
        BXException::raise(BXInvalidArgumentException,
                           "%s: cannot record objects in a context when no transaction is in progress\n", operation);
    return _levels.back();
}

void MWDatabaseContext::recordSnapshot(BXDictionary* snapshot, MWGlobalID* globalID) {
    constexpr const char* operation = "recordSnapshot:forGlobalID:";
    Level& level = openLevel(operation, false);
    if (!globalID) BXException::raise(BXInvalidArgumentException, "%s: Global ID may not be nil when uniquing\n", operation);
    if (!snapshot)
        BXException::raise(BXInvalidArgumentException, "%s: snapshot may not be nil when snapshotting\n", operation);
    // An earlier forgotten mark for the identifier stays in place, which does no harm because a
    // commit applies the marks before the snapshots.
    level.snapshots->setObject(snapshot, globalID);
}

void MWDatabaseContext::recordSnapshots(BXDictionary* snapshots) {
    Level& level = openLevel("recordSnapshots:", false);
    level.snapshots->addEntriesFromDictionary(snapshots);
}

void MWDatabaseContext::recordSnapshot(BXObject* globalIDs, MWGlobalID* sourceGlobalID, BXString* relationshipName) {
    constexpr const char* operation = "recordSnapshot:forSourceGlobalID:relationshipName:";
    Level& level = openLevel(operation, false);
    if (!sourceGlobalID)
        BXException::raise(BXInvalidArgumentException, "%s: Global ID may not be nil when uniquing\n", operation);
    if (!globalIDs)
        BXException::raise(BXInvalidArgumentException, "%s: snapshot may not be nil when snapshotting\n", operation);
    // With no to-many dictionary in the level, or no relationship name, nothing is recorded and
    // nothing raised, though the arguments above were still checked.
    if (!level.toManySnapshots || !relationshipName) return;
    // The entries nest: source identifier, then relationship name, then the identifiers or MWNull.
    // The inner dictionary is made at the first relationship recorded for a source.
    auto relationships = BXCast<BXMutableDictionary>(level.toManySnapshots->objectForKey(sourceGlobalID));
    if (!relationships) {
        Ref<BXMutableDictionary> made = make<BXMutableDictionary>();
        level.toManySnapshots->setObject(made, sourceGlobalID);
        // The raw pointer outlives the local reference and relies on the level's dictionary to
        // hold the object.
        relationships = made.get();
    }
    relationships->setObject(globalIDs, relationshipName);
}

void MWDatabaseContext::recordToManySnapshots(BXDictionary* snapshots) {
    // Called for its check alone, so a missing transaction raises even when there is nothing to
    // record.
    openLevel("recordToManySnapshots:", false);
    if (!snapshots) return;
    // Recording entry by entry merges by relationship: if the level has "employees" for a source
    // and "projects" arrives, both remain. Replacing the source's whole dictionary would lose the
    // first.
    for (const auto& [source, relationships] : *snapshots)
        for (const auto& [name, globalIDs] : *BXCast<BXDictionary>(relationships.get()))
            recordSnapshot(globalIDs.get(), BXCast<MWGlobalID>(source.get()), BXCast<BXString>(name.get()));
}

void MWDatabaseContext::forgetSnapshotForGlobalID(MWGlobalID* globalID) {
    constexpr const char* operation = "forgetSnapshotForGlobalID:";
    Level& level = openLevel(operation, true);
    if (!globalID) BXException::raise(BXInvalidArgumentException, "%s: global ID cannot be nil\n", operation);
    // The removals below reach only the innermost level. The mark carries the forgetting outwards
    // at commit, so a rollback leaves the enclosing levels and the database untouched.
    level.forgotten->addObject(globalID);
    level.snapshots->removeObjectForKey(globalID);
    if (level.toManySnapshots) level.toManySnapshots->removeObjectForKey(globalID);
}

// Unlike the single form, this needs no transaction and acts at once on every open level and the
// database, so a later rollback does not bring the snapshots back.
void MWDatabaseContext::forgetSnapshotsForGlobalIDs(BXArray* globalIDs) {
    if (!globalIDs) return;
    for (BXObject* globalID : BXEach<BXObject>(globalIDs))
        for (Level& level : _levels) {
            level.snapshots->removeObjectForKey(globalID);
            if (level.toManySnapshots) level.toManySnapshots->removeObjectForKey(globalID);
            // The pending mark goes too, since the database forgets the identifier right here. A
            // mark left behind would make the commit drop a snapshot the database had been given
            // in the meantime.
            level.forgotten->removeObject(globalID);
        }
    _database->forgetSnapshotsForGlobalIDs(globalIDs);
}

// --- Answers ----------------------------------------------------------------------------------

Ref<BXDictionary> MWDatabaseContext::localSnapshotForGlobalID(const MWGlobalID* globalID) const {
    if (!globalID) return nullptr;
    // The search runs from the innermost level outwards, so the latest record wins: with 1 in the
    // first level and 3 in the third, the answer is 3.
    for (size_t i = _levels.size(); i-- > 0;)
        if (auto snapshot = BXCast<BXDictionary>(_levels[i].snapshots->objectForKey(globalID)))
            return Ref<BXDictionary>(snapshot);
    return nullptr;
}

Ref<BXDictionary> MWDatabaseContext::snapshotForGlobalID(const MWGlobalID* globalID) const {
    // The open levels are asked before the database, so code inside a transaction sees its own
    // uncommitted snapshots.
    if (Ref<BXDictionary> local = localSnapshotForGlobalID(globalID)) return local;
    return _database->snapshotForGlobalID(globalID);
}

BXObject* MWDatabaseContext::localToManyEntry(const MWGlobalID* sourceGlobalID, const BXString* relationshipName) const {
    if (!_useToManyCaching() || !sourceGlobalID || !relationshipName) return nullptr;
    for (size_t i = _levels.size(); i-- > 0;) {
        if (!_levels[i].toManySnapshots) continue;
        auto relationships = BXCast<BXDictionary>(_levels[i].toManySnapshots->objectForKey(sourceGlobalID));
        // A level that knows the source but not this relationship does not end the search. The
        // entry is returned uncast, so a caller can tell MWNull, meaning out of date, from no
        // entry at all.
        if (BXObject* globalIDs = relationships ? relationships->objectForKey(relationshipName) : nullptr) return globalIDs;
    }
    return nullptr;
}

Ref<BXArray> MWDatabaseContext::localSnapshotForSourceGlobalID(const MWGlobalID* sourceGlobalID,
                                                               const BXString* relationshipName) const {
    // The cast leaves only arrays, so a null answer covers both an entry marked out of date and
    // one that was not recorded in an open level.
    return Ref<BXArray>(BXCast<BXArray>(localToManyEntry(sourceGlobalID, relationshipName)));
}

Ref<BXArray> MWDatabaseContext::snapshotForSourceGlobalID(const MWGlobalID* sourceGlobalID,
                                                          const BXString* relationshipName) const {
    if (!_useToManyCaching()) return nullptr;
    // An entry of an open level decides, MWNull included: it marks the database's list as out of
    // date, so that list must not be answered instead.
    if (BXObject* local = localToManyEntry(sourceGlobalID, relationshipName)) return Ref<BXArray>(BXCast<BXArray>(local));
    return _database->snapshotForSourceGlobalID(sourceGlobalID, relationshipName);
}
