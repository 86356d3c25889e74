// MWEntitySnapshotLayout.h - the per-entity cache of fetch and save lists, key layouts and name lists.
//
// An entity derives, once, everything the database layer needs per row: the attributes it
// fetches and saves, its snapshot keys, the known-key layouts of its rows, snapshots, primary
// keys and property dictionaries, and its class-property name lists. They are kept together in
// one object that the entity drops as a whole in `_setIsEdited`, so that no derived list can
// outlive the change that made it stale. Each field is filled on first request by the entity's
// operations in MWEntitySnapshotLayout.cpp, under the model lock, and published for readers
// that take no lock; none means "not computed yet".
//
// The hidden attributes of the fetch and save lists live only here. Their entity is the
// entity that made them; it clears that link when it goes away (`forgetEntity`).
#ifndef MODEL_INTERNAL_MWENTITYSNAPSHOTLAYOUT_H
#define MODEL_INTERNAL_MWENTITYSNAPSHOTLAYOUT_H

#ifndef MW_INSIDE_MWACCESS
#error "model/internal/MWEntitySnapshotLayout.h is internal to MWAccess"
#endif

#include "control/MWMutableKnownKeyDictionary.h"
#include "model/MWPublished.h"
#include "plinth/BXArray.h"
#include "plinth/BXDictionary.h"

class MWEntity;

namespace internal {

class MWEntitySnapshotLayout : public BXObject {
    BX_CLASS(MWEntitySnapshotLayout, BXObject)

    // Clears the entity of the hidden attributes, for an entity that is going away.
    void forgetEntity(const MWEntity* entity);

    // Each field is published once built (model/MWPublished.h) and read without the model lock.
    MWPublished<BXArray> _attributesToFetch;   // sorted by name
    MWPublished<BXArray> _attributesToSave;    // sorted by name
    MWPublished<BXArray> _dbSnapshotKeys;      // fetch-list names, last first
    MWPublished<BXDictionary> _flattenedAttNameToSnapshotKeyMapping;
    // Lists whose answer may be none are kept empty then, so that "built" and "none" differ.
    MWPublished<BXArray> _flattenedAttributes;
    MWPublished<BXArray> _writableDBSnapshotKeys;
    MWPublished<BXArray> _rootAttributesUsedForLocking;
    MWPublished<BXArray> _classPropertyAttributeNames;
    MWPublished<BXArray> _classPropertyToOneRelationshipNames;
    MWPublished<BXArray> _classPropertyToManyRelationshipNames;
    MWPublished<BXArray> _propertiesToFault;
    MWPublished<MWKnownKeyDictionaryInitializer> _propertyDictionaryInitializer;
    MWPublished<MWKnownKeyDictionaryInitializer> _primaryKeyDictionaryInitializer;
    MWPublished<MWKnownKeyDictionaryInitializer> _snapshotDictionaryInitializer;
    MWPublished<MWKnownKeyDictionaryInitializer> _adaptorDictionaryInitializer;
    MWPublished<MWKnownKeySubsetMapping> _snapshotToAdaptorRowSubsetMapping;
    // The SQL layer's names of the entity's table and columns (sql/internal/MWSQLEntityNames.h).
    MWPublished<BXObject> _sqlNames;
};

}  // namespace internal

#endif
