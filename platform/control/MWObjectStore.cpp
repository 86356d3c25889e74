// MWObjectStore.cpp - the operations every object store supplies.
#include "control/MWObjectStore.h"

#include "control/MWRequestConcreteImplementation.h"

#include "plinth/BXArray.h"

// Gives every store operation a default body that only raises, so a concrete store has to override
// each operation it will be asked for. Each body passes its store and the operation's name to one
// local helper, which adds the base class and hands over to MWRequestConcreteImplementation.
BX_DEFINE_CLASS(MWObjectStore, BXObject)

namespace {
// Being noreturn lets the operations with a result end without a return statement.
[[noreturn]] void abstract(const MWObjectStore* store, std::string_view operation) {
    internal::MWRequestConcreteImplementation(store, operation, MWObjectStore::staticClass());
}
}  // namespace

Ref<BXObject> MWObjectStore::faultForGlobalID(MWGlobalID*, MWEditingContext*) {
    abstract(this, "faultForGlobalID:editingContext:");
}

// The name passed on is a plain string with one label per parameter, so it does not follow a
// change to the method's signature.
Ref<BXArray> MWObjectStore::arrayFaultWithSourceGlobalID(MWGlobalID*, BXString*, MWEditingContext*) {
    abstract(this, "arrayFaultWithSourceGlobalID:relationshipName:editingContext:");
}

void MWObjectStore::initializeObject(BXObject*, MWGlobalID*, MWEditingContext*) {
    abstract(this, "initializeObject:withGlobalID:editingContext:");
}

Ref<BXArray> MWObjectStore::objectsForSourceGlobalID(MWGlobalID*, BXString*, MWEditingContext*) {
    abstract(this, "objectsForSourceGlobalID:relationshipName:editingContext:");
}

Ref<BXArray> MWObjectStore::objectsWithFetchSpecification(MWFetchSpecification*, MWEditingContext*) {
    abstract(this, "objectsWithFetchSpecification:editingContext:");
}

void MWObjectStore::refaultObject(BXObject*, MWGlobalID*, MWEditingContext*) {
    abstract(this, "refaultObject:withGlobalID:editingContext:");
}

void MWObjectStore::saveChangesInEditingContext(MWEditingContext*) { abstract(this, "saveChangesInEditingContext:"); }

void MWObjectStore::lockObjectWithGlobalID(MWGlobalID*, MWEditingContext*) {
    abstract(this, "lockObjectWithGlobalID:editingContext:");
}

void MWObjectStore::retainSnapshotForGlobalID(MWGlobalID*) { abstract(this, "retainSnapshotForGlobalID:"); }
void MWObjectStore::releaseSnapshotForGlobalID(MWGlobalID*) { abstract(this, "releaseSnapshotForGlobalID:"); }
// This raises too: a store that keeps no counts must override it to answer -1.
int MWObjectStore::snapshotRetainCountForGlobalID(MWGlobalID*) { abstract(this, "snapshotRetainCountForGlobalID:"); }
