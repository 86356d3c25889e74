// MWEditingContext.cpp - the identity registry and the change tracking of an editing context.
//
// Undo and saving are in MWEditingContextSaving.cpp, merging what the parent store announces in
// MWEditingContextMerging.cpp, the store operations (fetching, faults, nested contexts) in
// MWEditingContextStore.cpp.
#include "control/MWEditingContext.h"

#include "control/MWClassDescription.h"
#include "control/MWEnterpriseObject.h"
#include "control/MWFault.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWNull.h"
#include "control/MWObjectStoreCoordinator.h"
#include "control/MWObserverCenter.h"
#include "control/MWRelationshipManipulation.h"
#include "control/MWTemporaryGlobalID.h"
#include "control/MWUndoManager.h"
#include "control/internal/MWObjectRegistry.h"
#include "control/internal/MWObjectSet.h"
#include "control/internal/MWObjectSnapshots.h"
#include "control/internal/MWProcessDefault.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"


// Keeps the objects of an editing session unique by identifier and records what happens to them.
// Two maps mirror each other: identifier to object, which owns both, and object back to
// identifier, which holds plain pointers. Inserting, deleting and changing an object fill the
// change lists and the two snapshot maps; inserting and deleting also register their inverse with
// the undo manager at once. Value changes wait until the event ends, when pending deletes are
// propagated first and the event's snapshots then become undo operations. Objects must be
// registered before their changes count, and registration is what keeps them alive.
BX_DEFINE_CLASS(MWEditingContext, MWObjectStore)

MWEditingContext::MWEditingContext()
    : _registry(std::make_unique<internal::MWObjectRegistry>()), _inserted(std::make_unique<internal::MWObjectSet>()),
      _updated(std::make_unique<internal::MWObjectSet>()), _deleted(std::make_unique<internal::MWObjectSet>()) {}

MWEditingContext::~MWEditingContext() {
    forgetStoreObservations();
    releaseObjects();
}

namespace {

// Whether objects of a description hold relationships, for the description asked about last
// (kept, so that its address stays its own): the objects of a context come in runs of one
// entity, and most entities of a large fetch have no relationship to clear, or are faults.
class RelationshipKeysCheck {
public:
    bool operator()(MWClassDescription* description) {
        if (description != _description.get()) {
            _holdsRelationships = description && (hasKeys(description->toOneRelationshipKeys()) ||
                                                   hasKeys(description->toManyRelationshipKeys()));
            _description = description;
        }
        return _holdsRelationships;
    }

private:
    static bool hasKeys(const Ref<BXArray>& keys) { return keys && keys->count() > 0; }
    Ref<MWClassDescription> _description;
    bool _holdsRelationships = false;
};

}  // namespace

void MWEditingContext::releaseObjects() {
    // Related objects hold each other; breaking the links lets each of them go. A fault holds
    // nothing yet and is not loaded for it, nor is an object without relationships touched for
    // it. Nothing of this is a change to record or announce. Each entry is released in the same
    // pass, while its object is at hand: a second walk would reach every object's memory again.
    // The registry is taken out first, so that whatever the releases set off finds it empty.
    MWObserverSuppressionGuard suppressed;
    internal::MWObjectRegistry leaving(std::move(*_registry));
    _globalIDsOfOtherObjects.clear();
    RelationshipKeysCheck holdsRelationships;
    leaving.drain([&](internal::MWObjectRegistry::Entry& entry) {
        BXObject* object = entry.object;
        MWEnterpriseObject* eo = leaving.enterpriseObject(object);
        stopObserving(object, eo);
        if (!_invalidatesObjectsWhenFreed || (eo ? eo->isFault() : MWFault::isFault(object))) return;
        MWClassDescription* kept = eo ? eo->keptClassDescription() : nullptr;
        if (kept ? holdsRelationships(kept) : holdsRelationships(eo ? eo->classDescription() : classDescription(object)))
            clearProperties(object);
    });
}

namespace {

internal::MWProcessDefault<MWObjectStore>& defaultParent() {
    static auto* const state = new internal::MWProcessDefault<MWObjectStore>;  // lives until the process ends
    return *state;
}

}  // namespace

Ref<MWObjectStore> MWEditingContext::defaultParentObjectStore() {
    if (Ref<MWObjectStore> store = defaultParent().get()) return store;
    return MWObjectStoreCoordinator::defaultCoordinator();
}

void MWEditingContext::setDefaultParentObjectStore(MWObjectStore* store) { defaultParent().set(store); }

MWEditingContext* MWEditingContext::init() { return initWithParentObjectStore(nullptr); }

MWEditingContext* MWEditingContext::initWithParentObjectStore(MWObjectStore* parent) {
    // Called first so that initializing a second time does not leave the context listening to its
    // earlier parent.
    forgetStoreObservations();
    _parent = parent ? Ref<MWObjectStore>(parent) : defaultParentObjectStore();
    observeStore();
    return this;
}

MWObjectStore* MWEditingContext::parent() {
    if (!_parent) initWithParentObjectStore(nullptr);
    return _parent;
}

// Reads `_parent` directly instead of calling `parent()`, so asking never sets up a parent. The
// answer is therefore null when this context, or the last one up the chain, has none yet.
MWObjectStore* MWEditingContext::rootObjectStore() const noexcept {
    MWObjectStore* store = _parent.get();
    while (auto context = BXCast<MWEditingContext>(store)) store = context->_parent.get();
    return store;
}

// ---------------------------------------------------------------------------------------------
// The identity registry

void MWEditingContext::recordObject(BXObject* object, MWGlobalID* globalID) {
    if (!object || !globalID)
        BXException::raise(BXInvalidArgumentException, "recording needs an object and its global identifier");
    // One probe of the registry on the path of every fetched row: it answers the entry of the
    // identifier, or the empty slot that the entry takes once both partners are known to be free.
    MWEnterpriseObject* eo = _registry->enterpriseObject(object);
    internal::MWObjectRegistry::Entry& slot = _registry->findOrEmptySlot(globalID);
    if (slot.globalID && slot.object == object) return;
    auto raisePartnerTaken = [&] {
        BXException::raise(BXInvalidArgumentException,
                           "global identifier %@ or object 0x%x is registered already with another partner",
                           globalID, object);
    };
    if (slot.globalID || (eo && eo->_editingContext == this)) raisePartnerTaken();
    if (eo && eo->_editingContext)
        BXException::raise(BXInvalidArgumentException, "object 0x%x for %@ belongs to another editing context", object,
                           globalID);
    if (!eo && !_globalIDsOfOtherObjects.try_emplace(object, globalID).second) raisePartnerTaken();
    _registry->fill(slot, globalID, object);
    if (eo) {
        eo->_editingContext = this;
        eo->_globalID = globalID;
    } else {
        MWObserverCenter::addObserver(this, object);
    }
}

// An enterprise object tells its context of a change through its link to it, without an entry
// in the observer center: firing a fault and recording an object take no lock and no weak
// reference for it. Other objects are observed through the center.
void MWEditingContext::observe(MWEnterpriseObject* object) { object->_observedByContext = true; }

// Also forgets the object's link to this context.
void MWEditingContext::stopObserving(BXObject* object, MWEnterpriseObject* eo) {
    if (!eo) {
        MWObserverCenter::removeObserver(this, object);
        return;
    }
    eo->_observedByContext = false;
    eo->_editingContext = nullptr;
    eo->_globalID = nullptr;
}

void MWEditingContext::unregister(BXObject* object) {
    MWGlobalID* globalID = globalIDForObject(object);
    if (!globalID) return;
    Ref<BXObject> keep(object);
    MWEnterpriseObject* eo = _registry->enterpriseObject(object);
    stopObserving(object, eo);
    if (!eo) _globalIDsOfOtherObjects.erase(object);
    _registry->remove(*_registry->find(globalID));
}

// The snapshot maps are keyed by plain address, so their entries go before `unregister` gives up
// the object. An entry left behind could be taken for that of a new object at the same address.
void MWEditingContext::forgetObject(BXObject* object) {
    if (!globalIDForObject(object)) return;
    Ref<BXObject> keep(object);
    _inserted->remove(object);
    _updated->remove(object);
    _deleted->remove(object);
    std::erase_if(_recentDeletes, [&](const Ref<BXObject>& o) { return o.get() == object; });
    _committedSnapshots.erase(object);
    _eventSnapshots.erase(object);
    unregister(object);
}

BXObject* MWEditingContext::objectForGlobalID(const MWGlobalID* globalID) const {
    if (!globalID) return nullptr;
    internal::MWObjectRegistry::Entry* entry = _registry->find(globalID);
    return entry ? entry->object : nullptr;
}

MWGlobalID* MWEditingContext::globalIDForObject(const BXObject* object) const {
    if (MWEnterpriseObject* eo = _registry->enterpriseObject(object))
        return eo->_editingContext == this ? eo->_globalID : nullptr;
    if (_globalIDsOfOtherObjects.empty()) return nullptr;
    auto found = _globalIDsOfOtherObjects.find(object);
    return found == _globalIDsOfOtherObjects.end() ? nullptr : found->second;
}

Ref<BXArray> MWEditingContext::registeredObjects() const {
    BXArray::Storage objects;
    objects.reserve(_registry->size());
    _registry->forEach([&](const internal::MWObjectRegistry::Entry& entry) { objects.push_back(entry.object); });
    return make<BXArray>(std::move(objects));
}

// ---------------------------------------------------------------------------------------------
// Changes

void MWEditingContext::insertObject(BXObject* object) {
    if (!object) return;
    // A deleted object goes on under the identifier it already has; a new temporary one is made
    // only for an object the context does not hold.
    if (MWGlobalID* present = globalIDForObject(object)) {
        if (_deleted->contains(object)) insertObject(object, present);
        return;
    }
    insertObject(object, MWTemporaryGlobalID::temporaryGlobalID());
}

void MWEditingContext::insertObject(BXObject* object, MWGlobalID* globalID) {
    if (!object) return;
    // For an object already registered the identifier passed in is ignored, and only a pending
    // deletion is taken back.
    if (globalIDForObject(object)) {
        // A deleted object inserted again is simply no longer deleted.
        if (_deleted->remove(object)) {
            std::erase_if(_recentDeletes, [&](const Ref<BXObject>& o) { return o.get() == object; });
            // The inverse of taking a deletion back is deleting again. The lambda's reference
            // keeps the object alive for as long as the undo operation exists.
            undoManager()->registerUndo(this, [kept = Ref<BXObject>(object)](MWEditingContext* c) { c->deleteObject(kept); });
        }
        return;
    }
    recordObject(object, globalID);
    _inserted->add(object);
    undoManager()->registerUndo(this, [kept = Ref<BXObject>(object), id = Ref<MWGlobalID>(globalID)](MWEditingContext* c) {
        c->undoInsertion(kept, id);
    });
    // Awakening comes last, so code run by it finds the object registered and marked inserted.
    if (Ref<MWClassDescription> description = classDescription(object)) description->awakeObject(object, this);
}

void MWEditingContext::deleteObject(BXObject* object) {
    if (!object) return;
    if (!globalIDForObject(object))
        BXException::raise(BXInvalidArgumentException, "object %@ cannot be deleted: the editing context does not hold it",
                           object);
    // A second deletion is ignored, which also lets cascades around a cycle come to an end.
    if (_deleted->contains(object)) return;
    Ref<BXObject> keep(object);
    if (_inserted->contains(object)) {
        MWGlobalID* globalID = globalIDForObject(object);
        // The identifier is captured by reference count before `forgetObject`, which releases the
        // registry's hold on it. Undo can then insert the object under the same identifier.
        undoManager()->registerUndo(this, [keep, id = Ref<MWGlobalID>(globalID)](MWEditingContext* c) {
            c->insertObject(keep, id);
        });
        forgetObject(object);
    } else {
        _deleted->add(object);
        // An object is listed as deleted or updated, not both; its committed snapshot stays for a
        // later restore.
        _updated->remove(object);
        undoManager()->registerUndo(this, [keep](MWEditingContext* c) { c->undoDeletion(keep); });
    }
    // Must follow `forgetObject`, which takes the object out of this list. A forgotten insertion
    // is listed too, so its relationships still follow the delete rules.
    _recentDeletes.push_back(keep);
}

Ref<BXArray> MWEditingContext::insertedObjects() const { return _inserted->array(); }
Ref<BXArray> MWEditingContext::updatedObjects() const { return _updated->array(); }
Ref<BXArray> MWEditingContext::deletedObjects() const { return _deleted->array(); }

// Pending deletes count as well: an object inserted and deleted within one event is in none of the
// three sets, yet the answer is yes until its delete is propagated.
bool MWEditingContext::hasChanges() const {
    return !_inserted->empty() || !_updated->empty() || !_deleted->empty() || !_recentDeletes.empty();
}

bool MWEditingContext::isChanged(const BXObject* object) const {
    return _inserted->contains(object) || _updated->contains(object) || _deleted->contains(object);
}

// Called before the change, while the old values can still be read. Faults and unregistered
// objects are ignored.
void MWEditingContext::objectWillChange(BXObject* object) {
    if (!globalIDForObject(object) || MWFault::isFault(object)) return;
    bool inserted = _inserted->contains(object);
    Ref<BXDictionary> snapshot;
    // The snapshot is taken at most once per call and shared by both maps, so the first change
    // after a save costs one copy of the values, and later changes in the same event cost none.
    auto current = [&]() -> BXDictionary* {
        if (!snapshot) snapshot = internal::MWSnapshotOfObject(object);
        return snapshot;
    };
    if (!_restoring && !_eventSnapshots.count(object)) _eventSnapshots.emplace(object, current());
    // Inserted objects have no stored values to go back to, so they get no committed snapshot.
    // Locking comes before the snapshot is kept: if it raises, the object is not marked updated
    // and the next change tries the lock again.
    if (!inserted && !_committedSnapshots.count(object)) {
        if (_locksObjectsBeforeFirstModification) lockObject(object);
        _committedSnapshots.emplace(object, current());
    }
    // A deleted object that changes keeps its snapshots but is not listed as updated.
    if (!inserted && !_deleted->contains(object)) _updated->add(object);
}

// Without a kept snapshot the current values are the committed ones, so they are copied on the
// spot and not stored. Null for an object the context does not hold.
Ref<BXDictionary> MWEditingContext::committedSnapshotForObject(BXObject* object) {
    auto found = _committedSnapshots.find(object);
    if (found != _committedSnapshots.end()) return found->second;
    return globalIDForObject(object) ? internal::MWSnapshotOfObject(object) : nullptr;
}

Ref<BXDictionary> MWEditingContext::currentEventSnapshotForObject(BXObject* object) {
    auto found = _eventSnapshots.find(object);
    if (found != _eventSnapshots.end()) return found->second;
    return globalIDForObject(object) ? internal::MWSnapshotOfObject(object) : nullptr;
}

void MWEditingContext::propagateDeletes() {
    // Cascades add to the list while it is walked.
    while (!_recentDeletes.empty()) {
        Ref<BXObject> object = _recentDeletes.front();
        _recentDeletes.erase(_recentDeletes.begin());
        propagateDeleteForObject(object);
    }
}

void MWEditingContext::propagateDeleteForObject(BXObject* object) {
    Ref<MWClassDescription> description = classDescription(object);
    if (!description) return;
    for (const Ref<BXArray>& keys : {description->toOneRelationshipKeys(), description->toManyRelationshipKeys()})
        for (BXString* key : BXEach<BXString>(keys)) {
            MWDeleteRule rule = description->deleteRuleForRelationshipKey(key);
            if (rule != MWDeleteRuleCascade && rule != MWDeleteRuleNullify) continue;
            Ref<BXObject> value = valueForKey(object, key);
            BXArray::Storage destinations;
            if (auto array = BXCast<BXArray>(value)) destinations = array->storage();
            else if (!MWIsNull(value)) destinations.push_back(value);
            for (const Ref<BXObject>& destination : destinations) {
                if (rule == MWDeleteRuleCascade) {
                    if (globalIDForObject(destination)) deleteObject(destination);
                } else {
                    removeObjectFromBothSidesOfRelationshipWithKey(object, destination, key);
                }
            }
        }
}

void MWEditingContext::processRecentChanges() {
    // Comes first so that changes made by nullifying leave their event snapshots in time to be
    // registered below. When switched off, the deletes stay in the pending list.
    if (_propagatesDeletesAtEndOfEvent) propagateDeletes();
    // The map is moved away and cleared, so a change from here on starts a fresh snapshot and
    // cannot disturb the walk.
    Snapshots event = std::move(_eventSnapshots);
    _eventSnapshots.clear();
    for (auto& [object, snapshot] : event) {
        Ref<BXObject> kept(const_cast<BXObject*>(object));
        undoManager()->registerUndo(this, [kept, snapshot = snapshot](MWEditingContext* c) {
            c->restoreSnapshot(kept, snapshot);
        });
        // An object changed back to its committed values has no changes left.
        auto committed = _committedSnapshots.find(object);
        // If a value went from 5 to 7 in one event and back to 5 in the next, the snapshots are
        // equal and the object leaves the updated list. The undo operation registered above stays,
        // so undo still leads back to 7. Inserted objects have no committed snapshot and are
        // passed over.
        if (committed != _committedSnapshots.end() &&
            internal::MWSnapshotsEqual(committed->second, internal::MWSnapshotOfObject(kept))) {
            _updated->remove(object);
            _committedSnapshots.erase(committed);
        }
    }
    // Closed after the loop, so the restore operations belong to the event that is ending.
    undoManager()->endEvent();
}
