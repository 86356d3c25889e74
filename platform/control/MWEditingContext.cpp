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
#include "control/internal/MWObjectSet.h"
#include "control/internal/MWObjectSnapshots.h"
#include "control/internal/MWProcessDefault.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"


BX_DEFINE_CLASS(MWEditingContext, MWObjectStore)

size_t MWEditingContext::GlobalIDHash::operator()(const MWGlobalID* globalID) const { return globalID->hash(); }

bool MWEditingContext::GlobalIDEqual::operator()(const MWGlobalID* a, const MWGlobalID* b) const {
    return a == b || a->isEqual(b);
}

MWEditingContext::MWEditingContext()
    : _inserted(std::make_unique<internal::MWObjectSet>()), _updated(std::make_unique<internal::MWObjectSet>()),
      _deleted(std::make_unique<internal::MWObjectSet>()) {}

MWEditingContext::~MWEditingContext() {
    forgetStoreObservations();
    releaseObjects();
}

void MWEditingContext::releaseObjects() {
    // Related objects hold each other; breaking the links lets each of them go. A fault holds
    // nothing yet and is not loaded for it. Nothing of this is a change to record or announce.
    // Each entry goes in the same pass, while its object is at hand: walking the registry a
    // second time to release the objects would reach every object's memory again.
    MWObserverSuppressionGuard suppressed;
    for (auto entry = _objectsByGlobalID.begin(); entry != _objectsByGlobalID.end();) {
        BXObject* object = entry->second.object;
        MWEnterpriseObject* eo = entry->second.enterpriseObject;
        stopObserving(object, eo);
        if (_invalidatesObjectsWhenFreed && (eo ? !eo->isFault() : !MWFault::isFault(object))) clearProperties(object);
        entry = _objectsByGlobalID.erase(entry);
    }
    _globalIDsByObject.clear();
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
    forgetStoreObservations();
    _parent = parent ? Ref<MWObjectStore>(parent) : defaultParentObjectStore();
    observeStore();
    return this;
}

MWObjectStore* MWEditingContext::parent() {
    if (!_parent) initWithParentObjectStore(nullptr);
    return _parent;
}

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
    // One look-up for each map on the path of every fetched row: the entries are made, and taken
    // back when either partner turns out to be registered with another.
    auto [entry, added] = _objectsByGlobalID.try_emplace(globalID, Registration{nullptr, nullptr, nullptr});
    if (!added) {
        if (entry->second.object.get() == object) return;
        BXException::raise(BXInvalidArgumentException,
                           "global identifier %@ or object 0x%x is registered already with another partner",
                           globalID, object);
    }
    auto [back, objectAdded] = _globalIDsByObject.try_emplace(object, globalID);
    auto eo = BXCast<MWEnterpriseObject>(object);
    if (!objectAdded || (eo && eo->_editingContext && eo->_editingContext != this)) {
        _objectsByGlobalID.erase(entry);
        if (!objectAdded)
            BXException::raise(BXInvalidArgumentException,
                               "global identifier %@ or object 0x%x is registered already with another partner",
                               globalID, object);
        _globalIDsByObject.erase(back);
        BXException::raise(BXInvalidArgumentException, "object 0x%x for %@ belongs to another editing context", object,
                           globalID);
    }
    // The map's key is the address of the identifier the entry owns.
    entry->second = Registration{Ref<MWGlobalID>(globalID), Ref<BXObject>(object), eo};
    if (eo) eo->_editingContext = this;
    else MWObserverCenter::addObserver(this, object);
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
}

void MWEditingContext::unregister(BXObject* object) {
    auto found = _globalIDsByObject.find(object);
    if (found == _globalIDsByObject.end()) return;
    Ref<BXObject> keep(object);
    MWGlobalID* globalID = found->second;
    _globalIDsByObject.erase(found);
    auto registration = _objectsByGlobalID.find(globalID);
    stopObserving(object, registration->second.enterpriseObject);
    _objectsByGlobalID.erase(registration);
}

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
    auto found = _objectsByGlobalID.find(globalID);
    return found == _objectsByGlobalID.end() ? nullptr : found->second.object.get();
}

MWGlobalID* MWEditingContext::globalIDForObject(const BXObject* object) const {
    auto found = _globalIDsByObject.find(object);
    return found == _globalIDsByObject.end() ? nullptr : found->second;
}

Ref<BXArray> MWEditingContext::registeredObjects() const {
    BXArray::Storage objects;
    objects.reserve(_objectsByGlobalID.size());
    for (const auto& [globalID, registration] : _objectsByGlobalID) objects.push_back(registration.object);
    return make<BXArray>(std::move(objects));
}

// ---------------------------------------------------------------------------------------------
// Changes

void MWEditingContext::insertObject(BXObject* object) {
    if (!object) return;
    if (MWGlobalID* present = globalIDForObject(object)) {
        if (_deleted->contains(object)) insertObject(object, present);
        return;
    }
    insertObject(object, MWTemporaryGlobalID::temporaryGlobalID());
}

void MWEditingContext::insertObject(BXObject* object, MWGlobalID* globalID) {
    if (!object) return;
    if (globalIDForObject(object)) {
        // A deleted object inserted again is simply no longer deleted.
        if (_deleted->remove(object)) {
            std::erase_if(_recentDeletes, [&](const Ref<BXObject>& o) { return o.get() == object; });
            undoManager()->registerUndo(this, [kept = Ref<BXObject>(object)](MWEditingContext* c) { c->deleteObject(kept); });
        }
        return;
    }
    recordObject(object, globalID);
    _inserted->add(object);
    undoManager()->registerUndo(this, [kept = Ref<BXObject>(object), id = Ref<MWGlobalID>(globalID)](MWEditingContext* c) {
        c->undoInsertion(kept, id);
    });
    if (Ref<MWClassDescription> description = classDescription(object)) description->awakeObject(object, this);
}

void MWEditingContext::deleteObject(BXObject* object) {
    if (!object) return;
    if (!globalIDForObject(object))
        BXException::raise(BXInvalidArgumentException, "object %@ cannot be deleted: the editing context does not hold it",
                           object);
    if (_deleted->contains(object)) return;
    Ref<BXObject> keep(object);
    if (_inserted->contains(object)) {
        MWGlobalID* globalID = globalIDForObject(object);
        undoManager()->registerUndo(this, [keep, id = Ref<MWGlobalID>(globalID)](MWEditingContext* c) {
            c->insertObject(keep, id);
        });
        forgetObject(object);
    } else {
        _deleted->add(object);
        _updated->remove(object);
        undoManager()->registerUndo(this, [keep](MWEditingContext* c) { c->undoDeletion(keep); });
    }
    _recentDeletes.push_back(keep);
}

Ref<BXArray> MWEditingContext::insertedObjects() const { return _inserted->array(); }
Ref<BXArray> MWEditingContext::updatedObjects() const { return _updated->array(); }
Ref<BXArray> MWEditingContext::deletedObjects() const { return _deleted->array(); }

bool MWEditingContext::hasChanges() const {
    return !_inserted->empty() || !_updated->empty() || !_deleted->empty() || !_recentDeletes.empty();
}

bool MWEditingContext::isChanged(const BXObject* object) const {
    return _inserted->contains(object) || _updated->contains(object) || _deleted->contains(object);
}

void MWEditingContext::objectWillChange(BXObject* object) {
    if (!globalIDForObject(object) || MWFault::isFault(object)) return;
    bool inserted = _inserted->contains(object);
    Ref<BXDictionary> snapshot;
    auto current = [&]() -> BXDictionary* {
        if (!snapshot) snapshot = internal::MWSnapshotOfObject(object);
        return snapshot;
    };
    if (!_restoring && !_eventSnapshots.count(object)) _eventSnapshots.emplace(object, current());
    if (!inserted && !_committedSnapshots.count(object)) {
        if (_locksObjectsBeforeFirstModification) lockObject(object);
        _committedSnapshots.emplace(object, current());
    }
    if (!inserted && !_deleted->contains(object)) _updated->add(object);
}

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
    if (_propagatesDeletesAtEndOfEvent) propagateDeletes();
    Snapshots event = std::move(_eventSnapshots);
    _eventSnapshots.clear();
    for (auto& [object, snapshot] : event) {
        Ref<BXObject> kept(const_cast<BXObject*>(object));
        undoManager()->registerUndo(this, [kept, snapshot = snapshot](MWEditingContext* c) {
            c->restoreSnapshot(kept, snapshot);
        });
        // An object changed back to its committed values has no changes left.
        auto committed = _committedSnapshots.find(object);
        if (committed != _committedSnapshots.end() &&
            internal::MWSnapshotsEqual(committed->second, internal::MWSnapshotOfObject(kept))) {
            _updated->remove(object);
            _committedSnapshots.erase(committed);
        }
    }
    undoManager()->endEvent();
}
