// MWControlRegistration.cpp - the control layer's one registration function, run once when it loads.
//
// Registers every class of the library by name and the operations that are called by name,
// including the key-value operations that this library adds to Plinth's classes. Nothing else
// runs at load time.
#include "control/MWControl.h"

#include "control/internal/MWKeyValuePrimitives.h"

namespace {

void registerClasses() {
    MWNull::staticClass();
    MWEnterpriseObject::staticClass();
    MWClassDescription::staticClass();
    MWGenericRecord::staticClass();
    MWGlobalID::staticClass();
    MWKeyGlobalID::staticClass();
    MWKeySubclassGlobalID::staticClass();
    MWTemporaryGlobalID::staticClass();
    internal::MWKnownKeyDictionaryInitializer::staticClass();
    internal::MWKnownKeySubsetMapping::staticClass();
    internal::MWMutableKnownKeyDictionary::staticClass();
}

void registerIdentifierOperations() {
    BXClass* globalID = MWGlobalID::staticClass();
    globalID->addMethod("isTemporary", BXMethod(&MWGlobalID::isTemporary));
    globalID->addMethod("isFinal", BXMethod(&MWGlobalID::isFinal));
    BXClass* keyGlobalID = MWKeyGlobalID::staticClass();
    keyGlobalID->addMethod("entityName", BXMethod(&MWKeyGlobalID::entityName));
    keyGlobalID->addMethod("keyCount", BXMethod(&MWKeyGlobalID::keyCount));
    keyGlobalID->addMethod("keyValuesArray", BXMethod(&MWKeyGlobalID::keyValuesArray));
    MWTemporaryGlobalID::staticClass()->addMethod("init", BXMethod(&MWTemporaryGlobalID::init));
}

// Key-value access on every object (MWKeyValueCoding.h). The primitives and the unbound-key
// handlers have entries per kind of object; the rest are built on them and registered once.
void registerKeyValueCoding() {
    using namespace internal;
    BXClass* object = BXObject::staticClass();
    object->addMethod("valueForKey:", BXFunction([](BXObject* self, BXString* key) { return MWObjectValueForKey(self, key); }));
    object->addMethod("takeValue:forKey:", BXFunction([](BXObject* self, BXObject* value, BXString* key) {
        MWObjectTakeValue(self, value, key);
    }));
    object->addMethod("storedValueForKey:", BXFunction([](BXObject* self, BXString* key) {
        return MWObjectStoredValueForKey(self, key);
    }));
    object->addMethod("takeStoredValue:forKey:", BXFunction([](BXObject* self, BXObject* value, BXString* key) {
        MWObjectTakeStoredValue(self, value, key);
    }));
    object->addMethod("handleQueryWithUnboundKey:", BXFunction([](BXObject* self, BXString* key) -> Ref<BXObject> {
        MWRaiseUnboundKey(self, key, "valueForKey:");
    }));
    object->addMethod("handleTakeValue:forUnboundKey:", BXFunction([](BXObject* self, BXObject*, BXString* key) {
        MWRaiseUnboundKey(self, key, "takeValue:forKey:");
    }));
    object->addMethod("unableToSetNilForKey:", BXFunction([](BXObject* self, BXString* key) {
        MWRaiseNilForScalarKey(self, key);
    }));

    object->addMethod("valueForKeyPath:", BXFunction([](BXObject* self, BXString* path) { return valueForKeyPath(self, path); }));
    object->addMethod("takeValue:forKeyPath:", BXFunction([](BXObject* self, BXObject* value, BXString* path) {
        takeValueForKeyPath(self, value, path);
    }));
    object->addMethod("valuesForKeys:", BXFunction([](BXObject* self, BXArray* keys) { return valuesForKeys(self, keys); }));
    object->addMethod("takeValuesFromDictionary:", BXFunction([](BXObject* self, BXDictionary* values) {
        takeValuesFromDictionary(self, values);
    }));
    object->addMethod("takeStoredValuesFromDictionary:", BXFunction([](BXObject* self, BXDictionary* values) {
        takeStoredValuesFromDictionary(self, values);
    }));

    BXClass* dictionary = BXDictionary::staticClass();
    dictionary->addMethod("valueForKey:", BXFunction([](BXDictionary* self, BXString* key) { return MWDictionaryValueForKey(self, key); }));
    dictionary->addMethod("storedValueForKey:", BXFunction([](BXDictionary* self, BXString* key) { return MWDictionaryValueForKey(self, key); }));
    dictionary->addMethod("takeValue:forKey:", BXFunction([](BXDictionary* self, BXObject* value, BXString* key) { MWDictionaryRefuseValue(self, value, key); }));
    dictionary->addMethod("takeStoredValue:forKey:", BXFunction([](BXDictionary* self, BXObject* value, BXString* key) { MWDictionaryRefuseValue(self, value, key); }));
    BXClass* mutableDictionary = BXMutableDictionary::staticClass();
    mutableDictionary->addMethod("takeValue:forKey:", BXFunction([](BXMutableDictionary* self, BXObject* value, BXString* key) { MWMutableDictionaryTakeValue(self, value, key); }));
    mutableDictionary->addMethod("takeStoredValue:forKey:", BXFunction([](BXMutableDictionary* self, BXObject* value, BXString* key) { MWMutableDictionaryTakeValue(self, value, key); }));

    BXClass* array = BXArray::staticClass();
    array->addMethod("valueForKey:", BXFunction([](BXArray* self, BXString* key) { return MWArrayValueForKey(self, key); }));
    array->addMethod("storedValueForKey:", BXFunction([](BXArray* self, BXString* key) { return MWArrayStoredValueForKey(self, key); }));

    BXClass* record = MWGenericRecord::staticClass();
    record->addMethod("valueForKey:", BXFunction([](MWGenericRecord* self, BXString* key) {
        return MWGenericRecordValueForKey(self, key);
    }));
    record->addMethod("takeValue:forKey:", BXFunction([](MWGenericRecord* self, BXObject* value, BXString* key) {
        MWGenericRecordTakeValue(self, value, key);
    }));
    record->addMethod("storedValueForKey:", BXFunction([](MWGenericRecord* self, BXString* key) {
        return MWGenericRecordStoredValueForKey(self, key);
    }));
    record->addMethod("takeStoredValue:forKey:", BXFunction([](MWGenericRecord* self, BXObject* value, BXString* key) {
        MWGenericRecordTakeStoredValue(self, value, key);
    }));

    // MWNull stands for no object: it has no values and takes none.
    BXClass* null = MWNull::staticClass();
    null->addMethod("valueForKey:", BXFunction([](MWNull*, BXString*) -> Ref<BXObject> { return nullptr; }));
    null->addMethod("storedValueForKey:", BXFunction([](MWNull*, BXString*) -> Ref<BXObject> { return nullptr; }));
    null->addMethod("takeValue:forKey:", BXFunction([](MWNull*, BXObject*, BXString*) {}));
    null->addMethod("takeStoredValue:forKey:", BXFunction([](MWNull*, BXObject*, BXString*) {}));
}

// Relationships, change announcements and class descriptions on every object, and the by-name
// forms of the class descriptions' operations.
void registerObjectGraphOperations() {
    BXClass* object = BXObject::staticClass();
    object->addMethod("isToManyKey:", BXFunction([](BXObject* self, BXString* key) { return isToManyKey(self, key); }));
    object->addMethod("addObject:toPropertyWithKey:", BXFunction([](BXObject* self, BXObject* value, BXString* key) {
        addObjectToPropertyWithKey(self, value, key);
    }));
    object->addMethod("removeObject:fromPropertyWithKey:", BXFunction([](BXObject* self, BXObject* value, BXString* key) {
        removeObjectFromPropertyWithKey(self, value, key);
    }));
    object->addMethod("addObject:toBothSidesOfRelationshipWithKey:",
                      BXFunction([](BXObject* self, BXObject* value, BXString* key) {
                          addObjectToBothSidesOfRelationshipWithKey(self, value, key);
                      }));
    object->addMethod("removeObject:fromBothSidesOfRelationshipWithKey:",
                      BXFunction([](BXObject* self, BXObject* value, BXString* key) {
                          removeObjectFromBothSidesOfRelationshipWithKey(self, value, key);
                      }));
    object->addMethod("clearProperties", BXFunction([](BXObject* self) { clearProperties(self); }));
    object->addMethod("willChange", BXFunction([](BXObject* self) { willChange(self); }));
    object->addMethod("willRead", BXFunction([](BXObject* self) { willRead(self); }));
    object->addMethod("classDescription", BXFunction([](BXObject* self) { return classDescription(self); }));

    BXClass* description = MWClassDescription::staticClass();
    description->addMethod("entityName", BXMethod(&MWClassDescription::entityName));
    description->addMethod("attributeKeys", BXMethod(&MWClassDescription::attributeKeys));
    description->addMethod("toOneRelationshipKeys", BXMethod(&MWClassDescription::toOneRelationshipKeys));
    description->addMethod("toManyRelationshipKeys", BXMethod(&MWClassDescription::toManyRelationshipKeys));
    description->addMethod("allPropertyKeys", BXMethod(&MWClassDescription::allPropertyKeys));
    description->addMethod("inverseForRelationshipKey:", BXMethod(&MWClassDescription::inverseForRelationshipKey));
    description->addMethod("deleteRuleForRelationshipKey:", BXMethod(&MWClassDescription::deleteRuleForRelationshipKey));
    description->addMethod("ownsDestinationObjectsForRelationshipKey:",
                           BXMethod(&MWClassDescription::ownsDestinationObjectsForRelationshipKey));
    description->addMethod("classDescriptionForDestinationKey:",
                           BXMethod(&MWClassDescription::classDescriptionForDestinationKey));
    description->addMethod("defaultFormatterForKey:", BXMethod(&MWClassDescription::defaultFormatterForKey));
    description->addMethod("validateObjectForSave:", BXMethod(&MWClassDescription::validateObjectForSave));
    description->addMethod("validateObjectForDelete:", BXMethod(&MWClassDescription::validateObjectForDelete));
}

}  // namespace

extern "C" void MWControlInitialize() {
    static bool done = false;
    if (done) return;
    done = true;
    PlinthInitialize();
    registerClasses();
    registerKeyValueCoding();
    registerObjectGraphOperations();
    registerIdentifierOperations();
}

// The only code of the library that runs at load time.
__attribute__((constructor)) static void MWControlLoad() { MWControlInitialize(); }
