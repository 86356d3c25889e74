// MWQualifierCompatibility.h - qualifier-building operations kept for older callers.
//
// Each is registered by name as a class operation of MWQualifier under the name shown, and each
// answers what the model answers for the same question (none when a key value is absent or
// MWNull: no row matches then, see MWEntity.h).
#ifndef SQL_MWQUALIFIERCOMPATIBILITY_H
#define SQL_MWQUALIFIERCOMPATIBILITY_H

#include "access/MWAccessExport.h"
#include "plinth/BXDictionary.h"

class MWEntity;
class MWQualifier;
class MWRelationship;

// `qualifierForEntity:primaryKey:`: the entity's `qualifierForPrimaryKey`.
MWACCESS_EXPORT Ref<MWQualifier> qualifierForEntity(MWEntity* entity, BXDictionary* primaryKey);
// `qualifierForRow:relationship:`: the destination rows of a source row, the relationship's
// `qualifierForDBSnapshot`.
MWACCESS_EXPORT Ref<MWQualifier> qualifierForRow(BXDictionary* row, MWRelationship* relationship);
// `qualifierForObject:relationship:`: the same for an object, from its values for the source
// attributes of the relationship (of its first hop when it is flattened).
MWACCESS_EXPORT Ref<MWQualifier> qualifierForObject(BXObject* object, MWRelationship* relationship);

#endif
