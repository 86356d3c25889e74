// MWKeyValueCoding.cpp - reading and writing the properties of any object by name.
//
// The public functions check their arguments and send the primitives through the receiver's
// by-name table; the built-in entries (internal/MWKeyValuePrimitives.h) hold the accessor search
// for classes (through the per-thread cache of internal/MWAccessorCache.h), entries for
// dictionaries and values over arrays.
#include "control/MWKeyValueCoding.h"

#include "control/MWEnterpriseObject.h"
#include "control/MWNull.h"
#include "control/internal/MWAccessorCache.h"
#include "control/internal/MWKeyValuePrimitives.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

namespace {

// The selectors that key-value access sends by name, interned once.
struct KeyValueSelectors {
    // Each colon in a selector stands for one argument, so the lists passed to `send` must match
    // in number and order: `takeValue:forKey:` gets the value first, then the key.
    BXSelector valueForKey = BXSelectorFromString("valueForKey:");
    BXSelector takeValue = BXSelectorFromString("takeValue:forKey:");
    BXSelector storedValueForKey = BXSelectorFromString("storedValueForKey:");
    BXSelector takeStoredValue = BXSelectorFromString("takeStoredValue:forKey:");
    BXSelector handleQuery = BXSelectorFromString("handleQueryWithUnboundKey:");
    BXSelector handleTake = BXSelectorFromString("handleTakeValue:forUnboundKey:");
    BXSelector unableToSetNil = BXSelectorFromString("unableToSetNilForKey:");
};
const KeyValueSelectors& selectors() {
    // A function-local static is initialised once even when several threads arrive together, and
    // since the table is never deleted, key-value calls made while the process exits still find
    // it.
    static const KeyValueSelectors* const table = new KeyValueSelectors;  // lives until the process ends
    return *table;
}

// Sends `selector` to `object` through its class's by-name table. Every object has an entry for
// each key-value selector (BXObject's), so a missing one means the library was not initialised.
Ref<BXObject> send(BXObject* object, BXSelector selector, std::initializer_list<BXObject*> arguments) {
    // The entry is looked up by the receiver's own class on every call, which is what lets a class
    // replace a primitive or a handler by registering its own.
    const BXInvoker* invoker = object->classObject()->methodForSelector(selector);
    if (!invoker)
        BXException::raise(BXInternalInconsistencyException, "operation \"%s\" is not registered for class \"%s\"",
                           selector, object->className());
    // BXArguments only points into the initializer list, which lives until the caller's full
    // expression ends, so the list is valid during the call and not after it.
    return (*invoker)(object, BXArguments(arguments.begin(), arguments.size()));
}

// A key that can name an accessor: not empty, no colon (a colon would make it an operation
// with arguments).
bool isAccessorKey(std::string_view key) { return !key.empty() && key.find(':') == std::string_view::npos; }

// The getter search: the first accessor of `search` that the class has.
Ref<BXObject> getThroughAccessors(BXObject* self, BXString* key, internal::MWAccessorSearch search) {
    // Runs before the search, so an enterprise object's hook has run even when the key turns out
    // to have no accessor.
    willRead(self);
    std::string_view k = key->view();
    if (isAccessorKey(k))
        if (const BXInvoker* getter = internal::MWAccessorForKey(self->classObject(), search, k))
            return (*getter)(self, {});
    // Reached for an empty key, a key with a colon and a key without a getter. Whatever the
    // handler answers becomes the result of the read, so a class can supply values for keys it has
    // no accessor for.
    return handleQueryWithUnboundKey(self, key);
}

// The setter search. MWNull is stored as none; none for a number-typed setter is refused.
void setThroughAccessors(BXObject* self, BXObject* value, BXString* key, internal::MWAccessorSearch search) {
    willRead(self);
    // Must come before the steps below: the unbound-key handler and the scalar check then both see
    // MWNull as none, and no setter is handed the MWNull object.
    if (value == MWNull::null()) value = nullptr;
    std::string_view k = key->view();
    const BXInvoker* setter = isAccessorKey(k) ? internal::MWAccessorForKey(self->classObject(), search, k) : nullptr;
    if (!setter) {
        handleTakeValue(self, value, key);
        return;
    }
    // The setter is recognised by the type MWSetter wrapped it in. A number-typed setter
    // registered with plain BXMethod does not match here and is called with none.
    if (!value && MWIsScalarSetter(*setter)) {
        unableToSetNilForKey(self, key);
        return;
    }
    // A named array, because the arguments are passed as a view and need storage that outlasts the
    // call.
    BXObject* arguments[] = {value};
    (*setter)(self, arguments);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Primitives

Ref<BXObject> valueForKey(BXObject* object, BXString* key) {
    // The receiver is checked before the key, so none as a receiver answers none even when the key
    // is missing too; a real receiver with a missing key raises.
    if (!object) return nullptr;
    internal::MWRequireKey(key, "valueForKey:");
    return send(object, selectors().valueForKey, {key});
}

Ref<BXObject> valueForKey(BXObject* object, std::string_view key) {
    // The temporary string lives until the call returns and is not made at all for none. An entry
    // that wants to keep the key must hold its own reference.
    return object ? valueForKey(object, BXStr(key).get()) : nullptr;
}

void takeValue(BXObject* object, BXObject* value, BXString* key) {
    if (!object) return;
    internal::MWRequireKey(key, "takeValue:forKey:");
    // Setters have no result, so the answer of the invoker is dropped.
    send(object, selectors().takeValue, {value, key});
}

void takeValue(BXObject* object, BXObject* value, std::string_view key) {
    if (object) takeValue(object, value, BXStr(key).get());
}

Ref<BXObject> storedValueForKey(BXObject* object, BXString* key) {
    if (!object) return nullptr;
    internal::MWRequireKey(key, "storedValueForKey:");
    return send(object, selectors().storedValueForKey, {key});
}

Ref<BXObject> storedValueForKey(BXObject* object, std::string_view key) {
    return object ? storedValueForKey(object, BXStr(key).get()) : nullptr;
}

void takeStoredValue(BXObject* object, BXObject* value, BXString* key) {
    if (!object) return;
    internal::MWRequireKey(key, "takeStoredValue:forKey:");
    send(object, selectors().takeStoredValue, {value, key});
}

void takeStoredValue(BXObject* object, BXObject* value, std::string_view key) {
    if (object) takeStoredValue(object, value, BXStr(key).get());
}

// ---------------------------------------------------------------------------------------------
// Key paths

Ref<BXObject> valueForKeyPath(BXObject* object, std::string_view keyPath) {
    // Holds a counted reference, since a value computed by a getter may have no other owner while
    // the next key is applied to it.
    Ref<BXObject> current(object);
    size_t start = 0;
    while (current) {
        // Traced with "department.name": the dot is at 10, so "department" is read first and
        // `start` becomes 11; the next search finds no dot and "name" is read as the last key. If
        // the department is none the loop ends and the answer is none. MWNull needs no test here,
        // because it answers none for the next key.
        size_t dot = keyPath.find('.', start);
        if (dot == std::string_view::npos) return valueForKey(current, keyPath.substr(start));
        current = valueForKey(current, keyPath.substr(start, dot - start));
        start = dot + 1;
    }
    return nullptr;
}

Ref<BXObject> valueForKeyPath(BXObject* object, BXString* keyPath) {
    // Unlike `valueForKey`, the path is checked before the receiver, so a missing path raises even
    // when the object is none.
    internal::MWRequireKey(keyPath, "valueForKeyPath:");
    // A path of one key passes the caller's own string on, which saves making a new one.
    if (keyPath->view().find('.') == std::string_view::npos) return valueForKey(object, keyPath);
    return valueForKeyPath(object, keyPath->view());
}

void takeValueForKeyPath(BXObject* object, BXObject* value, std::string_view keyPath) {
    size_t dot = keyPath.rfind('.');
    if (dot == std::string_view::npos) {
        takeValue(object, value, keyPath);
        return;
    }
    // For "a.b.c" this reads "a.b" and the write below sends only "c" to the result. The getters
    // along the path run even though the call is a write.
    Ref<BXObject> target = valueForKeyPath(object, keyPath.substr(0, dot));
    // The value read last can be MWNull itself, for example a dictionary entry. None needs no
    // test, since `takeValue` ignores it.
    if (target == MWNull::null()) return;
    takeValue(target, value, keyPath.substr(dot + 1));
}

void takeValueForKeyPath(BXObject* object, BXObject* value, BXString* keyPath) {
    internal::MWRequireKey(keyPath, "takeValue:forKeyPath:");
    if (keyPath->view().find('.') == std::string_view::npos) takeValue(object, value, keyPath);
    else takeValueForKeyPath(object, value, keyPath->view());
}

// ---------------------------------------------------------------------------------------------
// Many keys

namespace {

// Answers the same object, cast and not retained, so the result is valid only while the collection
// that holds the key keeps it.
BXString* stringKey(BXObject* key, const char* operation) {
    auto string = BXCast<BXString>(key);
    if (!string)
        BXException::raise(BXInvalidArgumentException, "key %@ given to \"%s\" is not a string", key, operation);
    return string;
}

}  // namespace

Ref<BXDictionary> valuesForKeys(BXObject* object, BXArray* keys) {
    auto values = make<BXMutableDictionary>();
    // No key array gives an empty dictionary. No object still gives an entry for each key, all
    // MWNull, because `valueForKey` answers none for it.
    if (!keys) return values;
    for (const Ref<BXObject>& key : *keys) {
        BXString* k = stringKey(key, "valuesForKeys:");
        Ref<BXObject> value = valueForKey(object, k);
        // A dictionary cannot tell a stored none from an absent key, so MWNull marks a key that
        // was asked for and had no value.
        values->setObject(value ? value.get() : MWNull::null(), k);
    }
    return values;
}

void takeValuesFromDictionary(BXObject* object, BXDictionary* values) {
    if (!object || !values) return;
    // Entries are written one at a time with no undo: when a key is not a string or a setter
    // raises, the entries before it stay written. MWNull values are passed on as they are, and the
    // receiver decides what they mean.
    for (const BXDictionary::Entry& entry : *values)
        takeValue(object, entry.value, stringKey(entry.key, "takeValuesFromDictionary:"));
}

void takeStoredValuesFromDictionary(BXObject* object, BXDictionary* values) {
    if (!object || !values) return;
    for (const BXDictionary::Entry& entry : *values)
        takeStoredValue(object, entry.value, stringKey(entry.key, "takeStoredValuesFromDictionary:"));
}

// ---------------------------------------------------------------------------------------------
// Unbound keys

Ref<BXObject> handleQueryWithUnboundKey(BXObject* object, BXString* key) {
    if (!object) return nullptr;
    internal::MWRequireKey(key, "handleQueryWithUnboundKey:");
    // Sent by name like the primitives, so the accessor search above reaches a class's own handler
    // and not just the default one.
    return send(object, selectors().handleQuery, {key});
}

void handleTakeValue(BXObject* object, BXObject* value, BXString* key) {
    if (!object) return;
    internal::MWRequireKey(key, "handleTakeValue:forUnboundKey:");
    send(object, selectors().handleTake, {value, key});
}

void unableToSetNilForKey(BXObject* object, BXString* key) {
    if (!object) return;
    internal::MWRequireKey(key, "unableToSetNilForKey:");
    send(object, selectors().unableToSetNil, {key});
}

// ---------------------------------------------------------------------------------------------
// Built-in entries

namespace internal {

void MWRequireKey(const BXString* key, const char* operation) {
    if (!key) BXException::raise(BXInvalidArgumentException, "operation \"%s\" needs a key", operation);
}

// The by-name entries are reached without the public functions' checks (from Java, say), so they
// check the key themselves.
Ref<BXObject> MWObjectValueForKey(BXObject* self, BXString* key) {
    MWRequireKey(key, "valueForKey:");
    return getThroughAccessors(self, key, MWAccessorSearch::Value);
}
void MWObjectTakeValue(BXObject* self, BXObject* value, BXString* key) {
    MWRequireKey(key, "takeValue:forKey:");
    setThroughAccessors(self, value, key, MWAccessorSearch::TakeValue);
}
Ref<BXObject> MWObjectStoredValueForKey(BXObject* self, BXString* key) {
    MWRequireKey(key, "storedValueForKey:");
    return getThroughAccessors(self, key, MWAccessorSearch::StoredValue);
}
void MWObjectTakeStoredValue(BXObject* self, BXObject* value, BXString* key) {
    MWRequireKey(key, "takeStoredValue:forKey:");
    setThroughAccessors(self, value, key, MWAccessorSearch::TakeStoredValue);
}

void MWRaiseUnboundKey(BXObject* self, BXString* key) {
    BXException::raise(BXInvalidArgumentException, "class \"%s\" has no key named \"%@\"",
                       self->className(), key);
}

void MWRaiseNilForScalarKey(BXObject* self, BXString* key) {
    BXException::raise(BXInvalidArgumentException, "cannot set scalar key \"%@\" of class \"%s\" to null",
                       key, self->className());
}

// A missing key answers none here without going through the unbound-key handler. Accessors are not
// searched either, so a key such as "count" means an entry of that name.
Ref<BXObject> MWDictionaryValueForKey(BXDictionary* self, BXString* key) { return self->objectForKey(key); }

// Refuses every write, also one of none that would remove an entry.
void MWDictionaryRefuseValue(BXDictionary* self, BXObject*, BXString* key) {
    BXException::raise(BXInvalidArgumentException, "cannot set key \"%@\" of an immutable dictionary (%s)",
                       key, self->className());
}

void MWMutableDictionaryTakeValue(BXMutableDictionary* self, BXObject* value, BXString* key) {
    // MWNull is an object, not none, so it is stored as an entry; only none removes the key.
    if (value) self->setObject(value, key);
    else self->removeObjectForKey(key);
}

namespace {

// Shared by the plain and the stored read, which differ only in `read`.
template <class Read>
Ref<BXObject> collect(BXArray* self, Read read) {
    BXArray::Storage values;
    values.reserve(self->count());
    for (const Ref<BXObject>& element : *self) {
        Ref<BXObject> value = read(element.get());
        // Keeps the result as long as the array, with each answer at its element's index: if the
        // second of three elements answers none, the result is first value, MWNull, third value.
        values.push_back(value ? value : Ref<BXObject>(MWNull::null()));
    }
    return make<BXArray>(std::move(values));
}

}  // namespace

Ref<BXObject> MWArrayValueForKey(BXArray* self, BXString* key) {
    // Goes through the public function, so each element answers in its own way. An element that is
    // itself an array answers an array, and the result keeps the nesting.
    return collect(self, [key](BXObject* element) { return valueForKey(element, key); });
}

Ref<BXObject> MWArrayStoredValueForKey(BXArray* self, BXString* key) {
    return collect(self, [key](BXObject* element) { return storedValueForKey(element, key); });
}

}  // namespace internal
