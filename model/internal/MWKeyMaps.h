// MWKeyMaps.h - applying a key map ("sourceKeys", "destinationKeys") to a row.
//
// Flattened attributes and relationships both find the primary key of the row at the end of
// their path by taking the source keys' values from a snapshot and renaming them to the
// destination keys.
#ifndef MODEL_INTERNAL_MWKEYMAPS_H
#define MODEL_INTERNAL_MWKEYMAPS_H

#ifndef MW_INSIDE_MWACCESS
#error "model/internal/MWKeyMaps.h is internal to MWAccess"
#endif

#include "plinth/BXDictionary.h"

namespace internal {

// The destination row's key, or none when there is no map or no snapshot.
Ref<BXDictionary> MWPrimaryKeyThroughKeyMap(BXDictionary* keyMap, BXDictionary* snapshot);

}  // namespace internal

#endif
