// MWObjectStoreCoordinator.h - the root object store of editing contexts, joining the stores below.
//
// A coordinator stands between editing contexts and the cooperating object stores that answer
// their fetches and saves (the access layer's database contexts). It routes each request to the
// first store, in the order they were added, that owns the global identifier, the object or the
// fetch specification. When none does it posts "MWCooperatingObjectStoreNeeded" (object: the
// coordinator; user info: "globalID", "object" or "fetchSpecification") so that whoever can
// make a store adds one, then asks again; a request that still finds no store raises
// BXInvalidArgumentException naming what it was for.
//
// Saving (`saveChangesInEditingContext`) runs the steps of MWCooperatingObjectStore.h over every
// store: all prepare, all record, all perform, then all commit. When any prepare, record or
// perform raises, every store that was prepared rolls back and the exception passes on, so the
// stores and the editing context stay as they were before the save. A store whose commit raises
// is rolled back with every store after it; the stores before it have committed already.
//
// The stores' "MWObjectsChangedInStoreNotification" and
// "MWInvalidatedAllObjectsInStoreNotification" are posted again with the coordinator as object
// and the same user info, so that editing contexts observe only their own root store.
//
// Libraries above the control layer keep their own per-coordinator state in its user info; the
// access layer's model group lives there, reached through `modelGroup` and `setModelGroup:`,
// which it adds to this class.
//
// A coordinator owns its stores; a store does not own its coordinator.
#ifndef CONTROL_MWOBJECTSTORECOORDINATOR_H
#define CONTROL_MWOBJECTSTORECOORDINATOR_H

#include "control/MWControlExport.h"
#include "control/MWObjectStore.h"

#include <functional>
#include <string_view>
#include <vector>

class BXDictionary;
class MWCooperatingObjectStore;

class MWCONTROL_EXPORT MWObjectStoreCoordinator : public MWObjectStore {
    BX_CLASS(MWObjectStoreCoordinator, MWObjectStore)

    MWObjectStoreCoordinator() = default;
    ~MWObjectStoreCoordinator() override;
    MWObjectStoreCoordinator* init() { return this; }

    // The coordinator that editing contexts made without a parent store use; made on first use.
    static Ref<MWObjectStoreCoordinator> defaultCoordinator();
    static void setDefaultCoordinator(MWObjectStoreCoordinator* coordinator);

    // None until set.
    BXDictionary* userInfo() const { return _userInfo.get(); }
    // Keeps an immutable copy; none clears it.
    void setUserInfo(BXDictionary* userInfo);

    // -- Stores --------------------------------------------------------------------------------

    // In the order they were added.
    Ref<BXArray> cooperatingObjectStores() const;
    // A store added twice is kept once.
    void addCooperatingObjectStore(MWCooperatingObjectStore* store);
    void removeCooperatingObjectStore(MWCooperatingObjectStore* store);

    // The owning store, after asking for one through the notification; none when still none.
    MWCooperatingObjectStore* objectStoreForGlobalID(MWGlobalID* globalID);
    MWCooperatingObjectStore* objectStoreForObject(BXObject* object);
    MWCooperatingObjectStore* objectStoreForFetchSpecification(MWFetchSpecification* fetchSpecification);

    // -- For the stores, during a save ---------------------------------------------------------

    // Hands `changes` to the owner of `object` (`recordUpdateForObject:changes:`).
    void forwardUpdateForObject(BXObject* object, BXDictionary* changes);
    // The owner's `valuesForKeys:object:`.
    Ref<BXDictionary> valuesForKeys(BXArray* keys, BXObject* object);

    // -- As the editing contexts' store: each request goes to the owning store ----------------

    Ref<BXObject> faultForGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext) override;
    Ref<BXArray> arrayFaultWithSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                              MWEditingContext* editingContext) override;
    void initializeObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) override;
    Ref<BXArray> objectsForSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                          MWEditingContext* editingContext) override;
    Ref<BXArray> objectsWithFetchSpecification(MWFetchSpecification* fetchSpecification,
                                               MWEditingContext* editingContext) override;
    void refaultObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) override;
    void saveChangesInEditingContext(MWEditingContext* editingContext) override;
    void lockObjectWithGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext) override;
    void retainSnapshotForGlobalID(MWGlobalID* globalID) override;
    void releaseSnapshotForGlobalID(MWGlobalID* globalID) override;
    int snapshotRetainCountForGlobalID(MWGlobalID* globalID) override;

private:
    struct Member {
        Ref<MWCooperatingObjectStore> store;
        std::vector<Ref<BXObject>> observations;  // the reposting observers' tokens
    };
    MWCooperatingObjectStore* requireStoreForGlobalID(MWGlobalID* globalID);
    MWCooperatingObjectStore* firstStore(const std::function<bool(MWCooperatingObjectStore*)>& owns) const;
    MWCooperatingObjectStore* storeAfterAsking(std::string_view key, BXObject* value,
                                               const std::function<bool(MWCooperatingObjectStore*)>& owns);
    Ref<BXDictionary> _userInfo;
    std::vector<Member> _stores;
};

#endif
