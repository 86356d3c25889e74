// MWSchemaRegistration.h - what schema generation and SQL-text qualifiers register by name.
#ifndef SQL_INTERNAL_MWSCHEMAREGISTRATION_H
#define SQL_INTERNAL_MWSCHEMAREGISTRATION_H

#ifndef MW_INSIDE_MWACCESS
#error "sql/internal/MWSchemaRegistration.h is internal to MWAccess"
#endif

namespace internal {

// Registers MWSQLQualifier and its value elements with their operations called by name, the
// qualifier-building class operations of MWQualifier kept for older callers, and the entity
// questions of schema generation. Called once by the library's registration function.
void MWRegisterSchemaOperations();

}  // namespace internal

#endif
