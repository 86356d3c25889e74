// MWDatabaseRegistration.h - what the database folder registers when the access layer loads.
#ifndef DATABASE_INTERNAL_MWDATABASEREGISTRATION_H
#define DATABASE_INTERNAL_MWDATABASEREGISTRATION_H

#ifndef MW_INSIDE_MWACCESS
#error "database/internal/MWDatabaseRegistration.h is internal to MWAccess"
#endif

namespace internal {

// Registers the database layer's classes by name, the database context's handlers of the adaptor
// context's notifications, and the context class as the answer to
// "MWCooperatingObjectStoreNeeded". Called once by the access layer's registration function.
void MWDatabaseRegister();

}  // namespace internal

#endif
