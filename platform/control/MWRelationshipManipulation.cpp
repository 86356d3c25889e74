// MWRelationshipManipulation.cpp - adding and removing related objects, on one side or on both.
#include "control/MWRelationshipManipulation.h"

#include "control/MWClassDescription.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWNull.h"
#include "control/internal/MWAccessorCache.h"
#include "control/internal/MWKeyValuePrimitives.h"

#include "plinth/BXArray.h"
#include "plinth/BXString.h"

namespace {

// The business class's own "addToKey:" or "removeFromKey:", if it registered one.
const BXInvoker* customAccessor(BXObject* object, internal::MWAccessorSearch search, BXString* key) {
    // An empty key names no accessor, so the lookup is skipped and callers go on to key-value
    // access.
    if (key->isEmpty()) return nullptr;
    return internal::MWAccessorForKey(object->classObject(), search, key->view());
}

// The inverse of `key` in the description of `object` (none without a description).
Ref<BXString> inverseKey(BXObject* object, BXString* key) {
    // None here makes the both-sides functions work on the one side only.
    Ref<MWClassDescription> description = classDescription(object);
    return description ? description->inverseForRelationshipKey(key) : nullptr;
}

}  // namespace

// Without a class description every key counts as to-one, so adding to it overwrites the value
// instead of collecting.
bool isToManyKey(BXObject* object, BXString* key) {
    Ref<MWClassDescription> description = classDescription(object);
    return description && description->isToManyKey(key);
}

void addObjectToPropertyWithKey(BXObject* object, BXObject* value, BXString* key) {
    if (!object || !value) return;
    internal::MWRequireKey(key, "addObject:toPropertyWithKey:");
    // A registered accessor is tried before the to-many test, so it also takes over to-one keys;
    // the duplicate check below is then its own duty.
    if (const BXInvoker* custom = customAccessor(object, internal::MWAccessorSearch::AddTo, key)) {
        BXObject* arguments[] = {value};
        (*custom)(object, arguments);
        return;
    }
    if (!isToManyKey(object, key)) {
        takeValue(object, value, key);
        return;
    }
    Ref<BXObject> current = valueForKey(object, key);
    auto array = BXCast<BXArray>(current);
    // Compares by identity, so two equal but distinct objects are both held; a repeated add writes
    // nothing.
    if (array && array->containsObjectIdenticalTo(value)) return;
    // Builds a second array so that whoever holds the current one sees no change: adding c to [a,
    // b] writes [a, b, c] and leaves [a, b] as it was.
    auto updated = array ? make<BXMutableArray>(array->storage()) : make<BXMutableArray>();
    updated->addObject(value);
    takeValue(object, updated.get(), key);
}

void removeObjectFromPropertyWithKey(BXObject* object, BXObject* value, BXString* key) {
    if (!object || !value) return;
    internal::MWRequireKey(key, "removeObject:fromPropertyWithKey:");
    if (const BXInvoker* custom = customAccessor(object, internal::MWAccessorSearch::RemoveFrom, key)) {
        BXObject* arguments[] = {value};
        (*custom)(object, arguments);
        return;
    }
    Ref<BXObject> current = valueForKey(object, key);
    if (!isToManyKey(object, key)) {
        // A to-one key that has moved on to another object keeps it: removing d1 while the key
        // holds d2 does nothing.
        if (current.get() == value) takeValue(object, nullptr, key);
        return;
    }
    auto array = BXCast<BXArray>(current);
    if (!array || !array->containsObjectIdenticalTo(value)) return;
    auto updated = make<BXMutableArray>(array->storage());
    updated->removeObjectIdenticalTo(value);
    takeValue(object, updated.get(), key);
}

void addObjectToBothSidesOfRelationshipWithKey(BXObject* object, BXObject* value, BXString* key) {
    if (!object || !value) return;
    internal::MWRequireKey(key, "addObject:toBothSidesOfRelationshipWithKey:");
    Ref<BXString> inverse = inverseKey(object, key);
    // The partner that `value` replaces no longer points back.
    if (inverse && !isToManyKey(object, key)) {
        // Must be read before the add below overwrites it. When e moves from d1 to d2 under
        // "department", d1 loses e from "employees", e is set to d2, and then d2 gains e.
        Ref<BXObject> replaced = valueForKey(object, key);
        if (!MWIsNull(replaced) && replaced.get() != value) removeObjectFromPropertyWithKey(replaced, object, inverse);
    }
    addObjectToPropertyWithKey(object, value, key);
    if (!inverse) return;
    // Nor does the one that `object` replaces on the other side.
    if (!isToManyKey(value, inverse)) {
        // The same move begun from d2's "employees": e still points at d1, so d1 loses e before e
        // is set to d2. When e already points at `object` this step is skipped, since removing
        // there would undo the add just made.
        Ref<BXObject> replaced = valueForKey(value, inverse);
        if (!MWIsNull(replaced) && replaced.get() != object)
            if (Ref<BXString> back = inverseKey(value, inverse)) removeObjectFromPropertyWithKey(replaced, value, back);
    }
    addObjectToPropertyWithKey(value, object, inverse);
}

void removeObjectFromBothSidesOfRelationshipWithKey(BXObject* object, BXObject* value, BXString* key) {
    if (!object || !value) return;
    internal::MWRequireKey(key, "removeObject:fromBothSidesOfRelationshipWithKey:");
    Ref<BXString> inverse = inverseKey(object, key);
    // Each side checks for itself whether it holds the other, so without custom accessors a
    // half-linked pair loses just the half that exists.
    removeObjectFromPropertyWithKey(object, value, key);
    if (inverse) removeObjectFromPropertyWithKey(value, object, inverse);
}

// Clears this object's own side only; partners keep their references to it until they are cleared
// too. Without a class description nothing is changed.
void clearProperties(BXObject* object) {
    Ref<MWClassDescription> description = classDescription(object);
    if (!description) return;
    for (const Ref<BXArray>& keys : {description->toOneRelationshipKeys(), description->toManyRelationshipKeys()}) {
        if (!keys) continue;
        for (const Ref<BXObject>& key : *keys)
            if (auto k = BXCast<BXString>(key)) takeStoredValue(object, nullptr, k);
    }
}
