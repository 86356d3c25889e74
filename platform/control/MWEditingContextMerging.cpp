// MWEditingContextMerging.cpp - an editing context takes in what its parent store announces:
// changed and invalidated objects, and identifiers that changed.
#include "control/MWEditingContext.h"

#include "control/MWEnterpriseObject.h"
#include "control/MWFault.h"
#include "control/MWObserverCenter.h"
#include "control/internal/MWObjectRegistry.h"
#include "control/internal/MWObjectSet.h"
#include "control/internal/MWObjectSnapshots.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXNotification.h"
#include "plinth/BXNotificationCenter.h"
#include "plinth/BXNumber.h"
#include "plinth/BXString.h"

// ---------------------------------------------------------------------------------------------
// Merging what the parent store announces

void MWEditingContext::observeStore() {
    // The blocks hold the context weakly, so being observed does not keep it alive; each takes a
    // strong reference just for the time it runs, and does nothing when the context has gone.
    BXNotificationCenter* center = BXNotificationCenter::defaultCenter();
    BXWeak<MWEditingContext> self(this);
    _storeObservations.push_back(center->addObserverForName(MWObjectsChangedInStoreNotification, _parent, [self](BXNotification* n) {
        if (Ref<MWEditingContext> context = self.load()) context->mergeChanges(n->userInfo());
    }));
    _storeObservations.push_back(
        center->addObserverForName(MWInvalidatedAllObjectsInStoreNotification, _parent, [self](BXNotification*) {
            // Null stands for every registered object in `mergeChanges`. A change notification
            // without user info is therefore treated the same way.
            if (Ref<MWEditingContext> context = self.load()) context->mergeChanges(nullptr);
        }));
    // Observed from any sender, not just the parent store; `rekey` passes over identifiers this
    // context has not registered.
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
        internal::MWObjectRegistry::Entry* registration = oldID && newID ? _registry->find(oldID) : nullptr;
        // An identifier has at most one object, so when the new one is taken already, the object
        // stays under its old identifier.
        if (!registration || _registry->find(newID)) continue;
        // Held here because removing the registration may drop the last reference to the object.
        Ref<BXObject> object = registration->object;
        _registry->remove(*registration);
        _registry->fill(_registry->findOrEmptySlot(newID), newID, object);
        // The way back from object to identifier must change with the registry, or
        // `globalIDForObject` would still answer the old one. The change sets and snapshots go by
        // object and need no update.
        if (MWEnterpriseObject* eo = _registry->enterpriseObject(object)) eo->_globalID = newID;
        else _globalIDsOfOtherObjects[object.get()] = newID;
    }
}

void MWEditingContext::mergeChanges(BXDictionary* userInfo) {
    if (_savingDepth > 0) return;  // the store announces this context's own save
    // Collected first, with references, because merging calls the delegate and the store, which
    // may change the registry while it is being walked.
    std::vector<std::pair<Ref<BXObject>, Ref<MWGlobalID>>> objects;
    if (!userInfo) {
        _registry->forEach([&](const internal::MWObjectRegistry::Entry& entry) {
            objects.emplace_back(entry.object, entry.globalID);
        });
    } else {
        // Deleted identifiers are handled like updated ones: the object is refaulted, not
        // forgotten. The identifier passed on is the one the object is registered under, which may
        // be a different but equal instance.
        for (BXString* key : {MWUpdatedKey.get(), MWDeletedKey.get(), MWInvalidatedKey.get()})
            for (BXObject* globalID : BXEach<>(BXCast<BXArray>(userInfo->objectForKey(key))))
                if (auto id = BXCast<MWGlobalID>(globalID))
                    if (BXObject* object = objectForGlobalID(id))
                        objects.emplace_back(object, globalIDForObject(object));
    }
    for (const auto& [object, globalID] : objects) mergeObject(object, globalID);
}

void MWEditingContext::mergeObject(BXObject* object, MWGlobalID* globalID) {
    // A fault will load the new values anyway, an inserted object has no stored values to take
    // over yet, and a deleted one stays deleted until the save.
    if (MWFault::isFault(object) || _inserted->contains(object) || _deleted->contains(object)) return;
    if (Ref<BXObject> delegate = _delegate.load()) {
        BXSelector should = BXSelectorFromString("editingContext:shouldInvalidateObject:globalID:");
        if (delegate->respondsToSelector(should)) {
            auto answer = BXCast<BXNumber>(delegate->performSelector(should, {this, object, globalID}));
            // Only a number meaning no keeps the object as it is; no answer, or one of another
            // class, lets the merge go on.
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
    // Lasts to the end of the method, so that neither loading the store's values nor putting the
    // changes back is recorded as a new change with snapshots of its own. The changes were taken
    // above because refaulting drops the current values.
    MWObserverSuppressionGuard suppressed;
    refaultObject(object, globalID, this);
    // Fires the fault, so the snapshot below is taken from the store's new values.
    willRead(object);
    // Must come before the changes go back in, or they would count as committed and a save would
    // miss them. With committed {name A, price 5}, current {name B, price 5} and store {name C,
    // price 6}, the change is {name B}; the snapshot becomes {name C, price 6} and the object ends
    // as {name B, price 6}.
    _committedSnapshots[object] = internal::MWSnapshotOfObject(object);
    internal::MWApplySnapshot(object, changes);
}
