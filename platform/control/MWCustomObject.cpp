// MWCustomObject.cpp - the base of business classes written in C++.
#include "control/MWCustomObject.h"

#include "control/MWClassDescription.h"

// Keeps the class description an object was initialised with and answers it ahead of the inherited
// lookup.
BX_DEFINE_CLASS(MWCustomObject, MWEnterpriseObject)

MWEnterpriseObject* MWCustomObject::initWithEditingContext(MWEditingContext* editingContext,
                                                           MWClassDescription* classDescription, MWGlobalID* globalID) {
    // Stored before the base initialiser runs, so that classDescription() already answers it if
    // called from there.
    _classDescription = classDescription;
    return MWEnterpriseObject::initWithEditingContext(editingContext, classDescription, globalID);
}

Ref<MWClassDescription> MWCustomObject::classDescription() const {
    return _classDescription ? _classDescription : MWEnterpriseObject::classDescription();
}
