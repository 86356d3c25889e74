// MWMemoryStore.cpp - a cooperating object store that keeps its rows in memory, for the tests.
#include "MWMemoryStore.h"

// Keeps entity rows in a hash table keyed by global identifier and serves them to editing contexts
// as faults, filled objects, to-many arrays and fetch results. Reads go from identifier to row,
// and from there to an object made with the class description registered under the row's entity
// name. A save must run in order: prepare gives inserted objects their identifiers, record turns
// objects into rows, perform builds a staged table, and commit or rollback ends the save. The
// context being saved and the recorded rows are members shared by those steps, and the committed
// table is replaced only at commit.
BX_DEFINE_CLASS(MWMemoryStore, MWCooperatingObjectStore)

void MWMemoryStore::addEntity(MWClassDescription* description, std::string_view owner) {
    std::string name = description->entityName()->utf8();
    // With no owner the entity owns its own identifiers. Adding "Manager" with owner "Person" maps
    // Manager to Person, and Person to itself below.
    std::string root = owner.empty() ? name : std::string(owner);
    _descriptions[name] = description;
    _owners[name] = root;
    // The root must count as owned even if its own description is never added, because
    // ownsGlobalID asks by root name. An entry that is already there is left alone.
    _owners.emplace(root, root);
}

MWClassDescription* MWMemoryStore::descriptionFor(BXString* entityName) const {
    auto found = entityName ? _descriptions.find(entityName->utf8()) : _descriptions.end();
    if (found == _descriptions.end())
        BXException::raise(BXInvalidArgumentException, "the memory store has no entity \"%@\"", entityName);
    return found->second;
}

bool MWMemoryStore::owns(BXString* entityName) const { return entityName && _owners.count(entityName->utf8()); }

// Returns the key held in the table, not the argument: the two compare equal but may name
// different entities of one inheritance tree, and the stored one names the row's own entity.
MWGlobalID* MWMemoryStore::storedGlobalID(MWGlobalID* globalID) const {
    auto found = _rows.find(Ref<MWGlobalID>(globalID));
    return found == _rows.end() ? nullptr : found->first.get();
}

BXDictionary* MWMemoryStore::row(MWGlobalID* globalID) const {
    auto found = _rows.find(Ref<MWGlobalID>(globalID));
    return found == _rows.end() ? nullptr : found->second.get();
}

bool MWMemoryStore::ownsGlobalID(MWGlobalID* globalID) const {
    // An identifier that is not a key identifier casts to null and is reported as not owned.
    auto key = BXCast<MWKeyGlobalID>(globalID);
    return key && owns(key->rootEntityName());
}

bool MWMemoryStore::ownsObject(BXObject* object) const {
    Ref<MWClassDescription> description = classDescription(object);
    return description && owns(description->entityName());
}

bool MWMemoryStore::handlesFetchSpecification(MWFetchSpecification* fetchSpecification) const {
    return owns(fetchSpecification->entityName());
}

// ---------------------------------------------------------------------------------------------
// Objects and faults

Ref<BXObject> MWMemoryStore::faultForGlobalID(MWGlobalID* globalID, MWEditingContext* editingContext) {
    // An object the context already holds is returned as it is, fault or not, so one row has one
    // object per context.
    if (BXObject* held = editingContext->objectForGlobalID(globalID)) return Ref<BXObject>(held);
    // The row's own identifier names its final entity, so the object is made as its class.
    MWGlobalID* stored = storedGlobalID(globalID);
    if (!stored) BXException::raise(BXInvalidArgumentException, "the memory store has no row for %@", globalID);
    MWClassDescription* description = descriptionFor(BXCast<MWKeyGlobalID>(stored)->entityName());
    Ref<BXObject> object = description->createInstanceWithEditingContext(editingContext, stored);
    // The fault and the context's record both use the stored identifier, so later lookups work
    // with the row's final entity even if the caller passed a less specific one.
    MWFault::makeObjectIntoFault(object, make<MWGlobalIDFaultHandler>()->initWithGlobalID(stored, editingContext));
    editingContext->recordObject(object, stored);
    return object;
}

Ref<BXArray> MWMemoryStore::arrayFaultWithSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                                        MWEditingContext* editingContext) {
    auto array = make<MWCheapCopyMutableArray>();
    MWFault::makeObjectIntoFault(array,
                                 make<MWArrayFaultHandler>()->initWithSourceGlobalID(globalID, relationshipName, editingContext));
    return array;
}

// Fills an object from its row. Destinations become faults and are not filled here, so cyclic
// relationships do not recurse.
void MWMemoryStore::initializeObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) {
    BXDictionary* values = row(globalID);
    if (!values) BXException::raise(BXInvalidArgumentException, "the memory store has no row for %@", globalID);
    ++initializations;
    Ref<MWClassDescription> description = classDescription(object);
    // Stays in force to the end of the method, so that loading stored values is not observed as an
    // edit of the object.
    MWObserverSuppressionGuard suppressed;
    for (BXString* key : BXEach<BXString>(description->attributeKeys()))
        takeStoredValue(object, values->objectForKey(key), key);
    for (BXString* key : BXEach<BXString>(description->toOneRelationshipKeys())) {
        // A to-one without a destination is stored as MWNull, which is no global identifier, so
        // the cast gives null and the property is set to nullptr.
        auto destination = BXCast<MWGlobalID>(values->objectForKey(key));
        // Asks the context instead of this store, so the destination need not be an entity of this
        // store.
        takeStoredValue(object, destination ? editingContext->faultForGlobalID(destination).get() : nullptr, key);
    }
    for (BXString* key : BXEach<BXString>(description->toManyRelationshipKeys()))
        takeStoredValue(object, editingContext->arrayFaultWithSourceGlobalID(globalID, key, editingContext), key);
}

Ref<BXArray> MWMemoryStore::objectsForSourceGlobalID(MWGlobalID* globalID, BXString* relationshipName,
                                                    MWEditingContext* editingContext) {
    BXDictionary* values = row(globalID);
    BXArray::Storage objects;
    // A source without a row passes nullptr here and raises nothing, unlike initializeObject.
    for (MWGlobalID* destination : BXEach<MWGlobalID>(values ? values->arrayForKey(relationshipName->view()) : nullptr))
        objects.push_back(editingContext->faultForGlobalID(destination));
    return make<BXArray>(std::move(objects));
}

Ref<BXArray> MWMemoryStore::objectsWithFetchSpecification(MWFetchSpecification* fetchSpecification,
                                                         MWEditingContext* editingContext) {
    BXString* entity = fetchSpecification->entityName();
    auto matches = make<BXMutableArray>();
    for (const auto& [globalID, values] : _rows) {
        BXString* name = BXCast<MWKeyGlobalID>(globalID.get())->entityName();
        // A row matches by its own entity or by its root. A fetch of "Person" also takes rows of
        // "Manager" if Manager was added with owner Person. The at() call throws for a row whose
        // entity was never added.
        if (!name->isEqual(entity) && _owners.at(name->utf8()) != entity->utf8()) continue;
        Ref<BXObject> object = faultForGlobalID(globalID, editingContext);
        // Fired before the qualifier and the sort orderings read its properties. An object the
        // context already held is judged by its current values, which may differ from the row.
        MWFault::fire(object);
        MWQualifier* qualifier = fetchSpecification->qualifier();
        if (!qualifier || qualifier->evaluateWithObject(object)) matches->addObject(object);
    }
    return sortedArrayUsingKeyOrderArray(matches, fetchSpecification->sortOrderings());
}

void MWMemoryStore::refaultObject(BXObject* object, MWGlobalID* globalID, MWEditingContext* editingContext) {
    if (MWFault::isFault(object)) return;
    // Clearing the properties must not look like an edit to observers.
    MWObserverSuppressionGuard suppressed;
    clearProperties(object);
    MWFault::makeObjectIntoFault(object, make<MWGlobalIDFaultHandler>()->initWithGlobalID(globalID, editingContext));
}

void MWMemoryStore::lockObjectWithGlobalID(MWGlobalID* globalID, MWEditingContext*) { locked.emplace_back(globalID); }

// ---------------------------------------------------------------------------------------------
// Saving

Ref<BXDictionary> MWMemoryStore::rowOfObject(BXObject* object) {
    Ref<MWClassDescription> description = classDescription(object);
    auto values = make<BXMutableDictionary>();
    // The new identifiers are searched first, because until commit the context still knows an
    // inserted object by its old identifier, and a stored row must refer to the permanent one. A
    // destination unknown to both becomes MWNull.
    auto idOf = [&](BXObject* destination) -> BXObject* {
        auto found = _newGlobalIDs.find(destination);
        if (found != _newGlobalIDs.end()) return found->second;
        MWGlobalID* id = _saving->globalIDForObject(destination);
        return id ? static_cast<BXObject*>(id) : MWNull::null();
    };
    for (BXString* key : BXEach<BXString>(description->attributeKeys())) {
        Ref<BXObject> value = storedValueForKey(object, key);
        // A missing value is written as MWNull so that the row has an entry for every attribute
        // key.
        values->setObject(value ? value.get() : MWNull::null(), key);
    }
    for (BXString* key : BXEach<BXString>(description->toOneRelationshipKeys())) {
        Ref<BXObject> destination = storedValueForKey(object, key);
        values->setObject(destination ? idOf(destination) : MWNull::null(), key);
    }
    for (BXString* key : BXEach<BXString>(description->toManyRelationshipKeys())) {
        auto ids = make<BXMutableArray>();
        for (BXObject* destination : BXEach<>(BXCast<BXArray>(storedValueForKey(object, key))))
            ids->addObject(idOf(destination));
        values->setObject(ids, key);
    }
    return values;
}

// Identifiers are handed out for the whole set of inserted objects before any row is made, so two
// new objects can refer to each other. The first two in a new store get keys 1000 and 1001.
void MWMemoryStore::prepareForSaveWithCoordinator(MWObjectStoreCoordinator*, MWEditingContext* editingContext) {
    _saving = editingContext;
    for (BXObject* object : BXEach<>(editingContext->insertedObjects()))
        if (ownsObject(object)) {
            Ref<BXNumber> number = BXNumber::numberWithInt(_nextKey++);
            BXObject* key = number;
            _newGlobalIDs[object] = MWKeyGlobalID::globalIDWithEntityName(classDescription(object)->entityName(), &key, 1);
        }
}

void MWMemoryStore::recordChangesInEditingContext() {
    for (BXObject* object : BXEach<>(_saving->insertedObjects()))
        if (ownsObject(object)) _inserted[_newGlobalIDs[object]] = rowOfObject(object);
    for (BXObject* object : BXEach<>(_saving->updatedObjects()))
        if (ownsObject(object)) _updated[Ref<MWGlobalID>(_saving->globalIDForObject(object))] = rowOfObject(object);
    for (BXObject* object : BXEach<>(_saving->deletedObjects()))
        if (ownsObject(object)) _deleted.emplace_back(_saving->globalIDForObject(object));
}

// Lays the changes over a copy of the committed row, so keys not mentioned keep their values and
// the stored row stays as it is until commit. Raises outside a save, since no context is set then.
void MWMemoryStore::recordUpdateForObject(BXObject* object, BXDictionary* changes) {
    MWGlobalID* globalID = _saving ? _saving->globalIDForObject(object) : nullptr;
    BXDictionary* base = globalID ? row(globalID) : nullptr;
    if (!base) BXException::raise(BXInvalidArgumentException, "the memory store has no row to update for %@", object);
    Ref<BXObject> copy = base->mutableCopy();
    auto updated = BXCast<BXMutableDictionary>(copy);
    for (const BXDictionary::Entry& entry : *changes) updated->setObject(entry.value, entry.key);
    _updated[Ref<MWGlobalID>(globalID)] = updated;
}

void MWMemoryStore::performChanges() {
    // Copies the table but shares the row dictionaries. That is enough because the steps below
    // replace or erase entries and do not alter a row.
    _staged = _rows;
    for (const auto& [globalID, values] : _inserted) _staged[globalID] = values;
    for (const auto& [globalID, values] : _updated) _staged[globalID] = values;
    // Deletions come last, so a row that was both updated and deleted is gone.
    for (const Ref<MWGlobalID>& globalID : _deleted) _staged.erase(globalID);
    if (_failPerform) BXException::raise(BXGenericException, "the memory store failed to perform its changes");
}

void MWMemoryStore::commitChanges() {
    _rows = std::move(_staged);
    auto oldToNew = make<BXMutableDictionary>();
    // Maps each old identifier to its permanent one. This needs _saving and _newGlobalIDs, so it
    // must run before endSave clears them; the same holds for the lists of changes below.
    for (const auto& [object, globalID] : _newGlobalIDs) oldToNew->setObject(globalID, _saving->globalIDForObject(object));
    auto ids = [](const Rows& rows) {
        auto array = make<BXMutableArray>();
        for (const auto& [globalID, values] : rows) array->addObject(globalID);
        return array;
    };
    auto deleted = make<BXMutableArray>();
    for (const Ref<MWGlobalID>& globalID : _deleted) deleted->addObject(globalID);
    Ref<BXDictionary> changes = BXDictionary::dictionaryWithPairs(
        {{MWInsertedKey, ids(_inserted)}, {MWUpdatedKey, ids(_updated)}, {MWDeletedKey, deleted}});
    // The save is closed before the notifications go out, so observers find the new rows in place
    // and no save in progress.
    endSave();
    ++commits;
    // Posted before the store's change notification, whose inserted list already uses the
    // permanent identifiers. A save without insertions skips it.
    if (oldToNew->count())
        BXNotificationCenter::defaultCenter()->postNotificationName(MWGlobalIDChangedNotification, nullptr, oldToNew);
    BXNotificationCenter::defaultCenter()->postNotificationName(MWObjectsChangedInStoreNotification, this, changes);
}

void MWMemoryStore::rollbackChanges() {
    // Nothing else needs undoing, as performing writes to _staged and leaves _rows alone. The key
    // counter is not wound back, so keys given out in the dropped save are not used again.
    endSave();
    ++rollbacks;
}

void MWMemoryStore::endSave() {
    _saving = nullptr;
    _newGlobalIDs.clear();
    _staged.clear();
    _inserted.clear();
    _updated.clear();
    _deleted.clear();
}

Ref<BXDictionary> MWMemoryStore::valuesForKeys(BXArray* keys, BXObject* object) {
    auto eo = BXCast<MWEnterpriseObject>(object);
    // Uses the object's own context, not _saving, so it also works outside a save.
    MWGlobalID* globalID = eo && eo->editingContext() ? eo->editingContext()->globalIDForObject(object) : nullptr;
    BXDictionary* values = globalID ? row(globalID) : nullptr;
    auto answer = make<BXMutableDictionary>();
    for (BXString* key : BXEach<BXString>(keys)) {
        BXObject* value = values ? values->objectForKey(key) : nullptr;
        // Every requested key gets an entry: MWNull stands for an unknown key, and for all keys if
        // the object has no row.
        answer->setObject(value ? value : MWNull::null(), key);
    }
    return answer;
}
