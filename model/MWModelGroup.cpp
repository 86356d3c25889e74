// MWModelGroup.cpp - the models an application works with, keyed by model name.
#include "model/MWModelGroup.h"

#include "model/MWModel.h"

#include "plinth/BXException.h"
#include "plinth/BXNotificationCenter.h"

BX_DEFINE_CLASS(MWModelGroup, BXObject)
BX_DEFINE_CLASS(MWFlagReference, BXObject)

namespace {

struct DelegateOperation {
    MWModelGroupDelegateBit bit;
    const char* selector;
};
constexpr DelegateOperation delegateOperations[] = {
    {MWModelGroupDelegateEntityNamed, "modelGroup:entityNamed:"},
    {MWModelGroupDelegateRelationshipForRow, "entity:relationshipForRow:relationship:"},
    {MWModelGroupDelegateSubEntityForEntity, "subEntityForEntity:primaryKey:isFinal:"},
    {MWModelGroupDelegateFailedToLookupClassNamed, "entity:failedToLookupClassNamed:"},
    {MWModelGroupDelegateClassForObjectWithGlobalID, "entity:classForObjectWithGlobalID:"},
};

}  // namespace

MWModelGroup::MWModelGroup() : _modelsByName(make<BXMutableDictionary>()) {}

MWModelGroup::~MWModelGroup() {
    for (const auto& entry : *_modelsByName) {
        auto model = static_cast<MWModel*>(entry.value.get());
        if (model->modelGroup() == this) model->setModelGroup(nullptr);
    }
}

Ref<BXArray> MWModelGroup::models() const { return _modelsByName->allValues(); }
Ref<BXArray> MWModelGroup::modelNames() const { return _modelsByName->allKeys(); }

MWModel* MWModelGroup::modelNamed(const BXString* name) const { return name ? modelNamed(name->view()) : nullptr; }

MWModel* MWModelGroup::modelNamed(std::string_view name) const {
    return static_cast<MWModel*>(_modelsByName->objectForKey(name));
}

void MWModelGroup::addModel(MWModel* model) {
    if (!model) return;
    BXString* name = model->name();
    if (!name || _modelsByName->objectForKey(name->view()))
        BXException::raise(BXInvalidArgumentException, "%@ -- %@ 0x%x: Illegal attempt to add model named '%@' more than once.",
                           BXStr(className()), BXStr("addModel:"), this, name);
    model->setModelGroup(this);
    _modelsByName->setObject(model, model->name());
    BXNotificationCenter::defaultCenter()->postNotificationName(MWModelAddedNotification, model);
}

void MWModelGroup::removeModel(MWModel* model) {
    if (!model || !model->name() || _modelsByName->objectForKey(model->name()->view()) != model) return;
    Ref<MWModel> keep(model);
    _modelsByName->removeObjectForKey(model->name());
    // The group does not outlive its hold on the model, so the model forgets the group.
    model->setModelGroup(nullptr);
    BXNotificationCenter::defaultCenter()->postNotificationName(MWModelInvalidatedNotification, model);
}

MWEntity* MWModelGroup::entityNamed(const BXString* name) const { return name ? entityNamed(name->view()) : nullptr; }

MWEntity* MWModelGroup::entityNamed(std::string_view name) const {
    Ref<BXArray> all = models();
    for (const auto& model : *all)
        if (MWEntity* entity = static_cast<MWModel*>(model.get())->entityNamed(name)) return entity;
    return nullptr;
}

void MWModelGroup::loadAllModelObjects() {
    Ref<BXArray> all = models();
    for (const auto& model : *all) static_cast<MWModel*>(model.get())->loadAllModelObjects();
}

void MWModelGroup::setDelegate(BXObject* delegate) {
    _delegate = delegate;
    _delegateRespondsTo = 0;
    if (!delegate) return;
    for (const auto& operation : delegateOperations)
        if (delegate->respondsToSelector(BXSelectorFromString(operation.selector))) _delegateRespondsTo |= operation.bit;
}

void MWModelGroup::_addSubEntitiesCache(BXDictionary* cache) {
    if (!cache) return;
    if (!_subEntitiesCache) _subEntitiesCache = make<BXMutableDictionary>();
    for (const auto& entry : *cache) {
        auto children = static_cast<BXArray*>(entry.value.get());
        if (auto present = BXCast<BXMutableArray>(_subEntitiesCache->objectForKey(entry.key.get())))
            present->addObjectsFromArray(children);
        else
            _subEntitiesCache->setObject(make<BXMutableArray>(children->storage()), entry.key.get());
    }
}

void MWModelGroup::_registerChild(BXString* child, BXString* parent) {
    if (!_subEntitiesCache) _subEntitiesCache = make<BXMutableDictionary>();
    if (auto children = BXCast<BXMutableArray>(_subEntitiesCache->objectForKey(parent))) children->addObject(child);
    else _subEntitiesCache->setObject(BXMutableArray::arrayWithObjects({child}), parent);
}

BXArray* MWModelGroup::_childrenForEntityNamed(const BXString* parent) const {
    if (!_subEntitiesCache || !parent) return nullptr;
    return _subEntitiesCache->arrayForKey(parent->view());
}
