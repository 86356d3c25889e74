// MWDatabase.h - one database as the process sees it: its adaptor, its models and its snapshots.
//
// A database keeps what every row fetched or saved through it looked like last (its snapshot,
// keyed by the row's global identifier), the last known destinations of to-many relationships
// (to-many snapshots: source identifier and relationship name -> array of destination
// identifiers), how many holders keep each snapshot, and the result caches of entities that cache
// their objects (entity name -> array of identifiers). Database contexts (MWDatabaseContext.h)
// work against it: they register with it and hand it the snapshots their transactions commit.
//
// Snapshots are dictionaries keyed by the entity's `dbSnapshotKeys`. They are stored as given and
// answered as stored, never copied, so a snapshot made from a fetched row shares the row's
// values. A database never changes one.
//
// Counting. While the process-wide switch `databaseDoesReleaseUnreferencedSnapshots` is on (it
// starts on), `incrementSnapshotCountForGlobalID` and `decrementSnapshotCountForGlobalID` count
// the holders of a snapshot, and the decrement that takes the count to 0 forgets the snapshot,
// silently. Recording a snapshot does not count it. While the switch is off nothing is counted and
// `snapshotRetainCountForGlobalID` answers -1.
//
// Forgetting a snapshot forgets the identifier's to-many snapshots and count too, and is posted as
// "MWObjectsChangedInStoreNotification" (object: the database; user info: "invalidated" -> the
// identifiers), except for the single forget of a counted snapshot. After a save,
// `globalIDChanged` moves snapshots from the temporary identifiers of inserted objects to their
// permanent ones; to-many snapshots move with them, so none stays under an identifier that a new
// row may take later.
//
// Ownership: the database owns its adaptor, models, snapshots and caches. Contexts own their
// database; the database holds them weakly and never keeps one alive. A database is used by one
// thread at a time.
//
//   Ref<MWDatabase> database = make<MWDatabase>();
//   database->initWithModel(model);                  // the model's adaptor, loaded by name
//   database->recordSnapshot(row, globalID);
//   database->incrementSnapshotCountForGlobalID(globalID);
#ifndef DATABASE_MWDATABASE_H
#define DATABASE_MWDATABASE_H

#include "access/MWAccessExport.h"
#include "plinth/BXArray.h"
#include "plinth/BXConstant.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"
#include "plinth/BXWeak.h"

#include <memory>
#include <string_view>
#include <vector>

class MWAdaptor;
class MWDatabaseContext;

// The name of database-layer failures that applications raise; the layer itself raises none.
MWACCESS_EXPORT inline constinit const BXConstant MWGeneralDatabaseException{"MWGeneralDatabaseException"};
class MWEntity;
class MWGlobalID;
class MWModel;

namespace internal {
class MWSnapshotTable;
}

class MWACCESS_EXPORT MWDatabase : public BXObject {
    BX_CLASS(MWDatabase, BXObject)

    MWDatabase();
    ~MWDatabase() override;

    // --- Creation and configuration -----------------------------------------------------------

    // Raises BXInvalidArgumentException without an adaptor.
    MWDatabase* initWithAdaptor(MWAdaptor* adaptor);
    // The model's adaptor (MWAdaptor::adaptorWithModel), and the model.
    MWDatabase* initWithModel(MWModel* model);

    MWAdaptor* adaptor() const { return _adaptor.get(); }
    // The models served, in the order added (the live array).
    BXArray* models() const BX_LIFETIMEBOUND { return _models.get(); }
    bool hasOpenChannels() const;
    void addModel(MWModel* model);
    // Raises BXInvalidArgumentException for a model that is not served.
    void removeModel(MWModel* model);
    // Yes for a model served already; else adds the model when it names this adaptor and the
    // adaptor can serve its connection dictionary.
    bool addModelIfCompatible(MWModel* model);
    // The entity of the name in the most recently added model that has one; none without.
    MWEntity* entityNamed(const BXString* name) const;
    MWEntity* entityNamed(std::string_view name) const;
    MWEntity* entityForObject(BXObject* object) const;

    // --- Contexts ----------------------------------------------------------------------------

    // Raise BXInternalInconsistencyException for a context of another database, one registered
    // twice, and one that is not registered.
    void registerContext(MWDatabaseContext* context);
    void unregisterContext(MWDatabaseContext* context);
    // The live contexts in registration order; none when there is none.
    Ref<BXArray> registeredContexts() const;

    // --- Snapshots of rows -------------------------------------------------------------------

    // Replaces any earlier snapshot of the identifier. Raises BXInvalidArgumentException without
    // a snapshot or an identifier.
    void recordSnapshot(BXDictionary* snapshot, MWGlobalID* globalID);
    // Identifier -> snapshot, each as recordSnapshot.
    void recordSnapshots(BXDictionary* snapshots);
    Ref<BXDictionary> snapshotForGlobalID(const MWGlobalID* globalID) const;
    // A new dictionary, identifier -> snapshot, of every row snapshot.
    Ref<BXDictionary> snapshots() const;
    // Whether any row snapshot is kept.
    bool hasSnapshots() const;
    void forgetSnapshotForGlobalID(MWGlobalID* globalID);
    // Posts one notification for the whole array, whatever the switch; an empty array posts none.
    void forgetSnapshotsForGlobalIDs(BXArray* globalIDs);
    // Forgets every snapshot and count (not the result caches) and posts the identifiers that had
    // row snapshots.
    void forgetAllSnapshots();

    // --- Snapshots of to-many relationships --------------------------------------------------

    // `globalIDs` is the array of destination identifiers, or MWNull for out of date. Raises
    // BXInvalidArgumentException when an argument is missing.
    void recordSnapshot(BXObject* globalIDs, MWGlobalID* sourceGlobalID, BXString* relationshipName);
    // Source identifier -> (relationship name -> array): merged relationship by relationship.
    void recordToManySnapshots(BXDictionary* snapshots);
    // None when nothing is recorded or the recorded value is MWNull.
    Ref<BXArray> snapshotForSourceGlobalID(const MWGlobalID* sourceGlobalID, const BXString* relationshipName) const;

    // --- Counts (see the top of the file) -----------------------------------------------------

    // Raises BXInternalInconsistencyException when the identifier has no snapshot; ignores a
    // temporary identifier.
    void incrementSnapshotCountForGlobalID(MWGlobalID* globalID);
    // Nothing for an identifier without count; raises BXInternalInconsistencyException when one
    // with a count has lost its snapshot.
    void decrementSnapshotCountForGlobalID(MWGlobalID* globalID);
    int snapshotRetainCountForGlobalID(const MWGlobalID* globalID) const;
    static void setDatabaseDoesReleaseUnreferencedSnapshots(bool flag);
    static bool databaseDoesReleaseUnreferencedSnapshots();

    // --- Result caches -----------------------------------------------------------------------

    Ref<BXArray> resultCacheForEntityNamed(const BXString* entityName) const;
    // Counts every identifier of the array, which must all have snapshots, and stores it in place
    // of any earlier cache of the entity (which is not uncounted: callers invalidate first). When
    // an identifier has no snapshot, the counts taken are given back, nothing is stored, and
    // BXInternalInconsistencyException is raised.
    void setResultCache(BXArray* globalIDs, BXString* entityName);
    // Give the counts back and drop the cache of the entity, or of every entity.
    void invalidateResultCacheForEntityNamed(const BXString* entityName);
    void invalidateResultCache();

    // --- Renaming ----------------------------------------------------------------------------

    // Old identifier -> new identifier, after a save replaced temporary identifiers.
    void globalIDChanged(BXDictionary* oldToNew);

private:
    struct RegisteredContext {
        const MWDatabaseContext* address;  // identity, also while the context is being destroyed
        BXWeak<MWDatabaseContext> context;
    };
    // The registration of the context, newest first; none.
    RegisteredContext* registrationOf(const MWDatabaseContext* context);
    // Drops the snapshot, to-many snapshots and count of the identifier.
    void eraseEverythingOf(const MWGlobalID* globalID);
    void postInvalidated(BXArray* globalIDs);

    std::vector<RegisteredContext> _registeredContexts;
    Ref<BXMutableArray> _models;
    Ref<MWAdaptor> _adaptor;
    std::unique_ptr<internal::MWSnapshotTable> _table;
    Ref<BXMutableDictionary> _resultCache;  // none until first set
};

#endif
