// BXSet.cpp - collections of distinct objects and their mutable form.
#include "plinth/BXSet.h"

#include "plinth/BXArray.h"
#include "plinth/BXException.h"
#include "plinth/BXPropertyListWriter.h"
#include "plinth/BXString.h"

// Keeps distinct objects in a vector in insertion order, beside a hash index from each member to
// its slot. Lookups go through the index; iteration walks the vector and passes over emptied
// slots. All changes go through the protected `add`, `remove` and `removeAll`, which keep the two
// in step and which the mutable class makes public.
BX_DEFINE_CLASS(BXSet, BXObject)
BX_DEFINE_CLASS(BXMutableSet, BXSet)

BXSet::BXSet(std::initializer_list<BXObject*> objects) {
    for (BXObject* o : objects) add(o);
}

BXSet::BXSet(const BXSet& other) : BXObject(other) {
    // Adding member by member gives a copy without holes, whatever the source has.
    _objects.reserve(other.count());
    for (const auto& o : other) add(o.get());
}

Ref<BXSet> BXSet::setWithArray(const BXArray* array) {
    auto s = make<BXSet>();
    if (array)
        for (const auto& o : *array) s->add(o.get());
    return s;
}

BXObject* BXSet::member(const BXObject* object) const {
    if (!object) return nullptr;
    auto it = _index.find(object);
    // Answers the stored member, which may be a different object that is equal to the argument.
    return it == _index.end() ? nullptr : _objects[it->second].get();
}

Ref<BXArray> BXSet::allObjects() const { return make<BXArray>(BXArray::Storage(begin(), end())); }

bool BXSet::isSubsetOfSet(const BXSet* other) const {
    // None counts as an empty set.
    if (!other) return _index.empty();
    for (const auto& o : *this)
        if (!other->containsObject(o.get())) return false;
    return true;
}

bool BXSet::intersectsSet(const BXSet* other) const {
    if (!other) return false;
    for (const auto& o : *this)
        if (other->containsObject(o.get())) return true;
    return false;
}

bool BXSet::isEqualToSet(const BXSet* other) const {
    // Members are distinct, so equal counts and a one-way subset test prove equality.
    return other && other->count() == count() && isSubsetOfSet(other);
}

bool BXSet::isEqual(const BXObject* other) const {
    return this == other || isEqualToSet(BXCast<const BXSet>(other));
}

Ref<BXString> BXSet::description() const { return BXStr(BXCollectionDescriptionText(this)); }
// An unchanging set can share itself; the mutable class overrides this with a real copy.
Ref<BXObject> BXSet::copy() const { return Ref<BXObject>(const_cast<BXSet*>(this)); }
Ref<BXObject> BXSet::mutableCopy() const { return make<BXMutableSet>(*this); }

void BXSet::add(BXObject* object) {
    if (!object) BXException::raise(BXInvalidArgumentException, "cannot insert none into a set");
    // The first of several equal objects stays, in its original place.
    if (_index.contains(object)) return;
    // Squeezing renumbers slots, so it must come before the new slot is chosen. With 5 slots and 2
    // members, 3 holes exceed 2 and are removed.
    if (size_t holes = _objects.size() - _index.size(); holes > _index.size()) squeeze();
    _objects.emplace_back(object);
    _index.emplace(object, _objects.size() - 1);
}

void BXSet::remove(const BXObject* object) {
    if (!object) return;
    auto it = _index.find(object);
    if (it == _index.end()) return;
    // Moving the reference out leaves the hole. The index key is a bare pointer, so the object
    // must outlive the erase.
    Ref<BXObject> removed = std::move(_objects[it->second]);  // released last: `object` may be it
    _index.erase(it);
}

void BXSet::squeeze() {
    // Each member's new position, then the index renumbered from it: nothing is hashed again.
    std::vector<size_t> moved(_objects.size());
    size_t kept = 0;
    for (size_t i = 0; i < _objects.size(); ++i) {
        if (!_objects[i]) continue;
        moved[i] = kept;
        // Slots a, hole, c become a, c: c moves from 2 to 1, and order is kept.
        if (kept != i) _objects[kept] = std::move(_objects[i]);
        ++kept;
    }
    _objects.resize(kept);
    for (auto& [member, position] : _index) position = moved[position];
}

void BXMutableSet::addObjectsFromArray(const BXArray* array) {
    if (array)
        for (const auto& o : *array) add(o.get());
}

void BXMutableSet::unionSet(const BXSet* other) {
    if (!other || other == this) return;
    for (const auto& o : *other) add(o.get());
}

void BXMutableSet::minusSet(const BXSet* other) {
    if (!other) return;
    // Subtracting a set from itself empties it in one step.
    if (other == this) return removeAll();
    for (const auto& o : *other) remove(o.get());
}

void BXMutableSet::intersectSet(const BXSet* other) {
    if (other == this) return;
    // These references keep the surviving members alive through `removeAll`. With no other set,
    // nothing survives.
    Storage keep;
    for (const auto& o : *this)
        if (other && other->containsObject(o.get())) keep.push_back(o);
    removeAll();
    for (const auto& o : keep) add(o.get());
}

Ref<BXObject> BXMutableSet::copy() const { return make<BXSet>(*this); }
