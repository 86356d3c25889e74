// MWAdaptorException.h - the name of adaptor failures and the keys of their user info.
//
// Every failure of a row operation (a select, insert, update, delete or lock that the database
// refuses or that finds the wrong number of rows) is raised as an exception named
// MWGeneralAdaptorException. Its user info says what kind of failure it is and, once it has left
// a batch of adaptor operations (MWAdaptorChannel::performAdaptorOperations), which operations
// were performed and which one failed:
//
//   MWAdaptorFailureKey          MWAdaptorOptimisticLockingFailure when the row changed, or
//                                vanished, since it was fetched
//   MWAdaptorOperationsKey       the array of adaptor operations of the batch
//   MWFailedAdaptorOperationKey  the operation that failed
//
// Saving reads them to tell an optimistic-locking failure from any other and to report the
// database operation behind the failing row.
#ifndef ADAPTOR_MWADAPTOREXCEPTION_H
#define ADAPTOR_MWADAPTOREXCEPTION_H

#include "access/MWAccessExport.h"
#include "plinth/BXConstant.h"

MWACCESS_EXPORT inline constinit const BXConstant MWGeneralAdaptorException{"MWGeneralAdaptorException"};

MWACCESS_EXPORT inline constinit const BXConstant MWAdaptorFailureKey{"MWAdaptorFailureKey"};
MWACCESS_EXPORT inline constinit const BXConstant MWAdaptorOptimisticLockingFailure{"MWAdaptorOptimisticLockingFailure"};
MWACCESS_EXPORT inline constinit const BXConstant MWAdaptorOperationsKey{"MWAdaptorOperationsKey"};
MWACCESS_EXPORT inline constinit const BXConstant MWFailedAdaptorOperationKey{"MWFailedAdaptorOperationKey"};

#endif
