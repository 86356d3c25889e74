// MWCollectionAdditions.h - array and dictionary operations that the access layer relies on.
//
// Operations the control layer adds to Plinth's collections, each registered in the target
// class's by-name table under the name shown:
//
// - `_objectInSortedArrayWithName:` (arrays): binary search of an array sorted by the elements'
//   names (`compare:` on names, which is code-point order), as entities keep their attributes.
// - `_containsIdenticalObjectsInArray:` (arrays): whether two arrays hold the very same objects,
//   as relationship hops that join on the same attributes do.
// - `translateFromKeys:toKeys:` (mutable dictionaries): renames keys, as key maps translate a
//   source row's keys to a destination's.
#ifndef CONTROL_MWCOLLECTIONADDITIONS_H
#define CONTROL_MWCOLLECTIONADDITIONS_H

#include "control/MWControlExport.h"
#include "plinth/BXObject.h"

#include <string_view>

class BXArray;
class BXMutableDictionary;
class BXString;

namespace internal {

// How to read an element's name; none sorts as the empty name.
using MWElementNameFunction = Ref<BXString> (*)(const BXObject* element);

// The element whose name is `name` in an array sorted by name, or none. The first form reads
// names through the elements' `name` operation, called by name; the second through `nameOf`.
BXObject* objectInSortedArrayWithName(const BXArray* sortedArray, std::string_view name);
MWCONTROL_EXPORT BXObject* objectInSortedArrayWithName(const BXArray* sortedArray, std::string_view name,
                                                     MWElementNameFunction nameOf);

// True when both arrays hold the same objects (by identity), each as often, in any order. Two
// nones, or none and an empty array, count as holding the same (nothing).
MWCONTROL_EXPORT bool containsIdenticalObjectsInArray(const BXArray* array, const BXArray* other);

}  // namespace internal

// Moves the value of each key of `fromKeys` to the key at the same position of `toKeys`. All
// values are taken before any is stored, so keys may be swapped; a from-key without a value
// moves nothing, and keys not named stay as they are. Raises BXInvalidArgumentException when
// the arrays differ in length.
MWCONTROL_EXPORT void translateFromKeys(BXMutableDictionary* dictionary, const BXArray* fromKeys, const BXArray* toKeys);

#endif
