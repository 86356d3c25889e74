// MWPropertyListValues.h - reading and writing the text values of model property lists.
//
// Every value in model files is text: flags are "Y" or absent, numbers are decimal strings.
// Values built in memory may also be numbers, so readers accept both.
#ifndef MODEL_INTERNAL_MWPROPERTYLISTVALUES_H
#define MODEL_INTERNAL_MWPROPERTYLISTVALUES_H

#ifndef MW_INSIDE_MWACCESS
#error "model/internal/MWPropertyListValues.h is internal to MWAccess"
#endif

#include "plinth/BXDictionary.h"
#include "plinth/BXNumber.h"
#include "plinth/BXString.h"

#include <string_view>

namespace internal {

// True when the value under `key` is "Y".
inline bool MWFlagValue(const BXDictionary* plist, std::string_view key) {
    BXString* value = plist->stringForKey(key);
    return value && value->isEqualToString("Y");
}

// The integer value of a decimal string or a number; 0 for anything else.
inline long long MWIntegerValue(const BXObject* value) {
    if (auto s = BXCast<const BXString>(value)) return s->longLongValue();
    if (auto n = BXCast<const BXNumber>(value)) return n->longLongValue();
    return 0;
}

// A string value that is present and not empty, else none.
inline BXString* MWNonEmptyString(const BXDictionary* plist, std::string_view key) {
    BXString* value = plist->stringForKey(key);
    return value && !value->isEmpty() ? value : nullptr;
}

// An immutable copy of a value (values that are immutable already answer themselves).
template <class T>
Ref<T> MWCopy(const T* value) {
    if (!value) return nullptr;
    Ref<BXObject> copy = value->copy();
    return Ref<T>(static_cast<T*>(copy.get()));
}

// A copy, or none for none and for an empty string or dictionary.
inline Ref<BXString> MWCopyUnlessEmpty(const BXString* value) {
    return value && !value->isEmpty() ? MWCopy(value) : nullptr;
}
inline Ref<BXDictionary> MWCopyUnlessEmpty(const BXDictionary* value) {
    return value && !value->isEmpty() ? MWCopy(value) : nullptr;
}

inline void MWSetFlag(BXMutableDictionary* plist, std::string_view key, bool flag) {
    if (flag) plist->setObject(BXStr("Y"), key);
}

inline void MWSetIfPresent(BXMutableDictionary* plist, std::string_view key, BXObject* value) {
    if (value) plist->setObject(value, key);
}

}  // namespace internal

#endif
