// MWEditingContext.h - the object graph of one editing session: its objects, their changes, saving.
//
// An editing context holds the objects an application works with, each registered under a
// global identifier, at most one object per identifier (identifiers of one row of an
// inheritance tree are equal, so a row has one object whichever entity reached it). It gets
// what it does not hold from its parent object store: a coordinator of cooperating stores
// (MWObjectStoreCoordinator.h), or another editing context, in which it is then nested.
//
// Changes are tracked through `willChange`: the context observes each object it records (an
// enterprise object from its first use, `willRead`, which precedes its changes), and the first
// change of an object since the last save keeps its committed snapshot (its values before the
// change), which `revert` restores. Inserted and deleted objects are kept apart.
// `processRecentChanges` ends an event: it propagates deletes by the delete rules of the class
// descriptions (cascade deletes the destinations, nullify takes the object out of their
// inverse, deny is checked when saving, no action leaves them) and registers what the event
// changed with the undo manager, so that `undo` takes it back and `redo` does it again.
//
// `saveChanges` processes the recent changes, asks the delegate
// ("editingContextWillSaveChanges:"), validates every inserted and updated object for saving
// and every deleted one for deleting (including deny rules), then hands the context to its
// parent store's `saveChangesInEditingContext`: a coordinator runs the save protocol over its
// stores, a parent context takes the changes in as its own. Only when that succeeds are the
// changes forgotten; a failure leaves the context as it was and passes on.
//
// Store changes are merged as they are announced by the parent store:
// - "MWObjectsChangedInStoreNotification" (updated, deleted or invalidated identifiers) and
//   "MWInvalidatedAllObjectsInStoreNotification" (every object): an unchanged object is
//   refaulted, so its next use loads the new values; a changed one keeps the values of the keys
//   it changed itself, takes every other key from the store's new values, and its committed
//   snapshot becomes the store's, so a later save writes only its own changes. The delegate's
//   "editingContext:shouldInvalidateObject:globalID:" may keep an object as it is.
// - "MWGlobalIDChangedNotification": objects registered under an old identifier are registered
//   under the new one.
//
// The delegate and the message handler are held weakly and asked by name:
// "editingContextWillSaveChanges:", "editingContext:shouldFetchObjectsDescribedByFetchSpecification:"
// (an array answered is used instead of fetching), "editingContext:shouldInvalidateObject:globalID:";
// the message handler's "editingContext:presentErrorMessage:" is told why a save failed.
//
// Ownership: the context owns its objects, its parent store and its undo manager; an object
// knows its context without owning it (`MWEnterpriseObject::editingContext`). Related objects
// hold each other, so when the context goes away it sets the relationships of each of its
// objects that is not a fault and has relationships to none (`clearProperties`) without firing
// a fault, and clears each object's link to it. Faults that outlive their context raise when
// they fire.
//
// One thread at a time, with the objects it holds.
#ifndef CONTROL_MWEDITINGCONTEXT_H
#define CONTROL_MWEDITINGCONTEXT_H

#include "control/MWControlExport.h"
#include "control/MWGlobalID.h"
#include "control/MWObjectStore.h"
#include "plinth/BXArray.h"
#include "plinth/BXWeak.h"

#include <memory>
#include <unordered_map>
#include <vector>

class BXDictionary;
class MWEnterpriseObject;
class MWUndoManager;
class BXCoder;
namespace internal {
class MWObjectRegistry;
class MWObjectSet;
}

// The user-info key of a validation failure under which a save that validates everything puts
// all failures.
MWCONTROL_EXPORT inline constinit const BXConstant MWAdditionalExceptionsKey{"MWAdditionalExceptionsKey"};

class MWCONTROL_EXPORT MWEditingContext : public MWObjectStore {
    BX_CLASS(MWEditingContext, MWObjectStore)

    MWEditingContext();
    ~MWEditingContext() override;
    // The parent store is the default coordinator.
    MWEditingContext* init();
    // `parent` is a coordinator or another editing context; none means the default coordinator.
    MWEditingContext* initWithParentObjectStore(MWObjectStore* parent);

    // None until `init` or `initWithParentObjectStore`; a context used before either works for
    // the default coordinator.
    MWObjectStore* parentObjectStore() const noexcept { return _parent.get(); }
    // The first store up the chain of parents that is not an editing context.
    MWObjectStore* rootObjectStore() const noexcept;

    // -- The identity registry ---------------------------------------------------------------

    // Registers the object under the identifier without marking it inserted, and observes it.
    // Raises BXInvalidArgumentException when either is registered already with another
    // partner, or when the object belongs to another context.
    void recordObject(BXObject* object, MWGlobalID* globalID);
    // Unregisters the object and forgets its changes; nothing for an object not registered.
    void forgetObject(BXObject* object);
    BXObject* objectForGlobalID(const MWGlobalID* globalID) const;
    MWGlobalID* globalIDForObject(const BXObject* object) const;
    Ref<BXArray> registeredObjects() const;

    // -- Changes --------------------------------------------------------------------------------

    // Registers the object under a new temporary identifier, marks it inserted and awakes it
    // through its class description (`awakeObject`). An object the context holds already is
    // left as it is; a deleted one is no longer deleted.
    void insertObject(BXObject* object);
    // The same under the identifier given.
    void insertObject(BXObject* object, MWGlobalID* globalID);
    // Marks a registered object deleted (an inserted one is forgotten instead); its
    // relationships are followed by the delete rules at the end of the event. Raises
    // BXInvalidArgumentException for an object the context does not hold.
    void deleteObject(BXObject* object);
    // In the order the objects entered the list.
    Ref<BXArray> insertedObjects() const;
    Ref<BXArray> updatedObjects() const;
    Ref<BXArray> deletedObjects() const;
    bool hasChanges() const;
    // Ends the event: propagates deletes and registers the event's changes for undo.
    void processRecentChanges();
    // Follows the object's relationships by their delete rules now: a cascade deletes the
    // destinations the context holds, a nullify takes the object out of both sides.
    void propagateDeleteForObject(BXObject* object);
    // The values the object had when last saved or fetched (the current ones when unchanged):
    // property key to value, MWNull for none, to-many values as immutable copies.
    Ref<BXDictionary> committedSnapshotForObject(BXObject* object);
    // The object's values before its first change in the current event (the current ones when
    // it has not changed in it).
    Ref<BXDictionary> currentEventSnapshotForObject(BXObject* object);
    // The observer entry ("objectWillChange:"): records the object's snapshots before its change.
    void objectWillChange(BXObject* object);

    // -- Fetching and faults -------------------------------------------------------------------

    Ref<BXArray> objectsWithFetchSpecification(MWFetchSpecification* fetchSpecification) {
        return objectsWithFetchSpecification(fetchSpecification, this);
    }
    // The registered object, else a fault for it from the parent store, registered here.
    Ref<BXObject> faultForGlobalID(MWGlobalID* globalID) { return faultForGlobalID(globalID, this); }

    // As a store: for requests about this context, the registry then the parent store; for a
    // context nested in this one, objects of the nested context made from this context's own.
    Ref<BXObject> faultForGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext) override;
    Ref<BXArray> arrayFaultWithSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                              MWEditingContext* editingContext) override;
    void initializeObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) override;
    Ref<BXArray> objectsForSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                          MWEditingContext* editingContext) override;
    Ref<BXArray> objectsWithFetchSpecification(MWFetchSpecification* fetchSpecification,
                                               MWEditingContext* editingContext) override;
    void refaultObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) override;
    // Takes a nested context's changes in as changes of this context.
    void saveChangesInEditingContext(MWEditingContext* editingContext) override;
    // Locks through the parent store; a nested context's request locks this context's object.
    void lockObjectWithGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext) override;
    // The parent store's counts.
    void retainSnapshotForGlobalID(MWGlobalID* globalID) override { parent()->retainSnapshotForGlobalID(globalID); }
    void releaseSnapshotForGlobalID(MWGlobalID* globalID) override { parent()->releaseSnapshotForGlobalID(globalID); }
    int snapshotRetainCountForGlobalID(MWGlobalID* globalID) override {
        return parent()->snapshotRetainCountForGlobalID(globalID);
    }
    // Locks the object's data in the root store. Raises BXInvalidArgumentException for an
    // object the context does not hold.
    void lockObject(BXObject* object);

    // -- Saving and discarding -----------------------------------------------------------------

    void saveChanges();
    // Discards every change: inserted objects are forgotten, deleted ones restored and updated
    // ones take their committed snapshots back. Forgets the undo history.
    void revert();
    // Makes every registered object that has no changes a fault again.
    void refault();
    // Discards every change, then makes every registered object a fault, so the next use of
    // each loads it from the store again.
    void refetch();
    // Forgets every object, change and undo operation.
    void reset();

    // -- Settings --------------------------------------------------------------------------------

    // Whether deletes are propagated at the end of each event (yes) or only when saving.
    bool propagatesDeletesAtEndOfEvent() const noexcept { return _propagatesDeletesAtEndOfEvent; }
    void setPropagatesDeletesAtEndOfEvent(bool propagates) noexcept { _propagatesDeletesAtEndOfEvent = propagates; }
    // Whether a save validates every changed object (no) or stops at the first failure (yes).
    // Without stopping, the first failure is raised with all of them, in order, under
    // "MWAdditionalExceptionsKey" in its user info.
    bool stopsValidationAfterFirstError() const noexcept { return _stopsValidationAfterFirstError; }
    void setStopsValidationAfterFirstError(bool stops) noexcept { _stopsValidationAfterFirstError = stops; }
    // Whether an object is locked in its store before its first change (no).
    bool locksObjectsBeforeFirstModification() const noexcept { return _locksObjectsBeforeFirstModification; }
    void setLocksObjectsBeforeFirstModification(bool locks) noexcept { _locksObjectsBeforeFirstModification = locks; }
    // Whether the context clears its objects' relationships when it goes away (yes); when not,
    // related objects the application keeps stay connected (and keep each other).
    bool invalidatesObjectsWhenFreed() const noexcept { return _invalidatesObjectsWhenFreed; }
    void setInvalidatesObjectsWhenFreed(bool invalidates) noexcept { _invalidatesObjectsWhenFreed = invalidates; }

    // Editors (held weakly) are told "editingContextWillSaveChanges:" before a save, as the
    // delegate is, in the order they were added.
    void addEditor(BXObject* editor);
    void removeEditor(BXObject* editor);
    Ref<BXArray> editors() const;

    // The parent store of contexts made by `init`: the default coordinator unless set.
    static Ref<MWObjectStore> defaultParentObjectStore();
    static void setDefaultParentObjectStore(MWObjectStore* store);

    // Contexts hold a reference to every object they register; there is no other way, so
    // setInstancesRetainRegisteredObjects(false) raises BXInvalidArgumentException.
    static bool instancesRetainRegisteredObjects() noexcept { return true; }
    static void setInstancesRetainRegisteredObjects(bool retains);

    // -- Archiving business objects (MWEditingContextArchiving.cpp) ------------------------------

    // An object is archived by value: its entity name and its attribute values (not its
    // relationships, whose inverses would make the cycles archives refuse). With context-relative
    // encoding on (off by default, for the process), an object that a context holds under a key
    // identifier is archived as that identifier instead, and unarchiving answers the object of
    // that identifier in the substitution editing context (a fault when it holds none), which
    // must then be set. Raises BXInvalidArgumentException for an object without class
    // description, an archive of another form, or a missing substitution context.
    static void encodeObject(BXObject* object, BXCoder* coder);
    static Ref<BXObject> initObject(BXObject* object, BXCoder* coder);
    static bool usesContextRelativeEncoding() noexcept;
    static void setUsesContextRelativeEncoding(bool uses) noexcept;
    static Ref<MWEditingContext> substitutionEditingContext();
    static void setSubstitutionEditingContext(MWEditingContext* context);

    // -- Undo ------------------------------------------------------------------------------------

    // Made on first use.
    MWUndoManager* undoManager();
    void setUndoManager(MWUndoManager* undoManager);
    // End the event, then take back (or do again) the last group of changes.
    void undo();
    void redo();

    // -- Delegate and message handler (weak) ---------------------------------------------------

    Ref<BXObject> delegate() const { return _delegate.load(); }
    void setDelegate(BXObject* delegate) { _delegate = delegate; }
    Ref<BXObject> messageHandler() const { return _messageHandler.load(); }
    void setMessageHandler(BXObject* handler) { _messageHandler = handler; }

private:
    using Snapshots = std::unordered_map<const BXObject*, Ref<BXDictionary>>;

    friend class MWEnterpriseObject;
    // The parent store, the default coordinator when none was given.
    MWObjectStore* parent();
    // Observes an enterprise object of this context from its first use on.
    void observe(MWEnterpriseObject* object);
    void stopObserving(BXObject* object, MWEnterpriseObject* enterpriseObject);
    void observeStore();
    void forgetStoreObservations();
    // Undo actions: they register their own inverse, which becomes the redo.
    void restoreSnapshot(BXObject* object, BXDictionary* snapshot);
    void undoInsertion(BXObject* object, MWGlobalID* globalID);
    void undoDeletion(BXObject* object);
    void propagateDeletes();
    void validateChanges();
    void didSave();
    void clearChanges();
    void rekey(BXDictionary* oldToNew);
    void mergeChanges(BXDictionary* userInfo);
    void mergeObject(BXObject* object, MWGlobalID* globalID);
    bool isChanged(const BXObject* object) const;
    Ref<BXObject> objectLike(BXObject* original, MWGlobalID* globalID, MWEditingContext* editingContext);
    void unregister(BXObject* object);
    // Lets go of every object and empties the registry: no observation, no link to this context,
    // relationships cleared.
    void releaseObjects();

    Ref<MWObjectStore> _parent;
    // Objects by identifier. An enterprise object leads back to its identifier through its own
    // link to this context; the few other objects recorded here (they are observed through the
    // observer center, which costs far more than a map entry) are found in the map beside it.
    std::unique_ptr<internal::MWObjectRegistry> _registry;
    std::unordered_map<const BXObject*, MWGlobalID*> _globalIDsOfOtherObjects;
    std::unique_ptr<internal::MWObjectSet> _inserted, _updated, _deleted;
    std::vector<Ref<BXObject>> _recentDeletes;  // deleted since the last processing
    Snapshots _committedSnapshots;
    Snapshots _eventSnapshots;
    Ref<MWUndoManager> _undoManager;
    BXWeak<BXObject> _delegate;
    BXWeak<BXObject> _messageHandler;
    std::vector<Ref<BXObject>> _storeObservations;
    std::vector<BXWeak<BXObject>> _editors;
    bool _propagatesDeletesAtEndOfEvent = true;
    bool _stopsValidationAfterFirstError = true;
    bool _locksObjectsBeforeFirstModification = false;
    bool _invalidatesObjectsWhenFreed = true;
    unsigned _savingDepth = 0;    // while above zero, store notifications are this context's own
    bool _restoring = false;      // an undo action is restoring values: no event snapshots
};

#endif
