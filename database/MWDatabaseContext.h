// MWDatabaseContext.h - the object store that joins editing contexts to one database.
//
// A database context is the cooperating object store (control/MWCooperatingObjectStore.h) of one
// MWDatabase under a coordinator. It owns the database and one adaptor context, whose
// transactions it forwards. It keeps and answers:
//
// - finding or making the context of a model for a coordinator or an editing context (the class
//   operations below), which is also how it answers the control layer's
//   "MWCooperatingObjectStoreNeeded";
// - the snapshots recorded inside transactions: one level per open transaction of the adaptor
//   context, pushed and popped as it posts its begin, commit and rollback notifications. A level
//   holds the snapshots recorded in it, the to-many snapshots and the identifiers forgotten in it.
//   A nested commit merges the level into the one below; the outermost commit hands it to the
//   database (forgotten identifiers first, then snapshots, then to-many snapshots), so snapshots
//   recorded through a context reach the other contexts of the database only when its outermost
//   transaction commits; a rollback drops the level;
// - the snapshot answers every store gives: the innermost level that knows the identifier, else
//   the database; and the counts of snapshots, which are the database's;
// - invalidation: forgetting snapshots in every level and in the database, as the delegate
//   allows; the database's "MWObjectsChangedInStoreNotification" is posted again with the context
//   as object, so that the coordinator and its editing contexts learn of it, and every entity
//   named in such a notification of the context has its result cache dropped;
// - the set of rows this context holds locked during its outermost transaction (emptied when it
//   ends, as the database then releases the locks);
// - its database channels (MWDatabaseChannel.h), made and opened when a fetch needs one, and
//   fetching: `objectsWithFetchSpecification` answers from the result cache of an entity that
//   caches its objects, or has a free channel select and turns rows into objects until the rows
//   or the fetch limit run out; `initializeObject` fills an object from its snapshot, with faults
//   for its relationships (MWDatabaseContextFetching.cpp).
//
// To-many caching is a process-wide switch (`_setUseToManyCaching`, initially on); while it is
// off no to-many snapshot is recorded or answered.
//
// Ownership: the context owns its database and adaptor context; the database and the coordinator
// hold it as their documents say. A context is used by one thread at a time.
#ifndef DATABASE_MWDATABASECONTEXT_H
#define DATABASE_MWDATABASECONTEXT_H

#include "control/MWCooperatingObjectStore.h"
#include "access/MWAccessExport.h"
#include "plinth/BXArray.h"
#include "plinth/BXConstant.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXSet.h"
#include "plinth/BXWeak.h"

#include <cstdint>
#include <vector>

class BXClass;
class BXNotification;
class MWAccessFaultHandler;
class MWAdaptorContext;
class MWDatabase;
class MWDatabaseChannel;
class MWEntity;
class MWModel;
class MWRelationship;
class MWObjectStoreCoordinator;

// Hints of fetch specifications that the database layer reads.
MWACCESS_EXPORT inline constinit const BXConstant MWCustomQueryExpressionHintKey{"MWCustomQueryExpressionHintKey"};
MWACCESS_EXPORT inline constinit const BXConstant MWFetchLimitHintKey{"MWFetchLimitHintKey"};
MWACCESS_EXPORT inline constinit const BXConstant MWPrefetchingRelationshipHintKey{"MWPrefetchingRelationshipHintKey"};
MWACCESS_EXPORT inline constinit const BXConstant MWPromptAfterFetchLimitHintKey{"MWPromptAfterFetchLimitHintKey"};
// Posted with the context as object when every channel is fetching, so that observers may register
// another.
MWACCESS_EXPORT inline constinit const BXConstant MWDatabaseChannelNeededNotification{"MWDatabaseChannelNeededNotification"};

// The delegate operations, one bit each from the low bit; the context calls only those the
// delegate answers, recorded when it is set. Each is given the context first.
enum MWDatabaseContextDelegateBit : uint32_t {
    MWDatabaseContextDelegateWillRunLoginPanel = 1u << 0,          // databaseContext:willRunLoginPanelToOpenDatabaseChannel:
    MWDatabaseContextDelegateNewPrimaryKey = 1u << 1,              // databaseContext:newPrimaryKeyForObject:entity:
    MWDatabaseContextDelegateWillPerformAdaptorOperations = 1u << 2,  // databaseContext:willPerformAdaptorOperations:adaptorChannel:
    MWDatabaseContextDelegateShouldInvalidateObject = 1u << 3,     // databaseContext:shouldInvalidateObjectWithGlobalID:snapshot:
    MWDatabaseContextDelegateWillOrderAdaptorOperations = 1u << 4, // databaseContext:willOrderAdaptorOperationsFromDatabaseOperations:
    MWDatabaseContextDelegateShouldLockObject = 1u << 5,           // databaseContext:shouldLockObjectWithGlobalID:snapshot:
    MWDatabaseContextDelegateShouldRaiseForLockFailure = 1u << 6,  // databaseContext:shouldRaiseExceptionForLockFailure:
    MWDatabaseContextDelegateShouldFetchObjects = 1u << 7,         // databaseContext:shouldFetchObjectsWithFetchSpecification:editingContext:
    MWDatabaseContextDelegateDidFetchObjects = 1u << 8,            // databaseContext:didFetchObjects:fetchSpecification:editingContext:
    MWDatabaseContextDelegateShouldFetchObjectFault = 1u << 9,     // databaseContext:shouldFetchObjectFault:
    MWDatabaseContextDelegateShouldFetchArrayFault = 1u << 10,     // databaseContext:shouldFetchArrayFault:
};

class MWACCESS_EXPORT MWDatabaseContext : public MWCooperatingObjectStore {
    BX_CLASS(MWDatabaseContext, MWCooperatingObjectStore)

    MWDatabaseContext();
    ~MWDatabaseContext() override;

    // --- Finding and making contexts (class operations) ---------------------------------------

    // The first context of the coordinator whose database takes the model
    // (MWDatabase::addModelIfCompatible); else a new database for the model and a new context of
    // `contextClassToRegister` (MWDatabaseContext while that is none), added to the coordinator,
    // which keeps it.
    static Ref<MWDatabaseContext> registeredDatabaseContextForModel(MWModel* model,
                                                                   MWObjectStoreCoordinator* coordinator);
    // The same for the editing context's root store when that is a coordinator; the root store
    // itself when it is a database context that takes the model. Raises
    // BXInternalInconsistencyException otherwise.
    static Ref<MWDatabaseContext> registeredDatabaseContextForModel(MWModel* model, MWEditingContext* editingContext);
    // The observer of "MWCooperatingObjectStoreNeeded" (object: the coordinator), installed when
    // the library registers: finds the model of the user info's fetch specification, global
    // identifier or object in the coordinator's model group and registers a context for it.
    // Does nothing while `contextClassToRegister` is none.
    static void cooperatingObjectStoreNeeded(BXNotification* notification);
    // A subclass of MWDatabaseContext, or none; initially MWDatabaseContext. Raises
    // BXInvalidArgumentException for any other class.
    static BXClass* contextClassToRegister();
    static void setContextClassToRegister(BXClass* contextClass);
    static bool _useToManyCaching();
    static void _setUseToManyCaching(bool flag);

    // --- Creation ----------------------------------------------------------------------------

    // Makes an adaptor context of the database's adaptor, keeps the database and registers with
    // it, and follows the adaptor context's transactions. Raises BXInternalInconsistencyException
    // when the adaptor makes no context.
    MWDatabaseContext* initWithDatabase(MWDatabase* database);

    MWDatabase* database() const { return _database.get(); }
    MWAdaptorContext* adaptorContext() const { return _adaptorContext.get(); }
    // The entity of the identifier, through the database; the last one found is kept.
    MWEntity* entityForGlobalID(MWGlobalID* globalID);

    // 1 is pessimistic: every select then locks its rows. Switching to it once the database holds
    // a snapshot raises BXInvalidArgumentException.
    int updateStrategy() const { return _updateStrategy; }
    void setUpdateStrategy(int strategy);

    // --- Channels ----------------------------------------------------------------------------

    // Raise BXInternalInconsistencyException for a channel of another context, one registered
    // twice, and one that is not registered. A registered channel gets the context's delegate.
    void registerChannel(MWDatabaseChannel* channel);
    void unregisterChannel(MWDatabaseChannel* channel);
    // In registration order; none when there is none.
    Ref<BXArray> registeredChannels() const;
    // The last registered channel that is not fetching; else, after
    // "MWDatabaseChannelNeededNotification", the same search again; else a new registered
    // channel when there is none at all; else none.
    MWDatabaseChannel* availableChannel();

    // --- Transactions (the adaptor context's) --------------------------------------------------

    void beginTransaction();
    // Nothing while no transaction is open.
    void commitTransaction();
    void rollbackTransaction();
    unsigned transactionNestingLevel() const;
    bool canNestTransactions() const;
    // What a concrete adaptor context calls once the server has done a step (the levels follow
    // the notifications these post).
    void transactionDidBegin();
    void transactionDidCommit();
    void transactionDidRollback();
    // Whether a channel of the adaptor context is fetching.
    bool hasBusyChannels() const;

    // --- Snapshots ---------------------------------------------------------------------------
    //
    // The recording and forgetting operations below need an open transaction and raise
    // BXInvalidArgumentException without one, and for a missing identifier or snapshot.

    void recordSnapshot(BXDictionary* snapshot, MWGlobalID* globalID);
    void recordSnapshots(BXDictionary* snapshots);
    void recordSnapshot(BXObject* globalIDs, MWGlobalID* sourceGlobalID, BXString* relationshipName);
    void recordToManySnapshots(BXDictionary* snapshots);
    void forgetSnapshotForGlobalID(MWGlobalID* globalID);
    // Forgets the identifiers in every open level and in the database, which posts them. Needs
    // no transaction.
    void forgetSnapshotsForGlobalIDs(BXArray* globalIDs);
    // The innermost level's snapshot, else the database's. For a to-many snapshot an open level's
    // MWNull (out of date) answers none rather than the database's older list.
    Ref<BXDictionary> snapshotForGlobalID(const MWGlobalID* globalID) const;
    Ref<BXArray> snapshotForSourceGlobalID(const MWGlobalID* sourceGlobalID, const BXString* relationshipName) const;
    // Only what the open levels hold.
    Ref<BXDictionary> localSnapshotForGlobalID(const MWGlobalID* globalID) const;
    Ref<BXArray> localSnapshotForSourceGlobalID(const MWGlobalID* sourceGlobalID,
                                                const BXString* relationshipName) const;

    // --- As a store --------------------------------------------------------------------------

    // Key identifiers, objects and fetch specifications of the database's entities.
    bool ownsGlobalID(MWGlobalID* globalID) const override;
    bool ownsObject(BXObject* object) const override;
    bool handlesFetchSpecification(MWFetchSpecification* fetchSpecification) const override;
    bool isObjectStoreForObject(BXObject* object) const;
    // The object's values for attribute names, from its snapshot (its primary key alone when
    // it has none); none for an object without key identifier. Qualifiers comparing a key with
    // the object read its join values through this.
    Ref<BXDictionary> valuesForKeys(BXArray* keys, BXObject* object) override;
    // The database's counts.
    void retainSnapshotForGlobalID(MWGlobalID* globalID) override;
    void releaseSnapshotForGlobalID(MWGlobalID* globalID) override;
    int snapshotRetainCountForGlobalID(MWGlobalID* globalID) override;

    // --- Fetching and objects (MWDatabaseContextFetching.cpp) ---------------------------------

    // The delegate's answer to databaseContext:shouldFetchObjectsWithFetchSpecification:editingContext:
    // when it gives an array; the result cache of an entity that caches its objects, for a deep
    // fetch that neither locks nor refreshes nor carries a custom query; else the objects a
    // channel fetches, up to the fetch limit (the hint MWFetchLimitHintKey, else the fetch
    // specification's own). Past the limit, with prompting on (MWPromptAfterFetchLimitHintKey, else
    // the fetch specification's own), the editing context's message handler is asked after each object
    // whether to go on (editingContext:shouldContinueFetchingWithCurrentObjectCount:originalLimit:objectStore:).
    Ref<BXArray> objectsWithFetchSpecification(MWFetchSpecification* fetchSpecification,
                                               MWEditingContext* editingContext) override;
    // Fills the object from the snapshot in effect (the channel's current row, else the snapshot
    // of the identifier, else one fetched by primary key): its class-property attributes, a fault
    // for each to-one relationship whose foreign key is not all NULL, an array fault for each
    // to-many one. Nothing for a temporary identifier. Raises BXInternalInconsistencyException
    // when the row does not exist.
    void initializeObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) override;
    // The editing context's object for the key identifier, else a new fault for it, made as the
    // class of its entity (of the whole tree while its sub-entity is open) and registered.
    Ref<BXObject> faultForGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext) override;
    Ref<BXArray> arrayFaultWithSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                              MWEditingContext* editingContext) override;
    // The destinations of the source's to-many relationship, fetched with the relationship's
    // qualifier on the source's snapshot. A plain to-many relationship with
    // `numberOfToManyFaultsToBatchFetch` above 1 loads that many unfired array faults of the
    // firing one's fetch and editing context (MWAccessFaultHandlers.h) with the same query.
    Ref<BXArray> objectsForSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                          MWEditingContext* editingContext) override;
    // Empties an object that is no fault and makes it one again.
    void refaultObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) override;

    // --- Invalidation ------------------------------------------------------------------------

    // Forgets the snapshots of the identifiers in every open level and in the database (which
    // posts them) and their locks. A delegate that answers
    // databaseContext:shouldInvalidateObjectWithGlobalID:snapshot: keeps valid every identifier it
    // answers no for, and every identifier without snapshot.
    void invalidateObjectsWithGlobalIDs(BXArray* globalIDs);
    // Drops the database's result caches, invalidates every identifier the database has a
    // snapshot of, and posts "MWInvalidatedAllObjectsInStoreNotification" (object: the context).
    void invalidateAllObjects();

    // --- Locks -------------------------------------------------------------------------------

    void registerLockedObjectWithGlobalID(MWGlobalID* globalID);
    bool isObjectLockedWithGlobalID(const MWGlobalID* globalID) const;
    // The same; the editing context plays no part.
    bool isObjectLockedWithGlobalID(const MWGlobalID* globalID, MWEditingContext*) const {
        return isObjectLockedWithGlobalID(globalID);
    }
    void forgetLocksForObjectsWithGlobalIDs(BXArray* globalIDs);
    // A set grown past 1,000 identifiers is given back rather than emptied.
    void forgetAllLocks();

    // --- Delegate ----------------------------------------------------------------------------

    // Not owned: held weakly, none once it has gone away.
    Ref<BXObject> delegate() const { return _delegate.load(); }
    void setDelegate(BXObject* delegate);
    // The delegate when it implements the operation and is still there; else none.
    Ref<BXObject> delegateFor(MWDatabaseContextDelegateBit bit) const {
        return (_delegateRespondsTo & bit) != 0 ? _delegate.load() : nullptr;
    }

    // === For the database layer (not for applications) ========================================

    // The row a channel is turning into an object: `initializeObject` of that identifier uses
    // the snapshot without a lookup. Neither is owned; none clears them.
    void _setCurrentRow(MWGlobalID* globalID, BXDictionary* snapshot) noexcept {
        _currentGlobalID = globalID;
        _currentSnapshot = snapshot;
    }
    // Fills a fired to-one fault (MWAccessFaultHandlers.h): from its snapshot, else by fetching
    // its row with the other unfired faults of its fetch, entity and editing context, up to the
    // entity's `maxNumberOfInstancesToBatchFetch`. Raises BXInternalInconsistencyException, the
    // object staying a fault, when the row does not exist.
    void _fireFault(BXObject* object, MWAccessFaultHandler* handler, MWEditingContext* editingContext);
    // An available channel, opened (running the login panel when opening fails and the delegate
    // allows); raises BXInternalInconsistencyException when none is available or it stays closed.
    MWDatabaseChannel* _obtainOpenChannel();

    // The handlers of the change notifications: the database's posted again with the context as
    // object, and the result caches of the entities named in the context's own dropped.
    void _snapshotsChangedInDatabase(BXNotification* notification);
    void _objectsChanged(BXNotification* notification);

    // The handlers of the adaptor context's notifications: a level is pushed, committed or
    // dropped.
    void _beginTransaction(BXNotification* notification);
    void _commitTransaction(BXNotification* notification);
    void _rollbackTransaction(BXNotification* notification);

private:
    struct Level {
        Ref<BXMutableDictionary> snapshots;         // identifier -> snapshot
        Ref<BXMutableDictionary> toManySnapshots;   // source -> (relationship -> array); none without caching
        Ref<BXMutableSet> forgotten;                // identifiers forgotten in the level
    };
    // The innermost level; raises, naming the operation, when none is open.
    Level& openLevel(const char* operation, bool forgetting);
    // The innermost level's to-many entry (an array or MWNull); none when no level has one.
    BXObject* localToManyEntry(const MWGlobalID* sourceGlobalID, const BXString* relationshipName) const;
    bool openChannelWithLoginPanel(MWDatabaseChannel* channel);
    // The result cache of the entity, filled first when the database has none.
    Ref<BXArray> populatedResultCache(MWEntity* entity, MWEditingContext* editingContext);
    Ref<BXArray> objectsFromResultCache(MWEntity* entity, MWFetchSpecification* fetchSpecification,
                                        MWEditingContext* editingContext);
    Ref<BXArray> fetchThroughChannel(MWFetchSpecification* fetchSpecification, MWEditingContext* editingContext);
    // The destinations of several sources of a plain to-many relationship, from one fetch:
    // source identifier -> array of destination objects, in fetch order.
    Ref<BXDictionary> destinationsOfSources(MWRelationship* relationship, BXArray* sourceGlobalIDs,
                                            MWEditingContext* editingContext);
    // Makes the object a fault of the identifier, linked into the entity's batch list.
    void turnIntoFault(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext);
    // The snapshot of the identifier, fetching its row by primary key when none is held.
    Ref<BXDictionary> snapshotFetchingRow(MWGlobalID* globalID, MWEntity* entity, MWEditingContext* editingContext);

    Ref<MWDatabase> _database;
    Ref<MWAdaptorContext> _adaptorContext;
    int _updateStrategy = 0;
    std::vector<Level> _levels;  // one per open transaction, innermost last
    bool _cachesToMany = false;  // to-many caching was on when the context was made
    Ref<MWEntity> _lastEntity;
    Ref<BXMutableArray> _registeredChannels = make<BXMutableArray>();
    Ref<BXMutableSet> _lockedObjects;  // none until the first lock
    MWGlobalID* _currentGlobalID = nullptr;
    BXDictionary* _currentSnapshot = nullptr;
    bool _ignoresEntityCaching = false;  // while a result cache is being filled or read
    unsigned _currentGeneration = 1;     // raised after every select: the faults of one fetch share it
    // Entity name -> the head of the batch list of unfired to-one faults; destination entity
    // name -> that of unfired array faults.
    Ref<BXMutableDictionary> _toOneFaultLists = make<BXMutableDictionary>();
    Ref<BXMutableDictionary> _toManyFaultLists = make<BXMutableDictionary>();
    BXWeak<BXObject> _delegate;
    uint32_t _delegateRespondsTo = 0;
};

#endif
