// MWModel.cpp - the model object: entity registry, lazy building, lookup and editing.
//
// Reading and writing the files of a model is in MWModelFiles.cpp.
#include "model/MWModel.h"

#include "model/MWAttribute.h"
#include "model/MWEntity.h"
#include "model/MWEntityClassDescription.h"
#include "model/MWModelGroup.h"
#include "model/MWRelationship.h"
#include "model/MWStoredProcedure.h"
#include "model/internal/MWModelFile.h"
#include "model/internal/MWModelLock.h"
#include "model/internal/MWModelNames.h"
#include "model/internal/MWPropertyListValues.h"
#include "model/internal/MWSubEntitiesCache.h"

#include "control/MWClassDescription.h"
#include "control/MWGenericRecord.h"
#include "control/MWObserverCenter.h"
#include "plinth/BXException.h"
#include "plinth/BXLog.h"
#include "plinth/BXNotification.h"
#include "plinth/BXNotificationCenter.h"
#include "plinth/BXPropertyList.h"
#include "plinth/BXScopeExit.h"

#include <algorithm>
#include <cerrno>

using internal::MWCopy;

// Keeps the entities of a model in one registry, where a name leads either to a built MWEntity or
// to the dictionary it will be built from, and turns the second into the first on demand. A lookup
// tries the published entities without a lock, then takes the model lock, reads the entity's file,
// merges it with the registered summary and links parents and children. Three indexes must agree:
// _entitiesByName holds the truth, _entitiesByClass leads from a class to a name, and
// _builtEntities serves the readers that take no lock. The sorted list in _entities is dropped
// whenever the registry changes. Stored procedures follow the same pattern in a simple array,
// where a name stands in for a procedure until it is asked for.
BX_DEFINE_CLASS(MWModel, BXObject)

namespace {

// Works for both states of a registry value, so callers need not know whether the entity is built.
// Anything else, or a dictionary without a "name", gives null.
BXString* entryName(BXObject* entityOrEntry) {
    if (auto entity = BXCast<MWEntity>(entityOrEntry)) return entity->name();
    if (auto entry = BXCast<BXDictionary>(entityOrEntry)) return entry->stringForKey("name");
    return nullptr;
}

// The class name of an entity or unloaded entry, as the entity would answer it.
Ref<BXString> entryClassName(BXObject* entityOrEntry) {
    if (auto entity = BXCast<MWEntity>(entityOrEntry)) return entity->className();
    // The cast is unchecked: the argument must be an entity or a dictionary, because anything that
    // is not an MWEntity is treated as a dictionary here.
    BXString* className = static_cast<BXDictionary*>(entityOrEntry)->stringForKey("className");
    return className ? Ref<BXString>(className) : BXStr("MWGenericRecord");
}

// The file `name` of a model: from the directory held open when there is one, else by path.
// `path` is set to the file's path, for messages. None only when the file is not there; a file
// that is there but cannot be read raises, naming it as the `kind` file.
Ref<BXDictionary> readFileOfModel(const internal::MWModelDirectory* directory, const BXString* modelPath,
                                  std::string_view name, const char* kind, Ref<BXString>& path) {
    // Both readers report failure through this one struct, so the check below covers either route.
    // ENOENT is the one error passed on as a null result; a permission error or malformed content
    // raises with its reason.
    BXFileReadFailure failure;
    Ref<BXDictionary> plist;
    if (directory) {
        path = BXStr(directory->pathOf(name));
        plist = directory->read(name, failure);
    } else {
        path = modelPath->stringByAppendingPathComponent(name);
        plist = internal::MWReadModelFile(path->view(), failure);
    }
    if (!plist && failure.number != ENOENT)
        BXException::raise(BXInvalidArgumentException, "cannot read %s file \"%@\": %s", kind, path, failure.reason);
    return plist;
}

BXComparisonResult compareNames(BXObject* a, BXObject* b) { return a->compare(b); }

// Takes the storage by value, so the caller can move its list in and the sort happens in place.
// The comparator dereferences the names, so each object passed in must have one.
Ref<BXArray> sortedByName(BXArray::Storage objects) {
    std::stable_sort(objects.begin(), objects.end(), [](const Ref<BXObject>& a, const Ref<BXObject>& b) {
        return entryName(a.get())->compare(entryName(b.get())) == BXOrderedAscending;
    });
    return make<BXArray>(std::move(objects));
}

// Compares by identity, not by equality: two different models with equal contents would both be
// listed. A null `more` adds nothing.
void addDistinct(BXMutableArray* models, BXArray* more) {
    if (!more) return;
    for (const auto& model : *more)
        if (!models->containsObjectIdenticalTo(model.get())) models->addObject(model.get());
}

}  // namespace

// Both notifications arrive at the same method, which tells them apart by name. Observing with a
// null object means requests for any entity or class are received, including ones this model
// cannot answer.
MWModel::MWModel() : _entitiesByName(make<BXMutableDictionary>()) {
    BXNotificationCenter* center = BXNotificationCenter::defaultCenter();
    BXSelector needed = BXSelectorFromString("_classDescriptionNeeded:");
    center->addObserver(this, needed, MWClassDescriptionNeededForEntityNameNotification, nullptr);
    center->addObserver(this, needed, MWClassDescriptionNeededForClassNotification, nullptr);
    MWClassDescription::invalidateClassDescriptionCache();
}

MWModel::~MWModel() {
    // The observer goes first, so that no notification can reach a model whose entities are
    // already being taken apart.
    BXNotificationCenter::defaultCenter()->removeObserver(this);
    // Entities of a model refer to each other (destinations, inverses, sub-entities); break those
    // links so that they are freed with the model, and clear their back-references to it.
    for (const auto& entry : *_entitiesByName) {
        auto entity = BXCast<MWEntity>(entry.value.get());
        // Unloaded entries are plain dictionaries with no links or back-reference, so they need no
        // undoing.
        if (!entity) continue;
        entity->_setModel(nullptr);
        entity->_disconnect();
    }
    if (_storedProcedures)
        for (const auto& element : *_storedProcedures)
            if (auto procedure = BXCast<MWStoredProcedure>(element.get())) procedure->_setModel(nullptr);
}

// --- Queries ---------------------------------------------------------------------------------

Ref<BXArray> MWModel::entityNames() const {
    // Taken again by entities(), which already holds it: the lock can be nested on one thread.
    internal::MWModelLocked locked;
    return _entitiesByName->allKeys()->sortedArrayUsingFunction(compareNames);
}

MWEntity* MWModel::entityNamed(const BXString* name) { return name ? entityNamed(name->view()) : nullptr; }

// Reads the map without a lock, which works because builds change the value in a slot but do not
// add or erase slots that readers may be passing. A null answer with `listed` true means the name
// is known but not published; with `listed` false the model does not have it. The acquire load
// pairs with the release store in entityNamed, so a reader that sees the pointer also sees the
// finished entity.
MWEntity* MWModel::_builtEntityNamed(std::string_view name, bool& listed) const {
    auto slot = _builtEntities.find(name);
    listed = slot != _builtEntities.end();
    return listed ? slot->second.load(std::memory_order_acquire) : nullptr;
}

MWEntity* MWModel::entityNamed(std::string_view name) {
    bool listed = false;
    if (MWEntity* built = _builtEntityNamed(name, listed)) return built;
    // A build on this thread may still fail and take back what it registered: only the
    // outermost lookup, once every build of the thread is done, publishes the entity.
    bool outermost = !internal::MWModelLocked::isHeldByThisThread();
    internal::MWModelLocked locked;
    MWEntity* entity = buildEntityNamed(name);
    // entities() and nested builds hold the lock before they come here, so what they build stays
    // unpublished at first. The next lookup that starts without the lock finds the entity in the
    // registry and publishes it then.
    if (entity && outermost)
        if (auto slot = _builtEntities.find(name); slot != _builtEntities.end()) slot->second.store(entity, std::memory_order_release);
    return entity;
}

// Needs the model lock held by the caller. An already built entity is returned as it is, which
// also covers a second thread that waited for the lock while the first one built the entity.
MWEntity* MWModel::buildEntityNamed(std::string_view name) {
    BXObject* found = _entitiesByName->objectForKey(name);
    if (!found) return nullptr;
    if (auto entity = BXCast<MWEntity>(found)) return entity;
    auto entry = BXCast<BXDictionary>(found);
    if (!entry) return nullptr;

    // The registry may hold the last reference to the entry, and _removeEntity below drops it. The
    // entry must survive for the catch block, which registers it again.
    Ref<BXDictionary> keep(entry);
    // Loading is not an edit, so observers are kept quiet until this method returns, including
    // during the builds of parents and children that it sets off.
    MWObserverSuppressionGuard suppressed;
    Ref<BXDictionary> plist = keep;
    // An entry marked "__fullPlist" comes from unbindFromExternalReferences and already holds the
    // whole entity. Reading the file for it would bring back the state before any unsaved edits.
    if (!entry->objectForKey("__fullPlist") && _path) {
        // Built from its summary, the entity would lose what an unreadable file holds, and the
        // next write would replace the file with that summary: such a file raises.
        Ref<BXString> file;
        if (Ref<BXDictionary> contents = readFileOfModel(_directory.get(), _path, std::string(name) + ".plist", "entity", file)) {
            // Registered under the other name, the entity would replace that one on the next write.
            if (BXString* named = contents->stringForKey("name"); named && !named->isEqualToString(name))
                BXException::raise(BXInvalidArgumentException,
                                   "entity file \"%@\" names entity \"%@\", but the table of contents lists it as \"%@\"",
                                   file, named, keep->stringForKey("name"));
            auto merged = make<BXMutableDictionary>(*entry);
            // The file wins where both have a key, while keys found just in the summary survive.
            // With a summary of name and parent and a file of name and attributes, the result has
            // all three.
            merged->addEntriesFromDictionary(contents);
            plist = merged.get();
        } else {
            BXLog("entity \"%@\" has no file \"%@\": it is built from its summary in the table of contents, without "
                  "attributes or relationships",
                  keep->stringForKey("name"), file);
        }
    }
    // Removing the summary also drops its class mapping, which would otherwise stay behind if the
    // file gives another class name. Until _addEntityWithPropertyList registers the new entity,
    // the name cannot be found.
    _removeEntity(entry);
    try {
        return _addEntityWithPropertyList(plist);
    } catch (...) {
        // A failed build puts the entry back, so that the entity is neither lost nor left half
        // built when the model is written or asked again.
        if (BXObject* made = _entitiesByName->objectForKey(name); made && made != entry) _removeEntity(made);
        _setEntity(entry, entry->stringForKey("name"), entry->stringForKey("className"));
        _entities = nullptr;
        throw;
    }
}

Ref<BXArray> MWModel::entities() {
    internal::MWModelLocked locked;
    // Null in _entities means stale or not yet computed, so an empty model goes through the loop
    // again on each call and answers null.
    if (_entities) return _entities;
    BXArray::Storage built;
    Ref<BXArray> names = entityNames();
    for (const auto& name : *names)
        if (MWEntity* entity = entityNamed(static_cast<BXString*>(name.get()))) built.emplace_back(entity);
    if (built.empty()) return nullptr;
    // Stored after the loop and not before, because building an entity goes through _addEntity and
    // _removeEntity, which both reset _entities.
    _entities = sortedByName(std::move(built));
    return _entities;
}

MWEntity* MWModel::entityForObject(BXObject* object) {
    internal::MWModelLocked locked;
    if (!object) return nullptr;
    BXSelector entitySelector = BXSelectorFromString("entity");
    if (object->respondsToSelector(entitySelector)) {
        Ref<BXObject> answer = object->performSelector(entitySelector);
        auto entity = BXCast<MWEntity>(answer);
        // An object that names an entity of another model gets null here. It does not fall through
        // to the class lookup, which could return an entity that the object itself contradicts.
        return entity && entity->model() == this ? entity : nullptr;
    }
    return _entityForClass(object->classObject());
}

Ref<BXArray> MWModel::storedProcedureNames() const {
    internal::MWModelLocked locked;
    auto names = make<BXMutableArray>();
    if (_storedProcedures)
        for (const auto& element : *_storedProcedures) {
            // The array mixes built procedures and bare names. Names are collected from both
            // without reading a file.
            if (auto procedure = BXCast<MWStoredProcedure>(element.get())) names->addObject(procedure->name());
            else names->addObject(element.get());
        }
    names->sortUsingFunction(compareNames);
    return names;
}

MWStoredProcedure* MWModel::storedProcedureNamed(const BXString* name) {
    return name ? storedProcedureNamed(name->view()) : nullptr;
}

MWStoredProcedure* MWModel::storedProcedureNamed(std::string_view name) {
    internal::MWModelLocked locked;
    if (!_storedProcedures) return nullptr;
    // Walks by index because the match is replaced in place. An element that is already built is
    // compared by its own current name, not by the name it was listed under.
    for (size_t i = 0; i < _storedProcedures->count(); ++i) {
        BXObject* element = _storedProcedures->objectAtIndex(i);
        if (auto procedure = BXCast<MWStoredProcedure>(element)) {
            if (procedure->name() && procedure->name()->isEqualToString(name)) return procedure;
            continue;
        }
        auto procedureName = BXCast<BXString>(element);
        if (!procedureName || !procedureName->isEqualToString(name)) continue;
        MWObserverSuppressionGuard suppressed;
        Ref<BXString> file;
        Ref<BXDictionary> plist =
            _path ? readFileOfModel(_directory.get(), _path, std::string(name) + ".storedProcedure", "stored procedure", file)
                  : nullptr;
        // Unlike an entity, a procedure has no summary to fall back on, so a missing file raises.
        // The same happens for a listed name in a model without a path.
        if (!plist)
            BXException::raise(BXInvalidArgumentException,
                               "Corrupted model file. The table of contents includes a stored procedure \"%@\" that "
                               "is not in the mwmodeld directory!",
                               procedureName);
        Ref<MWStoredProcedure> procedure = make<MWStoredProcedure>();
        procedure->initWithPropertyList(plist, this);
        // Replacing the name at the same index keeps the table-of-contents order and makes later
        // lookups find the built procedure. If reading or initialising raised before this, the
        // name is still there and can be tried again.
        _storedProcedures->replaceObjectAtIndex(i, procedure);
        return static_cast<MWStoredProcedure*>(_storedProcedures->objectAtIndex(i));
    }
    return nullptr;
}

Ref<BXArray> MWModel::storedProcedures() {
    internal::MWModelLocked locked;
    auto procedures = make<BXMutableArray>();
    if (!_storedProcedures) return procedures;
    // storedProcedureNamed swaps elements of this same array while the loop runs. It keeps the
    // count unchanged, so an index stays valid. A model without procedures gives an empty array,
    // not null as entities() does.
    for (size_t i = 0; i < _storedProcedures->count(); ++i) {
        BXObject* element = _storedProcedures->objectAtIndex(i);
        if (auto name = BXCast<BXString>(element)) element = storedProcedureNamed(name);
        if (element) procedures->addObject(element);
    }
    return procedures;
}

Ref<BXString> MWModel::description() const {
    auto plist = make<BXMutableDictionary>();
    // Encoding is a non-const method, hence the cast.
    const_cast<MWModel*>(this)->encodeTableOfContentsIntoPropertyList(plist);
    return plist->description();
}

// --- Editing ---------------------------------------------------------------------------------

void MWModel::setName(BXString* name) {
    if (BXEqualObjects(name, _name.get())) return;
    if (!_group) {
        _name = MWCopy(name);
        return;
    }
    // Checked first, so that a refused name leaves the model in its group under its old name.
    if (!name || name->isEmpty())
        BXException::raise(BXInvalidArgumentException, "cannot rename model \"%@\": a model in a group needs a name", _name);
    if (MWModel* other = _group->modelNamed(name); other && other != this)
        BXException::raise(BXInvalidArgumentException,
                           "cannot rename model \"%@\" to \"%@\": its model group already holds a model of that name",
                           _name, name);
    // The group may hold the last reference to this model, so it must be kept alive between
    // removal and adding. The group is kept in a local as well, since _group is a plain pointer
    // that setModelGroup can overwrite. The name changes while the model is outside the group, so
    // it leaves under the old name and joins under the new one.
    Ref<MWModel> keep(this);
    Ref<MWModelGroup> group(_group);
    group->removeModel(this);
    _name = MWCopy(name);
    group->addModel(this);
}

void MWModel::setAdaptorName(BXString* name) {
    // Announced before the assignment, while the old value can still be read; the other setters
    // and edits below keep the same order.
    willChange(this);
    _adaptorName = MWCopy(name);
}

void MWModel::setConnectionDictionary(BXDictionary* dictionary) {
    willChange(this);
    _connectionDictionary = MWCopy(dictionary);
}

void MWModel::setUserInfo(BXDictionary* userInfo) {
    willChange(this);
    _userInfo = MWCopy(userInfo);
}

void MWModel::addEntity(MWEntity* entity) {
    if (!entity) BXException::raise(BXInvalidArgumentException, "%s: entity is nil !\n", "addEntity:");
    if (entity->model() && entity->model() != this)
        BXException::raise(BXInvalidArgumentException, "%s: entity has a different model\n", "addEntity:");
    // The registry also holds unloaded entries, so a clash with an entity that has not been built
    // is caught without building it.
    if (entity->name() && _entitiesByName->objectForKey(entity->name()->view()))
        BXException::raise(BXInvalidArgumentException, "%s: Cannot register two entities with the same name\n",
                           "addEntity:");
    willChange(this);
    _addEntity(entity);
}

void MWModel::removeEntity(MWEntity* entity) {
    willChange(this);
    _removeEntity(entity);
    // _removeEntity just empties the slot, because it also runs during builds while other threads
    // read the map. An edit has exclusive use of the model, so here the slot itself can go. If
    // another object is registered under the name, the slot stays with it.
    if (entity && entity->name() && !_entitiesByName->objectForKey(entity->name()->view()))
        _builtEntities.erase(entity->name()->utf8());
}

void MWModel::removeEntityAndReferences(MWEntity* entity) {
    if (!entity) return;
    Ref<MWEntity> keep(entity);
    // Comes first, while the entity is still registered, since the search for references walks the
    // entities of this model. References held by other models are not looked for.
    _removePropertiesReferencingEntity(entity);
    if (Ref<BXArray> children = entity->subEntities())
        for (const auto& child : *children) entity->removeSubEntity(static_cast<MWEntity*>(child.get()));
    removeEntity(entity);
}

void MWModel::addStoredProcedure(MWStoredProcedure* procedure) {
    if (!procedure) BXException::raise(BXInvalidArgumentException, "%s storedProcedure is nil !\n", "addStoredProcedure:");
    if (!procedure->name() || procedure->name()->isEmpty())
        BXException::raise(BXInvalidArgumentException, "%s storedProcedure doesn't have a valid name: %@\n",
                           "addStoredProcedure:", procedure->name());
    if (procedure->model() && procedure->model() != this)
        BXException::raise(BXInvalidArgumentException, "%s storedProcedure has a different model\n",
                           "addStoredProcedure:");
    // storedProcedureNames includes procedures that are listed but not built, so they count as
    // duplicates too.
    if (storedProcedureNames()->containsObject(procedure->name()))
        BXException::raise(BXInvalidArgumentException, "%s Cannot register two stored procedures with the name \"%@\"",
                           "addStoredProcedure:", procedure->name());
    willChange(this);
    if (!_storedProcedures) _storedProcedures = make<BXMutableArray>();
    _storedProcedures->addObject(procedure);
    procedure->_setModel(this);
}

void MWModel::removeStoredProcedure(MWStoredProcedure* procedure) {
    if (!procedure) return;
    willChange(this);
    // The array may hold the last reference, yet the procedure is still used after it has been
    // taken out.
    Ref<MWStoredProcedure> keep(procedure);
    static constexpr const BXConstant* operations[] = {
        &MWFetchAllProcedureOperation, &MWFetchWithPrimaryKeyProcedureOperation, &MWInsertProcedureOperation,
        &MWDeleteProcedureOperation, &MWNextPrimaryKeyProcedureOperation};
    // Entities refer to procedures by operation, so those links are cleared before the procedure
    // leaves the list. One procedure may serve several operations, which is why the loop does not
    // stop at the first match.
    Ref<BXArray> built = _instantiatedEntities();
    for (const auto& entity : *built) {
        auto e = static_cast<MWEntity*>(entity.get());
        for (const BXConstant* operation : operations)
            if (e->storedProcedureForOperation(*operation) == procedure) e->setStoredProcedure(nullptr, *operation);
    }
    if (_storedProcedures) _storedProcedures->removeObjectIdenticalTo(procedure);
    procedure->_setModel(nullptr);
}

void MWModel::setModelGroup(MWModelGroup* group) {
    _group = group;
    // Links gathered while the model stood alone are handed to the group, and the local copy is
    // dropped because _registerChild and _childrenForEntityNamed go to the group from now on. With
    // a null group the local cache is left as it is.
    if (_group && _subEntitiesCache) _group->_addSubEntitiesCache(_subEntitiesCache);
    if (_group) _subEntitiesCache = nullptr;
}

void MWModel::loadAllModelObjects() {
    internal::MWModelLocked locked;
    // The getters here and below are called for what they load; their results are not used.
    storedProcedures();
    if (Ref<BXArray> all = entities())
        for (const auto& entity : *all) {
            auto e = static_cast<MWEntity*>(entity.get());
            e->attributes();
            e->relationships();
            e->classProperties();
            e->primaryKeyAttributes();
            e->attributesUsedForLocking();
        }
}

// Depth first: a match is added and then everything that refers to it, before the next match. If B
// refers to A and C refers to B, asking for A gives B, then C. The list can repeat a property
// reached by two routes, and in a cycle where A also refers to B, it contains A itself.
void MWModel::collectReferences(BXObject* property, BXMutableArray* into) {
    // The properties on the current path of the walk; a property that refers back to one of
    // them is not followed again.
    static thread_local std::vector<BXObject*> walking;
    if (std::find(walking.begin(), walking.end(), property) != walking.end()) return;
    walking.push_back(property);
    // Pops on the early return and on an exception too; a leftover entry would make later walks on
    // this thread skip that property.
    BXScopeExit leave([] { walking.pop_back(); });
    Ref<BXArray> all = entities();
    if (!all) return;
    for (const auto& entity : *all) {
        auto e = static_cast<MWEntity*>(entity.get());
        if (Ref<BXArray> attributes = e->attributes())
            for (const auto& attribute : *attributes)
                if (static_cast<MWAttribute*>(attribute.get())->referencesProperty(property)) {
                    into->addObject(attribute.get());
                    collectReferences(attribute.get(), into);
                }
        if (Ref<BXArray> relationships = e->relationships())
            for (const auto& relationship : *relationships)
                if (static_cast<MWRelationship*>(relationship.get())->referencesProperty(property)) {
                    into->addObject(relationship.get());
                    collectReferences(relationship.get(), into);
                }
    }
}

Ref<BXArray> MWModel::referencesToProperty(BXObject* property) {
    internal::MWModelLocked locked;
    auto references = make<BXMutableArray>();
    collectReferences(property, references);
    return references->isEmpty() ? nullptr : Ref<BXArray>(references);
}

Ref<BXArray> MWModel::_externalModelsReferencedByEntities(BXArray* entityList) {
    auto models = make<BXMutableArray>();
    // Goes from the last entity to the first, so models come out in the order they are met from
    // the end of the list.
    if (entityList)
        for (size_t i = entityList->count(); i-- > 0;)
            addDistinct(models, static_cast<MWEntity*>(entityList->objectAtIndex(i))->externalModelsReferenced());
    return models;
}

Ref<BXArray> MWModel::externalModelsReferenced() {
    internal::MWModelLocked locked;
    Ref<BXArray> all = entities();
    return _externalModelsReferencedByEntities(all);
}

Ref<BXArray> MWModel::externalModelsCurrentlyReferenced() {
    internal::MWModelLocked locked;
    // Unlike externalModelsReferenced, this builds nothing itself to get its list: entities still
    // unloaded are left out.
    Ref<BXArray> built = _instantiatedEntities();
    return _externalModelsReferencedByEntities(built);
}

void MWModel::rememberLink(MWEntity* child, MWEntity* parent) {
    // _registerChild appends without checking for duplicates, so the check is made here. Otherwise
    // repeated unbinding would list the same child again and again.
    BXArray* known = _childrenForEntityNamed(parent->name());
    if (!known || !known->containsObject(child->name())) _registerChild(child->name(), parent->name());
}

void MWModel::unbindFromExternalReferences() {
    // A separate array, so removing and registering entries below does not disturb the loop, and
    // it keeps the entities alive after they leave the registry.
    Ref<BXArray> built = _instantiatedEntities();
    for (const auto& element : *built) {
        auto entity = static_cast<MWEntity*>(element.get());
        auto plist = make<BXMutableDictionary>();
        // Must come before the entity is removed and disconnected, since the property list has to
        // record its properties and links while they still exist.
        entity->encodeIntoPropertyList(plist);
        plist->setObject(BXStr("Y"), "__fullPlist");
        _removeEntity(entity);
        // Building either side again finds its links through the cache; a link made by editing
        // is not in it yet.
        if (Ref<BXArray> children = entity->subEntities())
            for (const auto& child : *children) rememberLink(static_cast<MWEntity*>(child.get()), entity);
        if (MWEntity* parent = entity->parentEntity()) {
            rememberLink(entity, parent);
            parent->removeSubEntity(entity);
        }
        entity->_disconnect();
        // Registered under the name in the property list. The slot in _builtEntities was emptied
        // by _removeEntity and stays empty, so the next lookup takes the lock and builds again.
        _setEntity(plist, plist->stringForKey("name"), plist->stringForKey("className"));
    }
}

void MWModel::beautifyNames() {
    // Everything is built before the first renaming. An unloaded entity is read from a file named
    // after its registered name, so it has to be loaded under the old one.
    if (Ref<BXArray> all = entities())
        for (size_t i = all->count(); i-- > 0;) static_cast<MWEntity*>(all->objectAtIndex(i))->beautifyName();
    Ref<BXArray> procedures = storedProcedures();
    for (size_t i = procedures->count(); i-- > 0;)
        static_cast<MWStoredProcedure*>(procedures->objectAtIndex(i))->beautifyName();
}

// --- Internal --------------------------------------------------------------------------------

void MWModel::_setEntity(BXObject* entityOrEntry, BXString* name, BXString* className) {
    // Without a class name no mapping is made. An unknown class is treated as MWGenericRecord.
    // When two entities share a class, the later registration takes the mapping, and the earlier
    // one can still be found by name.
    if (className) {
        BXClass* cls = BXClassFromString(className);
        if (!cls) cls = MWGenericRecord::staticClass();
        // Objects that answer `entity` name their entity themselves.
        if (!cls->instancesRespondToSelector(BXSelectorFromString("entity"))) _entitiesByClass[cls] = name->utf8();
    }
    _entitiesByName->setObject(entityOrEntry, name);
    // try_emplace leaves an existing slot alone. During a build that means no insertion, which
    // could rearrange the map under readers that hold no lock.
    _builtEntities.try_emplace(name->utf8(), nullptr);  // a build finds the name there already
}

void MWModel::_addEntity(MWEntity* entity) {
    _setEntity(entity, entity->name(), entity->className());
    entity->_setModel(this);
    _entities = nullptr;
}

void MWModel::_addFakeEntityWithPropertyList(BXDictionary* plist) {
    BXString* name = plist->stringForKey("name");
    // The name is later joined to the model's path to find the entity's file, so it is checked
    // before it enters the registry.
    internal::MWCheckSafeFileName("entity", name);
    // Only one of them could be found, and only one written back.
    if (BXObject* other = _entitiesByName->objectForKey(name->view()))
        BXException::raise(BXInvalidArgumentException, "the model lists two entities named \"%@\", of classes \"%@\" and \"%@\"",
                           name, entryClassName(other), entryClassName(plist));
    _setEntity(plist, name, plist->stringForKey("className"));
    _entities = nullptr;
    // The link is kept by name, since the parent may be registered later or belong to another
    // model of the group.
    if (BXString* parent = plist->stringForKey("parent")) _registerChild(name, parent);
}

MWEntity* MWModel::entityInGroupOrModel(const BXString* name) {
    // Parents and children may live in other models, so the whole group is asked when there is
    // one.
    return _group ? _group->entityNamed(name) : entityNamed(name);
}

MWEntity* MWModel::_addEntityWithPropertyList(BXDictionary* plist) {
    internal::MWCheckSafeFileName("entity", plist->stringForKey("name"));
    Ref<MWEntity> made;
    // The property list may ask for a special entity class. It must exist, descend from MWEntity
    // and be allocatable, because the result is cast to MWEntity without a further check.
    if (BXString* className = plist->stringForKey("entityClass")) {
        BXClass* cls = BXClassFromString(className);
        if (!cls || !cls->isSubclassOfClass(MWEntity::staticClass()) || !cls->canAlloc())
            BXException::raise(BXInvalidArgumentException, "%@: Unknown class.(%s)\n", className,
                               "_addEntityWithPropertyList:");
        made = Ref<MWEntity>(static_cast<MWEntity*>(cls->alloc().get()));
    } else {
        made = make<MWEntity>();
    }
    made->initWithPropertyList(plist, this);
    // Registration comes before any linking. Building a child looks up its parent by name; it must
    // find this entity in the registry, or parent and child would set off each other's builds
    // without end.
    _addEntity(made);
    MWEntity* entity = made.get();  // the model owns it from here on; `made` keeps it for this call

    if (BXArray* children = _childrenForEntityNamed(entity->name())) {
        Ref<BXArray> names(children);
        for (const auto& childName : *names) {
            MWEntity* child = entityInGroupOrModel(static_cast<BXString*>(childName.get()));
            if (!child)
                BXException::raise(BXInvalidArgumentException, "Unable to locate subentity named %@\n", childName);
            // Read again for each child, after the lookup that may have built it. A child whose
            // property list names this entity as parent has by then linked itself in its own
            // build, and adding it again would duplicate it.
            Ref<BXArray> present = entity->subEntities();
            if (!present || !present->containsObjectIdenticalTo(child)) entity->addSubEntity(child);
        }
    }
    // Building the parent links this entity as its child. A parent built before this entity was
    // registered (its model read earlier, or this entity rebuilt) links it here.
    if (BXString* parentName = plist->stringForKey("parent"))
        if (MWEntity* parent = entityInGroupOrModel(parentName); parent && entity->parentEntity() != parent)
            parent->addSubEntity(entity);

    BXNotificationCenter::defaultCenter()->postNotificationName(MWEntityLoadedNotification, entity);
    return entity;
}

void MWModel::_removeEntity(BXObject* entityOrEntry) {
    // Taking the object out of the registry may drop its last reference, and both the object and
    // its name are used after that.
    Ref<BXObject> keep(entityOrEntry);
    BXString* name = entryName(entityOrEntry);
    if (!name) return;
    Ref<BXString> className;
    if (auto entity = BXCast<MWEntity>(entityOrEntry)) className = entity->className();
    else className = static_cast<BXDictionary*>(entityOrEntry)->stringForKey("className");
    if (className)
        if (BXClass* cls = BXClassFromString(className)) {
            // Only this entity's mapping: another entity of the same class may hold it now.
            auto mapped = _entitiesByClass.find(cls);
            // With entities A and B of one class, registered in that order, the mapping names B.
            // Removing A then finds B's name there and leaves it.
            if (mapped != _entitiesByClass.end() && mapped->second == name->utf8()) _entitiesByClass.erase(mapped);
        }
    // The name may by now belong to a different object, for example after a rebuild, so the
    // registry is touched when it still holds this very one.
    if (_entitiesByName->objectForKey(name->view()) == entityOrEntry) {
        _entitiesByName->removeObjectForKey(name);
        if (auto slot = _builtEntities.find(name->view()); slot != _builtEntities.end())
            slot->second.store(nullptr, std::memory_order_release);
    }
    _entities = nullptr;
    if (auto entity = BXCast<MWEntity>(entityOrEntry)) entity->_setModel(nullptr);
}

void MWModel::_setInheritanceLinks(BXDictionary* inheritance) {
    if (!inheritance) return;
    for (const auto& link : *inheritance) {
        // A key that is not a string gives null, which finds no entity; the link is then skipped
        // without an error, as are unknown children.
        MWEntity* parent = entityNamed(BXCast<BXString>(link.key.get()));
        auto children = BXCast<BXArray>(link.value.get());
        if (!parent || !children) continue;
        for (const auto& childName : *children) {
            MWEntity* child = entityNamed(BXCast<BXString>(childName.get()));
            if (!child) continue;
            // Building the child may already have linked it to this parent through its own
            // "parent" key, so the current list is checked before adding.
            Ref<BXArray> present = parent->subEntities();
            if (!present || !present->containsObjectIdenticalTo(child)) parent->addSubEntity(child);
        }
    }
}

void MWModel::_registerChild(BXString* child, BXString* parent) {
    if (_group) {
        _group->_registerChild(child, parent);
        return;
    }
    if (!_subEntitiesCache) _subEntitiesCache = make<BXMutableDictionary>();
    // Appends to the parent's list, or starts one with this child. Equal names are not filtered
    // here; rememberLink does that for its callers.
    auto children = BXCast<BXMutableArray>(_subEntitiesCache->objectForKey(parent));
    if (children) children->addObject(child);
    else _subEntitiesCache->setObject(make<BXMutableArray>(std::initializer_list<BXObject*>{child}), parent);
}

void MWModel::_renameInSubEntitiesCache(const BXString* oldName, BXString* newName) {
    if (_group) _group->_renameInSubEntitiesCache(oldName, newName);
    else internal::MWRenameInSubEntitiesCache(_subEntitiesCache, oldName, newName);
}

BXArray* MWModel::_childrenForEntityNamed(const BXString* parent) const {
    internal::MWModelLocked locked;
    if (_group) return _group->_childrenForEntityNamed(parent);
    if (!_subEntitiesCache || !parent) return nullptr;
    // The array is the cache's own, not a copy, so callers that loop over it while building
    // entities keep a reference.
    return _subEntitiesCache->arrayForKey(parent->view());
}

MWEntity* MWModel::_entityForClass(const BXClass* cls) {
    internal::MWModelLocked locked;
    // The nearest mapped class wins. If Person is mapped and its subclass Manager is not, a
    // Manager object gets the entity of Person.
    for (; cls; cls = cls->superclass()) {
        auto mapped = _entitiesByClass.find(cls);
        if (mapped != _entitiesByClass.end()) {
            // Copied because entityNamed may build the entity, and that erases and re-adds the
            // mapping this string would refer into.
            std::string name = mapped->second;
            return entityNamed(name);
        }
    }
    return nullptr;
}

Ref<BXArray> MWModel::_instantiatedEntities() const {
    internal::MWModelLocked locked;
    auto built = make<BXMutableArray>();
    // Returns a fresh array, so callers can change the registry while they go through the result.
    for (const auto& entry : *_entitiesByName)
        if (BXCast<MWEntity>(entry.value.get())) built->addObject(entry.value.get());
    return built;
}

void MWModel::_classDescriptionNeeded(BXNotification* notification) {
    internal::MWModelLocked locked;
    BXObject* object = notification->object();
    if (notification->name()->isEqualToString(MWClassDescriptionNeededForEntityNameNotification.view())) {
        // The object of this notification is the entity's name. A name unknown to this model is
        // ignored, leaving the request to other observers.
        MWEntity* entity = entityNamed(BXCast<BXString>(object));
        if (!entity) return;
        MWEntityClassDescription* description = entity->classDescriptionForInstances();
        if (!description) return;
        BXClass* cls = BXClassFromString(entity->className());
        // MWGenericRecord stands in for entities without a class of their own, so it must not be
        // tied to the description of one of them.
        if (cls == MWGenericRecord::staticClass()) cls = nullptr;
        MWClassDescription::registerClassDescription(description, cls);
        return;
    }
    // The class notification names the class (classes are not objects). Looking up the
    // description already registered posts this notification again when there is none; that
    // nested post is not answered, so that the lookup only reads the registry.
    static thread_local bool answeringClassNotification = false;
    if (answeringClassNotification) return;
    // An unknown class name stops here, as does a class for which neither it nor a superclass is
    // mapped in this model.
    BXClass* cls = BXClassFromString(BXCast<BXString>(object));
    MWEntity* entity = cls ? _entityForClass(cls) : nullptr;
    if (!entity) return;
    MWEntityClassDescription* description = entity->classDescriptionForInstances();
    if (!description) return;
    Ref<MWClassDescription> existing;
    {
        answeringClassNotification = true;
        // Reset on leaving the block even if the lookup raises; otherwise this thread would ignore
        // class notifications from then on.
        BXScopeExit answered([] { answeringClassNotification = false; });
        existing = MWClassDescription::classDescriptionForClass(cls);
    }
    if (existing) {
        // Only a description of a super-entity gives way to this more specific one.
        auto entityDescription = BXCast<MWEntityClassDescription>(existing);
        // Example: the class of Employee still has the description of Person. Employee is a
        // sub-entity of Person, so its description replaces that one. For an unrelated entity, or
        // a description of another kind, the existing one stays.
        if (!entityDescription || !entity->isSubEntityOf(entityDescription->entity())) return;
    }
    MWClassDescription::registerClassDescription(description, cls);
}

void MWModel::_removePropertiesReferencingEntity(MWEntity* entity) {
    auto removeReferencesTo = [this](BXObject* property) {
        // The answer includes indirect references: if attribute C refers to B and B refers to this
        // property, both are removed. The list is complete before the first removal, so the search
        // does not run over entities that are being changed.
        Ref<BXArray> references = referencesToProperty(property);
        if (!references) return;
        for (const auto& reference : *references) {
            if (auto attribute = BXCast<MWAttribute>(reference.get())) {
                // A property without an owning entity has nothing to be removed from and is passed
                // over.
                if (MWEntity* owner = attribute->entity()) owner->removeAttribute(attribute);
            } else if (auto relationship = BXCast<MWRelationship>(reference.get())) {
                if (MWEntity* owner = relationship->entity()) owner->removeRelationship(relationship);
            }
        }
    };
    if (Ref<BXArray> attributes = entity->attributes())
        for (const auto& attribute : *attributes) removeReferencesTo(attribute.get());
    if (Ref<BXArray> relationships = entity->relationships())
        for (const auto& relationship : *relationships) removeReferencesTo(relationship.get());
}
