// MWObjectSnapshots.cpp - an object's property values as a dictionary, and back; copying objects
// between editing contexts.
#include "control/internal/MWObjectSnapshots.h"

#include "control/MWCheapCopyArray.h"
#include "control/MWClassDescription.h"
#include "control/MWEditingContext.h"
#include "control/MWKeyValueCoding.h"
#include "control/MWNull.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"

namespace internal {

namespace {

// Turns an object's stored properties into a dictionary and back, and carries them from an object
// in one editing context to an object in another. The class description supplies the keys and
// tells which are to-many; values are read with storedValueForKey and written with
// takeStoredValue. To-many arrays are converted by immutableArray on the way into a snapshot and
// by mutableArray on the way out. Copying between contexts replaces related objects by their
// counterparts in the target context.
Ref<BXObject> immutableArray(BXObject* value) {
    if (auto cheap = BXCast<MWCheapCopyMutableArray>(value)) return cheap->shallowCopy();
    if (auto array = BXCast<BXArray>(value)) return array->copy();
    return Ref<BXObject>(value);
}

// A value that is not an array passes through unchanged, such as the MWNull a snapshot holds for
// an absent to-many.
Ref<BXObject> mutableArray(BXObject* value) {
    if (auto cheap = BXCast<MWCheapCopyArray>(value)) return cheap->_mutableCopyFromSnapshot();
    if (auto array = BXCast<BXArray>(value)) return make<MWCheapCopyMutableArray>(array->storage());
    return Ref<BXObject>(value);
}

bool sameValue(BXObject* a, BXObject* b) { return a == b || BXEqualObjects(a, b); }

// The object of `context` registered under the identifier that `value` has in `fromContext`.
Ref<BXObject> counterpart(BXObject* value, MWEditingContext* fromContext, MWEditingContext* context) {
    if (MWIsNull(value)) return nullptr;
    MWGlobalID* globalID = fromContext->globalIDForObject(value);
    // Without an identifier there is nothing to look up in the other context: a to-one becomes
    // none, and a to-many element is dropped.
    if (!globalID) return nullptr;
    // An object already registered in the target context is used before a fault is requested.
    if (BXObject* held = context->objectForGlobalID(globalID)) return Ref<BXObject>(held);
    return context->faultForGlobalID(globalID);
}

}  // namespace

Ref<BXDictionary> MWSnapshotOfObject(BXObject* object) {
    auto snapshot = make<BXMutableDictionary>();
    Ref<MWClassDescription> description = classDescription(object);
    // An object without a class description yields an empty dictionary, not none.
    if (!description) return snapshot;
    for (const Ref<BXArray>& keys : {description->attributeKeys(), description->toOneRelationshipKeys()})
        for (BXString* key : BXEach<BXString>(keys)) {
            Ref<BXObject> value = storedValueForKey(object, key);
            // MWNull keeps the key present when the value is absent, so snapshots of one class
            // description have the same keys.
            snapshot->setObject(value ? value.get() : MWNull::null(), key);
        }
    for (BXString* key : BXEach<BXString>(description->toManyRelationshipKeys())) {
        Ref<BXObject> value = storedValueForKey(object, key);
        snapshot->setObject(value ? immutableArray(value).get() : MWNull::null(), key);
    }
    return snapshot;
}

void MWApplySnapshot(BXObject* object, BXDictionary* snapshot) {
    if (!snapshot) return;
    Ref<MWClassDescription> description = classDescription(object);
    for (const BXDictionary::Entry& entry : *snapshot) {
        auto key = BXCast<BXString>(entry.key.get());
        bool toMany = description && description->isToManyKey(key);
        // The temporary array lives until the end of this statement, so the raw pointer stays
        // valid during the call.
        takeStoredValue(object, toMany ? mutableArray(entry.value).get() : entry.value.get(), key);
    }
}

bool MWSnapshotsEqual(BXDictionary* a, BXDictionary* b) {
    if (!a || !b) return a == b;
    if (a->count() != b->count()) return false;
    // With equal counts, checking a's keys is enough: {x:1, y:2} and {x:1, z:2} both count 2, but
    // y finds nothing in b.
    for (const BXDictionary::Entry& entry : *a)
        if (!sameValue(entry.value, b->objectForKey(entry.key))) return false;
    return true;
}

Ref<BXDictionary> MWChangesFromSnapshot(BXDictionary* committed, BXDictionary* current) {
    auto changes = make<BXMutableDictionary>();
    if (!current) return changes;
    // From committed {a:1, b:2} and current {a:1, b:3, c:4} this collects {b:3, c:4}. A key found
    // only in committed is not reported; without committed, every current entry counts as changed.
    for (const BXDictionary::Entry& entry : *current)
        if (!committed || !sameValue(entry.value, committed->objectForKey(entry.key)))
            changes->setObject(entry.value, entry.key);
    return changes;
}

void MWCopyProperties(BXObject* from, MWEditingContext* fromContext, BXObject* to, MWEditingContext* toContext) {
    Ref<MWClassDescription> description = classDescription(from);
    if (!description) return;
    for (BXString* key : BXEach<BXString>(description->attributeKeys())) takeStoredValue(to, storedValueForKey(from, key), key);
    for (BXString* key : BXEach<BXString>(description->toOneRelationshipKeys()))
        takeStoredValue(to, counterpart(storedValueForKey(from, key), fromContext, toContext), key);
    for (BXString* key : BXEach<BXString>(description->toManyRelationshipKeys())) {
        Ref<BXObject> value = storedValueForKey(from, key);
        auto array = BXCast<BXArray>(value);
        if (!array) {
            takeStoredValue(to, nullptr, key);
            continue;
        }
        auto mapped = make<MWCheapCopyMutableArray>();
        // Order is kept, but elements without a counterpart are skipped, so the result can be
        // shorter than the source array.
        for (BXObject* element : BXEach<>(array))
            if (Ref<BXObject> other = counterpart(element, fromContext, toContext)) mapped->addObject(other);
        takeStoredValue(to, mapped, key);
    }
}

}  // namespace internal
