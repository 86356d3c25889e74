// MWSubEntitiesCache.h - keeping the inheritance links of not yet built entities by name.
//
// Models (before they join a group) and model groups remember, for each parent entity name, the
// names of its child entities, so that building either side of a link finds the other. The
// cache holds names, so renaming an entity must rename it there too.
#ifndef MODEL_INTERNAL_MWSUBENTITIESCACHE_H
#define MODEL_INTERNAL_MWSUBENTITIESCACHE_H

#ifndef MW_INSIDE_MWACCESS
#error "model/internal/MWSubEntitiesCache.h is internal to MWAccess"
#endif

#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"
#include "plinth/BXString.h"

namespace internal {

// Replaces `oldName` by `newName` wherever the cache holds it, as a parent or as a child.
inline void MWRenameInSubEntitiesCache(BXMutableDictionary* cache, const BXString* oldName, BXString* newName) {
    if (!cache || !oldName || !newName) return;
    if (Ref<BXObject> children = cache->objectForKey(oldName->view())) {
        cache->removeObjectForKey(oldName->view());
        if (auto present = BXCast<BXMutableArray>(cache->objectForKey(newName->view())))
            present->addObjectsFromArray(static_cast<BXArray*>(children.get()));
        else
            cache->setObject(children, newName);
    }
    for (const auto& entry : *cache) {
        auto children = static_cast<BXMutableArray*>(entry.value.get());
        for (size_t i = 0; i < children->count(); ++i)
            if (children->objectAtIndex(i)->isEqual(oldName)) children->replaceObjectAtIndex(i, newName);
    }
}

}  // namespace internal

#endif
