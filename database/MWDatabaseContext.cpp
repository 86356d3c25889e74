// MWDatabaseContext.cpp - finding and making database contexts, creation, the store's answers.
#include "database/MWDatabaseContext.h"

#include "database/MWDatabase.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorContext.h"
#include "model/MWEntity.h"
#include "model/MWModel.h"
#include "model/MWModelGroup.h"

#include "control/MWEditingContext.h"
#include "control/MWEnterpriseObject.h"
#include "control/MWFetchSpecification.h"
#include "control/MWKeyGlobalID.h"
#include "control/MWObjectStore.h"
#include "control/MWObjectStoreCoordinator.h"
#include "plinth/BXException.h"
#include "plinth/BXNotification.h"
#include "plinth/BXNotificationCenter.h"

#include <atomic>

namespace {

// None here is ambiguous: it is the value before any class was set and also after the class was
// set to none. `registersClass` tells the two apart, so the pair has to be read together.
std::atomic<BXClass*> classToRegister{nullptr};
std::atomic<bool> registersClass{true};  // false once the class to register was set to none
std::atomic<bool> usesToManyCaching{true};

}  // namespace

BX_DEFINE_CLASS(MWDatabaseContext, MWCooperatingObjectStore)

MWDatabaseContext::MWDatabaseContext() = default;

// `_database` is still none when `initWithDatabase` raised before keeping it, hence the test. The
// observer entries name this object, so they are removed while its members still exist.
MWDatabaseContext::~MWDatabaseContext() {
    BXNotificationCenter::defaultCenter()->removeObserver(this);
    if (_database) _database->unregisterContext(this);
}

// --- Finding and making contexts --------------------------------------------------------------

BXClass* MWDatabaseContext::contextClassToRegister() {
    // Initially the pair is (none, true) and the answer is MWDatabaseContext; after setting a
    // subclass it is (subclass, true) and the answer is that subclass; after setting none it is
    // (none, false) and the answer is none.
    if (!registersClass.load(std::memory_order_relaxed)) return nullptr;
    BXClass* set = classToRegister.load(std::memory_order_relaxed);
    return set ? set : staticClass();
}

// None passes the check and switches registration off. The check comes before both stores, so a
// rejected class leaves the earlier setting in force.
void MWDatabaseContext::setContextClassToRegister(BXClass* contextClass) {
    if (contextClass && !contextClass->isSubclassOfClass(staticClass()))
        BXException::raise(BXInvalidArgumentException, "class \"%s\" to register for models is no MWDatabaseContext",
                           contextClass->name());
    classToRegister.store(contextClass, std::memory_order_relaxed);
    registersClass.store(contextClass != nullptr, std::memory_order_relaxed);
}

bool MWDatabaseContext::_useToManyCaching() { return usesToManyCaching.load(std::memory_order_relaxed); }

// `initWithDatabase` copies the switch into `_cachesToMany`, so a change here does not alter the
// copy in a context that is already made.
void MWDatabaseContext::_setUseToManyCaching(bool flag) { usesToManyCaching.store(flag, std::memory_order_relaxed); }

Ref<MWDatabaseContext> MWDatabaseContext::registeredDatabaseContextForModel(MWModel* model,
                                                                            MWObjectStoreCoordinator* coordinator) {
    if (!model || !coordinator) return nullptr;
    // The question has an effect: a database that answers yes has taken the model. The loop
    // therefore returns at the first yes, and the order of the coordinator's stores decides which
    // database gets the model.
    for (BXObject* store : BXEach<BXObject>(coordinator->cooperatingObjectStores()))
        if (auto context = BXCast<MWDatabaseContext>(store); context && context->database()->addModelIfCompatible(model))
            return Ref<MWDatabaseContext>(context);
    Ref<MWDatabase> database = make<MWDatabase>();
    database->initWithModel(model);
    BXClass* contextClass = contextClassToRegister();
    // A class set to none falls back to MWDatabaseContext here, so direct callers still get a
    // context; only `cooperatingObjectStoreNeeded` treats none as a reason to do nothing.
    Ref<MWDatabaseContext> context = BXCast<MWDatabaseContext>((contextClass ? contextClass : staticClass())->alloc());
    // This raises when the adaptor gives no context. Adding to the coordinator comes afterwards,
    // so the coordinator does not receive a context whose initialisation failed.
    context->initWithDatabase(database);
    coordinator->addCooperatingObjectStore(context);
    return context;
}

Ref<MWDatabaseContext> MWDatabaseContext::registeredDatabaseContextForModel(MWModel* model,
                                                                            MWEditingContext* editingContext) {
    // Without an editing context the root is none and both casts below fail, which ends in the
    // raise. Under a coordinator the other overload's answer is passed on as it is, so a missing
    // model gives none there instead of raising.
    MWObjectStore* root = editingContext ? editingContext->rootObjectStore() : nullptr;
    if (auto coordinator = BXCast<MWObjectStoreCoordinator>(root))
        return registeredDatabaseContextForModel(model, coordinator);
    if (auto context = BXCast<MWDatabaseContext>(root); context && context->database()->addModelIfCompatible(model))
        return Ref<MWDatabaseContext>(context);
    BXException::raise(BXInternalInconsistencyException, "%s: Cannot register the database context for the model %@",
                       "registeredDatabaseContextForModel:editingContext:",
                       model ? Ref<BXString>(model->name()) : BXStr("(none)"));
}

void MWDatabaseContext::cooperatingObjectStoreNeeded(BXNotification* notification) {
    auto coordinator = BXCast<MWObjectStoreCoordinator>(notification->object());
    BXClass* contextClass = contextClassToRegister();
    Ref<MWModelGroup> group = coordinator ? modelGroup(coordinator) : nullptr;
    if (!contextClass || !group) return;
    BXDictionary* userInfo = notification->userInfo();
    BXObject* fetchSpecification = userInfo ? userInfo->objectForKey("fetchSpecification") : nullptr;
    BXObject* globalID = userInfo ? userInfo->objectForKey("globalID") : nullptr;
    MWEntity* entity = nullptr;
    // The sources are tried in order. A fetch specification whose entity is unknown to the group
    // does not fall back to the global identifier, because that is the else branch; only the
    // object is still tried after it.
    if (auto specification = BXCast<MWFetchSpecification>(fetchSpecification))
        entity = group->entityNamed(specification->entityName());
    else if (auto keyGlobalID = BXCast<MWKeyGlobalID>(globalID))
        entity = group->entityNamed(keyGlobalID->entityName());
    if (!entity && userInfo)
        if (BXObject* object = userInfo->objectForKey("object")) entity = group->entityForObject(object);
    MWModel* model = entity ? entity->model() : nullptr;
    if (!model) return;
    (void)registeredDatabaseContextForModel(model, coordinator);
}

// --- Creation ---------------------------------------------------------------------------------

MWDatabaseContext* MWDatabaseContext::initWithDatabase(MWDatabase* database) {
    if (!database)
        BXException::raise(BXInvalidArgumentException, "%s: invalid nil value for database\n", "initWithDatabase:");
    MWAdaptor* adaptor = database->adaptor();
    // The adaptor context is obtained before `_database` is set and registered, so a failure here
    // leaves nothing for the destructor to unregister.
    _adaptorContext = adaptor ? adaptor->createAdaptorContext() : nullptr;
    if (!_adaptorContext)
        BXException::raise(BXInternalInconsistencyException, "%@: %@ 0x%x is unable to obtain new context from %@ 0x%x",
                           BXStr("initWithDatabase:"), BXStr(className()), this,
                           BXStr(adaptor ? adaptor->className() : "(no adaptor)"), adaptor);
    _database = database;
    _database->registerContext(this);
    // Must follow the assignment of `_database`, which the setter reads when asked for strategy 1.
    // With 0 it stores the value without that test.
    setUpdateStrategy(0);
    _cachesToMany = _useToManyCaching();
    BXNotificationCenter* center = BXNotificationCenter::defaultCenter();
    // The same notification is observed twice, told apart by its object. A change in the database
    // is posted again with this context as object, and that second posting reaches
    // `_objectsChanged:`, which drops the result caches of the entities concerned.
    center->addObserver(this, BXSelectorFromString("_snapshotsChangedInDatabase:"), MWObjectsChangedInStoreNotification,
                        _database);
    center->addObserver(this, BXSelectorFromString("_objectsChanged:"), MWObjectsChangedInStoreNotification, this);
    // Following the notifications rather than the calls keeps the snapshot levels in step with
    // transactions begun directly on the adaptor context. Naming `_adaptorContext` as object keeps
    // out those of other adaptor contexts.
    center->addObserver(this, BXSelectorFromString("_beginTransaction:"), MWAdaptorContextBeginTransactionNotification,
                        _adaptorContext);
    center->addObserver(this, BXSelectorFromString("_commitTransaction:"), MWAdaptorContextCommitTransactionNotification,
                        _adaptorContext);
    center->addObserver(this, BXSelectorFromString("_rollbackTransaction:"),
                        MWAdaptorContextRollbackTransactionNotification, _adaptorContext);
    return this;
}

MWEntity* MWDatabaseContext::entityForGlobalID(MWGlobalID* globalID) {
    auto keyGlobalID = BXCast<MWKeyGlobalID>(globalID);
    if (!keyGlobalID) return nullptr;
    BXString* name = keyGlobalID->entityName();
    // The identifiers an entity makes hold its own name string, so the kept entity is found by
    // identity; any other name is looked up.
    if (_lastEntity && _lastEntity->name() == name) return _lastEntity.get();
    MWEntity* entity = _database->entityNamed(name);
    // A failed lookup leaves the previously kept entity in place, so one foreign identifier does
    // not cost the next lookup its shortcut.
    if (entity) _lastEntity = entity;
    return entity;
}

void MWDatabaseContext::setUpdateStrategy(int strategy) {
    // The current strategy is not consulted: setting 1 again while it is already 1 also raises
    // once the database holds snapshots. Leaving strategy 1 is not restricted.
    if (strategy == 1 && _database->hasSnapshots())
        BXException::raise(BXInvalidArgumentException,
                           "%@ -- %@ 0x%x: Unable to change update strategy to 'Pessimistic' once objects have been "
                           "fetched. Invoke -invalidateAllObjects before calling this method or set strategy before "
                           "fetching.",
                           BXStr("setUpdateStrategy:"), BXStr(className()), this);
    _updateStrategy = strategy;
}

// --- As a store -------------------------------------------------------------------------------

bool MWDatabaseContext::ownsGlobalID(MWGlobalID* globalID) const {
    // The row being turned into an object is recognised by address, without a lookup by name. The
    // test for none matters because `_currentGlobalID` is none between rows, and a missing
    // identifier would otherwise count as owned.
    if (globalID && globalID == _currentGlobalID) return true;
    auto keyGlobalID = BXCast<MWKeyGlobalID>(globalID);
    return keyGlobalID && _database->entityNamed(keyGlobalID->entityName());
}

bool MWDatabaseContext::ownsObject(BXObject* object) const { return isObjectStoreForObject(object); }

bool MWDatabaseContext::handlesFetchSpecification(MWFetchSpecification* fetchSpecification) const {
    return fetchSpecification && _database->entityNamed(fetchSpecification->entityName());
}

bool MWDatabaseContext::isObjectStoreForObject(BXObject* object) const { return _database->entityForObject(object); }

Ref<BXDictionary> MWDatabaseContext::valuesForKeys(BXArray* keys, BXObject* object) {
    auto eo = BXCast<MWEnterpriseObject>(object);
    MWEditingContext* editingContext = eo ? eo->editingContext() : nullptr;
    MWGlobalID* globalID = editingContext ? editingContext->globalIDForObject(object) : nullptr;
    MWEntity* entity = BXCast<MWKeyGlobalID>(globalID) ? entityForGlobalID(globalID) : nullptr;
    // None means the object has no usable key identifier here; an object that has one gets a
    // dictionary, possibly empty.
    if (!entity) return nullptr;
    Ref<BXDictionary> source = snapshotForGlobalID(globalID);
    // The snapshot lookup sees open transaction levels before the database. Without a snapshot
    // only the primary key is known: with {id: 7} as source and the keys id and name, the result
    // is {id: 7}. A key without value is left out, so callers must expect fewer entries than keys.
    if (!source) source = entity->primaryKeyForGlobalID(globalID);
    auto values = make<BXMutableDictionary>();
    for (BXString* key : BXEach<BXString>(keys))
        if (BXObject* value = source ? source->objectForKey(key) : nullptr) values->setObject(value, key);
    return values;
}

// The counts live in the database and are shared by its contexts. This and the two operations
// below pass straight through, without looking at the snapshots held in open transaction levels.
void MWDatabaseContext::retainSnapshotForGlobalID(MWGlobalID* globalID) {
    _database->incrementSnapshotCountForGlobalID(globalID);
}

void MWDatabaseContext::releaseSnapshotForGlobalID(MWGlobalID* globalID) {
    _database->decrementSnapshotCountForGlobalID(globalID);
}

int MWDatabaseContext::snapshotRetainCountForGlobalID(MWGlobalID* globalID) {
    return _database->snapshotRetainCountForGlobalID(globalID);
}
