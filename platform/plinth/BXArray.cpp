// BXArray.cpp - ordered collections of objects and their mutable form.
#include "plinth/BXArray.h"

#include "plinth/BXException.h"
#include "plinth/BXNumber.h"
#include "plinth/BXPropertyListWriter.h"
#include "plinth/BXString.h"

#include <algorithm>

// Both kinds of array keep their elements in one vector of owning references: the immutable class
// answers new arrays built from copies of it, and the mutable class edits it in place. Adding,
// inserting and replacing refuse a null element through checkObject, which is why code such as
// componentsJoinedByString calls elements without testing them. Elements may arrive late, so
// operations go through loadIfNeeded, directly or by way of storage(), count() or begin(), before
// they touch the vector. Positions are tested against the size after that load.
BX_DEFINE_CLASS(BXArray, BXObject)
BX_DEFINE_CLASS(BXMutableArray, BXArray)

namespace {
void checkObject(const BXObject* object) {
    if (!object) BXException::raise(BXInvalidArgumentException, "cannot insert none into an array");
}
}  // namespace

BXArray::BXArray(Storage objects) : _objects(std::move(objects)) {
    // The check reads the member, since the parameter has already been moved from.
    for (const auto& o : _objects) checkObject(o.get());
}

BXArray::BXArray(std::initializer_list<BXObject*> objects) {
    _objects.reserve(objects.size());
    for (BXObject* o : objects) {
        checkObject(o);
        _objects.emplace_back(o);
    }
}

Ref<BXArray> BXArray::arrayWithArray(const BXArray* other) {
    return other ? make<BXArray>(other->storage()) : make<BXArray>();
}

Ref<BXArray> BXArray::arrayWithStrings(std::initializer_list<std::string_view> texts) {
    Storage objects;
    objects.reserve(texts.size());
    for (auto t : texts) objects.emplace_back(BXStr(t));
    return make<BXArray>(std::move(objects));
}

void BXArray::checkIndex(size_t index, size_t limit) const {
    // The limit is separate from the count because an insertion may name one position more than a
    // lookup; the message reports the real count either way.
    if (index >= limit)
        BXException::raise(BXRangeException, "index %u beyond bounds of an array of %u objects", index,
                           _objects.size());
}

BXObject* BXArray::objectAtIndex(size_t index) const {
    loadIfNeeded();
    checkIndex(index, _objects.size());
    return _objects[index].get();
}

size_t BXArray::indexOfObject(const BXObject* object) const {
    loadIfNeeded();
    for (size_t i = 0; i < _objects.size(); ++i)
        if (BXEqualObjects(_objects[i].get(), object)) return i;
    return NotFound;
}

size_t BXArray::indexOfObjectIdenticalTo(const BXObject* object) const {
    loadIfNeeded();
    for (size_t i = 0; i < _objects.size(); ++i)
        if (_objects[i].get() == object) return i;
    return NotFound;
}

Ref<BXArray> BXArray::arrayByAddingObject(BXObject* object) const {
    checkObject(object);
    Storage objects = storage();
    objects.emplace_back(object);
    return make<BXArray>(std::move(objects));
}

Ref<BXArray> BXArray::arrayByAddingObjectsFromArray(const BXArray* other) const {
    Storage objects = storage();
    if (other) objects.insert(objects.end(), other->begin(), other->end());
    return make<BXArray>(std::move(objects));
}

Ref<BXArray> BXArray::subarrayWithRange(size_t location, size_t length) const {
    loadIfNeeded();
    // Subtracting after the first test avoids the overflow that location + length could have. With
    // 5 objects and location 3, 2 remain, so a huge length is refused instead of wrapping round.
    // Location 5 with length 0 passes and gives an empty array.
    if (location > _objects.size() || length > _objects.size() - location)
        BXException::raise(BXRangeException, "range {%u, %u} beyond bounds of an array of %u objects",
                           location, length, _objects.size());
    return make<BXArray>(Storage(_objects.begin() + static_cast<ptrdiff_t>(location),
                                 _objects.begin() + static_cast<ptrdiff_t>(location + length)));
}

Ref<BXString> BXArray::componentsJoinedByString(std::string_view separator) const {
    loadIfNeeded();
    std::string out;
    for (size_t i = 0; i < _objects.size(); ++i) {
        if (i) out.append(separator);
        out.append(_objects[i]->description()->view());
    }
    return BXStr(out);
}

bool BXArray::isEqualToArray(const BXArray* other) const {
    // Both count() calls also load any late elements, so the loop may read the two vectors
    // directly.
    if (!other || other->count() != count()) return false;
    for (size_t i = 0; i < _objects.size(); ++i)
        if (!BXEqualObjects(_objects[i].get(), other->_objects[i].get())) return false;
    return true;
}

Ref<BXArray> BXArray::sortedArrayUsingFunction(const std::function<BXComparisonResult(BXObject*, BXObject*)>& comparator) const {
    Storage objects = storage();
    // The comparator serves as the "less than" of the sort, so it must order elements
    // consistently. Any answer other than ascending means "not before", and elements that compare
    // the same keep their order.
    std::stable_sort(objects.begin(), objects.end(),
                     [&](const Ref<BXObject>& a, const Ref<BXObject>& b) { return comparator(a, b) == BXOrderedAscending; });
    return make<BXArray>(std::move(objects));
}

namespace {
// Shared by both selector sorts. "compare:" is called directly, without a by-name call and a
// number object for each comparison; other selectors must answer a BXNumber holding a comparison
// result, and an answer of another kind counts as equal.
BXComparisonResult compareBySelector(BXSelector comparison, BXObject* a, BXObject* b) {
    static const BXSelector compareSelector = BXSelectorFromString("compare:");
    if (comparison == compareSelector) return a->compare(b);
    Ref<BXObject> result = a->performSelector(comparison, {b});
    auto n = BXCast<BXNumber>(result);
    return n ? static_cast<BXComparisonResult>(n->intValue()) : BXOrderedSame;
}
}  // namespace

Ref<BXArray> BXArray::sortedArrayUsingSelector(BXSelector comparison) const {
    return sortedArrayUsingFunction([&](BXObject* a, BXObject* b) { return compareBySelector(comparison, a, b); });
}

void BXArray::makeObjectsPerformSelector(BXSelector selector, BXObject* argument) const {
    Storage objects = storage();  // the operation may change this array
    for (const auto& o : objects) {
        // A selector without arguments is called without one, so the argument passed in is ignored
        // then.
        if (selector.argumentCount() == 0) o->performSelector(selector);
        else o->performSelector(selector, {argument});
    }
}

bool BXArray::isEqual(const BXObject* other) const {
    return this == other || isEqualToArray(BXCast<const BXArray>(other));
}

Ref<BXString> BXArray::description() const { return BXStr(BXCollectionDescriptionText(this)); }
// An immutable array can stand for its own copy, so this just adds a reference. BXMutableArray
// must override it, or a later edit would show through the copy.
Ref<BXObject> BXArray::copy() const { return Ref<BXObject>(const_cast<BXArray*>(this)); }
Ref<BXObject> BXArray::mutableCopy() const { return make<BXMutableArray>(storage()); }

Ref<BXMutableArray> BXMutableArray::arrayWithCapacity(size_t capacity) {
    auto a = make<BXMutableArray>();
    a->_objects.reserve(capacity);
    return a;
}

void BXMutableArray::addObject(BXObject* object) {
    // Loading comes first so that late elements take their places ahead of the new one.
    loadIfNeeded();
    checkObject(object);
    _objects.emplace_back(object);
}

void BXMutableArray::addObjectsFromArray(const BXArray* other) {
    if (!other) return;
    loadIfNeeded();
    if (other == this) {
        Storage twice = _objects;  // inserting a vector's own range into it is undefined
        _objects.insert(_objects.end(), twice.begin(), twice.end());
        return;
    }
    _objects.insert(_objects.end(), other->begin(), other->end());
}

void BXMutableArray::insertObject(BXObject* object, size_t index) {
    loadIfNeeded();
    checkObject(object);
    // The limit is count + 1 because inserting at the end is allowed: with 3 objects, index 3
    // appends and index 4 raises.
    checkIndex(index, _objects.size() + 1);
    _objects.insert(_objects.begin() + static_cast<ptrdiff_t>(index), Ref<BXObject>(object));
}

void BXMutableArray::replaceObjectAtIndex(size_t index, BXObject* object) {
    loadIfNeeded();
    checkObject(object);
    checkIndex(index, _objects.size());
    _objects[index] = object;
}

void BXMutableArray::removeObjectAtIndex(size_t index) {
    loadIfNeeded();
    checkIndex(index, _objects.size());
    _objects.erase(_objects.begin() + static_cast<ptrdiff_t>(index));
}

void BXMutableArray::removeLastObject() {
    loadIfNeeded();
    // Index 0 is out of bounds just when the array is empty, so this raises there instead of
    // letting pop_back run on an empty vector, which is undefined.
    checkIndex(0, _objects.size());
    _objects.pop_back();
}

void BXMutableArray::removeObject(const BXObject* object) {
    loadIfNeeded();
    // The object may be one of ours with no other owner; keep it alive while comparing.
    Ref<const BXObject> keep(object);
    std::erase_if(_objects, [&](const Ref<BXObject>& o) { return BXEqualObjects(o.get(), object); });
}

void BXMutableArray::removeObjectIdenticalTo(const BXObject* object) {
    loadIfNeeded();
    // Only the pointer is compared and the object is never reached through it, so unlike
    // removeObject this needs no reference to keep it alive.
    std::erase_if(_objects, [&](const Ref<BXObject>& o) { return o.get() == object; });
}

void BXMutableArray::setArray(const BXArray* other) {
    // An array set to itself is already right, and returning here spares the load.
    if (other == this) return;
    loadIfNeeded();
    _objects = other ? other->storage() : Storage();
}

void BXMutableArray::sortUsingFunction(const std::function<BXComparisonResult(BXObject*, BXObject*)>& comparator) {
    loadIfNeeded();
    // This sorts the live vector, so the comparator must not add or remove elements of this array;
    // sortedArrayUsingFunction works on a copy instead.
    std::stable_sort(_objects.begin(), _objects.end(),
                     [&](const Ref<BXObject>& a, const Ref<BXObject>& b) { return comparator(a, b) == BXOrderedAscending; });
}

void BXMutableArray::sortUsingSelector(BXSelector comparison) {
    sortUsingFunction([&](BXObject* a, BXObject* b) { return compareBySelector(comparison, a, b); });
}

// Takes a snapshot as an immutable array, with the elements themselves shared and not copied.
Ref<BXObject> BXMutableArray::copy() const { return make<BXArray>(storage()); }
