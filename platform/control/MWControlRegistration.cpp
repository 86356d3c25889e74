// MWControlRegistration.cpp - the control layer's one registration function, run once when it loads.
//
// Registers every class of the library by name and the operations that are called by name,
// including the key-value operations that this library adds to Plinth's classes.
#include "control/MWControl.h"

#include "control/internal/MWKeyValuePrimitives.h"

namespace {

void registerClasses() {
    MWNull::staticClass();
    MWEnterpriseObject::staticClass();
    MWClassDescription::staticClass();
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

    // MWNull stands for no object: it has no values and takes none.
    BXClass* null = MWNull::staticClass();
    null->addMethod("valueForKey:", BXFunction([](MWNull*, BXString*) -> Ref<BXObject> { return nullptr; }));
    null->addMethod("storedValueForKey:", BXFunction([](MWNull*, BXString*) -> Ref<BXObject> { return nullptr; }));
    null->addMethod("takeValue:forKey:", BXFunction([](MWNull*, BXObject*, BXString*) {}));
    null->addMethod("takeStoredValue:forKey:", BXFunction([](MWNull*, BXObject*, BXString*) {}));
}

}  // namespace

extern "C" void MWControlInitialize() {
    static bool done = false;
    if (done) return;
    done = true;
    PlinthInitialize();
    registerClasses();
    registerKeyValueCoding();
}

// The only code of the library that runs at load time.
__attribute__((constructor)) static void MWControlLoad() { MWControlInitialize(); }
