// MWSchemaRegistration.h - what schema generation registers by name.
#ifndef SQL_INTERNAL_MWSCHEMAREGISTRATION_H
#define SQL_INTERNAL_MWSCHEMAREGISTRATION_H

#ifndef MW_INSIDE_MWACCESS
#error "sql/internal/MWSchemaRegistration.h is internal to MWAccess"
#endif

namespace internal {

// Registers the entity questions of schema generation by name. Called once by the library's
// registration function.
void MWRegisterSchemaOperations();

}  // namespace internal

#endif
