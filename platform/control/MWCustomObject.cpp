// MWCustomObject.cpp - the base of business classes written in C++.
#include "control/MWCustomObject.h"

#include "control/MWClassDescription.h"
#include "control/MWEditingContext.h"

BX_DEFINE_CLASS(MWCustomObject, MWEnterpriseObject)

MWEnterpriseObject* MWCustomObject::initWithEditingContext(MWEditingContext* editingContext,
                                                           MWClassDescription* classDescription, MWGlobalID* globalID) {
    _classDescription = classDescription;
    return MWEnterpriseObject::initWithEditingContext(editingContext, classDescription, globalID);
}

Ref<MWClassDescription> MWCustomObject::classDescription() const {
    return _classDescription ? _classDescription : MWEnterpriseObject::classDescription();
}

void MWCustomObject::encodeWithCoder(BXCoder* coder) const {
    MWEditingContext::encodeObject(const_cast<MWCustomObject*>(this), coder);
}

Ref<BXObject> MWCustomObject::initWithCoder(BXCoder* coder) { return MWEditingContext::initObject(this, coder); }
