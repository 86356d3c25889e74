// MWObjectStoreCoordinator.cpp - the root object store of editing contexts, joining the stores below.
#include "control/MWObjectStoreCoordinator.h"

#include "control/MWCooperatingObjectStore.h"
#include "control/MWFetchSpecification.h"
#include "control/MWGlobalID.h"
#include "control/internal/MWProcessDefault.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXLog.h"
#include "plinth/BXNotification.h"
#include "plinth/BXNotificationCenter.h"
#include "plinth/BXString.h"
#include "plinth/BXWeak.h"

#include <algorithm>

// Routes what editing contexts ask of their root store to one of several cooperating stores and
// runs a save across them together. Requests look up an owner by global identifier, object or
// fetch specification: the stores are asked in turn, a notification goes out when none claims the
// value, and they are asked once more. The lookups declared public answer none on failure, while
// the forwarding methods raise. Saves work on a copied list of the stores. Change notifications of
// each member store are posted again in the coordinator's name, through observations kept beside
// the store and removed with it.
BX_DEFINE_CLASS(MWObjectStoreCoordinator, MWObjectStore)

namespace {

// Initialized once, by the first caller, as a function-local static. Both the getter and the
// setter of the default go through here, so they work on the same state.
internal::MWProcessDefault<MWObjectStoreCoordinator>& defaultState() {
    static auto* const state = new internal::MWProcessDefault<MWObjectStoreCoordinator>;  // lives until the process ends
    return *state;
}

}  // namespace

// Removes the observations of the stores still joined; those of a store removed earlier went with
// its removal.
MWObjectStoreCoordinator::~MWObjectStoreCoordinator() {
    for (const Member& member : _stores)
        for (const Ref<BXObject>& token : member.observations) BXNotificationCenter::defaultCenter()->removeObserver(token);
}

Ref<MWObjectStoreCoordinator> MWObjectStoreCoordinator::defaultCoordinator() {
    // Passes a way to make a coordinator rather than a finished one, so none is built until the
    // default state calls for it.
    return defaultState().get([] { return make<MWObjectStoreCoordinator>(); });
}

void MWObjectStoreCoordinator::setDefaultCoordinator(MWObjectStoreCoordinator* coordinator) {
    defaultState().set(coordinator);
}

void MWObjectStoreCoordinator::setUserInfo(BXDictionary* userInfo) {
    _userInfo = userInfo ? Ref<BXDictionary>(BXCast<BXDictionary>(userInfo->copy().get())) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Stores

Ref<BXArray> MWObjectStoreCoordinator::cooperatingObjectStores() const {
    // The answer is a new array, so adding or removing stores later does not change an array
    // handed out before.
    BXArray::Storage stores;
    for (const Member& member : _stores) stores.emplace_back(member.store);
    return make<BXArray>(std::move(stores));
}

void MWObjectStoreCoordinator::addCooperatingObjectStore(MWCooperatingObjectStore* store) {
    if (!store) BXException::raise(BXInvalidArgumentException, "no cooperating object store given");
    // A second entry would also mean a second pair of observers, and each notification of the
    // store would then be posted twice.
    if (std::any_of(_stores.begin(), _stores.end(), [&](const Member& m) { return m.store.get() == store; })) return;
    Member member{Ref<MWCooperatingObjectStore>(store), {}};
    // The observer blocks hold the coordinator weakly. A counted reference would keep it alive for
    // as long as the blocks are registered, and its destructor, which unregisters them, could not
    // run.
    BXWeak<MWObjectStoreCoordinator> self(this);
    // Observes this store only, as the notification's object. The reposted notification carries
    // the coordinator as object instead, so it does not come back into the same block.
    for (BXString* name : {MWObjectsChangedInStoreNotification.get(), MWInvalidatedAllObjectsInStoreNotification.get()})
        member.observations.push_back(
            BXNotificationCenter::defaultCenter()->addObserverForName(name, store, [self](BXNotification* notification) {
                // The loaded reference keeps the coordinator alive while it posts; if it is
                // already gone, nothing is posted.
                if (Ref<MWObjectStoreCoordinator> coordinator = self.load())
                    BXNotificationCenter::defaultCenter()->postNotificationName(notification->name(), coordinator,
                                                                                notification->userInfo());
            }));
    _stores.push_back(std::move(member));
}

// Removing a store that was not added, or none, does nothing.
void MWObjectStoreCoordinator::removeCooperatingObjectStore(MWCooperatingObjectStore* store) {
    auto found = std::find_if(_stores.begin(), _stores.end(), [&](const Member& m) { return m.store.get() == store; });
    if (found == _stores.end()) return;
    // Moved out before the erase, which would otherwise destroy the tokens needed below. The local
    // also holds the coordinator's reference to the store until the observers are gone.
    Member removed = std::move(*found);
    _stores.erase(found);
    for (const Ref<BXObject>& token : removed.observations) BXNotificationCenter::defaultCenter()->removeObserver(token);
}

// Asks in the order of adding and stops at the first yes, so when two stores claim the same value
// the earlier one gets it. The pointer is not counted: it relies on the coordinator, or someone
// else, still holding the store.
MWCooperatingObjectStore* MWObjectStoreCoordinator::firstStore(
    const std::function<bool(MWCooperatingObjectStore*)>& owns) const {
    for (const Member& member : _stores)
        if (owns(member.store)) return member.store;
    return nullptr;
}

MWCooperatingObjectStore* MWObjectStoreCoordinator::storeAfterAsking(
    std::string_view key, BXObject* value, const std::function<bool(MWCooperatingObjectStore*)>& owns) {
    // None is answered at once, without asking a store or posting.
    if (!value) return nullptr;
    if (MWCooperatingObjectStore* store = firstStore(owns)) return store;
    // The key tells observers what kind of value needs a store, for example "globalID" with the
    // identifier itself as value.
    Ref<BXDictionary> userInfo = BXDictionary::dictionaryWithPairs({{BXStr(key), value}});
    BXNotificationCenter::defaultCenter()->postNotificationName(MWCooperatingObjectStoreNeeded, this, userInfo);
    // Asks exactly once more, right after the post returns, so an observer has to add its store
    // before it returns; one added later only helps the next request.
    return firstStore(owns);
}

MWCooperatingObjectStore* MWObjectStoreCoordinator::objectStoreForGlobalID(MWGlobalID* globalID) {
    return storeAfterAsking("globalID", globalID, [&](MWCooperatingObjectStore* s) { return s->ownsGlobalID(globalID); });
}

MWCooperatingObjectStore* MWObjectStoreCoordinator::objectStoreForObject(BXObject* object) {
    return storeAfterAsking("object", object, [&](MWCooperatingObjectStore* s) { return s->ownsObject(object); });
}

MWCooperatingObjectStore* MWObjectStoreCoordinator::objectStoreForFetchSpecification(
    MWFetchSpecification* fetchSpecification) {
    return storeAfterAsking("fetchSpecification", fetchSpecification,
                            [&](MWCooperatingObjectStore* s) { return s->handlesFetchSpecification(fetchSpecification); });
}

// For requests that cannot go on without an owner: turns the none of the public lookup into an
// exception naming the identifier.
MWCooperatingObjectStore* MWObjectStoreCoordinator::requireStoreForGlobalID(MWGlobalID* globalID) {
    MWCooperatingObjectStore* store = objectStoreForGlobalID(globalID);
    if (!store)
        BXException::raise(BXInvalidArgumentException, "no cooperating object store of the coordinator owns %@", globalID);
    return store;
}

// ---------------------------------------------------------------------------------------------
// During a save

namespace {

// The counterpart of requireStoreForGlobalID for callers that have only the object, as the two
// methods used by stores during a save do.
MWCooperatingObjectStore* requireOwner(MWObjectStoreCoordinator* coordinator, BXObject* object) {
    MWCooperatingObjectStore* store = coordinator->objectStoreForObject(object);
    if (!store)
        BXException::raise(BXInvalidArgumentException, "no cooperating object store of the coordinator owns %@", object);
    return store;
}

}  // namespace

// Lets one store hand a change to an object it does not own, without knowing which store does.
void MWObjectStoreCoordinator::forwardUpdateForObject(BXObject* object, BXDictionary* changes) {
    requireOwner(this, object)->recordUpdateForObject(object, changes);
}

Ref<BXDictionary> MWObjectStoreCoordinator::valuesForKeys(BXArray* keys, BXObject* object) {
    return requireOwner(this, object)->valuesForKeys(keys, object);
}

// ---------------------------------------------------------------------------------------------
// As the editing contexts' store

Ref<BXObject> MWObjectStoreCoordinator::faultForGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext) {
    return requireStoreForGlobalID(globalID)->faultForGlobalID(globalID, editingContext);
}

// The source's identifier alone picks the store; the relationship name is passed on without being
// looked at here.
Ref<BXArray> MWObjectStoreCoordinator::arrayFaultWithSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                                                   MWEditingContext* editingContext) {
    return requireStoreForGlobalID(globalID)->arrayFaultWithSourceGlobalID(globalID, relationshipName, editingContext);
}

// Routed by the identifier, not by asking which store owns the object.
void MWObjectStoreCoordinator::initializeObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) {
    requireStoreForGlobalID(globalID)->initializeObject(object, globalID, editingContext);
}

Ref<BXArray> MWObjectStoreCoordinator::objectsForSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                                               MWEditingContext* editingContext) {
    return requireStoreForGlobalID(globalID)->objectsForSourceGlobalID(globalID, relationshipName, editingContext);
}

Ref<BXArray> MWObjectStoreCoordinator::objectsWithFetchSpecification(MWFetchSpecification* fetchSpecification,
                                                                    MWEditingContext* editingContext) {
    // A fetch goes whole to one store, the first that handles it; results of several stores are
    // not merged. Without a specification the lookup answers none, which is why the message below
    // checks for it before reading the entity name.
    MWCooperatingObjectStore* store = objectStoreForFetchSpecification(fetchSpecification);
    if (!store)
        BXException::raise(BXInvalidArgumentException, "no cooperating object store of the coordinator fetches entity \"%@\"",
                           fetchSpecification ? fetchSpecification->entityName() : nullptr);
    return store->objectsWithFetchSpecification(fetchSpecification, editingContext);
}

void MWObjectStoreCoordinator::refaultObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) {
    requireStoreForGlobalID(globalID)->refaultObject(object, globalID, editingContext);
}

void MWObjectStoreCoordinator::lockObjectWithGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext) {
    requireStoreForGlobalID(globalID)->lockObjectWithGlobalID(globalID, editingContext);
}

// The owner is looked up anew on each call, and the count is kept by that store rather than by the
// coordinator.
void MWObjectStoreCoordinator::retainSnapshotForGlobalID(MWGlobalID* globalID) {
    requireStoreForGlobalID(globalID)->retainSnapshotForGlobalID(globalID);
}

void MWObjectStoreCoordinator::releaseSnapshotForGlobalID(MWGlobalID* globalID) {
    requireStoreForGlobalID(globalID)->releaseSnapshotForGlobalID(globalID);
}

int MWObjectStoreCoordinator::snapshotRetainCountForGlobalID(MWGlobalID* globalID) {
    return requireStoreForGlobalID(globalID)->snapshotRetainCountForGlobalID(globalID);
}

namespace {

// Rolls back each store; a store that fails to roll back is logged, so that the others still
// roll back and the failure that stopped the save is the one that passes on.
void rollBack(const std::vector<Ref<MWCooperatingObjectStore>>& stores, size_t from, size_t to) {
    // The range includes from and excludes to.
    for (size_t i = from; i < to; ++i) {
        try {
            stores[i]->rollbackChanges();
        } catch (const BXException& e) {
            BXLog("rolling back %@ failed: %@", stores[i], e.reason());
        }
    }
}

}  // namespace

void MWObjectStoreCoordinator::saveChangesInEditingContext(MWEditingContext* editingContext) {
    // The steps walk this counted copy, so a store joining or leaving meanwhile cannot disturb the
    // loops, and one that leaves stays alive until the save ends.
    std::vector<Ref<MWCooperatingObjectStore>> stores;
    for (const Member& member : _stores) stores.push_back(member.store);
    size_t prepared = 0;
    try {
        // The counter moves on only after a prepare returns, so on an exception it is the index of
        // the store that raised.
        for (; prepared < stores.size(); ++prepared) stores[prepared]->prepareForSaveWithCoordinator(this, editingContext);
        // Each step finishes for all stores before the next begins, so an update that one store
        // forwards while recording reaches its owner before that owner performs.
        for (const auto& store : stores) store->recordChangesInEditingContext();
        for (const auto& store : stores) store->performChanges();
    } catch (const BXException&) {
        // A store whose prepare raised may hold half of its save state: it rolls back too.
        rollBack(stores, 0, std::min(prepared + 1, stores.size()));
        throw;
    }
    // Commits stand apart because a finished one is not rolled back. If the second of three stores
    // raises, the first stays committed and indexes 1 and 2 roll back.
    for (size_t committed = 0; committed < stores.size(); ++committed) {
        try {
            stores[committed]->commitChanges();
        } catch (const BXException&) {
            rollBack(stores, committed, stores.size());
            throw;
        }
    }
}
