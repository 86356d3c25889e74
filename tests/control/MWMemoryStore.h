// MWMemoryStore.h - a cooperating object store that keeps its rows in memory, for the tests of
// faults, editing contexts and coordinators.
//
// Rows are dictionaries keyed by the property keys of the entity's description: attributes as
// values, to-one relationships as the destination's global identifier, to-many relationships
// as arrays of identifiers. The store owns the entities whose descriptions were added to it
// (by entity name; for an inheritance tree the root's name owns the tree's identifiers).
//
// Faults are made as the row's final class: the row is found first (identifiers of one row of
// a tree are equal), so a non-final identifier gets the object of the row's own entity.
//
// Saving stages the new rows in `performChanges` and makes them the store's rows in
// `commitChanges`, which also gives inserted objects permanent identifiers (entity name and a
// counter) and announces the changes; `rollbackChanges` drops what was staged. `failPerform`
// makes the next perform raise, after it has staged.
#ifndef TESTS_CONTROL_MWMEMORYSTORE_H
#define TESTS_CONTROL_MWMEMORYSTORE_H

#include "control/MWControl.h"

#include <string>
#include <unordered_map>

// The key identifier of a row of `entity` with one integer key.
inline Ref<MWGlobalID> keyGlobalID(std::string_view entity, int key) {
    Ref<BXNumber> number = BXNumber::numberWithInt(key);
    BXObject* value = number;
    return MWKeyGlobalID::globalIDWithEntityName(BXStr(entity), &value, 1);
}

class MWMemoryStore : public MWCooperatingObjectStore {
    BX_CLASS(MWMemoryStore, MWCooperatingObjectStore)

    using Rows = std::unordered_map<Ref<MWGlobalID>, Ref<BXDictionary>, BXObjectHash, BXObjectEqual>;

    // Descriptions by entity name; `owner` is the name whose identifiers the store owns (the
    // root of a tree; the entity itself when none).
    void addEntity(MWClassDescription* description, std::string_view owner = {});
    void addRow(MWGlobalID* globalID, BXDictionary* row) { _rows[Ref<MWGlobalID>(globalID)] = row; }
    // The row of a global identifier (none when there is none), and how many there are.
    BXDictionary* row(MWGlobalID* globalID) const;
    size_t rowCount() const { return _rows.size(); }

    void failPerform(bool fail) { _failPerform = fail; }
    int initializations = 0;  // objects filled from rows
    int rollbacks = 0;
    int commits = 0;

    bool ownsGlobalID(MWGlobalID* globalID) const override;
    bool ownsObject(BXObject* object) const override;
    bool handlesFetchSpecification(MWFetchSpecification* fetchSpecification) const override;

    Ref<BXObject> faultForGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext) override;
    Ref<BXArray> arrayFaultWithSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                              MWEditingContext* editingContext) override;
    void initializeObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) override;
    Ref<BXArray> objectsForSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                          MWEditingContext* editingContext) override;
    Ref<BXArray> objectsWithFetchSpecification(MWFetchSpecification* fetchSpecification,
                                               MWEditingContext* editingContext) override;
    void refaultObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) override;
    // Notes the identifier in `locked`.
    void lockObjectWithGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext) override;
    std::vector<Ref<MWGlobalID>> locked;
    // Counts per identifier.
    void retainSnapshotForGlobalID(MWGlobalID* globalID) override { ++_snapshotCounts[Ref<MWGlobalID>(globalID)]; }
    void releaseSnapshotForGlobalID(MWGlobalID* globalID) override { --_snapshotCounts[Ref<MWGlobalID>(globalID)]; }
    int snapshotRetainCountForGlobalID(MWGlobalID* globalID) override { return _snapshotCounts[Ref<MWGlobalID>(globalID)]; }

    void prepareForSaveWithCoordinator(MWObjectStoreCoordinator* coordinator, MWEditingContext* editingContext) override;
    void recordChangesInEditingContext() override;
    void recordUpdateForObject(BXObject* object, BXDictionary* changes) override;
    void performChanges() override;
    void commitChanges() override;
    void rollbackChanges() override;
    Ref<BXDictionary> valuesForKeys(BXArray* keys, BXObject* object) override;

private:
    MWClassDescription* descriptionFor(BXString* entityName) const;
    // The identifier the row is stored under (final for a row of a tree); none without a row.
    MWGlobalID* storedGlobalID(MWGlobalID* globalID) const;
    Ref<BXDictionary> rowOfObject(BXObject* object);
    bool owns(BXString* entityName) const;
    void endSave();

    std::unordered_map<std::string, Ref<MWClassDescription>> _descriptions;
    std::unordered_map<std::string, std::string> _owners;  // entity name to owning name
    Rows _rows;
    std::unordered_map<Ref<MWGlobalID>, int, BXObjectHash, BXObjectEqual> _snapshotCounts;
    // The save in progress.
    MWEditingContext* _saving = nullptr;
    std::unordered_map<const BXObject*, Ref<MWGlobalID>> _newGlobalIDs;  // inserted objects
    Rows _staged;
    Rows _inserted, _updated;
    std::vector<Ref<MWGlobalID>> _deleted;
    bool _failPerform = false;
    int _nextKey = 1000;
};

#endif
