// MWQualifierCompatibility.cpp - qualifiers for primary keys and relationships, by their old names.
#include "sql/MWQualifierCompatibility.h"

#include "control/MWKeyValueCoding.h"
#include "control/MWQualifier.h"
#include "model/MWEntity.h"
#include "model/MWRelationship.h"

// A missing entity answers none, the same answer as for a key that matches no row.
Ref<MWQualifier> qualifierForEntity(MWEntity* entity, BXDictionary* primaryKey) {
    return entity ? entity->qualifierForPrimaryKey(primaryKey) : nullptr;
}

Ref<MWQualifier> qualifierForRow(BXDictionary* row, MWRelationship* relationship) {
    return relationship ? relationship->qualifierForDBSnapshot(row) : nullptr;
}

Ref<MWQualifier> qualifierForObject(BXObject* object, MWRelationship* relationship) {
    if (!object || !relationship) return nullptr;
    // The keys come from the first hop because the object holds values only for the attributes
    // where the path starts.
    Ref<BXArray> keys = relationship->firstRelationship()->_sourceAttributeNames();
    // These values stand in for a fetched row, so objects and rows share one model method.
    return relationship->qualifierForDBSnapshot(valuesForKeys(object, keys));
}
