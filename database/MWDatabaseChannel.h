// MWDatabaseChannel.h - turns the rows of one adaptor channel into objects of an editing context.
//
// A database channel belongs to a database context (MWDatabaseContext.h), which makes,
// registers and hands it out; it owns one adaptor channel of the context's adaptor context. A
// fetch runs in two steps:
//
// - `selectObjectsWithFetchSpecification` rewrites the qualifier onto the entity's columns
//   (sql/MWQualifierRewriting.h: a key compared with an object becomes foreign-key conditions)
//   and has the adaptor channel select the entity's attributes to fetch. A deep fetch over an
//   entity with sub-entities is a sequence of selects behind one cursor, one per concrete entity:
//   the node list holds the entity (unless abstract) and then, for each sub-entity from the last
//   to the first, the same recursively; the selects run from the end of that list, so
//   descendants come before their parents and the root last. A custom query (the hint
//   `MWCustomQueryExpressionHintKey`: a string of SQL, or an expression) is evaluated instead.
// - `fetchObject` answers the next object, none at the end. For each row it makes the global
//   identifier, decides which snapshot is in effect and finds or makes the object:
//   - a row without snapshot is recorded in the database as the snapshot;
//   - a row with one keeps it, unless the select locks or refreshes and the row differs (and
//     this context does not already hold its lock): refreshing records the row and announces the
//     identifier as invalidated (editing contexts then merge it into their object), locking
//     without refreshing raises, since the lock would be taken on data the object does not show;
//   - the delegate's databaseContext:shouldUpdateCurrentSnapshot:newSnapshot:globalID:databaseChannel:
//     may decide instead: the same snapshot keeps it, another dictionary is recorded and
//     announced, none leaves it to the rule above.
//   The object is the editing context's object for the identifier when it is no fault (answered
//   unchanged); a fault is cleared and filled in place (one made for an open sub-entity is first
//   initialised as an object of the row's entity, which keeps its address); otherwise a new
//   object of the row's entity is made and registered. Filling runs with observer notifications
//   suppressed and the context's current row set, so the context initialises it from the
//   snapshot in effect without a lookup.
//
// A failure inside `fetchObject` cancels the fetch, restores the suppression and the current
// row, and raises again; a failure while selecting drops the pending selects of a deep fetch.
// A transaction begun for a locking select stays open for the caller or the save to end.
//
// Delegate: the context's, held weakly; its four operations are called only when implemented.
//
// Ownership: the context owns its channels; a channel holds its context without owning it and
// the editing context of the fetch in progress without owning it. Used by one thread at a time.
#ifndef DATABASE_MWDATABASECHANNEL_H
#define DATABASE_MWDATABASECHANNEL_H

#include "access/MWAccessExport.h"
#include "plinth/BXArray.h"
#include "plinth/BXWeak.h"

#include <cstdint>

class BXClass;
class BXDictionary;
class MWAdaptorChannel;
class MWDatabaseContext;
class MWEditingContext;
class MWEntity;
class MWFetchSpecification;
class MWGlobalID;

enum MWDatabaseChannelDelegateBit : uint32_t {
    MWDatabaseChannelDelegateShouldSelectObjects = 1u << 0,      // databaseContext:shouldSelectObjectsWithFetchSpecification:databaseChannel:
    MWDatabaseChannelDelegateDidSelectObjects = 1u << 1,         // databaseContext:didSelectObjectsWithFetchSpecification:databaseChannel:
    MWDatabaseChannelDelegateShouldUsePessimisticLock = 1u << 2,  // databaseContext:shouldUsePessimisticLockWithFetchSpecification:databaseChannel:
    MWDatabaseChannelDelegateShouldUpdateSnapshot = 1u << 3,     // databaseContext:shouldUpdateCurrentSnapshot:newSnapshot:globalID:databaseChannel:
};

class MWACCESS_EXPORT MWDatabaseChannel : public BXObject {
    BX_CLASS(MWDatabaseChannel, BXObject)

    MWDatabaseChannel();
    ~MWDatabaseChannel() override;

    // Makes the adaptor channel through the context's adaptor context; raises
    // BXInternalInconsistencyException when it makes none. The context registers the channel.
    MWDatabaseChannel* initWithDatabaseContext(MWDatabaseContext* context);

    MWDatabaseContext* databaseContext() const { return _databaseContext; }
    MWAdaptorChannel* adaptorChannel() const { return _adaptorChannel.get(); }
    // Opens the adaptor channel unless it is open.
    void openChannel();
    void closeChannel();

    // --- Fetching ----------------------------------------------------------------------------

    void selectObjectsWithFetchSpecification(MWFetchSpecification* fetchSpecification, MWEditingContext* editingContext);
    bool isFetchInProgress() const;
    // The next object of the fetch; none at its end and when no fetch is in progress.
    Ref<BXObject> fetchObject();
    // Drops the pending selects and ends the adaptor channel's fetch.
    void cancelFetch();

    bool isLocking() const { return _isLocking; }
    void setIsLocking(bool flag) { _isLocking = flag; }
    bool isRefreshingObjects() const { return _isRefreshingObjects; }
    void setIsRefreshingObjects(bool flag) { _isRefreshingObjects = flag; }

    // --- Delegate ----------------------------------------------------------------------------

    Ref<BXObject> delegate() const { return _delegate.load(); }
    void setDelegate(BXObject* delegate);

    // --- For the database layer --------------------------------------------------------------

    // Keeps the entity of the select in progress; a new one makes sure the editing context can
    // reach the models its relationships lead into.
    void setCurrentEntity(MWEntity* entity);
    // Keeps the editing context of the fetch (not owned) and adds the database context to its
    // root store when that is a coordinator that does not hold it yet.
    void setCurrentEditingContext(MWEditingContext* editingContext);

private:
    Ref<BXObject> delegateFor(MWDatabaseChannelDelegateBit bit) const {
        return (_delegateRespondsTo & bit) != 0 ? _delegate.load() : nullptr;
    }
    // The next pending select when `fetchSpecification` is none.
    void selectWithFetchSpecification(MWFetchSpecification* fetchSpecification, MWEditingContext* editingContext);
    // Queues one select per concrete entity of the tree under `entity`.
    void queueDeepFetch(MWFetchSpecification* fetchSpecification, MWEntity* entity, BXMutableArray* nodes);
    void select(MWFetchSpecification* fetchSpecification, BXObject* customQuery);
    // The snapshot in effect for the fetched row; `changed` says it replaced the one before.
    Ref<BXDictionary> snapshotInEffect(BXDictionary* row, MWGlobalID* globalID, bool& changed);
    // The editing context's object for the identifier, made or filled from the snapshot.
    Ref<BXObject> objectForRow(MWGlobalID* globalID, BXDictionary* snapshot);
    void sendAwakeFromFetch(BXObject* object);

    MWDatabaseContext* _databaseContext = nullptr;
    BXWeak<BXObject> _delegate;
    Ref<MWAdaptorChannel> _adaptorChannel;
    Ref<MWEntity> _currentEntity;
    MWEditingContext* _currentEditingContext = nullptr;
    Ref<BXMutableArray> _fetchSpecifications;  // pending selects of a deep fetch, taken from the end
    bool _isLocking = false;
    bool _isRefreshingObjects = false;
    uint32_t _delegateRespondsTo = 0;
    // Whether the class last seen answers awakeFromFetchInEditingContext:, so that a fetch asks
    // once per run of objects of one class rather than once per row.
    BXClass* _awakeClass = nullptr;
    bool _awakeClassResponds = false;
};

#endif
