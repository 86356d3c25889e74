// MWEditingContext.cpp - the registry, change tracking, undo, saving and merging of an editing context.
//
// The store operations (fetching, faults, nested contexts) are in MWEditingContextStore.cpp.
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

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXNotification.h"
#include "plinth/BXNotificationCenter.h"
#include "plinth/BXNumber.h"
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
    // Related objects hold each other; breaking the links lets each of them go. A fault holds
    // nothing yet and is not loaded for it. Nothing of this is a change to record or announce.
    MWObserverSuppressionGuard suppressed;
    for (const auto& [globalID, registration] : _objectsByGlobalID) {
        BXObject* object = registration.object;
        MWObserverCenter::removeObserver(this, object);
        if (auto eo = BXCast<MWEnterpriseObject>(object)) eo->_editingContext = nullptr;
        if (!MWFault::isFault(object)) clearProperties(object);
    }
}

MWEditingContext* MWEditingContext::init() { return initWithParentObjectStore(nullptr); }

MWEditingContext* MWEditingContext::initWithParentObjectStore(MWObjectStore* parent) {
    forgetStoreObservations();
    _parent = parent ? Ref<MWObjectStore>(parent) : Ref<MWObjectStore>(MWObjectStoreCoordinator::defaultCoordinator());
    observeStore();
    return this;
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
    BXObject* present = objectForGlobalID(globalID);
    MWGlobalID* presentID = globalIDForObject(object);
    if (present == object && presentID && presentID->isEqual(globalID)) return;
    if (present || presentID)
        BXException::raise(BXInvalidArgumentException,
                           "global identifier %@ or object 0x%x is registered already with another partner",
                           globalID, object);
    auto eo = BXCast<MWEnterpriseObject>(object);
    if (eo && eo->_editingContext && eo->_editingContext != this)
        BXException::raise(BXInvalidArgumentException, "object 0x%x for %@ belongs to another editing context", object,
                           globalID);
    MWObserverCenter::addObserver(this, object);
    auto [entry, added] = _objectsByGlobalID.emplace(globalID, Registration{Ref<MWGlobalID>(globalID), Ref<BXObject>(object)});
    (void)added;
    _globalIDsByObject.emplace(object, entry->second.globalID.get());
    if (eo) eo->_editingContext = this;
}

void MWEditingContext::unregister(BXObject* object) {
    auto found = _globalIDsByObject.find(object);
    if (found == _globalIDsByObject.end()) return;
    Ref<BXObject> keep(object);
    MWGlobalID* globalID = found->second;
    _globalIDsByObject.erase(found);
    MWObserverCenter::removeObserver(this, object);
    if (auto eo = BXCast<MWEnterpriseObject>(object)) eo->_editingContext = nullptr;
    _objectsByGlobalID.erase(globalID);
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
    if (!inserted && !_committedSnapshots.count(object)) _committedSnapshots.emplace(object, current());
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
        Ref<MWClassDescription> description = classDescription(object);
        if (!description) continue;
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
}

void MWEditingContext::processRecentChanges() {
    propagateDeletes();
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

// ---------------------------------------------------------------------------------------------
// Undo

MWUndoManager* MWEditingContext::undoManager() {
    if (!_undoManager) _undoManager = make<MWUndoManager>();
    return _undoManager;
}

void MWEditingContext::setUndoManager(MWUndoManager* undoManager) {
    if (_undoManager) _undoManager->removeAllActionsWithTarget(this);
    _undoManager = undoManager;
}

// The operations an undo or redo plays register their own inverses, which describe everything
// they change; what the context noted meanwhile (awaking a re-inserted object, deletes to
// propagate) is part of that and is not an event of its own.
void MWEditingContext::undo() {
    processRecentChanges();
    undoManager()->undo();
    _eventSnapshots.clear();
    _recentDeletes.clear();
}

void MWEditingContext::redo() {
    processRecentChanges();
    undoManager()->redo();
    _eventSnapshots.clear();
    _recentDeletes.clear();
}

void MWEditingContext::restoreSnapshot(BXObject* object, BXDictionary* snapshot) {
    if (!globalIDForObject(object)) return;
    Ref<BXObject> kept(object);
    Ref<BXDictionary> current = internal::MWSnapshotOfObject(object);
    undoManager()->registerUndo(this, [kept, current](MWEditingContext* c) { c->restoreSnapshot(kept, current); });
    _restoring = true;
    struct Restored {
        bool& flag;
        ~Restored() { flag = false; }
    } restored{_restoring};
    internal::MWApplySnapshot(object, snapshot);
    // Values restored to the committed ones leave the object unchanged.
    auto committed = _committedSnapshots.find(object);
    if (committed != _committedSnapshots.end() && internal::MWSnapshotsEqual(committed->second, snapshot)) {
        _updated->remove(object);
        _committedSnapshots.erase(committed);
    }
}

void MWEditingContext::undoInsertion(BXObject* object, MWGlobalID* globalID) {
    if (!_inserted->contains(object)) return;
    Ref<BXObject> kept(object);
    undoManager()->registerUndo(this, [kept, id = Ref<MWGlobalID>(globalID)](MWEditingContext* c) {
        c->insertObject(kept, id);
    });
    forgetObject(object);
}

void MWEditingContext::undoDeletion(BXObject* object) {
    if (!_deleted->remove(object)) return;
    std::erase_if(_recentDeletes, [&](const Ref<BXObject>& o) { return o.get() == object; });
    if (_committedSnapshots.count(object)) _updated->add(object);
    undoManager()->registerUndo(this, [kept = Ref<BXObject>(object)](MWEditingContext* c) { c->deleteObject(kept); });
}

// ---------------------------------------------------------------------------------------------
// Saving and discarding

namespace {

void ask(const BXWeak<BXObject>& weak, const char* selector, std::initializer_list<BXObject*> arguments) {
    BXSelector s = BXSelectorFromString(selector);
    if (Ref<BXObject> target = weak.load(); target && target->respondsToSelector(s)) target->performSelector(s, arguments);
}

// Raises the first validation failure.
void raiseIfInvalid(Ref<BXException> failure) {
    if (failure) BXException::raiseWithReason(failure->name(), failure->reason()->utf8(), failure->userInfo());
}

}  // namespace

void MWEditingContext::validateChanges() {
    for (const Ref<BXObject>& object : _deleted->objects()) {
        Ref<MWClassDescription> description = classDescription(object);
        if (!description) continue;
        raiseIfInvalid(description->validateObjectForDelete(object));
        for (const Ref<BXArray>& keys : {description->toOneRelationshipKeys(), description->toManyRelationshipKeys()})
            for (BXString* key : BXEach<BXString>(keys)) {
                if (description->deleteRuleForRelationshipKey(key) != MWDeleteRuleDeny) continue;
                Ref<BXObject> value = valueForKey(object, key);
                auto array = BXCast<BXArray>(value);
                if (array ? !array->isEmpty() : !MWIsNull(value))
                    raiseIfInvalid(validationExceptionWithFormat(
                        "%@ cannot be deleted: its relationship \"%@\" denies deleting an object that has destinations",
                        object, key));
            }
    }
    for (const internal::MWObjectSet* list : {_inserted.get(), _updated.get()})
        for (const Ref<BXObject>& object : list->objects())
            if (Ref<MWClassDescription> description = classDescription(object))
                raiseIfInvalid(description->validateObjectForSave(object));
}

void MWEditingContext::clearChanges() {
    _inserted->clear();
    _updated->clear();
    _recentDeletes.clear();
    _committedSnapshots.clear();
    _eventSnapshots.clear();
}

void MWEditingContext::didSave() {
    std::vector<Ref<BXObject>> deleted = _deleted->objects();
    _deleted->clear();
    for (const Ref<BXObject>& object : deleted) {
        MWObserverSuppressionGuard suppressed;
        clearProperties(object);
        forgetObject(object);
    }
    clearChanges();
}

void MWEditingContext::saveChanges() {
    processRecentChanges();
    ask(_delegate, "editingContextWillSaveChanges:", {this});
    ++_savingDepth;
    struct Saving {
        unsigned& depth;
        ~Saving() { --depth; }
    } saving{_savingDepth};
    try {
        validateChanges();
        Ref<BXArray> inserted = insertedObjects(), updated = updatedObjects(), deleted = deletedObjects();
        _parent->saveChangesInEditingContext(this);
        auto gids = [&](BXArray* objects) {
            BXArray::Storage ids;
            for (BXObject* object : BXEach<>(objects))
                if (MWGlobalID* id = globalIDForObject(object)) ids.emplace_back(id);
            return make<BXArray>(std::move(ids));
        };
        Ref<BXDictionary> changes = BXDictionary::dictionaryWithPairs(
            {{MWInsertedKey, gids(inserted)}, {MWUpdatedKey, gids(updated)}, {MWDeletedKey, gids(deleted)}});
        didSave();
        // Contexts nested in this one merge what this one saved.
        BXNotificationCenter::defaultCenter()->postNotificationName(MWObjectsChangedInStoreNotification, this, changes);
    } catch (const BXException& e) {
        ask(_messageHandler, "editingContext:presentErrorMessage:", {this, e.reason()});
        throw;
    }
}

void MWEditingContext::revert() {
    processRecentChanges();
    MWObserverSuppressionGuard suppressed;
    for (const Ref<BXObject>& object : std::vector<Ref<BXObject>>(_inserted->objects())) forgetObject(object);
    for (const auto& [object, snapshot] : Snapshots(_committedSnapshots)) internal::MWApplySnapshot(const_cast<BXObject*>(object), snapshot);
    _deleted->clear();
    clearChanges();
    undoManager()->removeAllActions();
}

void MWEditingContext::refault() {
    processRecentChanges();
    std::vector<std::pair<Ref<BXObject>, Ref<MWGlobalID>>> unchanged;
    for (const auto& [globalID, registration] : _objectsByGlobalID)
        if (!isChanged(registration.object) && !MWFault::isFault(registration.object))
            unchanged.emplace_back(registration.object, registration.globalID);
    for (const auto& [object, globalID] : unchanged) refaultObject(object, globalID, this);
}

void MWEditingContext::refetch() {
    revert();
    refault();
}

// ---------------------------------------------------------------------------------------------
// Merging what the parent store announces

void MWEditingContext::observeStore() {
    BXNotificationCenter* center = BXNotificationCenter::defaultCenter();
    BXWeak<MWEditingContext> self(this);
    _storeObservations.push_back(center->addObserverForName(MWObjectsChangedInStoreNotification, _parent, [self](BXNotification* n) {
        if (Ref<MWEditingContext> context = self.load()) context->mergeChanges(n->userInfo());
    }));
    _storeObservations.push_back(
        center->addObserverForName(MWInvalidatedAllObjectsInStoreNotification, _parent, [self](BXNotification*) {
            if (Ref<MWEditingContext> context = self.load()) context->mergeChanges(nullptr);
        }));
    _storeObservations.push_back(center->addObserverForName(MWGlobalIDChangedNotification, nullptr, [self](BXNotification* n) {
        if (Ref<MWEditingContext> context = self.load()) context->rekey(n->userInfo());
    }));
}

void MWEditingContext::forgetStoreObservations() {
    for (const Ref<BXObject>& token : _storeObservations) BXNotificationCenter::defaultCenter()->removeObserver(token);
    _storeObservations.clear();
}

void MWEditingContext::rekey(BXDictionary* oldToNew) {
    if (!oldToNew) return;
    for (const BXDictionary::Entry& entry : *oldToNew) {
        auto oldID = BXCast<MWGlobalID>(entry.key.get());
        auto newID = BXCast<MWGlobalID>(entry.value.get());
        BXObject* found = oldID && newID ? objectForGlobalID(oldID) : nullptr;
        if (!found || objectForGlobalID(newID)) continue;
        Ref<BXObject> object(found);
        auto registration = _objectsByGlobalID.find(oldID);
        _objectsByGlobalID.erase(registration);
        auto [entryIt, added] = _objectsByGlobalID.emplace(newID, Registration{Ref<MWGlobalID>(newID), object});
        (void)added;
        _globalIDsByObject[object.get()] = entryIt->second.globalID.get();
    }
}

void MWEditingContext::mergeChanges(BXDictionary* userInfo) {
    if (_savingDepth > 0) return;  // the store announces this context's own save
    std::vector<std::pair<Ref<BXObject>, Ref<MWGlobalID>>> objects;
    auto collect = [&](const MWGlobalID* globalID) {
        if (BXObject* object = objectForGlobalID(globalID)) objects.emplace_back(object, globalIDForObject(object));
    };
    if (!userInfo) {
        for (const auto& [globalID, registration] : _objectsByGlobalID) collect(globalID);
    } else {
        for (BXString* key : {MWUpdatedKey.get(), MWDeletedKey.get(), MWInvalidatedKey.get()})
            for (BXObject* globalID : BXEach<>(BXCast<BXArray>(userInfo->objectForKey(key))))
                if (auto id = BXCast<MWGlobalID>(globalID)) collect(id);
    }
    for (const auto& [object, globalID] : objects) mergeObject(object, globalID);
}

void MWEditingContext::mergeObject(BXObject* object, MWGlobalID* globalID) {
    if (MWFault::isFault(object) || _inserted->contains(object) || _deleted->contains(object)) return;
    if (Ref<BXObject> delegate = _delegate.load()) {
        BXSelector should = BXSelectorFromString("editingContext:shouldInvalidateObject:globalID:");
        if (delegate->respondsToSelector(should)) {
            auto answer = BXCast<BXNumber>(delegate->performSelector(should, {this, object, globalID}));
            if (answer && !answer->boolValue()) return;
        }
    }
    if (!_updated->contains(object)) {
        refaultObject(object, globalID, this);
        return;
    }
    // Keep this context's own changes over the store's new values, which become the committed
    // snapshot: a later save then writes only what this context changed.
    Ref<BXDictionary> changes = internal::MWChangesFromSnapshot(committedSnapshotForObject(object),
                                                                internal::MWSnapshotOfObject(object));
    MWObserverSuppressionGuard suppressed;
    refaultObject(object, globalID, this);
    willRead(object);
    _committedSnapshots[object] = internal::MWSnapshotOfObject(object);
    internal::MWApplySnapshot(object, changes);
}
