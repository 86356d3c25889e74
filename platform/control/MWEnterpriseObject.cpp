// MWEnterpriseObject.cpp - the common base of generic records and business classes.
#include "control/MWEnterpriseObject.h"

#include "control/MWClassDescription.h"

BX_DEFINE_CLASS(MWEnterpriseObject, BXObject)

MWEnterpriseObject* MWEnterpriseObject::initWithEditingContext(MWEditingContext*, MWClassDescription*, MWGlobalID*) {
    return this;
}

Ref<MWClassDescription> MWEnterpriseObject::classDescription() const {
    return MWClassDescription::classDescriptionForClass(classObject());
}

void willRead(BXObject* object) {
    if (auto eo = dynamic_cast<MWEnterpriseObject*>(object)) eo->willRead();
}
