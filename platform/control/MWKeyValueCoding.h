// MWKeyValueCoding.h - reading and writing the properties of any object by name.
//
// Key-value access lets the control layer, the access layer and qualifiers reach an object's
// properties by key ("name") or key path ("department.name") without knowing its class. It is
// an operation group on every object: the functions below take the receiver as their first
// argument, and each is also registered in BXObject's by-name table under its selector
// (`valueForKey:`, `takeValue:forKey:`, ...) so that calls by name find it.
//
// Each kind of object answers in its own way:
//
// - Dictionaries: a key is an entry. Reading a missing key answers none (no error); writing
//   needs a mutable dictionary, and writing none removes the entry. MWNull entries are answered
//   as MWNull.
// - Arrays: reading applies the key to every element and answers an array of the results, with
//   MWNull where an element answered none.
// - Generic records store their values per record (MWGenericRecord.h).
// - Every other class answers through its accessors, registered in its by-name table:
//
//       value      takeValue    storedValue   takeStoredValue
//       name       setName:     _name         _setName:
//       _name      _setName:    name          setName:
//
//   The table reads top to bottom: the first registered accessor is used. Stored access (the
//   column pairs on the right) is what the access layer uses to fill objects from rows, and
//   prefers the underscore forms so that a business class can keep its public setters for
//   changes made by people. When no accessor exists the object's `handleQueryWithUnboundKey:`
//   or `handleTakeValue:forUnboundKey:` is sent; their default raises
//   BXInvalidArgumentException naming the key and the class.
//
//   Register setters with `MWSetter` (below) rather than BXMethod: for a number-typed setter it
//   makes setting none send `unableToSetNilForKey:` (default: raise) instead of storing zero.
//
//       cls->addMethod("name", BXMethod(&Employee::name));
//       cls->addMethod("setName:", MWSetter(&Employee::setName));
//       cls->addMethod("setAge:", MWSetter(&Employee::setAge));   // int: none is refused
//
// MWNull as a value: writing MWNull into an object property stores none (MWNull stands for a
// missing value in rows and collections, not in objects); dictionaries keep it. MWNull itself
// answers none for every key and ignores writes, so key paths through missing values answer
// none. `valuesForKeys` answers MWNull for none, so its dictionary has every key.
//
// Dispatch: the four primitives (`valueForKey:`, `takeValue:forKey:`, `storedValueForKey:`,
// `takeStoredValue:forKey:`) and the three unbound-key handlers are sent through the receiver's
// by-name table, so a class changes any of them by registering its own entry; everything else
// here is built on them. Before an enterprise object's property is touched its `willRead()` runs
// (MWEnterpriseObject.h); a class that registers its own primitives calls `willRead` itself.
//
// None as a receiver answers none and ignores writes, as calls to nothing do.
#ifndef CONTROL_MWKEYVALUECODING_H
#define CONTROL_MWKEYVALUECODING_H

#include "control/MWControlExport.h"
#include "plinth/BXMethod.h"
#include "plinth/BXObject.h"

#include <string_view>
#include <type_traits>

class BXArray;
class BXDictionary;
class BXString;

// Primitives.
MWCONTROL_EXPORT Ref<BXObject> valueForKey(BXObject* object, BXString* key);
MWCONTROL_EXPORT Ref<BXObject> valueForKey(BXObject* object, std::string_view key);
MWCONTROL_EXPORT void takeValue(BXObject* object, BXObject* value, BXString* key);
MWCONTROL_EXPORT void takeValue(BXObject* object, BXObject* value, std::string_view key);
MWCONTROL_EXPORT Ref<BXObject> storedValueForKey(BXObject* object, BXString* key);
MWCONTROL_EXPORT Ref<BXObject> storedValueForKey(BXObject* object, std::string_view key);
MWCONTROL_EXPORT void takeStoredValue(BXObject* object, BXObject* value, BXString* key);
MWCONTROL_EXPORT void takeStoredValue(BXObject* object, BXObject* value, std::string_view key);

// Key paths: keys joined by dots, each applied to the value of the one before. A path that
// meets none (or MWNull) before its last key answers none; writing through such a path does
// nothing.
MWCONTROL_EXPORT Ref<BXObject> valueForKeyPath(BXObject* object, BXString* keyPath);
MWCONTROL_EXPORT Ref<BXObject> valueForKeyPath(BXObject* object, std::string_view keyPath);
MWCONTROL_EXPORT void takeValueForKeyPath(BXObject* object, BXObject* value, BXString* keyPath);
MWCONTROL_EXPORT void takeValueForKeyPath(BXObject* object, BXObject* value, std::string_view keyPath);

// Many keys at once. `valuesForKeys` answers a dictionary with an entry for every key (MWNull
// for none); the two writers send `takeValue:forKey:` or `takeStoredValue:forKey:` for every
// entry, in the dictionary's order. Keys must be strings.
MWCONTROL_EXPORT Ref<BXDictionary> valuesForKeys(BXObject* object, BXArray* keys);
MWCONTROL_EXPORT void takeValuesFromDictionary(BXObject* object, BXDictionary* values);
MWCONTROL_EXPORT void takeStoredValuesFromDictionary(BXObject* object, BXDictionary* values);

// Unbound keys and none for scalars: sent to the object through its by-name table. The defaults
// raise BXInvalidArgumentException naming the key and the class.
MWCONTROL_EXPORT Ref<BXObject> handleQueryWithUnboundKey(BXObject* object, BXString* key);
MWCONTROL_EXPORT void handleTakeValue(BXObject* object, BXObject* value, BXString* key);
MWCONTROL_EXPORT void unableToSetNilForKey(BXObject* object, BXString* key);

// ---------------------------------------------------------------------------------------------
// Setters for key-value access.

namespace internal {
// The invoker of a setter whose parameter is a number; key-value access recognises it by type.
struct MWScalarSetter {
    BXInvoker call;
    Ref<BXObject> operator()(BXObject* self, BXArguments arguments) const { return call(self, arguments); }
};
}  // namespace internal

// An invoker for the setter `member`, as BXMethod makes one; for a number-typed (or boolean or
// enumeration) parameter, key-value access refuses none through `unableToSetNilForKey:`.
template <class C, class P>
BXInvoker MWSetter(void (C::*member)(P)) {
    if constexpr (std::is_arithmetic_v<std::remove_cvref_t<P>> || std::is_enum_v<std::remove_cvref_t<P>>)
        return internal::MWScalarSetter{BXMethod(member)};
    else
        return BXMethod(member);
}

// True when `setter` was made by MWSetter for a number-typed parameter.
inline bool MWIsScalarSetter(const BXInvoker& setter) {
    return setter.target<internal::MWScalarSetter>() != nullptr;
}

#endif
