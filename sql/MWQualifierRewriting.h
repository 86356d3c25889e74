// MWQualifierRewriting.h - qualifiers rewritten for SQL: onto foreign keys, and along relationships.
//
// Two rewritings of the control layer's qualifiers, added here because the control layer knows
// no entities. Both change key paths only, keep values and selectors, and answer new qualifiers
// (or the qualifier itself when nothing changes); neither changes the qualifier it is given.
//
// Schema-based form (`schemaBasedQualifierWithRootEntity`): a condition on a relationship becomes
// conditions on the columns its joins use, so that the SELECT needs no join to read the
// relationship's destination:
//
//   Employee  "department = %@" (a department with id 7)   ->  "departmentID = 7"
//   Assignment "employee.department = %@"                  ->  "employee.departmentID = 7"
//   Employee  "department = manager.department"            ->  "departmentID = manager.departmentID"
//
// A key path is shortened from its end: while the last hop's join ends at the attribute named,
// the attribute becomes the join's source attribute and the hop is dropped. The related object's
// values come from its editing context's root object store (`valuesForKeys:object:`), which
// answers them without loading a fault; MWNull (or none) stands for no object, each column then
// compared with NULL. Several joins give an AND of the column conditions, or an OR for "!=",
// which is true when any column differs.
//
// Migration (`qualifierMigratedFromEntity`): the condition a qualifier states for an entity,
// restated for the destination of a relationship path from that entity, by walking back along
// the inverse relationships: on Employee, "salary > 10" along "department" becomes
// "employees.salary > 10" on Department, and "department.name = 'Sales'" becomes "name = 'Sales'".
//
// Qualifiers given as SQL text (MWSQLQualifier) are their own schema-based form and refuse
// migration. A qualifier class of another library takes part by registering the operations below
// by name on its class; otherwise both raise the must-implement error. Both are registered by
// name on MWQualifier: "schemaBasedQualifierWithRootEntity:" and
// "qualifierMigratedFromEntity:relationshipPath:".
#ifndef SQL_MWQUALIFIERREWRITING_H
#define SQL_MWQUALIFIERREWRITING_H

#include "access/MWAccessExport.h"
#include "plinth/BXObject.h"

class BXString;
class MWEntity;
class MWQualifier;

// Raises BXInvalidArgumentException when a relationship is compared with a value that is neither
// an object of an editing context nor MWNull, or when the object's store lacks a join's value.
MWACCESS_EXPORT Ref<MWQualifier> schemaBasedQualifierWithRootEntity(MWQualifier* qualifier, MWEntity* entity);

// Raises BXInvalidArgumentException when the path is no relationship path of the entity or a hop
// has no inverse; BXGenericException for a qualifier given as SQL text.
MWACCESS_EXPORT Ref<MWQualifier> qualifierMigratedFromEntity(MWQualifier* qualifier, MWEntity* entity,
                                                             BXString* relationshipPath);

#endif
