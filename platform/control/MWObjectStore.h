// MWObjectStore.h - the source of an editing context's objects, and the store notifications.
//
// An object store answers an editing context's requests for objects it does not hold yet, fills
// faults and takes its saved changes. Three kinds exist: a cooperating store that owns the data
// of some objects (the access layer's database context, MWCooperatingObjectStore.h), a
// coordinator that routes each request to the store that owns it (MWObjectStoreCoordinator.h),
// and an editing context, which is the store of the contexts nested in it (MWEditingContext.h).
//
// Every request names the editing context it is for, which is where objects are registered:
//
// - `faultForGlobalID`: the object registered under the identifier in that context, or a new
//   fault for it, registered there. The object is made as its final class: a store asked for an
//   identifier whose sub-entity is still open learns the row's entity first (see "Faults into
//   inheritance trees" in the architecture notes).
// - `arrayFaultWithSourceGlobalID`: an array fault for a to-many relationship.
// - `initializeObject`: fills an object (a fault that has been cleared, say) from the store's
//   snapshot of the identifier.
// - `objectsForSourceGlobalID`: the destination objects of a to-many relationship, registered
//   in the context.
// - `objectsWithFetchSpecification`: the objects that match, registered in the context.
// - `refaultObject`: makes a registered object a fault again, so its next use reloads it.
// - `saveChangesInEditingContext`: saves the context's inserted, updated and deleted objects.
// - `lockObjectWithGlobalID`: locks the object's data in the store for the context.
// - `retainSnapshotForGlobalID`, `releaseSnapshotForGlobalID`, `snapshotRetainCountForGlobalID`:
//   the count by which holders of an identifier keep the store's snapshot of it (-1 when the
//   store does not count).
//
// The operations of this base raise BXInternalInconsistencyException: each store supplies them.
//
// Notifications, posted through the default center by stores and reposted by coordinators with
// themselves as object (editing contexts observe their root store):
//
// - "MWObjectsChangedInStoreNotification": user info arrays of global identifiers under
//   "inserted", "updated", "deleted" and "invalidated";
// - "MWInvalidatedAllObjectsInStoreNotification": every object of the store is out of date;
// - "MWGlobalIDChangedNotification", with no object: user info from old (temporary) identifiers
//   to the new ones, once a store has saved inserted objects;
// - "MWCooperatingObjectStoreNeeded", object the coordinator: no store owns the identifier,
//   object or fetch specification in the user info ("globalID", "object", "fetchSpecification").
#ifndef CONTROL_MWOBJECTSTORE_H
#define CONTROL_MWOBJECTSTORE_H

#include "control/MWControlExport.h"
#include "plinth/BXConstant.h"
#include "plinth/BXObject.h"

class BXArray;
class BXDictionary;
class BXString;
class MWEditingContext;
class MWFetchSpecification;
class MWGlobalID;

MWCONTROL_EXPORT inline constinit const BXConstant MWObjectsChangedInStoreNotification{
    "MWObjectsChangedInStoreNotification"};
MWCONTROL_EXPORT inline constinit const BXConstant MWInvalidatedAllObjectsInStoreNotification{
    "MWInvalidatedAllObjectsInStoreNotification"};
MWCONTROL_EXPORT inline constinit const BXConstant MWGlobalIDChangedNotification{"MWGlobalIDChangedNotification"};
MWCONTROL_EXPORT inline constinit const BXConstant MWCooperatingObjectStoreNeeded{"MWCooperatingObjectStoreNeeded"};

// Keys of the user info of "MWObjectsChangedInStoreNotification".
MWCONTROL_EXPORT inline constinit const BXConstant MWInsertedKey{"inserted"};
MWCONTROL_EXPORT inline constinit const BXConstant MWUpdatedKey{"updated"};
MWCONTROL_EXPORT inline constinit const BXConstant MWDeletedKey{"deleted"};
MWCONTROL_EXPORT inline constinit const BXConstant MWInvalidatedKey{"invalidated"};

class MWCONTROL_EXPORT MWObjectStore : public BXObject {
    BX_CLASS(MWObjectStore, BXObject)

    virtual Ref<BXObject> faultForGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext);
    virtual Ref<BXArray> arrayFaultWithSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                                      MWEditingContext* editingContext);
    virtual void initializeObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext);
    virtual Ref<BXArray> objectsForSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                                  MWEditingContext* editingContext);
    virtual Ref<BXArray> objectsWithFetchSpecification(MWFetchSpecification* fetchSpecification,
                                                       MWEditingContext* editingContext);
    virtual void refaultObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext);
    virtual void saveChangesInEditingContext(MWEditingContext* editingContext);
    virtual void lockObjectWithGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext);
    virtual void retainSnapshotForGlobalID(MWGlobalID* globalID);
    virtual void releaseSnapshotForGlobalID(MWGlobalID* globalID);
    virtual int snapshotRetainCountForGlobalID(MWGlobalID* globalID);

protected:
    MWObjectStore() = default;
};

#endif
