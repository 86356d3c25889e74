// MWEnterpriseObject.cpp - the common base of generic records and business classes.
#include "control/MWEnterpriseObject.h"

#include "control/MWClassDescription.h"
#include "control/MWEditingContext.h"

#include "plinth/BXString.h"

BX_DEFINE_CLASS(MWEnterpriseObject, BXObject)

MWEnterpriseObject* MWEnterpriseObject::initWithEditingContext(MWEditingContext*, MWClassDescription*, MWGlobalID*) {
    return this;
}

void MWEnterpriseObject::willRead() {
    // The fault fires first, so the loaded values are in place before the context starts
    // observing. For a loaded, observed object the whole call comes down to these two tests.
    if (hasFaultHandler()) [[unlikely]] MWFault::fire(this);
    if (_editingContext && !_observedByContext) [[unlikely]] _editingContext->observe(this);
}

Ref<MWClassDescription> MWEnterpriseObject::classDescription() const {
    return MWClassDescription::classDescriptionForClass(classObject());
}

Ref<BXString> MWEnterpriseObject::description() const {
    if (MWFaultHandler* handler = MWFault::handlerForFault(this)) return handler->descriptionForObject(this);
    return BXObject::description();
}

void willRead(BXObject* object) {
    // The cast gives null for no object and for other classes, so callers may pass any value
    // without checking it.
    if (auto eo = dynamic_cast<MWEnterpriseObject*>(object)) eo->willRead();
}
