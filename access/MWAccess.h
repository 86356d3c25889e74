// MWAccess.h - the access layer: models, adaptors, SQL generation and database contexts.
#ifndef ACCESS_MWACCESS_H
#define ACCESS_MWACCESS_H

#include "control/MWControl.h"
#include "access/MWAccessExport.h"

#include "model/MWAttribute.h"
#include "model/MWDatabaseNameConversion.h"
#include "model/MWDevProject.h"
#include "model/MWEntity.h"
#include "model/MWEntityClassDescription.h"
#include "model/MWExpressionArray.h"
#include "model/MWJoin.h"
#include "model/MWModel.h"
#include "model/MWModelGroup.h"
#include "model/MWRelationship.h"
#include "model/MWStoredProcedure.h"

#include "adaptor/MWAdaptor.h"
#include "adaptor/MWAdaptorChannel.h"
#include "adaptor/MWAdaptorContext.h"
#include "adaptor/MWAdaptorException.h"
#include "adaptor/MWAdaptorOperation.h"

#include "database/MWDatabase.h"
#include "database/MWDatabaseContext.h"

// Registers the access layer's classes and operations, and those of the layers below it. It runs
// when the library is loaded, so a program need not call it; a later call does nothing.
extern "C" MWACCESS_EXPORT void MWAccessInitialize();

#endif
