// MWEntitySnapshotLayout.h - the per-entity cache of fetch and save lists, key layouts and name lists.
//
// An entity derives, once, everything the database layer needs per row: the attributes it
// fetches and saves, its snapshot keys, the known-key layouts of its rows, snapshots, primary
// keys and property dictionaries, and its class-property name lists. They are kept together in
// one object that the entity drops as a whole in `_setIsEdited`, so that no derived list can
// outlive the change that made it stale. Each field is filled on first request by the entity's
// operations in MWEntitySnapshotLayout.cpp; none means "not computed yet".
//
// The hidden attributes of the fetch and save lists live only here. Their entity is the
// entity that made them; it clears that link when it goes away (`forgetEntity`).
#ifndef MODEL_INTERNAL_MWENTITYSNAPSHOTLAYOUT_H
#define MODEL_INTERNAL_MWENTITYSNAPSHOTLAYOUT_H

#ifndef MW_INSIDE_MWACCESS
#error "model/internal/MWEntitySnapshotLayout.h is internal to MWAccess"
#endif

#include "control/MWMutableKnownKeyDictionary.h"
#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"

class MWEntity;

namespace internal {

class MWEntitySnapshotLayout : public BXObject {
    BX_CLASS(MWEntitySnapshotLayout, BXObject)

    // Clears the entity of the hidden attributes, for an entity that is going away.
    void forgetEntity(const MWEntity* entity);

    Ref<BXArray> _attributesToFetch;   // sorted by name
    Ref<BXArray> _attributesToSave;    // sorted by name
    Ref<BXArray> _dbSnapshotKeys;      // fetch-list names, last first
    Ref<BXMutableDictionary> _flattenedAttNameToSnapshotKeyMapping;
    Ref<BXArray> _flattenedAttributes;
    Ref<BXArray> _writableDBSnapshotKeys;
    Ref<BXArray> _rootAttributesUsedForLocking;
    Ref<BXArray> _classPropertyAttributeNames;
    Ref<BXArray> _classPropertyToOneRelationshipNames;
    Ref<BXArray> _classPropertyToManyRelationshipNames;
    Ref<BXArray> _propertiesToFault;
    Ref<MWKnownKeyDictionaryInitializer> _propertyDictionaryInitializer;
    Ref<MWKnownKeyDictionaryInitializer> _primaryKeyDictionaryInitializer;
    Ref<MWKnownKeyDictionaryInitializer> _snapshotDictionaryInitializer;
    Ref<MWKnownKeyDictionaryInitializer> _adaptorDictionaryInitializer;
    Ref<MWKnownKeySubsetMapping> _snapshotToAdaptorRowSubsetMapping;
    // Lists whose answer may be none are computed once; these say which are.
    bool flattenedAttributesDone = false;
    bool writableDBSnapshotKeysDone = false;
    bool rootAttributesUsedForLockingDone = false;
};

}  // namespace internal

#endif
