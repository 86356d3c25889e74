// MWSQLRegistration.h - what the SQL folder registers when the access layer loads.
#ifndef SQL_INTERNAL_MWSQLREGISTRATION_H
#define SQL_INTERNAL_MWSQLREGISTRATION_H

#ifndef MW_INSIDE_MWACCESS
#error "sql/internal/MWSQLRegistration.h is internal to MWAccess"
#endif

namespace internal {

// Registers the SQL expression class by name, the expression's operations that attributes and
// definitions call by name, the qualifiers' SQL and their rewritings, and `sqlString` on strings,
// numbers and data.
// Called once by the access layer's registration function.
void MWSQLRegister();

}  // namespace internal

#endif
