// MWModelGroup.cpp - the registry of a model group, entity lookup across models, the delegate, the sub-entity cache.
//
// The default and global groups and the operations added to coordinators are in
// MWModelGroupDefaults.cpp.
#include "model/MWModelGroup.h"

#include "model/MWModel.h"
#include "model/internal/MWDelegateBits.h"
#include "model/internal/MWModelLock.h"
#include "model/internal/MWSubEntitiesCache.h"

#include "control/MWClassDescription.h"
#include "plinth/BXException.h"
#include "plinth/BXFileManager.h"
#include "plinth/BXNotificationCenter.h"

// Keeps models in a dictionary keyed by name and answers entity lookups by asking them one after
// another. Adding a model ties it to the group before registering it. Removing one undoes this in
// steps: references between models are dropped while the registry is still whole, then the model
// leaves the registry and takes back its parent-to-child names. Those names sit in a second
// dictionary, created on first use, which stays separate from the registry and must be kept in
// step with it. Both dictionaries belong to the group, and several accessors take the recursive
// model lock, so they can be called from code that already holds it.
BX_DEFINE_CLASS(MWModelGroup, BXObject)
BX_DEFINE_CLASS(MWFlagReference, BXObject)

namespace {

// Pairs each selector with its bit. setDelegate passes the whole table to MWDelegateBits, so a new
// operation needs both an enum bit and a row here.
constexpr internal::MWDelegateOperation delegateOperations[] = {
    {"modelGroup:entityNamed:", MWModelGroupDelegateEntityNamed},
    {"entity:relationshipForRow:relationship:", MWModelGroupDelegateRelationshipForRow},
    {"subEntityForEntity:primaryKey:isFinal:", MWModelGroupDelegateSubEntityForEntity},
    {"entity:failedToLookupClassNamed:", MWModelGroupDelegateFailedToLookupClassNamed},
    {"entity:classForObjectWithGlobalID:", MWModelGroupDelegateClassForObjectWithGlobalID},
};
}  // namespace

MWModelGroup::MWModelGroup() : _modelsByName(make<BXMutableDictionary>()) {}

// A model can outlive the group if something else holds it, so its pointer back is cleared here.
// The comparison leaves alone a model that has since been given another group.
MWModelGroup::~MWModelGroup() {
    for (const auto& entry : *_modelsByName) {
        auto model = static_cast<MWModel*>(entry.value.get());
        if (model->modelGroup() == this) model->setModelGroup(nullptr);
    }
}

Ref<BXArray> MWModelGroup::models() const {
    internal::MWModelLocked locked;
    return _modelsByName->allValues();
}

Ref<BXArray> MWModelGroup::modelNames() const {
    internal::MWModelLocked locked;
    return _modelsByName->allKeys();
}

MWModel* MWModelGroup::modelNamed(const BXString* name) const { return name ? modelNamed(name->view()) : nullptr; }

MWModel* MWModelGroup::modelNamed(std::string_view name) const {
    internal::MWModelLocked locked;
    return static_cast<MWModel*>(_modelsByName->objectForKey(name));
}

// Both checks come before the first change, so a raise leaves the group and the model as they
// were. Adding the same model a second time raises too, because only the name is compared.
void MWModelGroup::addModel(MWModel* model) {
    if (!model) return;
    BXString* name = model->name();
    if (!name)
        BXException::raise(BXInvalidArgumentException, "%@ -- %@ 0x%x: a model without a name cannot join a model group",
                           BXStr(className()), BXStr("addModel:"), this);
    if (_modelsByName->objectForKey(name->view()))
        BXException::raise(BXInvalidArgumentException, "%@ -- %@ 0x%x: Illegal attempt to add model named '%@' more than once.",
                           BXStr(className()), BXStr("addModel:"), this, name);
    model->setModelGroup(this);
    _modelsByName->setObject(model, model->name());
    // Posted last, so an observer that looks the model up by name already finds it.
    BXNotificationCenter::defaultCenter()->postNotificationName(MWModelAddedNotification, model);
}

void MWModelGroup::addModelWithFile(BXString* path) {
    Ref<MWModel> model = make<MWModel>();
    model->initWithContentsOfFile(path);
    addModel(model);
}

// For a path ending in "Shop.mwmodeld" the model registered as "Shop" is looked up, then its own
// path is compared with the given one. A "Shop" that was read from another directory therefore
// gives none.
MWModel* MWModelGroup::modelWithPath(BXString* path) const {
    if (!path) return nullptr;
    MWModel* model = modelNamed(path->lastPathComponent()->stringByDeletingPathExtension());
    if (!model || !model->path()) return nullptr;
    return model->path()->stringByStandardizingPath()->isEqualToString(path->stringByStandardizingPath()->view()) ? model
                                                                                                               : nullptr;
}

void MWModelGroup::removeModel(MWModel* model) {
    // Compares identity, not just the name: a different model that shares a registered name must
    // not push the registered one out.
    if (!model || !model->name() || _modelsByName->objectForKey(model->name()->view()) != model) return;
    // The registry may hold the last count on the model, which is still used after its entry is
    // removed.
    Ref<MWModel> keep(model);
    // Must run before the entry is removed: unbindAllModels walks the registry, so the departing
    // model drops its own outside references only while it is still listed.
    unbindReferencesToModel(model);
    _modelsByName->removeObjectForKey(model->name());
    // The group no longer keeps the model and may go away before it, so the model forgets it.
    model->setModelGroup(nullptr);
    takeBackSubEntities(model);
    BXNotificationCenter::defaultCenter()->postNotificationName(MWModelInvalidatedNotification, model);
}

void MWModelGroup::addModelsFromDirectory(BXString* path) {
    if (!path) return;
    Ref<BXArray> entries = BXFileManager::defaultManager()->directoryContentsAtPath(path);
    if (!entries) return;
    for (const auto& element : *entries) {
        auto entry = BXCast<BXString>(element.get());
        if (!entry || !entry->pathExtension()->isEqualToString("mwmodeld")) continue;
        // Without this test addModel would raise on a name already taken and the remaining entries
        // would not be read.
        if (modelNamed(entry->stringByDeletingPathExtension())) continue;
        addModelWithFile(path->stringByAppendingPathComponent(entry->view())->stringByResolvingSymlinksInPath());
    }
}

MWEntity* MWModelGroup::entityNamed(const BXString* name) const { return name ? entityNamed(name->view()) : nullptr; }

MWEntity* MWModelGroup::entityNamed(std::string_view name) const {
    // Models are added and removed only by edits, so the registry is read without the lock; an
    // entity that is built answers at once, unless an earlier model lists the name unbuilt.
    for (const auto& entry : *_modelsByName) {
        // Tells "not in this model" from "listed but not built yet". Say models A and B both list
        // Customer and only B has built it: A sets listed, the loop stops, and the slower search
        // below asks A first. Without the stop, B's entity would be answered, and the result would
        // depend on what happened to be built.
        bool listed = false;
        if (MWEntity* built = static_cast<MWModel*>(entry.value.get())->_builtEntityNamed(name, listed)) return built;
        if (listed) break;
    }
    Ref<BXArray> all = models();
    for (const auto& model : *all)
        if (MWEntity* entity = static_cast<MWModel*>(model.get())->entityNamed(name)) return entity;
    return nullptr;
}

MWEntity* MWModelGroup::entityForObject(BXObject* object) const {
    Ref<MWClassDescription> description = classDescription(object);
    Ref<BXString> name = description ? description->entityName() : nullptr;
    // An object without a class description, or whose description names no entity, passes a null
    // name and gets none.
    return entityNamed(name);
}

void MWModelGroup::loadAllModelObjects() {
    Ref<BXArray> all = models();
    for (const auto& model : *all) static_cast<MWModel*>(model.get())->loadAllModelObjects();
}

void MWModelGroup::unbindAllModels() {
    Ref<BXArray> all = models();
    for (const auto& model : *all) static_cast<MWModel*>(model.get())->unbindFromExternalReferences();
}

void MWModelGroup::unbindReferencesToModel(MWModel* model) {
    Ref<BXArray> all = models();
    for (const auto& element : *all) {
        auto other = static_cast<MWModel*>(element.get());
        // A model's references to itself do not count; only another model's can be left dangling.
        if (other == model) continue;
        Ref<BXArray> referenced = other->externalModelsCurrentlyReferenced();
        if (referenced && referenced->containsObjectIdenticalTo(model)) {
            // One referring model is enough to unbind them all, so the search ends here.
            unbindAllModels();
            return;
        }
    }
}

void MWModelGroup::setDelegate(BXObject* delegate) {
    _delegate = delegate;
    // Recorded together with the delegate, because delegateFor tests the bit before loading the
    // weak reference. Operations the delegate gains later are not noticed until it is set again.
    _delegateRespondsTo = internal::MWDelegateBits(delegate, delegateOperations);
}

void MWModelGroup::_addSubEntitiesCache(BXDictionary* cache) {
    if (!cache) return;
    if (!_subEntitiesCache) _subEntitiesCache = make<BXMutableDictionary>();
    for (const auto& entry : *cache) {
        auto children = static_cast<BXArray*>(entry.value.get());
        // Child names are appended without a check for duplicates: Person with [Employee] merged
        // with Person with [Customer] becomes [Employee, Customer].
        if (auto present = BXCast<BXMutableArray>(_subEntitiesCache->objectForKey(entry.key.get())))
            present->addObjectsFromArray(children);
        else
            _subEntitiesCache->setObject(make<BXMutableArray>(children->storage()), entry.key.get());
    }
}

void MWModelGroup::_registerChild(BXString* child, BXString* parent) {
    internal::MWModelLocked locked;
    if (!child || !parent) return;
    if (!_subEntitiesCache) _subEntitiesCache = make<BXMutableDictionary>();
    if (auto children = BXCast<BXMutableArray>(_subEntitiesCache->objectForKey(parent))) children->addObject(child);
    else _subEntitiesCache->setObject(make<BXMutableArray>(std::initializer_list<BXObject*>{child}), parent);
}

void MWModelGroup::takeBackSubEntities(MWModel* model) {
    if (!_subEntitiesCache) return;
    // The removed model's entities are no longer found through this group, so a parent that
    // stays must not look for them; the model keeps them for the group it joins next.
    Ref<BXArray> names = model->entityNames();
    // The keys are listed up front because the loop removes parents from the dictionary.
    Ref<BXArray> parents = _subEntitiesCache->allKeys();
    for (const auto& parent : *parents) {
        auto children = static_cast<BXMutableArray*>(_subEntitiesCache->objectForKey(parent.get()));
        // Iterates over a copy, since matching names are taken out of children on the way.
        Ref<BXArray> listed = make<BXArray>(children->storage());
        for (const auto& child : *listed) {
            // With Person holding [Employee, Customer] and a removed model that names only
            // Employee, Employee moves to the model and Customer stays.
            if (!names->containsObject(child.get())) continue;
            children->removeObject(child.get());
            model->_registerChild(static_cast<BXString*>(child.get()), static_cast<BXString*>(parent.get()));
        }
        // Dropping the emptied parent makes _childrenForEntityNamed answer none for it, as for a
        // parent that never had children.
        if (children->isEmpty()) _subEntitiesCache->removeObjectForKey(parent.get());
    }
}

void MWModelGroup::_renameInSubEntitiesCache(const BXString* oldName, BXString* newName) {
    internal::MWModelLocked locked;
    internal::MWRenameInSubEntitiesCache(_subEntitiesCache, oldName, newName);
}

// The answer is not counted for the caller; the cache owns the array. None means that no child is
// registered under the parent.
BXArray* MWModelGroup::_childrenForEntityNamed(const BXString* parent) const {
    internal::MWModelLocked locked;
    if (!_subEntitiesCache || !parent) return nullptr;
    return _subEntitiesCache->arrayForKey(parent->view());
}
