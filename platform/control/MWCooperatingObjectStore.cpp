// MWCooperatingObjectStore.cpp - a store that owns the data of some objects, under a coordinator.
#include "control/MWCooperatingObjectStore.h"

#include "control/MWEditingContext.h"
#include "control/MWEnterpriseObject.h"
#include "control/MWRequestConcreteImplementation.h"

#include "plinth/BXDictionary.h"

// Supplies the base behaviour of a store that takes part in a coordinated save. Questions about
// ownership are answered with no, while the save steps and the value lookup go through one local
// helper that raises. A subclass that overrides only the identifier question gets the object
// question answered through it.
BX_DEFINE_CLASS(MWCooperatingObjectStore, MWObjectStore)

namespace {
// Declared noreturn so that valuesForKeys, which has a result type, can end in this call without a
// return statement.
[[noreturn]] void abstract(const MWCooperatingObjectStore* store, std::string_view operation) {
    internal::MWRequestConcreteImplementation(store, operation, MWCooperatingObjectStore::staticClass());
}
}  // namespace

bool MWCooperatingObjectStore::ownsGlobalID(MWGlobalID*) const { return false; }

bool MWCooperatingObjectStore::ownsObject(BXObject* object) const {
    // Each step falls through to null: an object that is no enterprise object, has no editing
    // context or has no identifier there counts as not owned, and ownsGlobalID is not asked.
    auto eo = BXCast<MWEnterpriseObject>(object);
    MWEditingContext* context = eo ? eo->editingContext() : nullptr;
    MWGlobalID* globalID = context ? context->globalIDForObject(object) : nullptr;
    return globalID && ownsGlobalID(globalID);
}

bool MWCooperatingObjectStore::handlesFetchSpecification(MWFetchSpecification*) const { return false; }

void MWCooperatingObjectStore::prepareForSaveWithCoordinator(MWObjectStoreCoordinator*, MWEditingContext*) {
    abstract(this, "prepareForSaveWithCoordinator:editingContext:");
}

void MWCooperatingObjectStore::recordChangesInEditingContext() { abstract(this, "recordChangesInEditingContext"); }

void MWCooperatingObjectStore::recordUpdateForObject(BXObject*, BXDictionary*) {
    abstract(this, "recordUpdateForObject:changes:");
}

void MWCooperatingObjectStore::performChanges() { abstract(this, "performChanges"); }
void MWCooperatingObjectStore::commitChanges() { abstract(this, "commitChanges"); }
void MWCooperatingObjectStore::rollbackChanges() { abstract(this, "rollbackChanges"); }

Ref<BXDictionary> MWCooperatingObjectStore::valuesForKeys(BXArray*, BXObject*) {
    abstract(this, "valuesForKeys:object:");
}
