// MWGenericRecord.cpp - an enterprise object whose values live in the record, keyed by property name.
#include "control/MWGenericRecord.h"

#include "control/MWClassDescription.h"
#include "control/MWNull.h"
#include "control/MWObserverCenter.h"
#include "control/internal/MWKeyValuePrimitives.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

// Sends key-value access one of two ways: a property key of the class description reaches the
// record's own dictionary, and another key goes on to the general MWObject functions. The four
// functions at the end make that choice through isPropertyKey. Reads call willRead before looking
// into the dictionary, and writes go through setPropertyValue, which loads and announces first.
// For property keys the plain and stored variants behave alike; they differ only in where other
// keys go.
BX_DEFINE_CLASS(MWGenericRecord, MWEnterpriseObject)

MWGenericRecord::MWGenericRecord() : _values(make<BXMutableDictionary>()) {}

MWGenericRecord::~MWGenericRecord() = default;

MWEnterpriseObject* MWGenericRecord::initWithEditingContext(MWEditingContext* editingContext,
                                                            MWClassDescription* classDescription,
                                                            MWGlobalID* globalID) {
    if (!classDescription)
        BXException::raise(BXInvalidArgumentException, "a generic record needs a class description");
    // Stored before the base initializer runs, so classDescription already answers if it is called
    // from there.
    _classDescription = classDescription;
    return MWEnterpriseObject::initWithEditingContext(editingContext, classDescription, globalID);
}

Ref<MWClassDescription> MWGenericRecord::classDescription() const { return _classDescription; }

bool MWGenericRecord::isPropertyKey(BXString* key) const {
    if (!key || !_classDescription) return false;
    // A hit here saves searching the key lists. A property without a value is not in the
    // dictionary and is found by the search below.
    if (_values->objectForKey(key)) return true;  // only property keys are ever set
    for (const Ref<BXArray>& keys : {_classDescription->attributeKeys(), _classDescription->toOneRelationshipKeys(),
                                     _classDescription->toManyRelationshipKeys()})
        if (keys && keys->containsObject(key)) return true;
    return false;
}

BXObject* MWGenericRecord::storedPropertyValue(BXString* key) const { return _values->objectForKey(key); }

// Does not check the key. Callers test isPropertyKey first; another key stored here would pass
// that test from then on.
void MWGenericRecord::setPropertyValue(BXObject* value, BXString* key) {
    willRead();  // loads a fault and lets the editing context observe the change
    // Announced while the dictionary still holds the old value, so that observers can read it.
    willChange(this);
    // Clearing removes the entry, so an unset property and a cleared one look the same to readers.
    if (value && value != MWNull::null()) _values->setObject(value, key);
    else _values->removeObjectForKey(key);
}

Ref<BXString> MWGenericRecord::description() const {
    if (MWFault::isFault(this)) return MWEnterpriseObject::description();
    Ref<BXString> name = _classDescription ? _classDescription->entityName() : nullptr;
    return BXString::stringWithFormat("<%s 0x%x %@>", className(), this, name);
}

// ---------------------------------------------------------------------------------------------
// Key-value primitives (registered by MWControlRegistration.cpp)

namespace internal {

Ref<BXObject> MWGenericRecordValueForKey(MWGenericRecord* self, BXString* key) {
    if (!self->isPropertyKey(key)) return MWObjectValueForKey(self, key);
    // Must precede the lookup, which does not fire a fault: the values of an unloaded record would
    // otherwise read as unset.
    self->willRead();
    return self->storedPropertyValue(key);
}

void MWGenericRecordTakeValue(MWGenericRecord* self, BXObject* value, BXString* key) {
    if (!self->isPropertyKey(key)) return MWObjectTakeValue(self, value, key);
    self->setPropertyValue(value, key);
}

Ref<BXObject> MWGenericRecordStoredValueForKey(MWGenericRecord* self, BXString* key) {
    if (!self->isPropertyKey(key)) return MWObjectStoredValueForKey(self, key);
    self->willRead();
    return self->storedPropertyValue(key);
}

void MWGenericRecordTakeStoredValue(MWGenericRecord* self, BXObject* value, BXString* key) {
    if (!self->isPropertyKey(key)) return MWObjectTakeStoredValue(self, value, key);
    // Stored writes announce the change too, just like plain ones.
    self->setPropertyValue(value, key);
}

}  // namespace internal
