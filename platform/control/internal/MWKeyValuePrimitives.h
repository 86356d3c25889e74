// MWKeyValuePrimitives.h - the built-in answers of key-value access, for the registration function.
//
// Key-value access sends its primitives through each receiver's by-name table. These are the
// entries that MWControlRegistration.cpp puts there: the accessor search for every object,
// entries for dictionaries, values over arrays, nothing for MWNull, and the values of generic
// records. Nothing else calls them.
#ifndef CONTROL_INTERNAL_MWKEYVALUEPRIMITIVES_H
#define CONTROL_INTERNAL_MWKEYVALUEPRIMITIVES_H

#ifndef MW_INSIDE_MWCONTROL
#error "control/internal/MWKeyValuePrimitives.h is internal to MWControl"
#endif

#include "plinth/BXObject.h"

class BXArray;
class BXDictionary;
class BXMutableDictionary;
class BXString;
class MWGenericRecord;

namespace internal {

// Raises BXInvalidArgumentException naming `operation` when `key` is none.
void MWRequireKey(const BXString* key, const char* operation);

// Every object: the accessor search of MWKeyValueCoding.h, then the unbound-key handlers.
Ref<BXObject> MWObjectValueForKey(BXObject* self, BXString* key);
void MWObjectTakeValue(BXObject* self, BXObject* value, BXString* key);
Ref<BXObject> MWObjectStoredValueForKey(BXObject* self, BXString* key);
void MWObjectTakeStoredValue(BXObject* self, BXObject* value, BXString* key);

// The default unbound-key handlers: raise naming the key and the class.
[[noreturn]] void MWRaiseUnboundKey(BXObject* self, BXString* key);
[[noreturn]] void MWRaiseNilForScalarKey(BXObject* self, BXString* key);

// Dictionaries: entries. An immutable dictionary refuses writes.
Ref<BXObject> MWDictionaryValueForKey(BXDictionary* self, BXString* key);
void MWDictionaryRefuseValue(BXDictionary* self, BXObject* value, BXString* key);
void MWMutableDictionaryTakeValue(BXMutableDictionary* self, BXObject* value, BXString* key);

// Arrays: the key applied to every element.
Ref<BXObject> MWArrayValueForKey(BXArray* self, BXString* key);
Ref<BXObject> MWArrayStoredValueForKey(BXArray* self, BXString* key);

// Generic records: the record's own values for property keys, the accessor search for others.
Ref<BXObject> MWGenericRecordValueForKey(MWGenericRecord* self, BXString* key);
void MWGenericRecordTakeValue(MWGenericRecord* self, BXObject* value, BXString* key);
Ref<BXObject> MWGenericRecordStoredValueForKey(MWGenericRecord* self, BXString* key);
void MWGenericRecordTakeStoredValue(MWGenericRecord* self, BXObject* value, BXString* key);

}  // namespace internal

#endif
