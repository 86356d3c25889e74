// MWKeyMaps.cpp - applying a key map to a row.
#include "model/internal/MWKeyMaps.h"

#include "control/MWCollectionAdditions.h"
#include "control/MWKeyValueCoding.h"

namespace internal {

// Copies the values under the map's source keys out of the row and renames them in that copy,
// leaving the snapshot unchanged. With sourceKeys ("deptId") and destinationKeys ("id"), {deptId:
// 7} gives {id: 7}.
Ref<BXDictionary> MWPrimaryKeyThroughKeyMap(BXDictionary* keyMap, BXDictionary* snapshot) {
    if (!keyMap || !snapshot) return nullptr;
    BXArray* sourceKeys = keyMap->arrayForKey("sourceKeys");
    Ref<BXDictionary> values = valuesForKeys(snapshot, sourceKeys);
    auto key = make<BXMutableDictionary>(*values);
    translateFromKeys(key, sourceKeys, keyMap->arrayForKey("destinationKeys"));
    return key;
}

}  // namespace internal
