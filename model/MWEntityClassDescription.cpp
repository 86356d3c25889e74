// MWEntityClassDescription.cpp - the control layer's description of an entity's objects.
#include "model/MWEntityClassDescription.h"

#include "model/MWEntity.h"

#include "control/MWEnterpriseObject.h"
#include "plinth/BXException.h"

BX_DEFINE_CLASS(MWEntityClassDescription, MWClassDescription)

MWEntityClassDescription* MWEntityClassDescription::initWithEntity(MWEntity* entity) {
    _entity = entity;
    return this;
}

Ref<BXString> MWEntityClassDescription::entityName() const { return _entity ? Ref<BXString>(_entity->name()) : nullptr; }

Ref<BXObject> MWEntityClassDescription::createInstanceWithEditingContext(MWEditingContext* editingContext,
                                                                         MWGlobalID* globalID) const {
    if (!_entity) return nullptr;
    BXClass* cls = _entity->classForObjectWithGlobalID(globalID);
    if (!cls->canAlloc())
        BXException::raise(BXInvalidArgumentException, "class \"%@\" of entity \"%@\" cannot make instances",
                           BXStringFromClass(cls), _entity->name());
    Ref<BXObject> object = cls->alloc();
    auto enterpriseObject = BXCast<MWEnterpriseObject>(object);
    if (!enterpriseObject)
        BXException::raise(BXInternalInconsistencyException, "class \"%@\" of entity \"%@\" is not an enterprise object class",
                           BXStringFromClass(cls), _entity->name());
    MWEnterpriseObject* initialised = enterpriseObject->initWithEditingContext(
        editingContext, const_cast<MWEntityClassDescription*>(this), globalID);
    return Ref<BXObject>(initialised);
}
