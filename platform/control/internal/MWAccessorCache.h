// MWAccessorCache.h - finding the accessor that key-value access uses for a class and a key.
//
// The search for a key's accessor builds names ("setName:") and looks them up as selectors. Its
// answers are cached per thread, by class, kind of search and key, so that reading or writing a
// known key builds no name, takes no lock and interns nothing. Every thread has its own cache:
// reads share no memory with other threads and need no synchronisation. A cache is emptied
// whenever an operation has been registered on any class since it was filled
// (`BXClass::methodTableGeneration`), so a newly registered accessor is found on the next access.
// Answers that found no accessor are kept too, but only up to a bound, after which they are
// dropped: keys from outside input (misspelt ones) cannot grow the cache without limit, and since
// names are looked up without interning they leave nothing in the selector table either.
#ifndef CONTROL_INTERNAL_MWACCESSORCACHE_H
#define CONTROL_INTERNAL_MWACCESSORCACHE_H

#ifndef MW_INSIDE_MWCONTROL
#error "control/internal/MWAccessorCache.h is internal to MWControl"
#endif

#include "plinth/BXObject.h"

#include <cstdint>
#include <string_view>

namespace internal {

// The kinds of search, each a list of accessor names tried in order for a key "name":
//
//   Value            name, _name                 TakeValue         setName:, _setName:
//   StoredValue      _name, name                 TakeStoredValue   _setName:, setName:
//   AddTo            addToName:                  RemoveFrom        removeFromName:
enum class MWAccessorSearch : uint8_t { Value, StoredValue, TakeValue, TakeStoredValue, AddTo, RemoveFrom };

// The invoker of the first accessor of `search` for `key` that `cls` (or a superclass) has
// registered, or none. `key` must not be empty. The invoker stays valid for the process's life.
const BXInvoker* MWAccessorForKey(const BXClass* cls, MWAccessorSearch search, std::string_view key);

}  // namespace internal

#endif
