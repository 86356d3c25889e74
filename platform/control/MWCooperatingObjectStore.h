// MWCooperatingObjectStore.h - a store that owns the data of some objects, under a coordinator.
//
// A coordinator (MWObjectStoreCoordinator.h) asks each of its cooperating stores whether it
// owns an identifier, an object or a fetch specification, and hands the request to the first
// that does. Saving runs in steps over every store of the coordinator, so that changes spread
// over several stores are saved together or not at all:
//
// 1. `prepareForSaveWithCoordinator:editingContext:` (keys for inserted objects, say);
// 2. `recordChangesInEditingContext`: the store notes what it must write for the objects it
//    owns. A change that another store must write (a foreign key held by an object of another
//    store) goes to the coordinator's `forwardUpdateForObject:changes:`, which hands it to the
//    owner's `recordUpdateForObject:changes:`;
// 3. `performChanges`: the store writes, keeping the writes undoable;
// 4. `commitChanges` on every store, or `rollbackChanges` on every store when any step raised.
//
// `valuesForKeys:object:` answers values of an object as the save sees them; a store asks it of
// the coordinator for objects that another store owns.
//
// The base answers that it owns nothing; the save steps and `valuesForKeys:object:` raise
// BXInternalInconsistencyException until a subclass supplies them. `ownsObject` asks
// `ownsGlobalID` with the identifier of the object in its editing context.
#ifndef CONTROL_MWCOOPERATINGOBJECTSTORE_H
#define CONTROL_MWCOOPERATINGOBJECTSTORE_H

#include "control/MWControlExport.h"
#include "control/MWObjectStore.h"

class MWObjectStoreCoordinator;

class MWCONTROL_EXPORT MWCooperatingObjectStore : public MWObjectStore {
    BX_CLASS(MWCooperatingObjectStore, MWObjectStore)

    virtual bool ownsGlobalID(MWGlobalID* globalID) const;
    virtual bool ownsObject(BXObject* object) const;
    virtual bool handlesFetchSpecification(MWFetchSpecification* fetchSpecification) const;

    virtual void prepareForSaveWithCoordinator(MWObjectStoreCoordinator* coordinator, MWEditingContext* editingContext);
    virtual void recordChangesInEditingContext();
    virtual void recordUpdateForObject(BXObject* object, BXDictionary* changes);
    virtual void performChanges();
    virtual void commitChanges();
    virtual void rollbackChanges();
    virtual Ref<BXDictionary> valuesForKeys(BXArray* keys, BXObject* object);

protected:
    MWCooperatingObjectStore() = default;
};

#endif
