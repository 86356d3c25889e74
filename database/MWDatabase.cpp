// MWDatabase.cpp - the database: adaptor, models, contexts, snapshots, counts, result caches.
#include "database/MWDatabase.h"

#include "database/MWDatabaseContext.h"
#include "database/internal/MWSnapshotTable.h"

#include "adaptor/MWAdaptor.h"
#include "model/MWEntity.h"
#include "model/MWModel.h"

#include "control/MWClassDescription.h"
#include "control/MWGlobalID.h"
#include "control/MWNull.h"
#include "control/MWObjectStore.h"
#include "plinth/BXException.h"
#include "plinth/BXNotificationCenter.h"

#include <atomic>

using internal::MWSnapshotTable;

namespace {

// Keeps what is known of fetched rows by global identifier: one table entry holds a row's
// snapshot, its to-many snapshots and a count of the snapshot's holders. Recording creates or
// updates an entry; forgetting erases it whole and, depending on the case, posts
// MWObjectsChangedInStoreNotification. A result cache takes one count for each identifier it lists
// and gives it back when it is invalidated. Counts are kept only while this flag, shared by all
// databases of the process, is set. The database also finds entities in its models and registers
// contexts without keeping them alive.
std::atomic<bool> releasesUnreferencedSnapshots{true};

// Relaxed order is enough because the flag stands alone: no other data is published through it.
bool counting() { return releasesUnreferencedSnapshots.load(std::memory_order_relaxed); }

}  // namespace

BX_DEFINE_CLASS(MWDatabase, BXObject)

MWDatabase::MWDatabase() : _models(make<BXMutableArray>()), _table(std::make_unique<MWSnapshotTable>()) {}

// Defined here, where MWSnapshotTable is a complete type, because the unique_ptr has to delete it.
MWDatabase::~MWDatabase() = default;

// --- Creation and configuration ---------------------------------------------------------------

MWDatabase* MWDatabase::initWithAdaptor(MWAdaptor* adaptor) {
    if (!adaptor) BXException::raise(BXInvalidArgumentException, "%s: invalid nil value for adaptor\n", "initWithAdaptor:");
    _adaptor = adaptor;
    return this;
}

MWDatabase* MWDatabase::initWithModel(MWModel* model) {
    // Raises when there is no adaptor, so the model is then not added.
    initWithAdaptor(MWAdaptor::adaptorWithModel(model));
    addModel(model);
    return this;
}

bool MWDatabase::hasOpenChannels() const { return _adaptor && _adaptor->hasOpenChannels(); }

void MWDatabase::addModel(MWModel* model) {
    if (!model) BXException::raise(BXInvalidArgumentException, "%s: invalid nil value for model\n", "addModel:");
    _models->addObject(model);
}

void MWDatabase::removeModel(MWModel* model) {
    // Looks for the very same object, so an equal but distinct model counts as unregistered and
    // raises below.
    size_t index = _models->indexOfObjectIdenticalTo(model);
    if (index == BXArray::NotFound)
        BXException::raise(BXInvalidArgumentException, "%s: attempt to remove unregistered model from MWDatabase: %@",
                           "removeModel:", model ? Ref<BXString>(model->name()) : BXStr("(none)"));
    _models->removeObjectAtIndex(index);
}

bool MWDatabase::addModelIfCompatible(MWModel* model) {
    if (!model) return false;
    // A model already registered is accepted without testing it against the adaptor again, and is
    // not added twice.
    if (_models->containsObjectIdenticalTo(model)) return true;
    BXString* adaptorName = model->adaptorName();
    // The tests run from left to right, so the adaptor and the model's adaptor name are known to
    // exist before they are used, and canServiceModel is asked only once the names match.
    if (!_adaptor || !adaptorName || !adaptorName->isEqualToString(_adaptor->name()) || !_adaptor->canServiceModel(model))
        return false;
    addModel(model);
    return true;
}

MWEntity* MWDatabase::entityNamed(const BXString* name) const { return name ? entityNamed(name->view()) : nullptr; }

MWEntity* MWDatabase::entityNamed(std::string_view name) const {
    // Walks backwards, so when two models have an entity of the same name, the one added last
    // wins. The test compares before it decrements: with 3 models i takes 2, 1, 0, and with none
    // the body does not run, so the unsigned index is never used after wrapping.
    for (size_t i = _models->count(); i-- > 0;)
        if (MWEntity* entity = static_cast<MWModel*>(_models->objectAtIndex(i))->entityNamed(name)) return entity;
    return nullptr;
}

MWEntity* MWDatabase::entityForObject(BXObject* object) const {
    // A missing object, description or name each ends as a null name, for which entityNamed
    // answers null.
    Ref<MWClassDescription> description = object ? classDescription(object) : nullptr;
    Ref<BXString> name = description ? description->entityName() : nullptr;
    return entityNamed(name.get());
}

// --- Contexts ---------------------------------------------------------------------------------

MWDatabase::RegisteredContext* MWDatabase::registrationOf(const MWDatabaseContext* context) {
    // Compares plain addresses rather than loading the weak references, so a registration can
    // still be found when its context can no longer be loaded. The pointer answered goes into the
    // vector: use it before anything is added or erased.
    for (size_t i = _registeredContexts.size(); i-- > 0;)
        if (_registeredContexts[i].address == context) return &_registeredContexts[i];
    return nullptr;
}

void MWDatabase::registerContext(MWDatabaseContext* context) {
    if (!context || context->database() != this)
        BXException::raise(BXInternalInconsistencyException,
                           "%@: %@ 0x%x -- illegal attempt to register %@ 0x%x with different database value",
                           BXStr("registerContext:"), BXStr(className()), this,
                           BXStr(context ? context->className() : "(none)"), context);
    if (registrationOf(context))
        BXException::raise(BXInternalInconsistencyException, "%@: %@ 0x%x -- illegal attempt to register %@ 0x%x twice",
                           BXStr("registerContext:"), BXStr(className()), this, BXStr(context->className()), context);
    // The address serves to identify the context, the weak reference to reach it. Registering
    // therefore does not keep a context alive.
    _registeredContexts.push_back({context, BXWeak<MWDatabaseContext>(context)});
}

void MWDatabase::unregisterContext(MWDatabaseContext* context) {
    RegisteredContext* registration = registrationOf(context);
    if (!registration)
        BXException::raise(BXInternalInconsistencyException,
                           "%@: %@ 0x%x -- illegal attempt to unregister unkown %@ 0x%x", BXStr("unregisterContext:"),
                           BXStr(className()), this, BXStr(context ? context->className() : "(none)"), context);
    // Subtracting the start of the storage turns the pointer into an index: the third registration
    // gives 2, and begin() + 2 is erased.
    _registeredContexts.erase(_registeredContexts.begin() + (registration - _registeredContexts.data()));
}

Ref<BXArray> MWDatabase::registeredContexts() const {
    BXArray::Storage contexts;
    // Contexts that have gone are skipped though their registration remains, so the array can be
    // shorter than the list. With none left the answer is null, not an empty array.
    for (const RegisteredContext& registration : _registeredContexts)
        if (Ref<MWDatabaseContext> context = registration.context.load()) contexts.emplace_back(std::move(context));
    return contexts.empty() ? nullptr : make<BXArray>(std::move(contexts));
}

// --- Snapshots of rows ------------------------------------------------------------------------

void MWDatabase::recordSnapshot(BXDictionary* snapshot, MWGlobalID* globalID) {
    if (!snapshot || !globalID)
        BXException::raise(BXInvalidArgumentException, "operation \"recordSnapshot:forGlobalID:\" needs a %s",
                           snapshot ? "global identifier" : "snapshot");
    // Row snapshots are written through setSnapshot throughout this code, not by assigning the
    // entry's field, so that the table sees each change.
    _table->setSnapshot(_table->findOrInsert(globalID), Ref<BXDictionary>(snapshot));
}

void MWDatabase::recordSnapshots(BXDictionary* snapshots) {
    if (!snapshots) return;
    // Pairs are recorded one by one: if one raises, those before it stay recorded.
    for (const auto& [globalID, snapshot] : *snapshots)
        recordSnapshot(BXCast<BXDictionary>(snapshot.get()), BXCast<MWGlobalID>(globalID.get()));
}

Ref<BXDictionary> MWDatabase::snapshotForGlobalID(const MWGlobalID* globalID) const {
    const MWSnapshotTable::Entry* entry = _table->find(globalID);
    // An entry can exist without a row snapshot, when only to-many snapshots were recorded for its
    // identifier; the answer is then null too.
    return entry ? entry->snapshot : nullptr;
}

Ref<BXDictionary> MWDatabase::snapshots() const {
    // Builds a new dictionary, so snapshots recorded or forgotten later do not show in one already
    // answered.
    auto all = make<BXMutableDictionary>();
    _table->forEach([&all](const MWSnapshotTable::Entry& entry) {
        if (entry.snapshot) all->setObject(entry.snapshot, entry.globalID);
    });
    return all;
}

bool MWDatabase::hasSnapshots() const { return _table->snapshotCount() != 0; }

void MWDatabase::eraseEverythingOf(const MWGlobalID* globalID) {
    // The row snapshot, the to-many snapshots and the count share the entry and go together.
    if (MWSnapshotTable::Entry* entry = _table->find(globalID)) _table->erase(entry);
}

void MWDatabase::postInvalidated(BXArray* globalIDs) {
    BXNotificationCenter::defaultCenter()->postNotificationName(
        MWObjectsChangedInStoreNotification, this, BXDictionary::dictionaryWithPairs({{MWInvalidatedKey, globalIDs}}));
}

void MWDatabase::forgetSnapshotForGlobalID(MWGlobalID* globalID) {
    if (!globalID) return;
    // The caller's pointer may be held by nothing but the entry about to be erased; this reference
    // keeps it valid for the lines below.
    Ref<MWGlobalID> kept(globalID);
    // Must come before the count is read. With the entry gone, the count reads 0 while counting is
    // on and -1 while it is off, so the notification is posted only when it is off.
    eraseEverythingOf(globalID);
    // A counted snapshot that is forgotten leaves silently: only the holders knew of it.
    if (snapshotRetainCountForGlobalID(globalID) != 0) postInvalidated(BXArray::arrayWithObjects({globalID}));
}

void MWDatabase::forgetSnapshotsForGlobalIDs(BXArray* globalIDs) {
    if (!globalIDs || globalIDs->isEmpty()) return;
    Ref<BXArray> kept(globalIDs);
    for (size_t i = globalIDs->count(); i-- > 0;) eraseEverythingOf(BXCast<MWGlobalID>(globalIDs->objectAtIndex(i)));
    // One notification names the whole batch, whether or not counting is on, and includes
    // identifiers that had no entry.
    postInvalidated(globalIDs);
}

void MWDatabase::forgetAllSnapshots() {
    BXArray::Storage forgotten;
    // The identifiers are collected before the table is cleared, as afterwards there is nothing
    // left to list. Entries holding only to-many snapshots are cleared as well but not named in
    // the notification.
    _table->forEach([&forgotten](const MWSnapshotTable::Entry& entry) {
        if (entry.snapshot) forgotten.emplace_back(entry.globalID);
    });
    _table->clear();
    postInvalidated(make<BXArray>(std::move(forgotten)));
}

// --- Snapshots of to-many relationships -------------------------------------------------------

void MWDatabase::recordSnapshot(BXObject* globalIDs, MWGlobalID* sourceGlobalID, BXString* relationshipName) {
    if (!globalIDs || !sourceGlobalID || !relationshipName)
        BXException::raise(BXInvalidArgumentException,
                           "operation \"recordSnapshot:forSourceGlobalID:relationshipName:\" needs %s",
                           !globalIDs ? "an array of global identifiers" : !sourceGlobalID ? "a source global identifier"
                                                                                           : "a relationship name");
    // The source needs no row snapshot of its own. The reference is used at once because a later
    // insertion may move entries.
    MWSnapshotTable::Entry& entry = _table->findOrInsert(sourceGlobalID);
    if (!entry.toManySnapshots) entry.toManySnapshots = make<BXMutableDictionary>();
    // Replaces what was recorded earlier for the same relationship and leaves the source's other
    // relationships alone.
    entry.toManySnapshots->setObject(globalIDs, relationshipName);
}

void MWDatabase::recordToManySnapshots(BXDictionary* snapshots) {
    if (!snapshots) return;
    // The outer keys are source identifiers; each value maps relationship names to destination
    // identifiers.
    for (const auto& [source, relationships] : *snapshots)
        for (const auto& [name, globalIDs] : *BXCast<BXDictionary>(relationships.get()))
            recordSnapshot(globalIDs.get(), BXCast<MWGlobalID>(source.get()), BXCast<BXString>(name.get()));
}

Ref<BXArray> MWDatabase::snapshotForSourceGlobalID(const MWGlobalID* sourceGlobalID,
                                                   const BXString* relationshipName) const {
    const MWSnapshotTable::Entry* entry = _table->find(sourceGlobalID);
    if (!entry || !entry->toManySnapshots || !relationshipName) return nullptr;
    return Ref<BXArray>(BXCast<BXArray>(entry->toManySnapshots->objectForKey(relationshipName)));
}

// --- Counts -----------------------------------------------------------------------------------

void MWDatabase::setDatabaseDoesReleaseUnreferencedSnapshots(bool flag) {
    // Takes effect for each database in the process. Counts already in the tables are not reset:
    // they stand still while the flag is off.
    releasesUnreferencedSnapshots.store(flag, std::memory_order_relaxed);
}

bool MWDatabase::databaseDoesReleaseUnreferencedSnapshots() { return counting(); }

void MWDatabase::incrementSnapshotCountForGlobalID(MWGlobalID* globalID) {
    if (!counting() || !globalID || globalID->isTemporary()) return;
    MWSnapshotTable::Entry* entry = _table->find(globalID);
    // A count stands for holders of a snapshot, so one has to be recorded before it can be
    // counted.
    if (!entry || !entry->snapshot)
        BXException::raise(BXInternalInconsistencyException,
                           "%@: %@ 0x%x -- is unable to increment snapshot count for object with global ID %@ - no "
                           "snapshot exists",
                           BXStr("incrementSnapshotCountForGlobalID:"), BXStr(className()), this, globalID);
    ++entry->count;
}

void MWDatabase::decrementSnapshotCountForGlobalID(MWGlobalID* globalID) {
    if (!counting()) return;
    MWSnapshotTable::Entry* entry = _table->find(globalID);
    // An unknown identifier or a count already at 0 is ignored, so a surplus decrement neither
    // raises nor wraps the count.
    if (!entry || entry->count == 0) return;
    if (!entry->snapshot)
        BXException::raise(BXInternalInconsistencyException,
                           "%@: %@ 0x%x -- is unable to decrement snapshot count for object with global ID %@ - no "
                           "snapshot exists",
                           BXStr("decrementSnapshotCountForGlobalID:"), BXStr(className()), this, globalID);
    // The last holder takes the whole entry with it. From a count of 2, the first call leaves 1
    // and the second forgets the snapshot, its to-many snapshots included.
    if (entry->count == 1) forgetSnapshotForGlobalID(globalID);
    else --entry->count;
}

int MWDatabase::snapshotRetainCountForGlobalID(const MWGlobalID* globalID) const {
    // -1 means that nothing is being counted, as distinct from 0, which means no counted holder.
    if (!counting()) return -1;
    const MWSnapshotTable::Entry* entry = _table->find(globalID);
    return entry ? static_cast<int>(entry->count) : 0;
}

// --- Result caches ----------------------------------------------------------------------------

Ref<BXArray> MWDatabase::resultCacheForEntityNamed(const BXString* entityName) const {
    if (!_resultCache || !entityName) return nullptr;
    return Ref<BXArray>(BXCast<BXArray>(_resultCache->objectForKey(entityName)));
}

void MWDatabase::setResultCache(BXArray* globalIDs, BXString* entityName) {
    if (!globalIDs || !entityName)
        BXException::raise(BXInvalidArgumentException, "operation \"setResultCache:forEntityNamed:\" needs %s",
                           globalIDs ? "an entity name" : "an array of global identifiers");
    Ref<BXArray> kept(globalIDs);
    // Declared outside the try so that the handler knows where the loop stopped. With 5
    // identifiers and a failure at index 2, indexes 4 and 3 were raised, and the handler lowers
    // just those, from i + 1 = 3 up to 4.
    size_t i = globalIDs->count();
    try {
        for (; i-- > 0;) incrementSnapshotCountForGlobalID(BXCast<MWGlobalID>(globalIDs->objectAtIndex(i)));
    } catch (const BXException&) {
        // The counts already taken would keep their snapshots for good, with no cache to give
        // them back. They are lowered as they were raised, without forgetting a snapshot whose
        // count goes back to 0: it was kept before.
        for (size_t j = i + 1; j < globalIDs->count() && counting(); ++j)
            if (MWSnapshotTable::Entry* entry = _table->find(BXCast<MWGlobalID>(globalIDs->objectAtIndex(j))))
                if (entry->count > 0) --entry->count;
        // The new cache has not been stored at this point, so the caller sees the failure and
        // _resultCache is as it was.
        throw;
    }
    if (!_resultCache) _resultCache = make<BXMutableDictionary>();
    _resultCache->setObject(globalIDs, entityName);
}

void MWDatabase::invalidateResultCacheForEntityNamed(const BXString* entityName) {
    Ref<BXArray> cache = resultCacheForEntityNamed(entityName);
    if (!cache) return;
    // The local reference keeps the array alive once the dictionary lets go of it, so the loop
    // below can still read it.
    _resultCache->removeObjectForKey(entityName);
    for (size_t i = cache->count(); i-- > 0;) decrementSnapshotCountForGlobalID(BXCast<MWGlobalID>(cache->objectAtIndex(i)));
}

void MWDatabase::invalidateResultCache() {
    // Taken out of the member first, so the caches are no longer on offer while their counts are
    // given back. A snapshot listed in two caches is lowered once for each.
    Ref<BXMutableDictionary> caches = std::move(_resultCache);
    if (!caches) return;
    for (const auto& entry : *caches) {
        auto cache = BXCast<BXArray>(entry.value.get());
        for (size_t i = cache->count(); i-- > 0;) decrementSnapshotCountForGlobalID(BXCast<MWGlobalID>(cache->objectAtIndex(i)));
    }
}

// --- Renaming ---------------------------------------------------------------------------------

void MWDatabase::globalIDChanged(BXDictionary* oldToNew) {
    if (!oldToNew) return;
    for (const auto& [key, value] : *oldToNew) {
        auto oldID = BXCast<MWGlobalID>(key.get());
        auto newID = BXCast<MWGlobalID>(value.get());
        MWSnapshotTable::Entry* old = _table->find(oldID);
        // With no entry under the old identifier, or no new identifier, the pair is skipped and
        // the table stays as it is.
        if (!old || !newID) continue;
        // Taken out first: inserting under the new identifier may move the old entry.
        Ref<BXDictionary> snapshot = old->snapshot;
        Ref<BXMutableDictionary> toMany = std::move(old->toManySnapshots);
        if (snapshot && counting()) old->count = 0;
        _table->setSnapshot(*old, nullptr);
        // The entry is erased only if the table finds it unused, which is why its contents were
        // taken out above. Do not use old after this line.
        _table->eraseIfUnused(old);
        // Without this, a pair with nothing to move would create an empty entry under the new
        // identifier.
        if (!snapshot && !toMany) continue;
        // The new identifier may already have an entry. A moved row snapshot then replaces the one
        // there, while to-many snapshots are merged, so relationships recorded only under the new
        // identifier are kept.
        MWSnapshotTable::Entry& renamed = _table->findOrInsert(newID);
        if (snapshot) _table->setSnapshot(renamed, std::move(snapshot));
        if (toMany) {
            if (!renamed.toManySnapshots) renamed.toManySnapshots = std::move(toMany);
            else renamed.toManySnapshots->addEntriesFromDictionary(toMany);
        }
    }
}
