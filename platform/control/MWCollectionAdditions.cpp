// MWCollectionAdditions.cpp - array and dictionary operations that the access layer relies on.
#include "control/MWCollectionAdditions.h"

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXException.h"
#include "plinth/BXString.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace internal {

namespace {

// Finds an element by name in a sorted array, compares two arrays by the identity of their
// elements, and renames the keys of a dictionary. The search reads names through a function
// pointer; nameByName is the reader behind the two-argument form and answers null when an element
// has no `name` operation. The comparison sorts copies of the element addresses, so neither array
// is changed.
Ref<BXString> nameByName(const BXObject* element) {
    static const BXSelector name = BXSelectorFromString("name");
    auto object = const_cast<BXObject*>(element);
    if (!object->respondsToSelector(name)) return nullptr;
    Ref<BXObject> answer = object->performSelector(name);
    return Ref<BXString>(BXCast<BXString>(answer.get()));
}

std::vector<const BXObject*> sortedAddresses(const BXArray* array) {
    std::vector<const BXObject*> addresses;
    if (!array) return addresses;
    addresses.reserve(array->count());
    for (const auto& o : *array) addresses.push_back(o.get());
    // std::less orders unrelated pointers totally, which the plain < operator does not promise.
    std::sort(addresses.begin(), addresses.end(), std::less<const BXObject*>());
    return addresses;
}

}  // namespace

BXObject* objectInSortedArrayWithName(const BXArray* sortedArray, std::string_view name) {
    return objectInSortedArrayWithName(sortedArray, name, nameByName);
}

BXObject* objectInSortedArrayWithName(const BXArray* sortedArray, std::string_view name, MWElementNameFunction nameOf) {
    if (!sortedArray) return nullptr;
    size_t low = 0;
    size_t high = sortedArray->count();
    // The candidates are low up to but not including high. For E among A, C, E: middle 1 is C, so
    // low becomes 2, and middle 2 is E.
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        BXObject* element = sortedArray->objectAtIndex(middle);
        Ref<BXString> elementName = nameOf(element);
        int order = (elementName ? elementName->view() : std::string_view()).compare(name);
        if (order == 0) return element;
        if (order < 0) low = middle + 1;
        else high = middle;
    }
    return nullptr;
}

bool containsIdenticalObjectsInArray(const BXArray* array, const BXArray* other) {
    if ((array ? array->count() : 0) != (other ? other->count() : 0)) return false;
    // Sorting keeps duplicates, so a, a, b and a, b, b differ although their counts match.
    return sortedAddresses(array) == sortedAddresses(other);
}

}  // namespace internal

void translateFromKeys(BXMutableDictionary* dictionary, const BXArray* fromKeys, const BXArray* toKeys) {
    size_t n = fromKeys ? fromKeys->count() : 0;
    if (n != (toKeys ? toKeys->count() : 0))
        BXException::raise(BXInvalidArgumentException, "%u keys to translate into %u keys",
                           n, toKeys ? toKeys->count() : 0);
    if (!dictionary || n == 0) return;
    std::vector<Ref<BXObject>> values;
    values.reserve(n);
    for (const auto& key : *fromKeys) values.emplace_back(dictionary->objectForKey(key.get()));
    // Removal must finish before storing starts, or a swap would delete a value just stored: x=1,
    // y=2 with x, y to y, x gives y=1, x=2.
    for (const auto& key : *fromKeys) dictionary->removeObjectForKey(key.get());
    for (size_t i = 0; i < n; ++i)
        if (values[i]) dictionary->setObject(values[i].get(), toKeys->objectAtIndex(i));
}
